#pragma once
// City life: pedestrians, traffic and the weather cycle.
#include <vector>

#include "core/math.h"
#include "core/node3d.h"
#include "core/node.h"
#include "os/random.h"

namespace eng {
class OmniLight3D;
class Particles3D;
}  // namespace eng

namespace vq {

class main;
class car;
class pedestrian;
class city;

class life : public eng::Node3D {
public:
    static constexpr int PEDS = 46;
    static constexpr int TRAFFIC = 16;
    static constexpr int LIGHTS = 10;
    // Reach of a vehicle running over the player (from 0.6 m above his feet) and a pedestrian.
    static constexpr double PLAYER_REACH = 2.2;
    static constexpr double PED_REACH = 1.9;
    static constexpr double FAST = 6.0;

    life() : eng::Node3D("Life") {}

    vq::main* main = nullptr;

    std::vector<eng::NodeHandle> peds;
    std::vector<eng::NodeHandle> traffic;
    bool raining = false;
    bool storm = false;
    double flash_t = 0.0;
    double weather_t = 120.0;
    double thunder_t = 4.0;
    double rain_k = 0.0;
    bool night = false;
    // The rain drops: emitting, and their alpha.
    bool drops_on = false;
    float drops_alpha = 0.0f;
    // The vehicle that last ran the player over, until it leaves the reach.
    eng::NodeHandle run_over_by;
    // Ten real lights standing in for the street lamps nearest the player at night.
    std::vector<eng::Weak<eng::OmniLight3D>> lamp_lights;
    double light_t = 0.0;
    // The falling rain around the player.
    eng::Weak<eng::Particles3D> rain;

    // City life's own draws, so the everyday bustle leaves the game's other draws as they were.
    eng::Random& rng() { return rng_; }

    void _ready() override;
    void _process(double dt) override;
    // Frame steps, split for tests.
    void _run_over_player();
    void _people(double dt);
    void _weather(double dt);
    // Frame steps 8 (the rain over the player) and 12 (the lamp lights).
    void _rain_follow();
    void _lamps(double dt);
    void _make_rain();
    // Step 11 on the emitter: drops on and their alpha.
    void _show_drops();
    // One traffic car on a random road segment, appended to `traffic`.
    car* _spawn_traffic();
    struct Lane {
        eng::Vec3 pos;
        float yaw;
    };
    // The right lane of the segment a -> b at fraction u, moved off a ramp's deck.
    static Lane lane_spot(const city* c, const glm::ivec2& a, const glm::ivec2& b, double u);
    // Within 2.5 m of a ramp's deck.
    static bool near_ramp(const city* c, const eng::Vec3& p);
    // Hour of the day from the root's clock.
    double hour() const;

    // Every standing pedestrian within 35 m of pos flees.
    void alarm(const eng::Vec3& pos);
    void set_night(bool night);
    // Puts a car the player sold or stored back on the roads as traffic.
    void respawn_traffic(car* c);

    // Where alarms were raised, for tests.
    std::vector<eng::Vec3> alarms;
    // Every night switch asked of the city, in order, for tests.
    std::vector<bool> night_switches;

private:
    eng::Random rng_;
};

}  // namespace vq
