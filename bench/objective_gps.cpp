// The objective chain and the GPS route in a started game, headless: mean microseconds
// of one objective_text() + job_target() with a dozen activities answering, and of one
// redraw of a full 70-marker route.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activities/airjobs.h"
#include "activities/crew.h"
#include "activities/extras.h"
#include "activities/heists.h"
#include "activities/jobs2.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "activities/tutorial.h"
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

// An activity that answers a fixed line and destination.
template <class Base>
class Fixed : public Base {
public:
    std::string line;
    std::optional<eng::Vec3> dest;
    std::string text() const override { return line; }
    std::optional<eng::Vec3> target() const override { return dest; }
};

template <class Base>
Fixed<Base>* swap(vq::main* m, eng::Weak<Base>& handle, const char* line, eng::Vec3 at) {
    auto* f = m->make_child<Fixed<Base>>();
    f->main = m;
    f->line = line;
    f->dest = at;
    handle = f;
    return f;
}

// Mean microseconds of one chain query over n rounds.
double chain_us(vq::main* m, int n) {
    size_t sink = 0;
    const double t0 = now_us();
    for (int i = 0; i < n; ++i) {
        sink += m->objective_text().size();
        sink += m->job_target().has_value() ? 1 : 0;
    }
    const double us = (now_us() - t0) / n;
    if (sink == 1) std::printf(" ");
    return us;
}
}  // namespace

int main() {
    eng::set_user_data_dir("/tmp/vq_bench_objective");
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    auto g = std::make_unique<vq::main>(std::vector<std::string>{});
    vq::main* m = g.get();
    tree.root()->add_child(std::move(g));
    if (!m->start_game("solo", "", "Bench").empty()) return 1;
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 60.0);

    const eng::Vec3 far = vq::city::intersection({8, 8});
    // Each answering activity, and how it falls idle.
    std::vector<std::function<void()>> idle;
    auto answer = [&](auto& handle, const char* line) {
        auto* f = swap(m, handle, line, far);
        idle.emplace_back([f] {
            f->line.clear();
            f->dest.reset();
        });
    };
    answer(m->heists, "Golpe: entra por el tejado");
    answer(m->story2, "Habla con Rula");
    answer(m->story3, "Busca a Pelayo");
    answer(m->story4, "Sigue al coche negro");
    answer(m->jobs2, "Entrega la furgoneta");
    answer(m->airjobs, "Vuela al helipuerto");
    answer(m->crew, "Protege a tu socio");
    answer(m->extras, "Reparte la pizza");
    answer(m->side, "Gana el combate");
    answer(m->tutorial, "Sube a un coche");
    m->terr->attack = vq::TerritoryAttack{1, 30.0};
    m->job = {{"type", "rob"}, {"spot", 3}, {"bonus", 1234}, {"text", "Atraca el súper"}};
    m->waypoint.reset();

    constexpr int kRounds = 200'000;
    // The heists answer first; then every activity falls idle, so the query walks the
    // whole chain down to the errand.
    const double first = chain_us(m, kRounds);
    for (auto& f : idle) f();
    m->terr->attack.reset();
    const double whole = chain_us(m, kRounds);

    // A route from one corner of the city to the other needs more than the pool.
    m->player->set_global_position(vq::city::intersection({0, 0}) + eng::Vec3(0, 0.5f, 0));
    m->job = {{"type", "rob"}, {"spot", 0}, {"bonus", 1}};
    m->waypoint = far;
    constexpr int kRedraws = 20'000;
    m->_redraw_gps();
    const int shown = m->gps_visible_count();
    const double t0 = now_us();
    for (int i = 0; i < kRedraws; ++i) m->_redraw_gps();
    const double redraw = (now_us() - t0) / kRedraws;

    std::printf("[bench] cadena (objective_text + job_target), la primera actividad responde: media %.3f us "
                "(objetivo: < 5 us)\n",
                first);
    std::printf("[bench] cadena hasta el encargo, con todas las actividades presentes: media %.3f us "
                "(objetivo: < 5 us)\n",
                whole);
    std::printf("[bench] ruta GPS de %d marcadores, un redibujado: media %.2f us (objetivo: < 50 us)\n", shown,
                redraw);
    tree.root()->remove_child(m).reset();
    eng::remove_path("/tmp/vq_bench_objective", true);
    return 0;
}
