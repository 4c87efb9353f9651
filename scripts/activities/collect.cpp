/*
 * Runs four side activities: graffiti spots to sign, places to photograph, a timed shooting
 * gallery and a container to break open at the port. tick() drives the container, the gallery and
 * the graffiti, while photos arrive through on_photo() and the gallery starts from the menu entry
 * made by gallery_item(). Progress lives in main->stats: one bit per spot for graffiti and photos,
 * the best gallery score, and the time from which a new container may appear. The bit numbers are
 * positions in tag_spots() and photos, so the order of both lists is part of the saved data.
 * Container and graffiti share one pattern, a key held without a break until a timer is full.
 */
#include "activities/collect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "combat/fx.h"
#include "combat/target.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "online/net.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"
#include "world/coast.h"

namespace vq {

namespace {

constexpr double PI = std::numbers::pi;
// Used when there is neither a city nor a coast to ask for its size.
constexpr float DEFAULT_SIZE = 574.0f;

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

int64_t unix_now() { return static_cast<int64_t>(std::floor(eng::clock().unix_time())); }

// Summed frame steps land a hair under a whole percent; that dust is not shown.
int whole_percent(double held, double of) {
    // The floor alone would show 0.29 of the way as 28, since 0.29 * 100 comes out as
    // 28.999999999999996. The divisor must be above zero.
    return static_cast<int>(std::floor(std::clamp(held / of, 0.0, 1.0) * 100.0 + 1e-6));
}

// Hue is counted in turns and wraps, so 1.25 equals 0.25. For h = 0.5 with s and v at 1, hh is 3
// and fr is 0, which picks case 3 with p = 0 and q = 1: cyan.
eng::Color from_hsv(float h, float s, float v, float a = 1.0f) {
    const float hh = (h - std::floor(h)) * 6.0f;
    // The remainder matters for a tiny negative hue, where the subtraction rounds to 1 and hh
    // becomes 6; that is red again, sector 0.
    const int i = static_cast<int>(hh) % 6;
    const float fr = hh - std::floor(hh);
    const float p = v * (1 - s), q = v * (1 - s * fr), t = v * (1 - s * (1 - fr));
    switch (i) {
        case 0: return {v, t, p, a};
        case 1: return {q, v, p, a};
        case 2: return {p, v, t, a};
        case 3: return {p, q, v, a};
        case 4: return {t, p, v, a};
        default: return {v, p, q, a};
    }
}

// With face set the text turns toward the camera; without it the text keeps the direction of its
// parent, like paint on a wall.
eng::Label3D* label(eng::Node3D* parent, const std::string& text, eng::Color col, int size, float y, bool face) {
    auto* l = parent->make_child<eng::Label3D>(text);
    l->font_size = size;
    l->modulate = col;
    l->billboard = face ? eng::Billboard::Enabled : eng::Billboard::Disabled;
    l->set_position({0.0f, y, 0.0f});
    return l;
}

}  // namespace

// ---- shared ------------------------------------------------------------------------

std::array<eng::Vec3, collect::N_TAGS> collect::tag_spots() {
    // The fixed seed yields the same spots on every run, which the saved bits rely on. Each spot
    // takes three draws in this order; another seed, order or number of draws would move spots
    // that players have already signed. Raising N_TAGS only adds spots at the end.
    eng::Random rng(TAG_SEED);
    std::array<eng::Vec3, N_TAGS> out{};
    for (auto& spot : out) {
        const int64_t bx = rng.range(0, city::BLOCKS - 1);
        const int64_t bz = rng.range(0, city::BLOCKS - 1);
        // Keeps the spot 8 m away from both ends of the block.
        const double offset = rng.uniform(8.0, city::BLOCK - 8.0);
        spot = {static_cast<float>(bx * city::CELL + city::ROAD + offset), 0.0f,
                static_cast<float>(bz * city::CELL + city::ROAD + 1.0)};
    }
    return out;
}

// Cuts by UTF-8 characters, not bytes, so a letter is not split. "ñandú" with n = 2 gives "ña",
// which is three bytes long.
std::string collect::cut_name(const std::string& name, size_t n) {
    std::string out;
    size_t at = 0;
    while (at < name.size() && n > 0) {
        const auto lead = static_cast<unsigned char>(name[at]);
        // The high bits of the first byte tell the length of the character. 0 marks a byte that
        // cannot start one.
        size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && at + len <= name.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(name[at + k]) & 0xC0) == 0x80;
        // A broken or cut-off sequence is skipped one byte at a time and does not use up any of n.
        if (!ok) {
            ++at;
            continue;
        }
        out.append(name, at, len);
        at += len;
        --n;
    }
    return out;
}

