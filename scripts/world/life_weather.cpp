// City life's weather: rain spells, thunderstorms, lightning and the rain's grading.
#include <algorithm>

#include "interface/hud.h"
#include "os/random.h"
#include "render/environment.h"
#include "render/light.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/life.h"

namespace vq {

namespace {

const eng::Color CHAT_BLUE{0.7f, 0.8f, 1.0f, 1.0f};

float toward(float a, float b, double k) { return a + (b - a) * static_cast<float>(k); }

}  // namespace

void life::_weather(double dt) {
    auto& r = rng();
    weather_t -= dt;
    if (weather_t <= 0.0) {
        weather_t = r.uniform(150.0, 320.0);
        const bool was = raining;
        // Rain is never followed straight by another spell: after rain the next draw is always
        // dry, otherwise there is a 35% chance of rain, and half of those spells are storms.
        raining = !was && r.chance(0.35);
        storm = raining && r.chance(0.5);
        if (raining && main->hud)
            main->hud->add_chat(storm ? "Se acerca una tormenta eléctrica" : "Empieza a llover en Devazo Voruvu", CHAT_BLUE);
    }
    if (storm) {
        thunder_t -= dt;
        if (thunder_t <= 0.0) {
            thunder_t = r.uniform(7.0, 18.0);
            flash_t = r.uniform(0.1, 0.22);
            if (main->sfx) main->sfx->play("thunder", -3.0);
        }
    }
    eng::DirectionalLight3D* sun = main->sun.get();
    eng::Environment* en = main->env && main->env->environment ? main->env->environment.get() : nullptr;
    if (flash_t > 0.0) {
        flash_t -= dt;
        if (sun) sun->energy = 2.6f;
        if (en) en->ambient_energy = 2.2f;
    }
    const double goal = raining ? 1.0 : 0.0;
    const double stepk = dt / 12.0;
    // A full change takes 12 seconds, and min and max stop it exactly at the goal, so rain_k stays
    // within 0 to 1.
    rain_k = rain_k < goal ? std::min(goal, rain_k + stepk) : std::max(goal, rain_k - stepk);
    if (rain_k > 0.001) {
        const double k = rain_k;
        if (en) {
            // These changes build on the values already there, so the environment and the sun need
            // their base values set again before each frame's call, or the effect would pile up.
            en->fog_density += static_cast<float>(k * (storm ? 0.0055 : 0.0038));
            const eng::Color grey{0.42f, 0.46f, 0.52f, 1.0f};
            en->fog_color.r = toward(en->fog_color.r, grey.r, 0.7 * k);
            en->fog_color.g = toward(en->fog_color.g, grey.g, 0.7 * k);
            en->fog_color.b = toward(en->fog_color.b, grey.b, 0.7 * k);
            en->saturation = toward(en->saturation, 0.85f, 0.6 * k);
        }
        // A flash lights the street whatever the rain.
        if (flash_t <= 0.0) {
            // At full rain the sun keeps 50% of its energy, or 35% in a storm; at k = 0.5 plain
            // rain leaves 1 - 0.5 * 0.5 = 75%.
            if (sun) sun->energy *= static_cast<float>(1.0 - k * (1.0 - (storm ? 0.35 : 0.5)));
            if (en) en->background_energy *= static_cast<float>(1.0 - k * (1.0 - 0.55));
        }
    }
    // Starting from dry, drops reach full alpha at rain_k = 1 / 1.4, about 0.71, some 8.6 seconds
    // into a spell.
    drops_alpha = static_cast<float>(0.45 * std::min(1.0, 1.4 * rain_k));
    drops_on = rain_k > 0.03;
    _show_drops();
}

}  // namespace vq
