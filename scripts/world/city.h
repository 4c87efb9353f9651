#pragma once
// The city built from the fixed seed: grid, places, rob spots and parked spots,
// the placement toolkit every builder of the world uses, and the road graph.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"
#include "physics/physics_world.h"

namespace eng {
class Label3D;
class Mesh;
class Random;
class Material;
class OmniLight3D;
class ShaderMaterial;
class StandardMaterial;
}  // namespace eng

namespace vq {

class main;
class character;

// What a robbable shop sells, read from the beginning of its name; it picks
// the shop's colours, furniture and goods.
enum class ShopKind : uint8_t { general, jeweller, pharmacy, petrol, phones, pawn, liquor };

// One robbable place; its index in `rob_spots` is its identity on every peer.
struct RobSpot {
    std::string name;
    eng::Vec3 pos{0.0f};
    int min = 0;
    int max = 0;
    double time = 0.0;
    int stars = 0;
    double cd = 0.0;
    double cooldown = 0.0;
    int rank = 0;
    eng::Weak<eng::Node3D> marker;
    eng::Weak<eng::Node3D> blip;
    // Shops only.
    eng::Weak<eng::Node3D> clerk;
    std::optional<eng::Vec3> till;
};

// One point of interest; the list order is the build order.
struct Poi {
    std::string kind;
    std::string name;
    eng::Vec3 pos{0.0f};
    eng::Color color;
    std::string id;  // businesses only
};

// Where a car stands parked at the start of play; its index is the car's id.
struct ParkedSpot {
    eng::Vec3 pos{0.0f};
    float rot = 0.0f;
};

struct RampRecord {
    eng::Vec3 start{0.0f};
    eng::Vec3 dir{1.0f, 0.0f, 0.0f};
};

// A floating text and the colour the night switch brightens from.
struct SignRecord {
    eng::Weak<eng::Node3D> label;
    eng::Color color;
};

// One generated building's roof, in building order: its footprint centre at
// ground level, the smaller of width and depth, the main body's height, and the
// width along x and depth along z.
struct RoofRecord {
    eng::Vec3 pos{0.0f};
    float w = 0.0f;
    float h = 0.0f;
    float ww = 0.0f;
    float dd = 0.0f;
};

// An advertiser of the billboards and bus shelters.
struct AdRow {
    const char* brand;
    const char* slogan;
    eng::Color color;
};

inline constexpr AdRow ADS[] = {
    {"PIZZA LOCA", "la más rápida del puerto", {0.9f, 0.2f, 0.15f}},
    {"SOMBRA COLA", "refresca tu golpe", {0.8f, 0.1f, 0.1f}},
    {"AUTOS RAYO", "concesionario oficial", {0.15f, 0.4f, 0.9f}},
    {"CASINO LUNA", "la suerte nunca duerme", {0.55f, 0.2f, 0.85f}},
    {"RADIO PUERTO 98.4", "solo éxitos", {1.0f, 0.6f, 0.1f}},
    {"BURGER BRUTO", "doble de todo", {0.95f, 0.75f, 0.1f}},
    {"PLAYA SOMBRA", "verano todo el año", {0.1f, 0.65f, 0.75f}},
    {"ABOGADOS PÉREZ", "¿te han pillado? llámanos", {0.2f, 0.5f, 0.3f}},
};

// The storefront sign texts of the generated buildings.
inline constexpr const char* SHOP_NAMES[] = {
    "FARMACIA", "PANADERÍA LUNA", "BAR EL ANCLA", "ÓPTICA VISTA", "KEBAB SULTÁN", "FERRETERÍA PACO", "TATTOO 13", "ZAPATOS RUBÍ", "CAFÉ DEL PUERTO", "MÓVILES YA",
    "PELUQUERÍA ESTRELLA", "SUSHI KOI", "BAZAR TODO 1 €", "FRUTERÍA PEPA", "LIBRERÍA ÍTACA",
    "CERVECERÍA LA OLA", "PIZZA NAPOLI", "ESTANCO", "DULCES MARÍA", "GIMNASIO TITÁN",
    "LOCUTORIO", "COMPRO ORO", "TALLER MOTOS",
    "HAMBURGUESAS BRUTAL", "FLORISTERÍA ROSA", "ÓPTICA SOL", "VINOS Y COPAS",
};

// Intersection index (i along x, j along z), each 0..BLOCKS.
using Crossing = glm::ivec2;

// The two render layers of the whole game. Layer 1 is the world, the only layer
// the player's camera draws. Layer 2 is the map, seen only by the two map cameras
// looking straight down from higher up: flat quads at 79.0 to 79.9 m and marker
// shapes above them, never with a collider; the map quads and the toolkit's
// layer-2 boxes cast no shadow, and the quads are unshaded and untouched by fog,
// so the map keeps its colours by day and by night.
namespace render_layer {
constexpr int WORLD = 1;
constexpr int MAP = 2;
}  // namespace render_layer

// Heights on the map layer, in metres above the ground plane ("above the owner"
// ones are added to the owner's own height).
namespace map_height {
constexpr float SEA = 79.0f;
constexpr float LAND = 79.2f;
constexpr float BEACH = 79.4f;
constexpr float HIGHWAY = 79.5f;  // also the port quay
constexpr float GROUND = 79.6f;   // the city ground; also bridge, pier and island
constexpr float BLOCKS = 79.8f;
constexpr float ROADS = 79.9f;
constexpr float TERRITORY = 80.6f;
constexpr float GPS_ROUTE = 88.0f;
constexpr float RAMPS = 89.0f;  // also ammunition boxes
constexpr float PEOPLE_ABOVE_OWNER = 89.5f;  // people on foot, gang members, crew mates; safe-house doors
constexpr float ROB_SPOTS = 90.0f;           // also above a police car
constexpr float PLACES = 91.0f;
constexpr float MARKERS = 92.0f;  // smuggling bales, taxi fares, event and activity markers
constexpr float BEACON = 93.0f;
constexpr float PLAYERS_ABOVE_OWNER = 94.0f;
constexpr float ARROW_ABOVE_OWNER = 95.0f;
constexpr float HELICOPTER_ABOVE_OWNER = 50.0f;
}  // namespace map_height

class city : public eng::Node3D {
public:
    city();
    ~city() override;

