/*
 * Gives each vehicle its type, colour and speed, derives its performance from tuning, dresses it
 * with kit and plates, and turns it into a stored record and back. Creation runs once: the look is
 * picked first, since the build works from the settled type and paint. Most methods look up the
 * table row through type_id at the time of the call and handle a missing row. The base speed and
 * acceleration stay untouched after the pick, and apply_stats() derives the live figures from
 * them.
 */
#include "vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "audio/audio_player.h"
#include "world/city.h"
#include "combat/fx.h"
#include "world/look.h"
#include "interface/hud.h"
#include "root/main.h"
#include "people/player.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/log.h"
#include "core/scene_tree.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"
#include "render/particles.h"
#include "render/texture.h"
#include "sound/sfx.h"

#include "vehicles/car_detail.h"

namespace vq {

using namespace car_detail;

car::car() : eng::Node3D("Car") {}
car::~car() = default;

// ---- tables and queries ---------------------------------------------------------

const VehicleType* car::find_type(std::string_view id) {
    for (const auto& t : TYPES)
        if (t.id == id) return &t;
    return nullptr;
}

std::string car::_pick_type(eng::Random& r) {
    int total = 0;
    for (const auto& t : TYPES) total += t.w;
    // The weights add up to 130, so the draw is 0 to 129. A draw of 24 takes "compacto" (24 - 25 <
    // 0); 25 leaves 0 there and falls to "berlina". A row of weight 0 cannot turn `left` negative,
    // so it is never picked.
    int64_t left = total > 0 ? static_cast<int64_t>(r.raw() % static_cast<uint32_t>(total)) : 0;
    for (const auto& t : TYPES) {
        left -= t.w;
        if (left < 0) return std::string(t.id);
    }
    return "berlina";
}

std::string_view car::model_name(std::string_view type_id) {
    for (const auto& m : MODELS)
        if (m.type_id == type_id) return m.file;
    return {};
}

bool car::is_air() const {
    const auto* t = type();
    return t && t->air;
}

bool car::is_boat() const {
    const auto* t = type();
    return t && t->water;
}

std::string car::type_name() const {
    const auto* t = type();
    // An id without a row shows as the raw id instead of a name.
    return t ? std::string(t->name) : type_id;
}

eng::Vec3 car::collision_size(const VehicleType& t) { return {t.size.w, t.size.h + 0.5f, t.size.l}; }
// The box is 0.5 m taller than the body and starts 0.1 m above the origin. For "berlina", 0.7 m
// high, the box is 1.2 m tall and its centre lies at 0.7 m.
float car::collision_center_y(const VehicleType& t) { return 0.1f + (t.size.h + 0.5f) * 0.5f; }

// Level 0 holds 2.0 and level 3 holds 6.5. at() throws if "nitro" is not in the map, so the key
// must stay there.
double car::nitro_cap() const { return 2.0 + 1.5 * tune.at("nitro"); }

// Health scales the table value from 45 % at 0 to 100 % at 100, and each tuning level adds a flat
// 350. A "berlina" (900) at health 50 with two levels gives 900 * 7250 / 10000 = 652, plus 700, so
// 1352. Kit levels add nothing.
int64_t car::value() const {
    const auto* t = type();
    const double base = t ? t->value : 0;
    int levels = 0;
    for (const auto& [k, v] : tune) levels += v;
    // Whole health gives a whole product exactly; a fraction is cut off, never a whole euro.
    const double h = std::isfinite(health) ? health : 0.0;
    int64_t worth;
    if (h == std::floor(h) && std::abs(h) < 1e9)
        worth = static_cast<int64_t>(base) * (4500 + 55 * static_cast<int64_t>(h)) / 10000;
    else
        worth = static_cast<int64_t>(base * (4500.0 + 55.0 * h) / 10000.0);
    return worth + 350 * levels;
}

// ---- creation -------------------------------------------------------------------

void car::_ready() {
    // A repeated call must stop here, or the parts would be added a second time.
    if (built_) return;
    built_ = true;
    _pick_look();
    _build();
}

void car::_pick_look() {
    // A parked car's look depends only on its index, so every run and peer shows the same.
    const uint64_t seed =
        car_id >= 0 ? static_cast<uint64_t>(car_id) * 7919u + 13u : static_cast<uint64_t>(eng::rng().raw());
    // Car 3 seeds with 3 * 7919 + 13 = 23770. Negative ids are shared origin codes, not indices,
    // so those cars take a seed from the global generator and differ from one another.
    rng_.set_seed(seed);

    // Police overrides any requested type. After this block type_id names a table row in every
    // branch, which the dereference of type() below relies on.
    if (is_police)
        type_id = "policia";
    else if (!find_type(type_id))
        type_id = _pick_type(rng_);
    const VehicleType& t = *type();

    eng::Color c = POLICE_WHITE;
    if (!is_police) {
        // The colour is drawn even when a fixed or requested colour replaces it. That keeps the
        // generator in step, so asking for a paint does not change the speed drawn below.
        c = COLORS[rng_.raw() % COLORS.size()];
        for (const auto& f : FIXED_COLORS)
            if (f.type_id == t.id) c = f.color;
    }
    // A requested paint beats both the fixed and the police colour. From here on `paint` holds the
    // actual body colour.
    if (paint.a > 0.0f) c = paint;
    paint = c;

    base_speed = rng_.uniform(t.speed_min, t.speed_max);
    base_accel = t.accel;
    steer_speed = t.steer;
}

// Each call makes a new material, so recolouring one part later leaves the others alone.
std::shared_ptr<eng::StandardMaterial> car::_mat(const eng::Color& c, float glow) {
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = glow;
    } else if (luminance(c) < 0.08f) {
        m->roughness = 0.9f;
    } else {
        m->metallic = 0.45f;
        m->roughness = 0.28f;
        m->clearcoat_enabled = true;
        m->clearcoat = 0.8f;
        m->clearcoat_roughness = 0.15f;
    }
    return m;
}

