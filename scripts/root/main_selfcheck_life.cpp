// Self-check of city life: its traffic and walkers, the weather, the storm and sleep at night.
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/scene_tree.h"
#include "os/json.h"
#include "os/log.h"
#include "people/pedestrian.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

namespace {

// The default of -1 counts each car, since an absolute speed is never below 0. The comparison is
// strict: with 1.0 a car at exactly 1.0 is left out, and one reversing at -3 counts. Handles that
// are empty or hold something other than a car are skipped.
size_t traffic_cars(const life* l, double faster_than = -1.0) {
    size_t n = 0;
    if (!l) return n;
    for (const auto& h : l->traffic)
        if (const auto* c = dynamic_cast<const car*>(h.get()); c && std::abs(c->speed) > faster_than) ++n;
    return n;
}

}  // namespace

eng::Task main::_tour_job() {
    add_xp(2000);
    new_job();
    eng::printf_line("[prueba] rango={} encargo={}", rank_name(), eng::json_str(job, "text"));
    eng::printf_line("[prueba] trafico={} peatones={}", traffic_cars(life.get()), life ? life->peds.size() : 0);
    // Having no co_await in the body, the function needs this to be a coroutine at all.
    co_return;
}

eng::Task main::_tour_weather() {
    if (life) {
        // With the timer at zero and the rain off, rain reported after the half-second wait must
        // have begun during it.
        life->weather_t = 0.0;
        life->raining = false;
    }
    co_await tree()->wait(0.5);
    eng::printf_line("[prueba] lluvia={} stats={}", life && life->raining, nlohmann::json(stats).dump());
    eng::printf_line("[prueba] coches de trafico en marcha={}", traffic_cars(life.get(), 1.0));
}

eng::Task main::_tour_storm() {
    if (life) {
        life->storm = true;
        life->thunder_t = 0.0;
    }
    co_await tree()->wait(0.1);
    // The flash may be over by now, so a timer that was set to 0 and has climbed past 5 also
    // counts as lightning.
    const bool flash = life && (life->flash_t > 0.0 || life->thunder_t > 5.0);
    eng::printf_line("[prueba] tormenta: relampago={}", flash);
}

eng::Task main::_test80() {
    // Counts afresh at each call, because the walkers can change between the two readings.
    auto asleep = [this] {
        size_t n = 0;
        if (life)
            for (const auto& h : life->peds)
                if (const auto* p = h.get(); p && p->tag("dormido") > 0.0) ++n;
        return n;
    };
    time_of_day = hour_to_time_of_day(3.0);
    // Writing the clock changes nothing by itself here; the frames let the per-frame updates react
    // before the count.
    for (int i = 0; i < 5; ++i) co_await tree()->next_frame();
    eng::printf_line("[prueba] t80 a las 3:00 durmiendo={} de {}", asleep(), life ? life->peds.size() : 0);
    time_of_day = 0.3;
    for (int i = 0; i < 5; ++i) co_await tree()->next_frame();
    eng::printf_line("[prueba] t80 de dia durmiendo={}", asleep());
}

}  // namespace vq
