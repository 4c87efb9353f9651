// Fishing on the wooden pier: the cast, the bite, the catch and the bait kiosk.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "combat/fx.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/coast.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

// Runs fishing from the pier as a small state machine held in the optional fish: empty means no
// line out, "espera" is the wait and "pica" the bite. _fishing drives it once per call: it opens
// the state through cast, moves the bobber and line, and ends it through _stop or catch_fish,
// which draws a row of FISH and hands it to _land. Catches add up in main->stats as a count and a
// value, which open_shop turns into money. The bobber shows only once _build_bobber has run, while
// the line is made on first use.
constexpr float PI = std::numbers::pi_v<float>;
constexpr Color STOP_GREY{0.8f, 0.85f, 0.9f};
constexpr Color BITE_YELLOW{1.0f, 0.85f, 0.2f};
constexpr Color BOOT_GREY{0.8f, 0.8f, 0.8f};
constexpr Color BIG_FISH{0.4f, 0.9f, 1.0f};
constexpr Color SMALL_FISH{0.5f, 0.9f, 1.0f};
constexpr Color SOLD_GREEN{0.45f, 1.0f, 0.45f};

// Only ASCII letters change case here; the accented lower-case letters of our
// fish names (á é í ó ú ñ, two bytes each) are raised by hand.
std::string lower(std::string s) {
    // Bytes of accented letters lie outside 'A' to 'Z', so UTF-8 sequences pass through whole.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
std::string upper(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // In UTF-8 these letters are 0xC3 plus a second byte, and the capital's second byte is
            // 0x20 lower: ú is C3 BA and Ú is C3 9A, so "Atún rojo" becomes "ATÚN ROJO". 0xB7 is
            // the division sign, not a letter, and must stay as it is.
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) s[i + 1] = static_cast<char>(d - 0x20);
            // Steps over the second byte so that it isn't read as a character of its own.
            ++i;
        }
    }
    return s;
}

// Picks the Spanish article in _land: "una sardina" but "un pulpo". It fits the names in FISH and
// is no general rule of gender, so check it when adding a fish.
bool ends_with_a(const std::string& s) { return !s.empty() && s.back() == 'a'; }

// Looks the key up with find, so a missing counter reads as 0 and isn't inserted.
int64_t stat(const main* m, const char* key) {
    auto it = m->stats.find(key);
    return it == m->stats.end() ? 0 : it->second;
}

}  // namespace

void coast::_build_bobber() {
    auto m = std::make_shared<eng::StandardMaterial>(Color(1.0f, 0.2f, 0.1f));
    m->emission_enabled = true;
    m->emission = Color(1.0f, 0.3f, 0.1f);
    auto* b = make_child<eng::MeshInstance3D>(eng::Mesh::sphere(0.15f, 0.3f), m);
    b->set_name("Bobber");
    // Stays hidden until cast places it; _stop hides it again, so one node serves every cast.
    b->set_visible(false);
    bobber = b;
}

bool coast::on_fishing_deck(const Vec3& p) const {
    const float s = size;
    if (p.y < 0.6f) return false;
    // The deck is a T: a walkway 10 m wide leads out to a head 100 m wide and 26 m deep. With size
    // 574 the walkway covers z 646 to 744 and the head z 744 to 770. _cast_dir and _cast_spot
    // repeat these edges, so move them together.
    const bool walkway = std::fabs(p.x - 125.0f) < 5.0f && p.z > s + 72.0f && p.z < s + 170.0f;
    const bool head = std::fabs(p.x - 125.0f) < 50.0f && p.z > s + 170.0f && p.z < s + 196.0f;
    return walkway || head;
}