eng::MeshInstance3D* car::_meshi(std::shared_ptr<eng::Mesh> mesh, const eng::Vec3& pos, const eng::Color& c,
                                 eng::Node3D* parent) {
    auto mi = std::make_unique<eng::MeshInstance3D>(std::move(mesh), _mat(c));
    mi->set_position(pos);
    // The parent takes ownership in add_child(), so the plain pointer has to be fetched before the
    // move. Callers must not delete it.
    auto* raw = mi.get();
    (parent ? parent : this)->add_child(std::move(mi));
    return raw;
}

eng::MeshInstance3D* car::_box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, float glow,
                               eng::Node3D* parent) {
    auto mi = std::make_unique<eng::MeshInstance3D>(box_mesh(size), _mat(c, glow));
    mi->set_position(pos);
    auto* raw = mi.get();
    (parent ? parent : this)->add_child(std::move(mi));
    return raw;
}

eng::Particles3D* car::_particles(const eng::Vec3& pos, const eng::Vec3& dir, const eng::Color& c, float radius,
                                  double lifetime, int amount, float speed) {
    auto p = std::make_unique<eng::Particles3D>();
    p->set_position(pos);
    // Normalizing a zero vector would divide by zero, so a missing direction becomes straight up.
    p->direction = glm::length(dir) > 0 ? glm::normalize(dir) : eng::Vec3(0, 1, 0);
    p->spread = 18.0f;
    p->initial_velocity_min = 0.6f * speed;
    p->initial_velocity_max = speed;
    p->gravity = eng::Vec3(0, 0.4f, 0);
    p->scale_min = 0.6f;
    p->scale_max = 1.2f;
    p->lifetime = lifetime;
    p->amount = amount;
    p->color = c;
    p->draw_mesh = particle_sphere(radius);
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->unshaded = true;
    m->transparent = true;
    // Only the blue channel decides, so near-white particles glow as well as blue ones.
    if (c.b > 0.9f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = 3.0f;
    }
    p->material_override = m;
    p->emitting = false;
    auto* raw = p.get();
    add_child(std::move(p));
    return raw;
}

// ---- kit and plates -------------------------------------------------------------

