// Played by boat: the island's treasure chest and the sea smuggling run.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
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

// Handles two boat trips that share main's money, stats, prompts and HUD. The chest stores the
// time of its next refill in the stats, and _chest_prompt lets the player open it once chest_left
// has run down. A smuggling run lives in the optional smuggle, with its floating bales in crates:
// start_smuggle creates both, _update_smuggle collects bales, then pays at the drop-off, and
// _end_smuggle clears both. smuggle_target and smuggle_text only read that state.
constexpr Color TREASURE{1.0f, 0.85f, 0.3f};
constexpr Color SMUGGLE_ORANGE{1.0f, 0.55f, 0.2f};
constexpr Color BALE_FEED{1.0f, 0.7f, 0.3f};
constexpr Color DELIVERED{1.0f, 0.75f, 0.3f};
// In seconds, like unix_now. The message in open_chest states 15 minutes as fixed text, so change
// both together.
constexpr int64_t CHEST_REFILL = 900;

int64_t unix_now() { return static_cast<int64_t>(std::floor(eng::clock().unix_time())); }
// Ignores height, so a player on deck can reach a bale lying lower in the water.
float flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

int64_t stat(const main* m, const char* key) {
    auto it = m->stats.find(key);
    return it == m->stats.end() ? 0 : it->second;
}

}  // namespace

// ---- the treasure chest ------------------------------------------------------------

int64_t coast::chest_left() const {
    // Zero or less means the chest is ready. One never opened has no stored time, which reads as 0
    // and gives a large negative result.
    if (!main) return 0;
    // A clock turned back or an edited save never keeps the chest shut past its refill time.
    return std::min(stat(main, "cofre_t") - unix_now(), CHEST_REFILL);
}

void coast::_chest_prompt() {
    player* pl = main->player.get();
    if (!pl || pl->vehicle.get() || !main->prompt.empty()) return;
    if (flat(pl->global_position(), chest) >= 2.5f) return;
    const int64_t left = chest_left();
    if (left > 0) {
        // Rounds up to whole minutes: 61 s shows 2, 1 s still shows 1, and 900 s shows 15.
        main->prompt = fmt::format("El cofre está vacío. Vuelve en {} min", (left + 59) / 60);
        return;
    }
    main->prompt = "Pulsa [E] · Abrir el cofre del tesoro";
    if (main->tree() && !main->chat_open && main->tree()->input().is_action_just_pressed("interact")) open_chest();
}

// Pays without testing the refill time; _chest_prompt has already done that.
void coast::open_chest() {
    if (!main) return;
    const int64_t gain = eng::rng().range(3000, 6000);
    main->money += gain;
    main->stats["ganado"] = stat(main, "ganado") + gain;
    main->stats["cofres"] = stat(main, "cofres") + 1;
    main->stats["cofre_t"] = unix_now() + CHEST_REFILL;
    main->add_xp(150);
    if (main->sfx) main->sfx->play("cash");
    main->_cash_burst(chest + Vec3(0, 1, 0));
    if (main->hud)
        main->hud->big_screen("¡TESORO!", fmt::format("+{} € · el cofre se rellena en 15 minutos", gain), TREASURE);
    // Comes last, so the reward and the new refill time are saved together.
    main->_save();
}

// ---- sea smuggling -----------------------------------------------------------------

void coast::start_smuggle() {
    // Removes the bales of an earlier run first; otherwise they would stay afloat with no handle
    // left to them.
    _end_smuggle();
    smuggle = SmuggleRun{};
    static const std::shared_ptr<eng::Mesh> box = eng::Mesh::box({1.2f, 0.8f, 1.2f});
    static const std::shared_ptr<eng::Mesh> blip = eng::Mesh::box({10.0f, 1.0f, 10.0f});
    auto blip_mat = std::make_shared<eng::StandardMaterial>(Color(1.0f, 0.5f, 0.1f));
    blip_mat->unshaded = true;
    for (int k = 0; k < 3; ++k) {
        Vec3 at(0.0f);
        for (int tries = 0; tries < 20; ++tries) {
            const float x = static_cast<float>(eng::rng().uniform(-200.0, 850.0));
            const float z = size + static_cast<float>(eng::rng().uniform(260.0, 760.0));
            at = Vec3(x, -0.9f, z);
            // Keeps bales more than 20 m off the island's edge, 62 m from its centre. After 20
            // failed tries the last position stands, so the loop always ends.
            if (flat(at, ISLAND) > ISLAND_R + 20.0f) break;
        }
        auto* bale = make_child<eng::Node3D>("Bale");
        bale->set_global_position(at);
        auto m = std::make_shared<eng::StandardMaterial>(Color(0.5f, 0.4f, 0.25f));
        m->emission_enabled = true;
        m->emission = Color(1.0f, 0.5f, 0.1f);
        m->emission_energy = 0.5f;
        bale->make_child<eng::MeshInstance3D>(box, m);
        auto* mark = bale->make_child<eng::MeshInstance3D>(blip, blip_mat);
        mark->set_name("BaleBlip");
        mark->set_position({0, 92.0f, 0});
        // Clears the default layers before setting layer 2, so the marker 92 m above the bale
        // belongs to that layer alone.
        mark->layers = 0;
        mark->set_layer_mask_value(2, true);
        // Only a weak handle: the bale belongs to this node as its child.
        crates.emplace_back(bale);
    }
    if (main && main->hud) main->hud->big_screen("CONTRABANDO", "Sube a un barco y recoge los 3 fardos", SMUGGLE_ORANGE);
    if (main && main->sfx) main->sfx->play("checkpoint");
}