Vec3 coast::_cast_dir(const Vec3& p) const {
    const float s = size;
    if (p.z > s + 170.0f) {
        // On the head, the outer 10 m cast out to sea. Further in, a player more than 6 m from the
        // centre line casts towards the nearer side, and one near the centre casts straight out.
        if (p.z > s + 186.0f) return {0, 0, 1};
        if (std::fabs(p.x - 125.0f) > 6.0f) return p.x < 125.0f ? Vec3(-1, 0, 0) : Vec3(1, 0, 0);
        return {0, 0, 1};
    }
    return p.x < 125.0f ? Vec3(-1, 0, 0) : Vec3(1, 0, 0);
}

Vec3 coast::_cast_spot(const Vec3& p) const {
    const Vec3 d = _cast_dir(p);
    Vec3 spot = Vec3(p.x, -0.65f, p.z) + 8.0f * d;
    const float s = size;
    // 8 m from most of the head still ends under its deck: carry the bobber out past the edge.
    const bool under = spot.x > 75.0f && spot.x < 175.0f && spot.z > s + 170.0f && spot.z < s + 196.0f;
    // For example, from x 100, z size + 180 the cast goes to -x and would end at x 92, under the
    // deck, so it moves to 73.5, which is 1.5 m past the edge at 75. From x 100, z size + 190 it
    // already ends at size + 198, clear of the head, and is left alone.
    if (under) {
        if (d.z > 0.5f) spot.z = s + 197.5f;
        else if (d.x < 0.0f) spot.x = 73.5f;
        else spot.x = 176.5f;
    }
    return spot;
}

int coast::cooler_n() const {
    if (!main) return 0;
    // Clamped while still 64-bit, so a stored count that is negative or huge still gives 0 to
    // COOLER after the narrowing.
    return static_cast<int>(std::clamp<int64_t>(stat(main, "nevera_n"), 0, COOLER));
}

// Doesn't check the deck or the cooler; _fishing does both before calling. A call with a line
// already out replaces that cast.
void coast::cast() {
    if (!main) return;
    player* pl = main->player.get();
    if (!pl) return;
    const Vec3 p = pl->global_position();
    FishCast f;
    f.phase = "espera";
    f.t = eng::rng().uniform(2.5, 7.5);
    // Kept so that _fishing can reel in when the player walks away from this place.
    f.from = p;
    f.spot = _cast_spot(p);
    fish = f;
    if (auto* b = bobber.get()) {
        b->set_global_position(f.spot);
        b->set_visible(true);
    }
    if (main->sfx) main->sfx->play("swing", -6.0);
    _splash(f.spot, 8);
}

int coast::_fish_total(bool pro, bool night) {
    int total = 0;
    // A negative weight counts as 0, so a penalty can't eat into other rows. The formula must
    // match the one in _fish_row. The totals are 92 by day, 101 by night, 99 with the rod by day
    // and 108 with it by night.
    for (const FishRow& r : FISH) total += std::max(0, r.base + (night ? r.night : 0) + (pro ? r.pro : 0));
    return total;
}

int coast::_fish_row(int64_t r, bool pro, bool night) {
    const int n = static_cast<int>(std::size(FISH));
    for (int i = 0; i < n; ++i) {
        const FishRow& row = FISH[i];
        // Takes each row's weight off the draw until it drops below zero. By day without the rod,
        // a draw of 40 goes 40 - 8 = 32, 32 - 30 = 2, 2 - 22 = -20, and lands on row 2, "Caballa".
        // A row of weight 0 can't be hit here: the last row needs the rod, which gives it weight
        // 1.
        r -= std::max(0, row.base + (night ? row.night : 0) + (pro ? row.pro : 0));
        if (r < 0) return i;
    }
    // Reached only by a draw at or above the total; roll stays below it.
    return n - 1;
}

int coast::roll() const {
    const bool pro = main && stat(main, "cana_pro") == 1;
    const bool night = main && main->is_night;
    const int total = _fish_total(pro, night);
    return _fish_row(eng::rng().range(0, total - 1), pro, night);
}

void coast::catch_fish() {
    if (fish) _land(roll());
}