void car::set_kit(const nlohmann::json& k) {
    // The object replaces the whole kit: a key that is absent or not a number goes to 0. Passing
    // only {"aleron": 1} therefore also resets rims, tint and lowering.
    if (!k.is_object()) return;
    const int old_rebaje = kit["rebaje"];
    for (const char* key : {"aleron", "llantas", "tintado", "rebaje"}) {
        int v = 0;
        auto it = k.find(key);
        if (it != k.end() && it->is_number()) v = static_cast<int>(it->get<double>());
        kit[key] = v;
    }
    const VehicleType* t = type();
    if (!t) return;
    const float W = t->size.w, H = t->size.h, L = t->size.l, top = 0.5f + H;

    // Spoiler.
    eng::Node* wing = find_child("KitAleron", false);
    if (kit["aleron"] > 0 && !wing && !t->air && !t->water) {
        // The back is toward +z, so on a "berlina" (4.3 m long, 0.7 m high) the wing sits at z =
        // 1.85 and y = 1.65.
        auto* w = _box({0.95f * W, 0.06f, 0.45f}, {0, top + 0.45f, L / 2 - 0.3f}, look::darken(paint, 0.4f));
        w->set_name("KitAleron");
        // The legs hang from the wing, so they come and go with it.
        for (float s : {-1.0f, 1.0f}) _box({0.07f, 0.42f, 0.15f}, {s * 0.3f * W, -0.23f, 0}, {0.08f, 0.08f, 0.08f}, 0.0f, w);
    } else if (kit["aleron"] <= 0 && wing) {
        wing->set_name("KitAleronGone");  // freed at the end of the frame; not found again before
        wing->queue_free();
    }

    // The stored level is not limited above, so the clamp keeps the index inside the four rim
    // colours.
    const eng::Color rim = RIMS[std::clamp(kit["llantas"], 0, 3)];
    for (auto& m : rim_mats) m->albedo_color = rim;

    _show_glass();

    if (kit["rebaje"] != old_rebaje) {
        const float dy = kit["rebaje"] > 0 ? -0.08f : 0.08f;
        for (const auto& c : children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get())) mi->set_position(mi->position() + eng::Vec3(0, dy, 0));
    }
}

std::string car::plate_text(const std::string& text) {
    std::string out;
    int chars = 0;
    for (size_t i = 0; i < text.size() && chars < 8;) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of a UTF-8 character, so the limit counts letters and
        // never cuts one in half: "ñandú-1234" becomes "ÑANDÚ-12". A stray byte counts as one
        // character, and a sequence cut short at the end of the text is dropped.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) break;
        std::string ch = text.substr(i, len);
        if (len == 1) {
            ch[0] = static_cast<char>(std::toupper(b));
        } else if (len == 2 && b == 0xC3) {
            // Latin-1 small letters (á, é, ñ, ü ...) sit 0x20 above their capitals.
            const auto c2 = static_cast<unsigned char>(ch[1]);
            // ñ is C3 B1 and becomes C3 91, Ñ. B7 is the division sign, and BF is ÿ, whose capital
            // lies outside this block, so both stay as they are.
            if (c2 >= 0xA0 && c2 <= 0xBE && c2 != 0xB7) ch[1] = static_cast<char>(c2 - 0x20);
        }
        out += ch;
        i += len;
        ++chars;
    }
    return out;
}

void car::set_plate(const std::string& text) {
    // Empty text leaves existing plates and their text unchanged.
    if (text.empty() || is_air() || is_boat()) return;
    const VehicleType* t = type();
    if (!t) return;
    const std::string shown = plate_text(text);
    // The list holds either no plates or both, so index 1 is valid once it is not empty. If either
    // label is gone, the survivor is freed and the pair is made anew.
    if (plates.empty() || !plates[0] || !plates[1]) {
        for (auto& p : plates)
            if (auto* l = p.get()) l->queue_free();
        plates.clear();
        const float H = t->size.h, L = t->size.l;
        for (int i = 0; i < 2; ++i) {
            auto* l = make_child<eng::Label3D>();
            l->set_name(i == 0 ? "PlateBack" : "PlateFront");
            l->font_size = 22;
            l->pixel_size = 0.004f;
            l->outline_size = 0;
            l->modulate = eng::Color(0.05f, 0.08f, 0.3f);
            l->double_sided = false;
            if (i == 0) {
                // Read from behind (+z); 5 mm proud of the plate's face so the two never fight.
                l->set_position({0, 0.82f, L / 2 + 0.05f});
            } else {
                l->set_position({0, 0.5f + 0.55f * H - 0.15f, -L / 2 - 0.035f});
                // The labels are single-sided, so without the half turn the front one would face
                // into the car.
                l->set_rotation({0, kPi, 0});  // read from the front
            }
            plates.emplace_back(l);
        }
    }
    for (auto& p : plates)
        if (auto* l = p.get()) l->text = shown;
}

// ---- stats and lights -------------------------------------------------------------

