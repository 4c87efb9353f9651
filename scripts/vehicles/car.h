#pragma once
// One class for every vehicle: parked, traffic, police and activity vehicles,
// boats, the tank and the helicopter. A creator sets the identity members,
// adds the vehicle as a child of the root (the whole look is built then) and
// places it afterwards.
//
// Frame: the front points along -z, the right side along +x; the origin lies
// under the middle of the body, 0.1 m below the bottom of the collision box.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node3d.h"
#include "combat/damageable.h"
#include "os/random.h"

namespace eng {
class AudioPlayer3D;
class CharacterBody3D;
class Material;
class Mesh;
class MeshInstance3D;
class Particles3D;
class OmniLight3D;
class SpotLight3D;
class StandardMaterial;
class Label3D;
struct Model;
struct MoveResult;
}  // namespace eng

namespace vq {

class main;

// Width (x), height (y) and length (z) in metres.
struct Size3 {
    float w = 0.0f, h = 0.0f, l = 0.0f;
    eng::Vec3 vec() const { return {w, h, l}; }
};

struct VehicleType {
    std::string_view id;
    std::string_view name;  // shown to the player
    Size3 size;
    Size3 cab;              // glass cabin; zero for types built by their kind
    float cab_z = 0.3f;     // cabin offset toward the back
    float speed_min = 0.0f, speed_max = 0.0f;  // m/s
    float accel = 0.0f;     // m/s²
    float steer = 0.0f;     // rad/s
    int hp = 100;
    int value = 0;          // euros
    int w = 0;              // weight in the random pick
    float wheel = 0.42f;    // wheel radius
    bool water = false;
    bool air = false;
    bool tracks = false;

    bool has_cab() const { return cab.w > 0.0f; }
};

// The record of a stored vehicle. Colours travel as HTML colour texts.
struct GarageCar {
    std::string type;
    eng::Color paint{0, 0, 0, 1};
    std::map<std::string, int> tune{{"motor", 0}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}};
    eng::Color neon{0, 0, 0, 0};  // alpha 0: none
    std::map<std::string, int> kit{{"aleron", 0}, {"llantas", 0}, {"tintado", 0}, {"rebaje", 0}};
};
// Writes every key; reading never throws and leaves a missing or unusable key at its default.
void to_json(nlohmann::json& j, const GarageCar& g);
void from_json(const nlohmann::json& j, GarageCar& g);

// "rrggbb" (or "rrggbbaa" with alpha), lower case, each channel x 255 to the nearest whole number.
std::string html_color(const eng::Color& c, bool with_alpha = false);
// "rrggbb", "rrggbbaa", with or without "#"; none for anything else.
std::optional<eng::Color> parse_html_color(std::string_view text);

// Car origin codes of `car_id` (0 or more is a parked car's index).
namespace origin {
inline constexpr int police = -1;   // chase, roadblock, admin placement
inline constexpr int traffic = -2;
inline constexpr int ghost = -3;    // another player's car
inline constexpr int garage = -4;   // the player's own car out of the garage
inline constexpr int event = -5;    // event and test vehicles
inline constexpr int heli_rent = -6;
inline constexpr int export_car = -7;
inline constexpr int army = -8;
inline constexpr int emergency = -9;
inline constexpr int rival = -10;
inline constexpr int patrol = -11;
inline constexpr int boat_rent = -12;
}  // namespace origin

class car : public eng::Node3D, public damageable {
public:
    car();
    ~car() override;