void coast::_land(int row) {
    if (!main || !fish || row < 0 || row >= static_cast<int>(std::size(FISH))) return;
    const FishRow& f = FISH[row];
    // Copied first because _stop empties fish, and the splash and the flight still need the spot.
    const Vec3 spot = fish->spot;
    _stop("");
    _splash(spot, 22);

    // The catch flies from the water to the player's hands.
    if (player* pl = main->player.get(); pl && main->tree()) {
        const bool big = f.price >= 1000;
        auto m = std::make_shared<eng::StandardMaterial>(big ? Color(0.35f, 0.42f, 0.5f) : Color(0.55f, 0.65f, 0.7f));
        m->metallic = 0.6f;
        m->roughness = 0.3f;
        auto* body = main->make_child<eng::MeshInstance3D>(
            big ? eng::Mesh::capsule(0.3f, 1.6f) : eng::Mesh::capsule(0.12f, 0.6f), m);
        body->set_name("CaughtFish");
        const Vec3 to = pl->global_position() + Vec3(0, 1.4f, 0);
        body->set_global_position(spot);
        body->set_rotation({0, 0, PI / 2.0f});
        // The tween holds a weak handle, so if the body is gone before the flight ends, both
        // callbacks do nothing.
        eng::Weak<eng::MeshInstance3D> h(body);
        auto fly = [h, spot, to](double u) {
            if (auto* b = h.get()) {
                const float k = static_cast<float>(u);
                // A straight path plus a sine arch that is 0 at both ends and 3 m high halfway, so
                // the fish starts at the water and ends exactly at the hands.
                b->set_global_position(spot + (to - spot) * k + Vec3(0, 3.0f * std::sin(PI * k), 0));
                b->set_rotation({8.0f * k, 0, PI / 2.0f});
            }
        };
        main->tree()->create_tween(body)->tween_value(fly, 0.0, 1.0, 0.8).tween_callback([h] {
            if (auto* b = h.get()) b->queue_free();
        });
    }

    const std::string name = f.name;
    hud* hd = main->hud.get();
    if (f.price == 0) {
        if (hd) hd->show_msg(fmt::format("Has pescado… una {}. Ni para sopa.", lower(name)), BOOT_GREY, 2.5);
        // The boot leaves here, before the cooler, the catch count, the experience and the save.
        return;
    }
    // Count and value are the cooler's two halves: they grow together here and are cleared
    // together by the sale in open_shop.
    main->stats["nevera_n"] = cooler_n() + 1;
    main->stats["nevera_v"] = std::max<int64_t>(0, stat(main, "nevera_v")) + f.price;
    main->stats["peces"] = stat(main, "peces") + 1;
    // Whole-number division: a 30 € fish gives 15 points, a 1200 € one 39 and a 2500 € one 65.
    main->add_xp(15 + f.price / 50);
    if (hd) {
        const std::string sub = fmt::format("Vale {} € en la caseta de cebos", f.price);
        // Tested before the price, since this fish also costs over 1000 € and would otherwise take
        // the general big-catch message and miss its own stat. The branch without a HUD sets the
        // same stat.
        if (name.rfind("Tiburón", 0) == 0) {
            main->stats["tiburon"] = 1;
            hd->big_screen("¡UN TIBURÓN!", sub, BIG_FISH);
        } else if (f.price >= 1000) {
            hd->big_screen(fmt::format("¡{}!", upper(name)), sub, BIG_FISH);
        } else {
            const std::string text = ends_with_a(name) ? fmt::format("Pescas una {} ({} €)", lower(name), f.price)
                                                       : fmt::format("Pescas un {} ({} €)", lower(name), f.price);
            hd->show_msg(text, SMALL_FISH, 2.5);
        }
    } else if (name.rfind("Tiburón", 0) == 0) {
        main->stats["tiburon"] = 1;
    }
    if (main->sfx) main->sfx->play("checkpoint");
    main->_save();
}

