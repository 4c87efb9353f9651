// City life's lights and rain: the lamp lights that follow the player at night, and the rain emitter.
#include <algorithm>
#include <numeric>

#include "people/player.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/particles.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr double LIGHT_REFRESH = 0.6;
constexpr float LAMP_HEIGHT = 5.6f;
constexpr float RAIN_HEIGHT = 16.0f;
constexpr float DROP_ALPHA = 0.45f;

}  // namespace

void life::_make_rain() {
    if (!main || rain) return;
    auto e = std::make_unique<eng::Particles3D>();
    e->set_name("Rain");
    e->amount = 1400;
    e->lifetime = 1.0;
    e->emission_box = eng::Vec3{28.0f, 1.0f, 28.0f};
    e->direction = eng::Vec3{0.0f, -1.0f, 0.0f};
    e->spread = 3.0f;
    // At 22 m/s plus gravity a drop falls 22 + 5 = 27 m in its one second of life, enough to cover
    // the 16 m of RAIN_HEIGHT.
    e->initial_velocity_min = 22.0f;
    e->initial_velocity_max = 26.0f;
    e->gravity = eng::Vec3{0.0f, -10.0f, 0.0f};
    e->color = eng::Color{0.75f, 0.82f, 0.95f, DROP_ALPHA};
    // Drops already falling stay where they are in the world when _rain_follow moves the emitter;
    // with local coordinates the whole shower would slide along with the player.
    e->local_coords = false;
    e->emitting = false;
    auto mat = std::make_shared<eng::StandardMaterial>(eng::Color{1.0f, 1.0f, 1.0f, 1.0f});
    mat->transparent = true;
    mat->unshaded = true;
    // The emitter's colour reaches the box mesh only through this flag, and its alpha only with
    // `transparent`, so the fade written by _show_drops needs both.
    mat->vertex_color_use_as_albedo = true;
    auto mesh = eng::Mesh::box({0.03f, 0.6f, 0.03f});
    e->draw_mesh = std::move(mesh);
    e->material_override = std::move(mat);
    rain = static_cast<eng::Particles3D*>(main->add_child(std::move(e)));
    _rain_follow();
}

void life::_rain_follow() {
    auto* e = rain.get();
    auto* p = main ? main->player.get() : nullptr;
    if (!e || !p) return;
    eng::Vec3 at = p->global_position() + eng::Vec3{0.0f, RAIN_HEIGHT, 0.0f};
    // Drops fall where a fast car is going, not where it was.
    if (auto* v = p->vehicle.get()) at += eng::Vec3{v->velocity.x, 0.0f, v->velocity.z} * 0.5f;
    // At 30 m/s the half-second lead puts the emitter 15 m ahead. Vertical speed is left out, so
    // it stays RAIN_HEIGHT above the player.
    e->set_global_position(at);
}

void life::_show_drops() {
    auto* e = rain.get();
    if (!e) return;
    e->emitting = drops_on;
    e->color.a = drops_alpha;
}

void life::_lamps(double dt) {
    // The timer also runs by day, so it is normally spent when night falls and the first night
    // frame places the lights at once.
    light_t -= dt;
    if (!night || light_t > 0.0) return;
    light_t = LIGHT_REFRESH;
    const auto* c = main ? main->city.get() : nullptr;
    const auto* p = main ? main->player.get() : nullptr;
    if (!c || !p) return;
    const eng::Vec3 me = p->global_position();
    const auto& lamps = c->lamp_positions;
    std::vector<size_t> order(lamps.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // With fewer lamps than lights n is the lamp count, which keeps both the sorted range and
    // order[i] within bounds.
    const size_t n = std::min(order.size(), lamp_lights.size());
    // Equally distant lamps keep the city's order.
    auto d2 = [&](size_t i) {
        const eng::Vec3 d = lamps[i] - me;
        return d.x * d.x + d.z * d.z;
    };
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](size_t a, size_t b) { return d2(a) < d2(b) || (d2(a) == d2(b) && a < b); });
    for (size_t i = 0; i < n; ++i) {
        auto* l = lamp_lights[i].get();
        if (!l) continue;
        l->set_global_position(lamps[order[i]] + eng::Vec3{0.0f, LAMP_HEIGHT, 0.0f});
        l->set_visible(true);
    }
}

}  // namespace vq