    // ---- tables ----
    // Order matters: the weighted pick walks it.
    static constexpr std::array<VehicleType, 18> TYPES = {{
        {"compacto", "Compacto", {1.8f, 0.65f, 3.7f}, {1.6f, 0.6f, 1.9f}, 0.2f, 24, 28, 12.5f, 2.2f, 85, 600, 25},
        {"berlina", "Berlina", {2.0f, 0.7f, 4.3f}, {1.8f, 0.6f, 2.2f}, 0.3f, 27, 32, 12, 1.9f, 100, 900, 30},
        {"todoterreno", "Todoterreno", {2.2f, 0.95f, 4.5f}, {2.0f, 0.75f, 2.6f}, 0.4f, 27, 31, 13, 1.8f, 135, 1500, 15,
         0.5f},
        {"furgoneta", "Furgoneta", {2.1f, 1.6f, 4.8f}, {}, 0.3f, 22, 26, 9, 1.6f, 150, 1000, 12},
        {"muscle", "Muscle car", {2.0f, 0.6f, 4.6f}, {1.7f, 0.5f, 1.9f}, 0.5f, 33, 37, 16, 1.7f, 110, 2000, 10},
        {"deportivo", "Deportivo", {2.0f, 0.5f, 4.4f}, {1.6f, 0.42f, 1.7f}, 0.3f, 37, 42, 18, 2.3f, 80, 2800, 8},
        {"taxi", "Taxi", {2.0f, 0.7f, 4.4f}, {1.8f, 0.6f, 2.2f}, 0.3f, 26, 30, 12, 1.9f, 100, 800, 12},
        {"autobus", "Autobús", {2.6f, 2.3f, 10.5f}, {}, 0.3f, 16, 19, 6, 1.2f, 220, 1200, 6, 0.55f},
        {"moto", "Moto", {0.75f, 0.55f, 2.1f}, {}, 0.3f, 35, 41, 18, 2.7f, 60, 1400, 7, 0.36f},
        {"lancha", "Lancha", {2.3f, 0.7f, 6.2f}, {}, 0.3f, 31, 34, 10, 1.5f, 150, 0, 0, 0.42f, true},
        {"jetski", "Moto de agua", {1.0f, 0.5f, 2.7f}, {}, 0.3f, 38, 42, 16, 2.6f, 70, 0, 0, 0.42f, true},
        {"superdeportivo", "Superdeportivo", {2.05f, 0.45f, 4.5f}, {1.55f, 0.4f, 1.6f}, 0.35f, 47, 51, 22, 2.4f, 85,
         6000, 1},
        {"camion", "Camión", {2.6f, 2.6f, 8.0f}, {}, 0.3f, 20, 23, 7, 1.3f, 260, 1600, 4, 0.6f},
        {"ambulancia", "Ambulancia", {2.1f, 1.5f, 5.0f}, {}, 0.3f, 27, 29, 12, 1.8f, 150, 1300, 0},
        {"bomberos", "Camión de bomberos", {2.5f, 1.9f, 8.2f}, {}, 0.3f, 23, 25, 9, 1.4f, 260, 1500, 0, 0.55f},
        {"tanque", "Tanque", {3.2f, 1.0f, 6.4f}, {}, 0.3f, 15, 16, 6, 1.3f, 900, 0, 0, 0.42f, false, false, true},
        {"helicoptero", "Helicóptero", {2.0f, 1.3f, 4.6f}, {}, 0.3f, 36, 40, 10, 1.7f, 140, 0, 0, 0.42f, false, true},
        {"policia", "Coche patrulla", {2.0f, 0.7f, 4.3f}, {1.8f, 0.6f, 2.2f}, 0.3f, 27, 27, 14, 1.9f, 100, 0, 0},
    }};

    // Body colours: red, blue, white, black, orange, green, grey, purple.
    static constexpr std::array<eng::Color, 8> COLORS = {{
        {0.7f, 0.1f, 0.1f},
        {0.1f, 0.3f, 0.7f},
        {0.9f, 0.9f, 0.9f},
        {0.08f, 0.08f, 0.08f},
        {0.9f, 0.6f, 0.1f},
        {0.2f, 0.5f, 0.2f},
        {0.5f, 0.5f, 0.55f},
        {0.5f, 0.15f, 0.5f},
    }};
    // Rim colours by the kit level "llantas": silver, black, gold, red.
    static constexpr std::array<eng::Color, 4> RIMS = {{
        {0.75f, 0.76f, 0.78f},
        {0.06f, 0.06f, 0.07f},
        {0.85f, 0.65f, 0.15f},
        {0.9f, 0.1f, 0.1f},
    }};

    struct FixedColor {
        std::string_view type_id;
        eng::Color color;
    };
    // Types whose colour replaces the drawn one.
    static constexpr std::array<FixedColor, 5> FIXED_COLORS = {{
        {"tanque", {0.3f, 0.34f, 0.22f}},
        {"ambulancia", {0.96f, 0.96f, 0.94f}},
        {"bomberos", {0.8f, 0.08f, 0.06f}},
        {"taxi", {0.98f, 0.78f, 0.1f}},
        {"autobus", {0.92f, 0.93f, 0.95f}},
    }};
    static constexpr eng::Color POLICE_WHITE{0.95f, 0.95f, 0.95f};

    struct ModelRow {
        std::string_view type_id;
        std::string_view file;
    };
    // Types that may wear an imported model, and the model's file name.
    static constexpr std::array<ModelRow, 12> MODELS = {{
        {"compacto", "hatchback-sports"},
        {"berlina", "sedan"},
        {"todoterreno", "suv-luxury"},
        {"furgoneta", "van"},
        {"muscle", "sedan-sports"},
        {"deportivo", "race"},
        {"superdeportivo", "race-future"},
        {"taxi", "taxi"},
        {"policia", "police"},
        {"ambulancia", "ambulance"},
        {"bomberos", "firetruck"},
        {"camion", "truck"},
    }};
    // Resource path of a model file, %s being the model name.
    static constexpr const char* MODEL_PATH = "assets/coches/%s.glb";

