// The career layer's frame step in a started game, headless: mean and largest
// microseconds of mega::tick over 3,600 frames, with the territories' update, the stock
// step and the daily and weekly challenge checks beside it (every zone's gang members
// within the 130 m at which the territories tick them), a prison break running and a chaos
// combo at x4 throughout; then the street services, and 5 stars with police on foot.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "career/mega.h"
#include "career/territory.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "people/gang.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace {
double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}
struct Figures {
    double sum = 0.0, worst = 0.0;
    int n = 0;
    void add(double us) {
        sum += us;
        worst = std::max(worst, us);
        ++n;
    }
    double mean() const { return n ? sum / n : 0.0; }
};
}  // namespace

int main() {
    eng::set_user_data_dir("/tmp/vq_bench_career");
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    auto g = std::make_unique<vq::main>(std::vector<std::string>{});
    vq::main* m = g.get();
    tree.root()->add_child(std::move(g));
    if (!m->start_game("solo", "", "Bench").empty()) return 1;
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 60.0);
    m->stats["prestigio"] = 2;
    m->stats["sk_manolarga"] = 3;
    m->stats["sk_volante"] = 2;
    // Every zone's members near the player (calm, past the 9 m they notice him at), so the
    // territories' update ticks them all.
    int near_members = 0;
    if (auto* t = m->terr.get()) {
        const eng::Vec3 at = m->player->global_position();
        for (size_t z = 0; z < t->members.size(); ++z)
            for (vq::gang* gm : t->zone_members(static_cast<int>(z))) {
                gm->home = at + eng::Vec3(20.0f + 7.0f * static_cast<float>(near_members++), 0.0f, 15.0f);
                gm->set_global_position({gm->home.x, vq::gang::GROUND, gm->home.z});
            }
    }

    // The prison break needs the station near; the combo is kept at x4 by hand.
    m->player->set_global_position(m->city->station_point + eng::Vec3(0.0f, 0.0f, 8.0f));
    vq::mega* k = m->mega.get();
    k->start_event("fuga");
    const bool fuga = k->ev.is_object();

    Figures career, terr, stocks, retos, semana, event, combo;
    constexpr int kFrames = 3600;
    for (int f = 0; f < kFrames; ++f) {
        // Money comes and goes as in play, so the watch and its popups work every few frames.
        if (f % 7 == 0) m->money += 120;
        if (f % 11 == 0) m->money -= 40;
        if (f % 90 == 0) m->stats["robos"] += 1;
        m->wanted = (f / 600) % 2 ? 5 : 2;
        if (!k->ev.is_object()) k->start_event("fuga");
        if (k->ev.is_object()) k->ev["t"] = 60.0;
        k->combo = 4;
        k->combo_t = 14.0;
        double t0 = now_us();
        m->mega->tick(1.0 / 60.0);
        double t1 = now_us();
        if (auto* t = m->terr.get()) t->update(1.0 / 60.0);
        double t2 = now_us();
        career.add(t1 - t0);
        terr.add(t2 - t1);
        // The stock step alone (prices move every 30 s, so every 300th frame forces one),
        // and the two checks the step runs once a second.
        if (f % 300 == 0) m->mega->stock_t = 0.0;
        if (f % 5 == 0) m->stats["robos"] += 1;  // challenge counters rise, so sets finish and pay
        double t3 = now_us();
        m->mega->_stocks(0.0);
        double t4 = now_us();
        m->mega->_check_retos();
        double t5 = now_us();
        m->mega->_check_semana();
        double t6 = now_us();
        stocks.add(t4 - t3);
        retos.add(t5 - t4);
        semana.add(t6 - t5);
        double t7 = now_us();
        k->_update_event(0.0);
        double t8 = now_us();
        k->_combo(0.0);
        double t9 = now_us();
        event.add(t8 - t7);
        combo.add(t9 - t8);
        loop.step(1.0 / 60.0);
    }
    // Five stars with eight SWAT officers and two police dogs on foot around the player: every
    // person moves with its way probed, and the officers shoot.
    Figures chase;
    {
        vq::player* p = m->player.get();
        const eng::Vec3 at = p->global_position();
        m->set_wanted(5);
        // Only these ten: those the chase above let out go first.
        for (const auto& h : m->mega->npcs)
            if (eng::Node* n = h.get()) n->queue_free();
        loop.step(1.0 / 60.0);
        for (int i = 0; i < 10; ++i) {
            const double a = i * 6.283185307179586 / 10.0;
            const eng::Vec3 pos = at + eng::Vec3(static_cast<float>(16.0 * std::cos(a)), 0.0f,
                                                 static_cast<float>(16.0 * std::sin(a)));
            m->mega->spawn_npc(i < 8 ? "swat" : "k9", pos);
        }
        for (int f = 0; f < 1800; ++f) {
            m->wanted = 5;
            p->health = 100.0;
            m->busted_t = 0.0;
            const double t0 = now_us();
            m->mega->tick(1.0 / 60.0);
            chase.add(now_us() - t0);
            loop.step(1.0 / 60.0);
        }
        std::printf("[bench] mega::tick a 5 estrellas con %zu personas a pie: media %.2f us, maximo %.2f us en %d "
                    "cuadros\n",
                    m->mega->npcs.size(), chase.mean(), chase.worst, chase.n);
    }
    std::printf("[bench] mega::tick: media %.2f us, maximo %.2f us en %d cuadros (objetivo con todo activo: < 200 us)\n",
                career.mean(), career.worst, career.n);
    std::printf("[bench] territory::update: media %.2f us, maximo %.2f us (%d pandilleros a menos de 130 m)\n",
                terr.mean(), terr.worst, near_members);
    std::printf("[bench] mega::_stocks: media %.2f us, maximo %.2f us (con un paso de precios cada 300 cuadros)\n",
                stocks.mean(), stocks.worst);
    std::printf("[bench] mega::_check_retos: media %.2f us, maximo %.2f us (un reto cumplido guarda la partida)\n",
                retos.mean(), retos.worst);
    std::printf("[bench] mega::_check_semana: media %.2f us, maximo %.2f us (un reto cumplido guarda la partida)\n",
                semana.mean(), semana.worst);
    std::printf("[bench] mega::_update_event con una fuga en marcha%s: media %.2f us, maximo %.2f us\n",
                fuga ? "" : " (sin comisaria cerca: ninguna)", event.mean(), event.worst);
    std::printf("[bench] mega::_combo con la racha en x4: media %.2f us, maximo %.2f us\n", combo.mean(), combo.worst);
    // The street services while the player drives: two calls on duty, the engine fire, two patrols.
    {
        m->set_wanted(0);
        vq::car* c = m->_spawn_car(m->player->global_position() + eng::Vec3(2.0f, 0.6f, 0.0f), 0.0f, false,
                                   vq::origin::event, "berlina");
        m->cars.emplace_back(c);
        m->player->try_enter();
        const eng::Vec3 at = m->player->global_position();
        m->mega->_service_spawn("fuego", at + eng::Vec3(30.0f, 0.0f, 0.0f), {});
        m->mega->_service_spawn("heridos", at + eng::Vec3(-30.0f, 0.0f, 0.0f), {});
        m->mega->_spawn_patrol(at);
        m->mega->_spawn_patrol(at);
        c->health = 10.0;
        Figures street, services, fire, patrols;
        for (int f = 0; f < 1200; ++f) {
            for (auto& [kind, call] : m->mega->services) call.t = 70.0;  // kept on duty
            if (m->mega->fire_car) m->mega->fire_t = 8.0;                // kept burning
            m->mega->patrol_t = 4.0;
            double t0 = now_us();
            m->mega->tick(1.0 / 60.0);
            double t1 = now_us();
            m->mega->_emergency(0.0);
            double t2 = now_us();
            m->mega->_engine_fire(0.0);
            double t3 = now_us();
            m->mega->_patrols(0.0);
            double t4 = now_us();
            street.add(t1 - t0);
            services.add(t2 - t1);
            fire.add(t3 - t2);
            patrols.add(t4 - t3);
            loop.step(1.0 / 60.0);
        }
        std::printf("[bench] mega::tick al volante con %zu servicios, motor en llamas=%d y %zu patrullas: media %.2f us, "
                    "maximo %.2f us (objetivo con todo activo: < 200 us)\n",
                    m->mega->services.size(), m->mega->fire_car ? 1 : 0, m->mega->patrols.size(), street.mean(),
                    street.worst);
        std::printf("[bench] mega::_emergency %.2f us, _engine_fire %.2f us, _patrols %.2f us (medias)\n",
                    services.mean(), fire.mean(), patrols.mean());
    }
    tree.root()->remove_child(m).reset();
    eng::remove_path("/tmp/vq_bench_career", true);
    return 0;
}