int collect::count(const std::string& key, int n) const {
    if (!main || n <= 0) return 0;
    const auto bits = static_cast<uint64_t>(main->stat(key));
    // Only the lowest n bits count: a mask of binary 1011 with n = 2 gives 2. Shifting by 64 is
    // undefined, so that case is taken apart.
    const uint64_t keep = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    return std::popcount(bits & keep);
}

void collect::_ready() {
    if (!main) return;
    // Adds a zero only where the key is missing; progress already there stays.
    for (const char* k : {"grafitis_mask", "fotos_mask"}) main->stats.try_emplace(k, 0);
    const auto spots = tag_spots();
    const int64_t signed_mask = main->stat("grafitis_mask");
    for (int i = 0; i < N_TAGS; ++i) {
        // Spots already signed get no marker, and their signatures are not put back.
        if ((signed_mask >> i) & 1) continue;
        GraffitiTag t;
        t.pos = spots[static_cast<size_t>(i)];
        // The spot carries its own bit number because tags has gaps and shrinks, so its position
        // in the vector says nothing.
        t.i = i;
        t.node = _tag_node(t.pos);
        tags.push_back(std::move(t));
    }
}

eng::Node3D* collect::_tag_node(const eng::Vec3& pos) {
    auto* mark = make_child<eng::Node3D>("Graffiti");
    mark->set_global_position(pos);
    label(mark, "SPRAY", PINK, 64, 2.2f, true);
    label(mark, "GRAFITI", {1.0f, 1.0f, 1.0f, 1.0f}, 48, 1.5f, true);
    return mark;
}

void collect::tick(double delta) {
    // A NaN added to a timer would stay there for good, so such a step is dropped whole.
    if (!main || !std::isfinite(delta)) return;
    // The spots are fixed points, read once the frame after creation.
    if (!ticked_) {
        ticked_ = true;
        _build_photos();
    }
    // All three may write main->prompt, and the last one wins: graffiti over the gallery over the
    // container.
    _container(delta);
    _gallery(delta);
    _graffiti(delta);
}

// ---- graffiti ----------------------------------------------------------------------

void collect::_graffiti(double delta) {
    auto* p = main->player.get();
    if (!p || p->in_vehicle() || main->chat_open) {
        // Stepping away, getting into a vehicle or opening the chat loses the progress made.
        tag_t = 0.0;
        return;
    }
    const eng::Vec3 at = p->global_position();
    GraffitiTag* tag = nullptr;
    for (auto& t : tags)
        if (flat_distance(at, t.pos) <= TAG_REACH) {
            tag = &t;
            break;
        }
    if (!tag) {
        tag_t = 0.0;
        return;
    }
    const bool held = tree() && tree()->input().is_action_pressed("interact");
    if (held) {
        tag_t += delta;
        spray_t += delta;
        // The paint puffs have a timer of their own, apart from the progress of the hold.
        if (spray_t >= SPRAY_EVERY) {
            spray_t = 0.0;
            _spray(at, tag->pos);
        }
        if (tag_t >= TAG_HOLD) {
            // _sign() removes the entry from tags, so the pointer must not be used after this;
            // hence the return.
            _sign(*tag);
            return;
        }
    } else {
        tag_t = 0.0;
        spray_t = 0.0;
    }
    main->prompt = fmt::format("Mantén [E] para firmar el grafiti · {} %", whole_percent(tag_t, TAG_HOLD));
}

void collect::_spray(const eng::Vec3& from, const eng::Vec3& toward) {
    eng::Vec3 dir = toward - from;
    dir.y = 0.0f;
    const float len = glm::length(dir);
    // A player right on the spot gives no direction; +z is taken instead of dividing by zero.
    dir = len > 1e-4f ? dir / len : eng::Vec3(0.0f, 0.0f, 1.0f);
    const eng::Vec3 hand = from + eng::Vec3(0.0f, 1.4f, 0.0f) + dir * 0.6f;
    // Built with the first puff and shared by the later ones.
    static const std::shared_ptr<eng::Mesh> dot = eng::Mesh::sphere(0.04f, 0.08f, 6, 3);
    // The hue moves on by 0.3 of a turn per second of holding: after 2 s it is 0.6.
    const eng::Color col = from_hsv(static_cast<float>(std::fmod(tag_t * 0.3, 1.0)), 0.85f, 1.0f, 0.6f);
    if (eng::Particles3D* e = fx::_burst(main, hand, 6, 0.5, dot, fx::_mat(col, 0.0f, true), 1.5f, 3.0f,
                                         {0.0f, -0.5f, 0.0f}, 20.0f)) {
        e->set_name("Spray");
        e->direction = dir;
    }
}