    vq::main* main = nullptr;

    // ---- grid ----
    static constexpr int BLOCKS = 8;
    static constexpr float BLOCK = 56.0f;
    static constexpr float ROAD = 14.0f;
    static constexpr float CELL = 70.0f;
    static constexpr float HALF = 28.0f;
    float size = BLOCKS * CELL + ROAD;

    // Corner of a block (its -x -z sidewalk corner) and centre of road line i.
    static eng::Vec3 block_origin(int bx, int bz) { return {CELL * bx + ROAD, 0.0f, CELL * bz + ROAD}; }
    static float road_line(int i) { return CELL * i + ROAD * 0.5f; }

    // ---- world build, in the root's order ----
    void build();
    void build_ramps();
    void build_atms();
    void build_props();
    void update_props(double delta);

    // The collision world of the game. The root sets it before the build; a
    // city left without one makes its own.
    eng::PhysicsWorld* physics = nullptr;
    eng::PhysicsWorld& world();

    // ---- what the build leaves for the rest of the game ----
    std::vector<RobSpot> rob_spots;
    std::vector<Poi> pois;
    std::vector<ParkedSpot> parked_spots;
    std::vector<RampRecord> ramps;
    std::vector<eng::Vec3> lamp_positions;
    std::vector<SignRecord> signs;
    std::vector<RoofRecord> roofs;
    eng::Vec3 spawn_point{0.0f};
    float spawn_yaw = 0.0f;
    eng::Vec3 hospital_point{0.0f};
    eng::Vec3 station_point{0.0f};

    // A text that changes whenever the ordered spot and place lists change, with
    // the number of generator draws the build made.
    std::string fingerprint(uint64_t draws) const;