void coast::_update_smuggle(bool in_boat) {
    if (!smuggle || !main) return;
    player* pl = main->player.get();
    if (!pl) return;
    const Vec3 p = pl->global_position();
    // Walks a copy because a pickup erases from crates inside the loop.
    const auto copy = crates;
    for (const auto& w : copy) {
        eng::Node3D* b = w.get();
        if (!b) continue;
        Vec3 r = b->rotation();
        // A fixed step per call, so the spin follows the call rate. Bales turn whether or not the
        // player is in a boat.
        r.y += 0.02f;
        b->set_rotation(r);
        if (!in_boat || flat(b->global_position(), p) >= 5.0f) continue;
        std::erase_if(crates, [b](const eng::Weak<eng::Node3D>& c) { return c.get() == b; });
        b->queue_free();
        smuggle->got += 1;
        if (main->sfx) main->sfx->play("checkpoint");
        if (main->hud) main->hud->add_feed(fmt::format("Fardo {}/3 a bordo", smuggle->got), BALE_FEED);
        if (crates.empty()) {
            // The last bale switches the run to delivery. From here smuggle_target and
            // smuggle_text point to the drop-off.
            smuggle->phase = 1;
            if (main->hud)
                main->hud->big_screen("¡TODO A BORDO!", "Llévalo al embarcadero del puerto. La policía ya lo sabe…",
                                      SMUGGLE_ORANGE);
            // Raises the wanted level to at least 2 and never lowers a higher one.
            main->set_wanted(std::max(main->wanted, 2));
        }
    }
    if (smuggle->phase == 1 && in_boat && flat(p, dropoff) < 9.0f) {
        // Three bales pay 4500. Must be worked out before _end_smuggle, which destroys the count.
        const int64_t pay = 1500 * static_cast<int64_t>(smuggle->got);
        main->money += pay;
        main->stats["ganado"] = stat(main, "ganado") + pay;
        main->stats["contrabando"] = stat(main, "contrabando") + 1;
        main->add_xp(400);
        if (main->sfx) main->sfx->play("cash");
        if (main->hud) main->hud->big_screen("CONTRABANDO ENTREGADO", fmt::format("+{} €", pay), DELIVERED);
        _end_smuggle();
        main->_save();
    }
}

// Serves both as clean-up after delivery and as a reset before a new run; it pays nothing, and
// with no run it changes nothing.
void coast::_end_smuggle() {
    for (const auto& w : crates)
        if (auto* b = w.get()) b->queue_free();
    crates.clear();
    smuggle.reset();
}

std::optional<Vec3> coast::smuggle_target() const {
    if (!smuggle) return std::nullopt;
    // While collecting, the target is instead the nearest bale still afloat, measured from the
    // origin if there is no player. With no live bale the result is empty.
    if (smuggle->phase == 1) return dropoff;
    const Vec3 p = main && main->player.get() ? main->player.get()->global_position() : Vec3(0.0f);
    std::optional<Vec3> best;
    float best_d = 0.0f;
    for (const auto& w : crates)
        if (const auto* b = w.get()) {
            const float d = glm::distance(b->global_position(), p);
            if (!best || d < best_d) {
                best = b->global_position();
                best_d = d;
            }
        }
    return best;
}

std::string coast::smuggle_text() const {
    // An empty string means no run is active.
    if (!smuggle) return {};
    if (smuggle->phase == 1) return "CONTRABANDO · Lleva los fardos al embarcadero del puerto";
    return fmt::format("CONTRABANDO · Recoge los fardos en el mar ({}/3)", smuggle->got);
}

}  // namespace vq