// The argument refers to an element of tags and is valid only until the erase below.
void collect::_sign(GraffitiTag& tag) {
    tag_t = 0.0;
    spray_t = 0.0;
    main->stats["grafitis_mask"] = main->stat("grafitis_mask") | (int64_t{1} << tag.i);
    if (auto* n = tag.node.get()) n->queue_free();

    std::string name = main->net ? cut_name(main->net->my_name) : std::string();
    // Covers play without net as well as a name with no readable character in it.
    if (name.empty()) name = "VQ";
    auto* mark = make_child<eng::Node3D>("Signature");
    mark->set_global_position(tag.pos);
    // Painted flat, facing the road on the spot's north side.
    const eng::Color col = from_hsv(static_cast<float>(eng::rng().randf()), 0.9f, 1.0f);
    label(mark, name, col, 160, 1.6f, false);
    signatures.emplace_back(mark);

    const int bit = tag.i;  // the reference dies with the erase
    std::erase_if(tags, [bit](const GraffitiTag& t) { return t.i == bit; });
    main->money = main::add_capped(main->money, TAG_PAY, 0, SaveRecord::MAX_AMOUNT);
    if (main->sfx) main->sfx->play("checkpoint", -6.0);
    // Counted after the bit was set, so this signature is included.
    const int done = count("grafitis_mask", N_TAGS);
    if (done >= N_TAGS) {
        // Paid on top of TAG_PAY. The sums in the messages and the 15 in the announcement are
        // plain text, to be changed along with the constants.
        main->money = main::add_capped(main->money, ALL_TAGS_PAY, 0, SaveRecord::MAX_AMOUNT);
        if (main->hud)
            main->hud->big_screen("¡TODOS LOS GRAFITIS!", "Tu firma está en toda la ciudad · +10.300 €", PINK);
        main->announce("ha firmado los 15 grafitis de Devazo Voruvu");
    } else if (main->hud) {
        main->hud->show_msg(fmt::format("Grafiti {}/{} · +300 €", done, N_TAGS), PINK, 2.0);
    }
    main->_save();
}

// ---- photo spots -------------------------------------------------------------------

void collect::_build_photos() {
    const eng::Vec3 pad = main->arsenal ? main->arsenal->pad : arsenal::PAD;
    // The position in this list is the bit in "fotos_mask", so new places belong at the end and
    // N_PHOTOS has to match. The military spot lies 10 m outside the zone's edge, halfway along
    // it, so it is marked outside the area that brings stars.
    photos = {{"Torre Sombra", arsenal::_tower_door(0)},
              {"Puerto Plaza", arsenal::_tower_door(1)},
              {"Aurora Tower", arsenal::_tower_door(2)},
              {"Helipuerto", pad},
              {"Zona militar", {std::min(arsenal::ZONE_A.x, arsenal::ZONE_B.x) - 10.0f, 2.0f,
                                (arsenal::ZONE_A.z + arsenal::ZONE_B.z) * 0.5f}},
              {"Isla del tesoro", coast::ISLAND}};
}

// One photo completes at most one spot: the loop returns after the first open one in reach.
void collect::on_photo() {
    if (!main) return;
    // A photo may come before the first tick has filled the list.
    if (photos.empty()) _build_photos();
    auto* p = main->player.get();
    if (!p) return;
    const eng::Vec3 at = p->global_position();
    const int64_t mask = main->stat("fotos_mask");
    for (size_t i = 0; i < photos.size(); ++i) {
        // Skipping finished spots lets a second one within the same reach be won with the next
        // photo.
        if ((mask >> i) & 1) continue;
        if (flat_distance(at, photos[i].pos) > PHOTO_REACH) continue;
        main->stats["fotos_mask"] = mask | (int64_t{1} << i);
        main->money = main::add_capped(main->money, PHOTO_PAY, 0, SaveRecord::MAX_AMOUNT);
        // Reads back the mask just written, so the new photo is part of the number.
        const int taken = count("fotos_mask", N_PHOTOS);
        if (main->hud)
            main->hud->add_feed(fmt::format("Reto de foto: {} ({}/{}) · +800 €", photos[i].name, taken, N_PHOTOS),
                                LIGHT_BLUE);
        if (taken >= N_PHOTOS) {
            main->money = main::add_capped(main->money, ALL_PHOTOS_PAY, 0, SaveRecord::MAX_AMOUNT);
            if (main->hud) main->hud->add_feed("¡Todas las fotos! +5.000 €", LIGHT_BLUE);
        }
        main->_save();
        return;
    }
}