    // ---- placement toolkit ----
    // The shared material of a colour (all four channels) and glow.
    std::shared_ptr<eng::StandardMaterial> mat(const eng::Color& c, float glow = 0.0f);
    size_t material_count() const { return mats_.size(); }

    eng::Node3D* _place(std::shared_ptr<eng::Mesh> mesh, const std::optional<eng::Shape>& shape,
                        const eng::Vec3& pos, const eng::Color& c, float glow, int layer, eng::Node3D* parent);
    eng::Node3D* _place_m(std::shared_ptr<eng::Mesh> mesh, const std::optional<eng::Shape>& shape,
                          const eng::Vec3& pos, std::shared_ptr<eng::Material> m, int layer = 1,
                          eng::Node3D* parent = nullptr, bool shadows = false);
    eng::Node3D* _boxm(const eng::Vec3& size, const eng::Vec3& pos, std::shared_ptr<eng::Material> m,
                       bool solid = false);
    eng::Node3D* _box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, bool solid = false,
                      float glow = 0.0f, int layer = 1, eng::Node3D* parent = nullptr);
    eng::Node3D* _cyl(float radius, float height, const eng::Vec3& pos, const eng::Color& c, bool solid = false,
                      float glow = 0.0f, eng::Node3D* parent = nullptr);
    eng::Node3D* _ring(float radius, const eng::Vec3& pos, const eng::Color& c, float glow = 0.0f,
                       eng::Node3D* parent = nullptr);
    eng::Node3D* _sphere(float radius, const eng::Vec3& pos, const eng::Color& c, float glow = 0.0f);
    void _wall(const eng::Vec3& size, const eng::Vec3& pos);
    void _sign(const std::string& text, const eng::Vec3& pos, const eng::Color& c, float scale = 1.0f);
    void _lamp(const eng::Vec3& p);
    // Many copies of one mesh (a box of size `unit` when none is given) drawn as
    // one instanced child of the city; nothing when the list is empty.
    eng::Node3D* _multi(const std::vector<eng::Transform3D>& xforms, const eng::Vec3& unit,
                        std::shared_ptr<eng::Material> m, std::shared_ptr<eng::Mesh> mesh = nullptr,
                        bool shadows = false);

    // ---- records ----
    RobSpot& _rob_spot(const eng::Vec3& pos, const std::string& name, int mn, int mx, double time, int stars,
                       double cd);
    Poi& _add_poi(const std::string& kind, const std::string& title, const eng::Vec3& pos, const eng::Color& c);

    // ---- grass (city_grass.cpp) ----
    // Up to count blades in the square of half side `half` around center (the
    // disc of radius `half` when round_area), clear within `hole`; own generator.
    void grass_blades(const eng::Vec3& center, float half, float hole, int count, int seed_v, bool round_area = false);
    // Tries the last grass_blades made.
    int last_grass_tries = 0;
    // Draws the graffiti pass made of its own generator.
    uint64_t graffiti_draws = 0;

    // ---- road graph ----
    static Crossing idx_of(const eng::Vec3& p);
    static eng::Vec3 intersection(const Crossing& idx);
    static std::vector<Crossing> neighbors(const Crossing& idx);
    static eng::Vec3 next_waypoint(const eng::Vec3& from, const eng::Vec3& goal);

    // ---- walk-in places ----
    static ShopKind shop_kind(const std::string& name);
    // The shell of a walk-in room: floor centre c, width w along x, depth d along
    // z, height h; the door in the middle of the -z wall.
    void _room(const eng::Vec3& c, float w, float d, float h, float door_w, float door_h, const eng::Color& wall,
               const eng::Color& inner, const eng::Color& floor, bool windows);
    // An omni light that shines day and night.
    eng::OmniLight3D* _inner_light(const eng::Vec3& p, const eng::Color& c, float range);
    // Shop staff standing at p facing the door side (-z); one draw for the skin.
    character* _clerk(const eng::Vec3& p);
    // A row of goods centred at p on the floor, along x (or z), in rows from 0.45 m up.
    void _shelf_goods(const eng::Vec3& p, float length, int rows, ShopKind kind, bool along_z = false);

