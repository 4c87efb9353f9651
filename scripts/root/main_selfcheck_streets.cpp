// Self-check step of the city's traffic lights and the civil traffic obeying them.
#include <cmath>

#include "root/main.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

eng::Task main::_test78() {
    // 1. The two axes now.
    const CityScript* c = city.get();
    eng::printf_line("[prueba] t78 semaforos eje0={} eje1={}", c ? c->light_state(0) : 2, c ? c->light_state(1) : 0);
    // 2. Civil cars without a driver, sampled twenty times half a second apart.
    int stopped = 0, moving = 0;
    for (int n = 0; n < 20; ++n) {
        for (const auto& w : cars) {
            const CarScript* car = w.get();
            if (!car || !car->is_civil || car->player_driven() || car->remote_driven) continue;
            if (std::abs(car->speed) < 0.5)
                ++stopped;
            else
                ++moving;
        }
        co_await tree()->wait(0.5);
    }
    eng::printf_line("[prueba] t78 muestras civiles parados={} en marcha={}", stopped, moving);
}

}  // namespace vq
