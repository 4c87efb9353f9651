// The career layer's frame step in a started game, headless: mean and largest
// microseconds of mega::tick over 3,600 frames, with the territories' update, the stock
// step and the daily and weekly challenge checks beside it; a prison break runs and a
// chaos combo stands at x4 throughout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "career/mega.h"
#include "career/territory.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "people/player.h"
#include "root/main.h"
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
    std::printf("[bench] mega::tick: media %.2f us, maximo %.2f us en %d cuadros (objetivo con todo activo: < 200 us)\n",
                career.mean(), career.worst, career.n);
    std::printf("[bench] territory::update: media %.2f us, maximo %.2f us\n", terr.mean(), terr.worst);
    std::printf("[bench] mega::_stocks: media %.2f us, maximo %.2f us (con un paso de precios cada 300 cuadros)\n",
                stocks.mean(), stocks.worst);
    std::printf("[bench] mega::_check_retos: media %.2f us, maximo %.2f us (un reto cumplido guarda la partida)\n",
                retos.mean(), retos.worst);
    std::printf("[bench] mega::_check_semana: media %.2f us, maximo %.2f us (un reto cumplido guarda la partida)\n",
                semana.mean(), semana.worst);
    std::printf("[bench] mega::_update_event con una fuga en marcha%s: media %.2f us, maximo %.2f us\n",
                fuga ? "" : " (sin comisaria cerca: ninguna)", event.mean(), event.worst);
    std::printf("[bench] mega::_combo con la racha en x4: media %.2f us, maximo %.2f us\n", combo.mean(), combo.worst);
    tree.root()->remove_child(m).reset();
    eng::remove_path("/tmp/vq_bench_career", true);
    return 0;
}