    // ---- block builders ----
    void _shop(const eng::Vec3& o, int row);
    void _bank(const eng::Vec3& o);
    void _bank_facade(const eng::Vec3& o);
    void _police(const eng::Vec3& o);
    void _park(const eng::Vec3& o);
    // One of a park's tree tries: two draws when it falls near the fountain, else four.
    void _park_tree(const eng::Vec3& o);
    // The grass blades a park asks for, seeded by its block.
    struct GrassPatch {
        eng::Vec3 center{0.0f};
        float half = 0.0f;
        float hole = 0.0f;
        int count = 0;
        int seed = 0;
    };
    static GrassPatch park_grass(const eng::Vec3& o);
    void _poi(const eng::Vec3& o, const std::string& kind, const std::string& title, const eng::Color& accent);
    void _negocio(const eng::Vec3& o, const std::string& id, const std::string& title, const eng::Color& accent);
    void _taller(const eng::Vec3& o);
    void _carreras(const eng::Vec3& o);
    void _hospital(const eng::Vec3& o);
    void _chopshop(const eng::Vec3& o);
    void _landmark(const eng::Vec3& o, int kind);

    // ---- place interiors and the dance club (city_poi_rooms.cpp) ----
    // Interiors around the room's floor centre c (width w, depth d, height h).
    void _casino(const eng::Vec3& c, float w, float d, float h);
    void _gym(const eng::Vec3& c, float w, float d, float h);
    void _pizzeria(const eng::Vec3& c, float w, float d, float h);
    void _club(const eng::Vec3& c, float w, float d, float h);
    // The black market leaves out a crate stack that would stand at its middle.
    static bool market_stack_kept(float x, float z);
    void _update_club(double delta);
    struct ClubTile {
        std::shared_ptr<eng::StandardMaterial> mat;
        float phase = 0.0f;
    };
    struct Dancer {
        eng::Weak<eng::Node3D> body;
        float base = 0.0f;
        float phase = 0.0f;
        float amplitude = 0.0f;
    };
    std::vector<ClubTile> club_tiles;
    std::vector<eng::Weak<eng::Node3D>> club_lights;
    std::vector<Dancer> dancers;
    double _club_t = 0.0;
    void _fill_block(const eng::Vec3& o, bool skip_front);

    // ---- generated buildings and landmark towers (city_buildings.cpp) ----
    void _building(const eng::Vec3& c, float w, float dp, float h, int style);
    void _crown(const eng::Vec3& top, float w, float dp);
    void _neon_ring(const eng::Vec3& p, float r);
    std::shared_ptr<eng::StandardMaterial> _shop_glass();
    // The details the blocks collect for `_flush_details`.
    struct NeonStrip {
        eng::Transform3D xform;
        eng::Color color;
    };
    std::vector<eng::Transform3D> detail_balconies, detail_rails, detail_iron, detail_fins;
    std::vector<NeonStrip> detail_neon;
    std::shared_ptr<eng::StandardMaterial> shop_glass;
    // Where the three landmark podiums stand (x and z spans); empty before the blocks.
    static bool in_podium(float x, float z);

    // ---- night look (city_night.cpp) ----
    void set_night(bool on);