void coast::_stop(const std::string& msg) {
    if (auto* l = line.get()) l->set_visible(false);
    if (auto* b = bobber.get()) b->set_visible(false);
    // After this, nothing may read through fish, which is why _fishing returns right after each
    // call that can end the cast.
    fish.reset();
    if (!msg.empty() && main && main->hud) main->hud->add_feed(msg, STOP_GREY);
}

void coast::_line(const Vec3& a, const Vec3& b) {
    if (!main) return;
    eng::MeshInstance3D* l = line.get();
    // Made on the first call and then reused. It hangs from main, not from this node.
    if (!l) {
        auto m = std::make_shared<eng::StandardMaterial>(Color(0.9f, 0.9f, 0.85f));
        m->unshaded = true;
        l = main->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(0.01f, 0.01f, 1.0f, 4), m);
        l->set_name("FishingLine");
        l->cast_shadow = false;
        line = l;
    }
    const Vec3 d = b - a;
    const float len = glm::length(d);
    // Too short to give a direction; dividing by a length near 0 would spoil the basis.
    if (len < 0.05f) return;
    const Vec3 y = d / len;
    // The helper axis mustn't be parallel to the line, or the cross product would vanish; a nearly
    // vertical line therefore uses x instead of y.
    const Vec3 side = std::fabs(y.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 x = glm::normalize(glm::cross(side, y));
    const Vec3 z = glm::cross(x, y);
    l->set_global_position((a + b) * 0.5f);
    // The cylinder is 1 m long along its own y, so scaling that axis by len makes it reach from a
    // to b once centred between them.
    l->set_basis(eng::Mat3(x, y * len, z));
    l->set_visible(true);
}

void coast::_splash(const Vec3& pos, int n) {
    if (!main) return;
    // The mesh is built once and shared by all splashes; the material is new each time.
    static const std::shared_ptr<eng::Mesh> drop = eng::Mesh::sphere(0.07f, 0.14f, 6, 4);
    auto m = std::make_shared<eng::StandardMaterial>(Color(0.85f, 0.95f, 1.0f, 0.8f));
    m->transparent = true;
    m->unshaded = true;
    fx::_burst(main, pos, n, 0.7, drop, m, 2.0f, 4.5f, {0, -9.0f, 0}, 35.0f);
}