    // The row of a type id; null for an id not in the table.
    static const VehicleType* find_type(std::string_view id);
    // Weighted random pick over `w` (never a type of weight 0).
    static std::string _pick_type(eng::Random& r);
    // The model file name of a type; empty when it has none.
    static std::string_view model_name(std::string_view type_id);

    // ---- identity and role (set by the creator) ----
    // `is_police` and `is_civil` are the damageable body's; so are `health` and `speed`
    // (signed m/s along `travel`).
    vq::main* main = nullptr;
    int car_id = -1;
    std::string type_id;
    // Before creation a requested colour (alpha 0 = none); after it the body colour.
    eng::Color paint{0, 0, 0, 0};
    bool is_service = false;
    eng::NodeHandle ai_target;
    double ai_mult = 1.0;
    glm::ivec2 route_prev{0, 0};
    glm::ivec2 route_next{0, 0};
    eng::Weak<eng::Node3D> driver;  // the local player's body while he drives
    bool remote_driven = false;

    // ---- motion ----
    double max_speed = 30.0;
    double accel = 12.0;
    double steer_speed = 1.9;
    double base_speed = 30.0;
    double base_accel = 12.0;
    double brake_force = 35.0;
    eng::Vec3 travel{0.0f, 0.0f, -1.0f};
    eng::Vec3 velocity{0.0f};
    double nitro = 2.0;
    bool boosting = false;
    bool drifting = false;
    bool brake_on = false;
    double air_t = 0.0;
    double steer_in = 0.0;
    double steer_vis = 0.0;
    double idle_t = 0.0;
    double skid_t = 0.0;
    double rotor_speed = 0.0;
    double last_speed = 0.0;
    double roll_v = 0.0;
    double pitch_v = 0.0;
    double bounce = 0.0;
    double bounce_v = 0.0;
    double model_y0 = 0.0;