    // ---- sea, hills, clouds, weather look and map (city_sea.cpp) ----
    // c is half the city size.
    void _sea(float c);
    void _hills(float c);
    void _clouds();
    // The puddle batch on the roads, hidden.
    void _make_puddles();
    // The wet or dry look: puddles, the shared asphalt and sidewalk, the near
    // sea's waves. The lighting calls it every frame with the rain flag.
    void set_weather(bool wet);
    // The clouds' tint (its alpha scales their opacity) and cover threshold,
    // lower meaning more cloud; nothing before the cloud layer exists.
    void set_cloud_tint(const eng::Color& c, float cover);
    // One flat map quad of size sz (along x and z) at pos: layer 2 only,
    // unshaded, untouched by fog, no shadow.
    eng::Node3D* _map_quad(const eng::Vec2& sz, const eng::Vec3& pos, const eng::Color& c);
    // The far sea's normal map drifts with the seconds it has run.
    void _drift_sea(double delta);
    // Milliseconds the sea's and the clouds' noise pictures and the near sea's
    // mesh took; each is made once, by the first world build of the process.
    struct SeaCost {
        double pictures_ms = 0.0;
        double mesh_ms = 0.0;
    };
    static SeaCost sea_cost();

    std::shared_ptr<eng::StandardMaterial> far_sea_mat;
    std::shared_ptr<eng::ShaderMaterial> near_sea_mat;
    std::shared_ptr<eng::ShaderMaterial> cloud_mat;
    eng::Weak<eng::Node3D> puddles;
    // The map quads in order of creation (the coast's after the city's own).
    std::vector<eng::Weak<eng::Node3D>> map_quads;

    // ---- street dressing and the map pass ----
    void _road_marks();
    void _street_palms(const eng::Vec3& o);
    // One palm standing at ground point p, drawn by the next `_flush_palms`.
    void _palm(const eng::Vec3& p);
    void _flush_palms();
    std::shared_ptr<eng::Mesh> _bench_mesh();
    void _traffic_lights();
    void _billboards(eng::Random& r);

    // ---- traffic lights (city_streets.cpp) ----
    // State of one axis of travel (0 along z, 1 along x): 2 green, 1 amber, 0 red.
    int light_state(int axis) const { return light_state_at(light_clock_, axis); }
    static int light_state_at(double clock, int axis);
    double light_clock() const { return light_clock_; }
    // The six lamp materials, [axis][0 red, 1 amber, 2 green]; empty before the props.
    std::array<std::array<std::shared_ptr<eng::StandardMaterial>, 3>, 2> lamp_mats;
    // The rooftop billboards in placing order.
    std::vector<eng::Weak<eng::Node3D>> billboards;
    // The toolkit's material of a colour and glow when it was ever made, else null.
    std::shared_ptr<eng::StandardMaterial> made_mat(const eng::Color& c, float glow) const;
    void _street_wear();
    void _map_layer();
    void _street_furniture();
    void _graffiti();
    void _flush_details();

    // The block loop's street-palm decision: one chance draw, none on the chop shop's block.
    bool _palm_decision(int bx, int bz);
    // The parked-spot tries (always five draws each).
    void _parked_spots();
    // A point within a car's length of a stunt ramp's deck (the ramps stand before they are built).
    static bool _on_ramp_deck(const eng::Vec3& p);

    // Number of `_multi` batches made.
    size_t batch_count() const { return batches_; }

private:
    void _block(int bx, int bz);
    void _poi_room(const eng::Vec3& o, const std::string& title, const eng::Color& accent);
    eng::Label3D* _text3d(const std::string& text, const eng::Vec3& pos, const eng::Color& c, eng::Node3D* parent);
    std::shared_ptr<eng::Mesh> _box_mesh(const eng::Vec3& size);
    std::shared_ptr<eng::Mesh> _cyl_mesh(float radius, float height);
    std::shared_ptr<eng::Mesh> _sphere_mesh(float radius);
    std::shared_ptr<eng::Mesh> _ring_mesh(float radius);

    std::map<std::array<float, 5>, std::shared_ptr<eng::StandardMaterial>> mats_;
    std::map<std::array<float, 4>, std::shared_ptr<eng::Mesh>> meshes_;
    std::unique_ptr<eng::PhysicsWorld> own_world_;
    size_t batches_ = 0;
    double sea_drift_s_ = 0.0;
    std::vector<eng::Transform3D> palm_trunks_;
    std::vector<eng::Transform3D> palm_leaves_;
    double light_clock_ = 0.0;
    double aviation_s_ = 0.0;
};

}  // namespace vq