void coast::_fishing(double delta) {
    player* pl = main->player.get();
    if (!pl) return;
    const Vec3 p = pl->global_position();
    const bool on_foot = !pl->vehicle.get();
    // Read once per call and used by whichever phase is current. Each phase returns, so the press
    // that casts can't also count as pulling too early.
    const bool pressed =
        main->tree() && !main->chat_open && main->tree()->input().is_action_just_pressed("interact");
    // 1. No line out: offer a cast; the walkway only beyond the shore wall.
    if (!fish) {
        // Yields to a prompt that is already set, so two actions don't answer the same key.
        if (on_foot && main->prompt.empty() && on_fishing_deck(p) && p.z > size + 88.0f) {
            const int n = cooler_n();
            if (n >= COOLER) {
                main->prompt = "Nevera llena: vende el pescado en Cebos El Anzuelo";
            } else {
                main->prompt = fmt::format("Pulsa [E] · Lanzar la caña ({}/{} en la nevera)", n, COOLER);
                if (pressed) cast();
            }
        }
        return;
    }
    // 2.
    if (!on_foot || glm::distance(p, fish->from) > 2.0f) {
        // Getting into a vehicle or moving more than 2 m from the casting place gives up the cast
        // without a catch.
        _stop("Has recogido la caña");
        return;
    }
    // 3.
    fish->t -= delta;
    const float ms = static_cast<float>(eng::clock().ms_since_start() % 1'000'000'000ull);
    const Vec3 spot = fish->spot;
    Vec3 float_at = spot;
    if (fish->phase == "espera") {
        // The idle float bobs 5 cm either way about every 2.1 s. During a bite it sits 25 cm lower
        // and shakes 12 cm either way about every 0.2 s, which shows the bite without the text.
        float_at = spot + Vec3(0, 0.05f * std::sin(0.003f * ms), 0);
    } else {
        float_at = spot + Vec3(0, -0.25f + 0.12f * std::sin(0.03f * ms), 0);
    }
    if (auto* b = bobber.get()) b->set_global_position(float_at);
    // 4.
    Vec3 to_spot = spot - p;
    const float dl = glm::length(to_spot);
    // Guards the division when player and float are at the same point; the line then starts
    // straight above the player.
    to_spot = dl > 1e-4f ? to_spot / dl : Vec3(0);
    _line(p + Vec3(0, 1.9f, 0) + 1.2f * to_spot, float_at + Vec3(0, 0.1f, 0));
    hud* hd = main->hud.get();
    if (fish->phase == "espera") {
        // 5. The press is tested before the time-out.
        main->prompt = "Esperando a que pique…";
        if (pressed) {
            _stop("Te has precipitado: el pez se ha asustado");
            return;
        }
        if (fish->t <= 0.0) {
            fish->phase = "pica";
            // Sets the time the player has to react, 1.2 s with the professional rod. The return
            // below leaves the first test of the bite to the next call.
            fish->t = stat(main, "cana_pro") != 0 ? 1.2 : 0.9;
            _splash(spot, 16);
            if (main->sfx) main->sfx->play("click");
            if (hd) hd->show_msg("¡PICA! Pulsa [E]", BITE_YELLOW, 0.9);
        }
        return;
    }
    // 6.
    main->prompt = "¡PICA! ¡Pulsa [E] YA!";
    // Tested before the time-out, so a press in the very call where the time runs out still lands
    // the fish.
    if (pressed) {
        catch_fish();
        return;
    }
    if (fish->t <= 0.0) _stop("Se ha escapado… demasiado lento");
}

void coast::open_shop() {
    if (!main || !main->shop) return;
    const int64_t n = cooler_n();
    const int64_t v = std::max<int64_t>(0, stat(main, "nevera_v"));
    std::vector<PlaceItem> rows;
    PlaceItem sell;
    sell.name = "Vender la nevera";
    sell.desc = fmt::format("Llevas {} peces que valen {} €.", n, v);
    sell.label = "Vender";
    sell.enabled = n > 0;
    sell.cb = [this] {
        if (!main) return;
        // Read again when the button is pressed, so the payout is the value stored then, not the
        // one shown when the menu opened.
        const int64_t value = std::max<int64_t>(0, stat(main, "nevera_v"));
        main->money += value;
        main->stats["ganado"] = stat(main, "ganado") + value;
        main->stats["nevera_n"] = 0;
        main->stats["nevera_v"] = 0;
        if (main->sfx) main->sfx->play("cash");
        if (main->hud) main->hud->show_msg(fmt::format("Pescado vendido: +{} €", value), SOLD_GREEN, 2.5);
        main->_save();
        // Reopens the place so that text and enabled buttons are worked out again from the new
        // stats.
        open_shop();
    };
    rows.push_back(std::move(sell));
    PlaceItem rod;
    rod.name = "Caña profesional";
    rod.desc = "Más tiempo para reaccionar, menos botas viejas y más peces grandes (tiburones incluidos).";
    rod.price = 3000;
    rod.label = "Comprar";
    rod.enabled = stat(main, "cana_pro") == 0;
    rod.cb = [this] {
        if (!main) return;
        // The rod is marked as owned only if spend succeeds. The amount must match rod.price,
        // which is set separately.
        if (main->spend(3000)) {
            main->stats["cana_pro"] = 1;
            main->_save();
        }
        open_shop();
    };
    rows.push_back(std::move(rod));
    main->shop->show_place("CEBOS EL ANZUELO",
                           fmt::format("Pesca en el muelle de madera: pulsa E en la barandilla y otra vez cuando "
                                       "pique. De noche salen pulpos. Peces en total: {}.",
                                       stat(main, "peces")),
                           std::move(rows));
}

}  // namespace vq