// ---- shooting gallery --------------------------------------------------------------

std::optional<PlaceItem> collect::gallery_item() {
    if (!main) return std::nullopt;
    PlaceItem it;
    it.name = "Galería de tiro en la playa · 200 €";
    it.desc = fmt::format("30 segundos para tumbar todas las dianas que salgan. 100 € por diana. Récord: {}",
                          main->stat("tiro_mejor"));
    it.price = GALLERY_PRICE;
    it.label = "Ir";
    const vq::weapons* w = main->weapons.get();
    // Offered only with no gallery running, a weapon in hand and no stars.
    it.enabled = !gallery && w && !w->cur.empty() && main->wanted == 0;
    it.cb = [this] {
        // The running gallery is tested before spend(), so a second press costs nothing.
        if (gallery || !main->spend(GALLERY_PRICE)) return;
        if (main->shop) main->shop->close();
        start_gallery();
    };
    return it;
}

void collect::start_gallery() {
    if (!main || gallery) return;
    const float size = main->city ? main->city->size : DEFAULT_SIZE;
    ShootingGallery g;
    g.base = {200.0f, 0.0f, size + 30.0f};
    // Makes the first target appear on the next tick.
    g.spawn = 0.0;
    if (auto* p = main->player.get()) {
        if (p->in_vehicle()) p->exit_vehicle();
        p->velocity = eng::Vec3(0.0f);
        p->set_global_position(g.base + eng::Vec3(0.0f, 0.6f, 0.0f));
        // Yaw 0 looks along -z, so half a turn faces +z, where the targets come up.
        p->yaw = PI;
    }
    gallery = std::move(g);
    if (main->hud) main->hud->big_screen("GALERÍA DE TIRO", "¡Dispara a las dianas! 30 segundos", ORANGE);
}

void collect::_gallery(double delta) {
    if (!gallery) return;
    ShootingGallery& g = *gallery;
    g.t -= delta;
    g.spawn -= delta;
    // Targets that went unhit too long drop out; hit ones have freed themselves.
    for (auto& t : g.targets) {
        t.age += delta;
        if (auto* n = t.node.get(); n && !n->hit && t.age >= TARGET_LIFE) n->queue_free();
    }
    std::erase_if(g.targets, [](const GalleryTarget& t) {
        const vq::target* n = t.node.get();
        return !n || n->hit || t.age >= TARGET_LIFE;
    });
    // Ends before a new target can be made. _end_gallery() resets the optional, so g is dead after
    // the call.
    if (g.t <= 0.0) {
        _end_gallery();
        return;
    }
    // Nothing new appears in the last second, when there would be hardly any time to hit it.
    if (g.spawn <= 0.0 && g.t > 1.0) {
        auto& rng = eng::rng();
        g.spawn = rng.uniform(0.6, 1.2);
        // Spread over 20 m in width, between 14 and 26 m in front of the player's starting point.
        const eng::Vec3 at = g.base + eng::Vec3(static_cast<float>(rng.uniform(-10.0, 10.0)),
                                                static_cast<float>(rng.uniform(1.2, 3.0)),
                                                static_cast<float>(rng.uniform(14.0, 26.0)));
        auto node = std::make_unique<vq::target>();
        // Both fields are filled in before the node joins the tree, so it is never there without
        // them.
        node->main = main;
        node->range_ref = this;
        auto* t = static_cast<vq::target*>(add_child(std::move(node)));
        t->set_global_position(at);
        g.targets.push_back({t, 0.0});
    }
    main->prompt = fmt::format("GALERÍA DE TIRO · {} dianas · {} s", g.hits, static_cast<int>(std::max(0.0, g.t)));
}

void collect::on_target_hit(eng::Node* /*target*/) {
    // A hit that arrives after the end is not counted.
    if (!main || !gallery) return;
    ++gallery->hits;
    if (main->sfx) main->sfx->play("click");
    if (main->hud) main->hud->show_msg(fmt::format("¡Diana! {}", gallery->hits), ORANGE, 0.6);
}