    // ---- health and tuning ----
    double armor = 1.0;
    bool burnt = false;
    bool flat = false;
    int dent_lvl = 0;
    std::map<std::string, int> tune{{"motor", 0}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}};
    std::map<std::string, int> kit{{"aleron", 0}, {"llantas", 0}, {"tintado", 0}, {"rebaje", 0}};
    eng::Color neon{0, 0, 0, 0};

    // ---- AI state ----
    double stuck_t = 0.0;
    double reverse_t = 0.0;
    double honk_t = 0.0;
    double yield_t = 0.0;
    bool yielding = false;
    eng::Vec3 waypoint{0.0f};
    bool has_wp = false;
    double siren_t = 0.0;

    // ---- parts, built on creation ----
    struct Wheel {
        eng::Weak<eng::Node3D> pivot;  // steers about y
        eng::Weak<eng::Node3D> spin;   // turns about the axle (x)
        bool front = false;
    };
    struct ModelWheel {
        eng::Weak<eng::Node3D> node;
        bool front = false;
    };
    eng::Vec3 size_v{0.0f};
    eng::Weak<eng::MeshInstance3D> body_mi;
    eng::Weak<eng::MeshInstance3D> cab_mi;
    std::vector<eng::Weak<eng::MeshInstance3D>> glass_mis;
    std::vector<std::shared_ptr<eng::StandardMaterial>> rim_mats;
    std::vector<Wheel> wheels;
    std::vector<eng::Weak<eng::MeshInstance3D>> rear_l;
    std::vector<eng::Weak<eng::SpotLight3D>> headlights;
    std::vector<eng::Weak<eng::MeshInstance3D>> beams;
    eng::Weak<eng::Particles3D> flame;
    eng::Weak<eng::Particles3D> tire_smoke;
    eng::Weak<eng::Particles3D> exhaust;
    eng::Weak<eng::Particles3D> smoke;
    eng::Weak<eng::MeshInstance3D> light_r;
    eng::Weak<eng::MeshInstance3D> light_b;
    eng::Weak<eng::MeshInstance3D> blip;  // police map blip (map layer only)
    std::vector<eng::Weak<eng::OmniLight3D>> siren_omni;
    eng::Weak<eng::AudioPlayer3D> siren_snd;
    eng::Weak<eng::Node3D> rotor;
    eng::Weak<eng::Node3D> tail_rotor;
    std::vector<eng::Weak<eng::Node3D>> neon_nodes;
    eng::Weak<eng::Node3D> model;
    std::shared_ptr<eng::StandardMaterial> model_mat;
    std::vector<ModelWheel> model_wheels;
    std::vector<eng::Weak<eng::Label3D>> plates;  // back, then front
    // The collision box, a child at the vehicle's origin whose shape sits
    // 0.1 m up; none without the city's collision world.
    eng::Weak<eng::CharacterBody3D> body;

    // ---- queries ----
    // The type row of this vehicle (before creation: of the requested id, or null).
    const VehicleType* type() const { return find_type(type_id); }
    bool is_air() const;
    bool is_boat() const;
    std::string type_name() const;
    // Collision box size and the height of its centre above the origin.
    static eng::Vec3 collision_size(const VehicleType& t);
    static float collision_center_y(const VehicleType& t);

    // ---- operations ----
    void damage(double amount) override;
    eng::Node3D* hit_node() override { return this; }
    void repair();
    void apply_stats();
    void set_paint(const eng::Color& c);
    void set_neon(const eng::Color& c);
    // Visual kit: "aleron", "llantas", "tintado", "rebaje"; anything but an object is ignored.
    void set_kit(const nlohmann::json& k);
    // Number plates (upper case, first 8 letters); none for aircraft and boats.
    void set_plate(const std::string& text);
    // What a plate shows for a text: upper case, at most 8 characters.
    static std::string plate_text(const std::string& text);
    void set_lights(bool on);
    // An ambulance or fire engine turned emergency vehicle: roof lights and siren.
    void make_service();
    int64_t value() const;
    // The stored record of this vehicle.
    GarageCar garage_car() const;
    nlohmann::json to_data() const { return garage_car(); }
    double nitro_cap() const;

    // ---- driving ----
    static constexpr double GRAVITY = 22.0;
    static constexpr double WATER_Y = -1.25;
    static constexpr double SLEEP_AFTER = 1.5;   // s at rest before a parked car sleeps
    static constexpr double WAKE_RANGE = 25.0;   // m from the player

    // What drives a vehicle in one step: throttle and steering from -1 to 1
    // (steering positive to the left), the handbrake, and for the local player
    // nitro and the helicopter's climb.
    struct Controls {
        double throttle = 0.0;
        double steer = 0.0;
        bool brake = false;
        bool nitro = false;
        double climb = 0.0;
    };
    // Driven by the local player: his body is in `driver`.
    bool player_driven() const { return static_cast<bool>(driver); }
    // True while a resting parked car skips its physics step.
    bool asleep = false;
    // The local player's wishes, read from the root's input actions; nothing
    // while the input lock is held.
    Controls _player_input() const;
    // The AI drivers: pursuit of `ai_target` and traffic along the route.
    Controls _ai(double dt);
    Controls _civil_ai(double dt);
    // Light bar and siren of police and service vehicles, every step.
    void _light_bar(double dt);

    void _ready() override;
    void _physics_process(double dt) override;
    void _process(double delta) override;

    // ---- building (used on creation; public for the tuning garage and tests) ----
    // Material rule: glow, else matte for dark colours, else car paint.
    static std::shared_ptr<eng::StandardMaterial> _mat(const eng::Color& c, float glow = 0.0f);
    eng::MeshInstance3D* _box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, float glow = 0.0f,
                              eng::Node3D* parent = nullptr);
    eng::MeshInstance3D* _meshi(std::shared_ptr<eng::Mesh> mesh, const eng::Vec3& pos, const eng::Color& c,
                                eng::Node3D* parent = nullptr);
    eng::Particles3D* _particles(const eng::Vec3& pos, const eng::Vec3& dir, const eng::Color& c, float radius,
                                 double lifetime, int amount, float speed);
    void _use_model();
    void _tint_model();
    // The shared light-beam material of every headlight cone.
    static std::shared_ptr<eng::Material> _beam_mat();
    // Forgets the loaded model files (tests that change the resource folder).
    static void _clear_model_cache();

protected:
    void _transform_changed() override;

private:
    void _pick_look();
    void _build();
    void _build_kind(const VehicleType& t);
    void _build_decor(const VehicleType& t);
    void _build_wheels(const VehicleType& t);
    void _build_police();
    void _build_headlights(const VehicleType& t);
    void _build_collision(const VehicleType& t);

    void _flight(double dt, const Controls& in, bool local, bool driven);
    // Moves the collision box and takes the vehicle to where it ended.
    const eng::MoveResult* _move(const eng::Vec3& vel, double dt);
    bool _on_floor() const;
    void _show_damage();
    void _wreck_look();
    eng::Node3D* _player_body() const;

    eng::Random rng_;
    bool built_ = false;
    // The clean look (paint, glass with its tint) that dents, wrecks and repair derive from.
    void _paint_body();
    eng::Color _clean_glass() const;
    void _show_glass();
    eng::Transform3D body_xf_;  // the body part's undented transform
    // Parts the wreck darkened, with the material each had before.
    std::vector<std::pair<eng::Weak<eng::MeshInstance3D>, std::shared_ptr<eng::Material>>> wreck_mats_;
};

}  // namespace vq