void car::apply_stats() {
    // Scalings applied on top (the driving skill) are replaced; the career layer applies its own again.
    clear_tag("sk_v");
    // Everything starts from the base values, so repeated calls do not compound. With base speed
    // 30, "motor" 3 and the turbo, the top speed is 30 * 1.21 * 1.15, about 41.7.
    double m = 1.0 + 0.07 * tune["motor"];
    if (has_tag("turbo")) m *= 1.15;
    max_speed = base_speed * m * (flat ? 0.6 : 1.0);
    accel = base_accel * (1.0 + 0.12 * tune["motor"]);
    brake_force = 35.0 * (1.0 + 0.3 * tune["frenos"]);
    const VehicleType* t = type();
    // Higher hp makes the factor smaller: 260 hp gives about 0.385, and "blindaje" 3 cuts that to
    // about 0.154.
    armor = (100.0 / (t ? t->hp : 100)) * (1.0 - 0.2 * tune["blindaje"]);
    // This comes last because zero health overrides tuning, turbo and flat tyres alike.
    if (health <= 0) max_speed = 6.0;
}

void car::set_lights(bool on) {
    // A parked car with nobody driving stays dark even when asked to light up.
    const bool lit = on && (driver || is_civil || is_police || remote_driven);
    for (auto& h : headlights)
        if (auto* s = h.get()) s->set_visible(lit);
    for (auto& b : beams)
        if (auto* mi = b.get()) mi->set_visible(lit);
}

// ---- stored record ----------------------------------------------------------------

std::string html_color(const eng::Color& c, bool with_alpha) {
    auto byte = [](float v) {
        // Clamping keeps each channel to two hex digits, so eight digits and the terminator fit
        // the buffer. A channel of 0.5 gives 127.5, rounds to 128 and prints "80"; NaN and
        // infinity print "00".
        const double x = std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0 : 0.0;
        return static_cast<int>(std::lround(x));
    };
    char out[12];
    if (with_alpha)
        std::snprintf(out, sizeof out, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    else
        std::snprintf(out, sizeof out, "%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return out;
}

std::optional<eng::Color> parse_html_color(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // Alpha starts at 1, so six digits give an opaque colour.
    float ch[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            // One bad digit rejects the whole text; no partly read colour gets out.
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        ch[i / 2] = static_cast<float>(v) / 255.0f;
    }
    return eng::Color(ch[0], ch[1], ch[2], ch[3]);
}

void to_json(nlohmann::json& j, const GarageCar& g) {
    j = nlohmann::json{{"type", g.type},
                       {"paint", html_color(g.paint)},
                       {"tune", g.tune},
                       {"neon", g.neon.a > 0.0f ? html_color(g.neon, true) : std::string()},
                       {"kit", g.kit}};
}

void from_json(const nlohmann::json& j, GarageCar& g) {
    if (!j.is_object()) return;
    auto text = [&](const char* key) -> std::string {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto levels = [&](const char* key, std::map<std::string, int>& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_object()) return;
        // The loop walks the names already in the record, not those in the file, so unknown names
        // are ignored and the expected keys remain.
        for (auto& [name, level] : out) {
            auto v = it->find(name);
            if (v == it->end() || !v->is_number()) continue;
            const double d = v->get<double>();
            // Limiting before the cast keeps huge numbers in range, and the cast cuts fractions: 7
            // becomes 3 and 2.9 becomes 2.
            if (std::isfinite(d)) level = static_cast<int>(std::clamp(d, 0.0, 3.0));
        }
    };
    if (auto t = text("type"); !t.empty()) g.type = t;
    // Alpha is forced to 1, since _pick_look() takes a paint of alpha 0 as no request.
    if (auto c = parse_html_color(text("paint"))) g.paint = eng::Color(c->r, c->g, c->b, 1.0f);
    levels("tune", g.tune);
    const std::string n = text("neon");
    // A missing or empty neon clears it, while unreadable text keeps the value `g` already had.
    if (n.empty())
        g.neon = eng::Color(0, 0, 0, 0);
    else if (auto c = parse_html_color(n))
        g.neon = *c;
    levels("kit", g.kit);
}

// Health and nitro charge are not part of the record. Before creation `paint` may still have alpha
// 0, and to_json() drops that alpha, so the record is meaningful only once the look is picked.
GarageCar car::garage_car() const {
    GarageCar g;
    g.type = type_id;
    g.paint = paint;
    g.tune = tune;
    g.neon = neon;
    g.kit = kit;
    return g;
}

}  // namespace vq