void collect::_end_gallery() {
    if (!gallery) return;
    // Copied out first, because the reset destroys the counter.
    const int hits = gallery->hits;
    for (auto& t : gallery->targets)
        if (auto* n = t.node.get()) n->queue_free();
    gallery.reset();
    const int64_t prize = gallery_prize(hits);
    main->money = main::add_capped(main->money, prize, 0, SaveRecord::MAX_AMOUNT);
    // The record can only rise; a weaker round leaves it alone.
    main->stats["tiro_mejor"] = std::max<int64_t>(main->stat("tiro_mejor"), hits);
    if (main->hud)
        main->hud->big_screen("FIN DE LA GALERÍA", fmt::format("{} dianas · +{} €", hits, main::fmt(prize)), ORANGE);
}

// ---- port container ----------------------------------------------------------------

void collect::_container(double delta) {
    if (!cont) {
        cont_t = 0.0;
        // Compares against the wall clock, so the wait also passes while the game is closed. A
        // stat of 0 lets a container appear at once.
        if (unix_now() >= main->stat("contenedor_cd")) _place_container();
        if (!cont) return;
    }
    auto* p = main->player.get();
    if (!p || p->in_vehicle() || flat_distance(p->global_position(), cont->pos) > CONT_REACH) {
        cont_t = 0.0;
        return;
    }
    const bool held = tree() && tree()->input().is_action_pressed("interact");
    // Holding the key with the chat open matches neither branch, so the progress stands still;
    // only letting go sets it to zero.
    if (held && !main->chat_open) {
        cont_t += delta;
        if (cont_t >= CONT_HOLD) {
            _open_container();
            return;
        }
    } else if (!held) {
        cont_t = 0.0;
    }
    main->prompt =
        fmt::format("Mantén [E] para reventar el candado del contenedor · {} %", whole_percent(cont_t, CONT_HOLD));
}

void collect::_place_container() {
    // Removes any earlier one, so there is a single container at a time.
    _clear_container();
    const float size = main->coast ? main->coast->size : (main->city ? main->city->size : DEFAULT_SIZE);
    PortContainer c;
    // With the default size of 574 the z is 574 + 90 + 25.5 = 689.5.
    c.pos = {static_cast<float>(eng::rng().uniform(290.0, 520.0)), 2.1f, size + 90.0f + 25.5f};
    auto* mark = make_child<eng::Node3D>("Container");
    mark->set_global_position(c.pos);
    static const auto steel = std::make_shared<eng::StandardMaterial>(eng::Color(0.7f, 0.25f, 0.12f));
    // The box stands behind its door point, on the quay.
    auto* box = mark->make_child<eng::MeshInstance3D>(eng::Mesh::box({6.0f, 2.6f, 2.4f}), steel);
    box->set_name("Box");
    // The box is 2.4 deep, so its front is 0.2 behind the door point, and its underside is level
    // with it.
    box->set_position({0.0f, 1.3f, 1.4f});
    label(mark, "CONTENEDOR", AMBER, 72, 3.0f, true);
    c.node = mark;
    cont = std::move(c);
}

// Also clears the hold timer, so the next container starts from nothing.
void collect::_clear_container() {
    if (cont)
        if (auto* n = cont->node.get()) n->queue_free();
    cont.reset();
    cont_t = 0.0;
}

void collect::_open_container() {
    // Refers to the table and not to the container, so it stays valid after the clearing.
    const Goods& g = GOODS[eng::rng().index(static_cast<uint32_t>(GOODS.size()))];
    _clear_container();
    main->money = main::add_capped(main->money, g.value, 0, SaveRecord::MAX_AMOUNT);
    // Raises the stars to CONT_STARS but leaves a higher level as it is.
    main->set_wanted(std::max(main->wanted, CONT_STARS));
    main->stats["contenedores"] = main::add_capped(main->stat("contenedores"), 1, 0, SaveRecord::MAX_STAT);
    // Stored as a moment, not a duration, for the test in _container(): opened at 1000 with a wait
    // of 600, the next one comes from 1600 on.
    main->stats["contenedor_cd"] = unix_now() + CONT_COOLDOWN;
    if (main->hud)
        main->hud->big_screen("CONTENEDOR ABIERTO",
                              fmt::format("Lleno de {} · +{} € · ¡la seguridad del puerto avisa!", g.what,
                                          main::fmt(g.value)),
                              AMBER);
    // Saved last, with the reward and the waiting time already set.
    main->_save();
}

}  // namespace vq
