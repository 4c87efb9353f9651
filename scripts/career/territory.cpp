/*
 * Runs the fight over the four gang zones: the player paints a rival wall to take its zone, earns
 * from it every minute and must defend it when rivals attack. update() takes the player's position
 * each call and passes it through zone entry, member ticks, painting, income and attacks, in that
 * order. The list of owned zones decides everything else, so a change to it must come before
 * _apply_owner and _spawn_members, which read it to pick colours and people. One zone index
 * addresses the definitions, the walls and the member lists alike. Painting shares its prompt and
 * progress bar with other actions through main.
 */
#include "career/territory.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/random.h"
#include "people/gang.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/font.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color KO_AMBER{1.0f, 0.8f, 0.4f};
constexpr eng::Color BARE_WALL{1.0f, 0.7f, 0.3f};
constexpr eng::Color ATTACK_RED{1.0f, 0.4f, 0.3f};
constexpr eng::Color ATTACK_CHAT{1.0f, 0.5f, 0.4f};
constexpr eng::Color WHITE{1.0f, 1.0f, 1.0f};
constexpr eng::Vec3 WALL_SIZE{7.0f, 3.2f, 0.4f};

// Distance on the ground plane only; height is left out, so standing higher or lower does not
// change the reach.
double flat_dist(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

// Needed before the casts to size_t: an index such as cur_zone's starting -1 would otherwise turn
// into a huge one.
bool valid_zone(int i) { return i >= 0 && i < static_cast<int>(territory::ZONES.size()); }

// A member the list still holds and that is not on its way out.
gang* live(const eng::NodeHandle& h) {
    auto* g = dynamic_cast<gang*>(h.get());
    return g && !g->is_queued_for_deletion() ? g : nullptr;
}

}  // namespace

// The member lists get their rows here, so zones can be looked up and filled before _ready has
// built the walls.
territory::territory() : eng::Node3D("Territory") { members.resize(ZONES.size()); }
territory::~territory() = default;

// Moves each channel the fraction k of the way to 1 and keeps alpha: 0.2 with k 0.4 becomes 0.2 +
// 0.8 * 0.4 = 0.52.
eng::Color territory::lightened(const eng::Color& c, float k) {
    return {c.r + (1.0f - c.r) * k, c.g + (1.0f - c.g) * k, c.b + (1.0f - c.b) * k, c.a};
}

eng::Color territory::darkened(const eng::Color& c, float k) {
    return {c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), c.a};
}

void territory::_ready() {
    // Entering the tree a second time must not add a second set of walls, labels and squares.
    if (!built_) _build();
}

void territory::_build() {
    built_ = true;
    if (members.size() < ZONES.size()) members.resize(ZONES.size());
    city* c = main ? main->city.get() : nullptr;
    for (size_t i = 0; i < ZONES.size(); ++i) {
        const ZoneDef& z = ZONES[i];
        const eng::Vec3 corner = city::block_origin(z.wall_bx, z.wall_bz);
        ZoneWall& w = walls[i];
        // The spot lies in front of the wall: the wall's centre is at z 2.6 and it is 0.4 thick,
        // so its face is at 2.4, 1.2 units beyond this point.
        w.pos = corner + eng::Vec3(28.0f, 0.0f, 1.2f);

        // 1. The wall, solid.
        w.mat = std::make_shared<eng::StandardMaterial>(z.color);
        w.mat->emission_enabled = true;
        w.mat->emission_energy = 0.35f;
        // The mesh shares w.mat, which is how _apply_owner can recolour the wall later without
        // touching the mesh.
        auto mi = std::make_unique<eng::MeshInstance3D>(eng::Mesh::box(WALL_SIZE), w.mat);
        mi->cast_shadow = true;
        const eng::Vec3 wall_at = corner + eng::Vec3(28.0f, 1.6f, 2.6f);
        if (c) {
            auto body = std::make_unique<eng::StaticBody3D>(c->world(), std::vector<eng::Shape>{eng::Shape::box(WALL_SIZE)},
                                                            eng::layer::world, eng::layer::all, "GangWall");
            body->set_position(wall_at);
            // The mesh stays at the body's origin, so placing the body places both. Without a city
            // there is no physics world, and the mesh alone is added at the same spot.
            body->add_child(std::move(mi));
            add_child(std::move(body));
        } else {
            mi->set_position(wall_at);
            add_child(std::move(mi));
        }

        // 2. The label, turning to the camera about the vertical.
        auto* l = make_child<eng::Label3D>(z.tag);
        l->font_size = 110;
        l->pixel_size = 0.012f;
        l->outline_size = 18;
        l->billboard = eng::Billboard::FixedY;
        l->set_position(corner + eng::Vec3(28.0f, 1.8f, 2.2f));
        w.label = l;

        // 3. The map square.
        w.map_center = {70.0f * static_cast<float>(z.first_bx) + 147.0f, map_height::TERRITORY,
                        70.0f * static_cast<float>(z.first_bz) + 147.0f};
        w.map_mat = std::make_shared<eng::StandardMaterial>(z.color);
        w.map_mat->unshaded = true;
        w.map_mat->transparent = true;
        w.map_mat->no_fog = true;
        // 280 is four blocks of 70. The centres of two neighbouring zones lie at 147 and 427, so
        // their squares meet at 287 with no gap or overlap.
        auto* sq = make_child<eng::MeshInstance3D>(eng::Mesh::box({280.0f, 0.5f, 280.0f}), w.map_mat);
        // Layers are numbered from 1 and stored as bits, hence the shift by MAP - 1; the square is
        // on that one layer only.
        sq->layers = 1u << (render_layer::MAP - 1);
        sq->cast_shadow = false;
        sq->set_position(w.map_center);

        // 4.
        _apply_owner(static_cast<int>(i));
        // Comes last in the loop: members take their home from w.pos, and the owner's colours need
        // the materials and label made above.
        _spawn_members(static_cast<int>(i), MEMBERS);
    }
}

// ---- zones --------------------------------------------------------------------------

int territory::zone_at(const eng::Vec3& p) {
    // Turns a coordinate into a block from 0 to 7, so places beyond the city count as its edge.
    // The clamp is done in double because converting an out-of-range value to int is undefined.
    auto block = [](float v) {
        if (!std::isfinite(v)) return 0;
        return static_cast<int>(std::clamp(std::floor(static_cast<double>(v) / 70.0), 0.0, 7.0));
    };
    // Adds 1 for the upper half of x and 2 for the upper half of z. For x 300 and z 100 the blocks
    // are 4 and 1, which gives zone 1; for x -50 and z 290 they are 0 and 4, which gives zone 2.
    return (block(p.x) >= 4 ? 1 : 0) + (block(p.z) >= 4 ? 2 : 0);
}

bool territory::is_owned(int i) const { return std::find(owned.begin(), owned.end(), i) != owned.end(); }

std::string territory::zone_text() const {
    // cur_zone is -1 until the first update, and the text is empty until then.
    if (!valid_zone(cur_zone)) return {};
    const ZoneDef& z = ZONES[static_cast<size_t>(cur_zone)];
    const std::string tail = is_owned(cur_zone) ? std::string("TU TERRITORIO") : std::string("territorio de ") + z.gang;
    return fmt::format("{}  ·  {}", eng::to_upper(z.name), tail);
}

std::optional<eng::Vec3> territory::attack_target() const {
    if (!attack || !valid_zone(attack->zone)) return std::nullopt;
    return walls[static_cast<size_t>(attack->zone)].pos;
}

void territory::set_owned(const std::vector<int>& zones) {
    // Cleared first so that is_owned below tests the list being built, which drops repeats: {2, 7,
    // 2, 0} becomes {2, 0}.
    owned.clear();
    for (int z : zones)
        if (valid_zone(z) && !is_owned(z)) owned.push_back(z);
    for (size_t i = 0; i < ZONES.size(); ++i) {
        // Every zone is redone, not just the listed ones, since a zone that has left the list must
        // go back to its gang's colours and members.
        _apply_owner(static_cast<int>(i));
        _spawn_members(static_cast<int>(i), MEMBERS);
    }
}

void territory::_apply_owner(int i) {
    if (!valid_zone(i)) return;
    const bool mine = is_owned(i);
    const eng::Color c = mine ? MY_COLOR : ZONES[static_cast<size_t>(i)].color;
    ZoneWall& w = walls[static_cast<size_t>(i)];
    // Materials and label are null until _build has run, so an owner set earlier changes only the
    // list, and _build dresses the wall from it.
    if (w.mat) {
        w.mat->albedo_color = darkened(c, 0.35f);
        w.mat->emission = {c.r, c.g, c.b, 1.0f};
    }
    if (auto* l = w.label.get()) {
        if (mine) {
            std::string who = main ? main->player_name : std::string();
            // A name set for online play takes precedence over the local one when it is not empty.
            if (main && main->net && !main->net->my_name.empty()) who = main->net->my_name;
            l->text = "BANDA DE " + eng::to_upper(who);
            l->modulate = WHITE;
        } else {
            l->text = ZONES[static_cast<size_t>(i)].tag;
            l->modulate = lightened(c, 0.4f);
        }
    }
    if (w.map_mat) w.map_mat->albedo_color = {c.r, c.g, c.b, 0.17f};
}

// ---- members ------------------------------------------------------------------------

std::vector<gang*> territory::zone_members(int i) const {
    // The result is a fresh list of plain pointers, meant to be used at once; only the handles in
    // members may be kept across frames.
    std::vector<gang*> out;
    if (i < 0 || static_cast<size_t>(i) >= members.size()) return out;
    for (const auto& h : members[static_cast<size_t>(i)])
        if (gang* g = live(h)) out.push_back(g);
    return out;
}

// An empty zone counts as all down. An attack whose members have all been freed therefore ends as
// a successful defence.
bool territory::all_down(int i) const {
    for (gang* g : zone_members(i))
        if (!g->is_down) return false;
    return true;
}

void territory::_free_members(int i) {
    if (i < 0 || static_cast<size_t>(i) >= members.size()) return;
    // queue_free only marks the nodes, while the list is emptied at once, so a new group can be
    // added in the same frame without the old one being counted.
    for (const auto& h : members[static_cast<size_t>(i)])
        if (eng::Node* n = h.get(); n && !n->is_queued_for_deletion()) n->queue_free();
    members[static_cast<size_t>(i)].clear();
}

void territory::_spawn(int i, int n, bool friendly) {
    if (!valid_zone(i)) return;
    if (members.size() < ZONES.size()) members.resize(ZONES.size());
    const ZoneDef& z = ZONES[static_cast<size_t>(i)];
    for (int k = 0; k < n; ++k) {
        auto g = std::make_unique<gang>();
        // All fields are filled before add_child, so the member enters the tree already knowing
        // its zone, home and side.
        g->main = main;
        g->terr = this;
        g->zone = i;
        g->home = walls[static_cast<size_t>(i)].pos;
        g->is_friendly = friendly;
        g->color = friendly ? MY_COLOR : z.color;
        g->skin = friendly && main ? main->skin : std::string(z.skin);
        // A handle is stored, not the pointer: once the member is freed it reads as null and
        // live() skips it.
        members[static_cast<size_t>(i)].push_back(add_child(std::move(g))->handle());
    }
}

// Replaces the zone's people. n applies only to a rival zone; an owned one gets FRIENDS whatever
// is passed, so a call with MEMBERS after a capture puts 2 friends there, not 3.
void territory::_spawn_members(int i, int n) {
    if (!valid_zone(i)) return;
    _free_members(i);
    if (is_owned(i))
        _spawn(i, FRIENDS, true);
    else
        _spawn(i, std::max(0, n), false);
}

void territory::on_member_down(gang* g) {
    if (!main) return;
    main->stats["ko"] = main::add_capped(main->stat("ko"), 1, 0, SaveRecord::MAX_STAT);
    const int64_t pay = eng::rng().range(20, 60);
    main->money = main::add_capped(main->money, pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(20);
    if (main->hud) main->hud->show_msg(fmt::format("K.O.  +{} €", pay), KO_AMBER, 1.5);
    // The member must already be marked down when this is called, or all_down stays false for the
    // last one. An owned zone is left out, so beating attackers does not bring up the call to
    // paint.
    if (!g || !valid_zone(g->zone) || is_owned(g->zone) || !all_down(g->zone)) return;
    if (main->hud)
        main->hud->add_chat(fmt::format("El muro de {} se ha quedado sin defensores: ¡píntalo! (mantén E)",
                                        ZONES[static_cast<size_t>(g->zone)].gang),
                            BARE_WALL);
}

// ---- the frame ----------------------------------------------------------------------

void territory::update(double delta) {
    // A NaN or negative step would stay in the timers that add delta up, so it is refused before
    // anything runs.
    if (!std::isfinite(delta) || delta < 0.0) return;
    player* p = main ? main->player.get() : nullptr;
    if (!p) return;
    const eng::Vec3 pp = p->global_position();

    // 1. Entering a zone flashes its colour.
    const int z = zone_at(pp);
    // Since cur_zone starts at -1, the first update with a player always flashes.
    if (z != cur_zone) {
        cur_zone = z;
        if (main->hud)
            main->hud->zone_flash(is_owned(z) ? MY_COLOR : lightened(ZONES[static_cast<size_t>(z)].color, 0.3f));
    }

    // 2. Members near the player live; the rest stand still. A tick may free none,
    // but the lists are walked by copy so a caller's change can never bite.
    for (size_t i = 0; i < members.size(); ++i)
        for (gang* g : zone_members(static_cast<int>(i)))
            if (glm::distance(g->global_position(), pp) <= TICK_RANGE) g->tick(delta);

    // 3.
    _update_paint(delta, pp);
    // Runs after painting, so a zone captured in this frame already counts if the minute ends now.
    _update_income(delta);
    _update_attack(delta);
}

void territory::_stop_paint() {
    paint_t = 0.0;
    // Clears the bar only if it still shows the very value painting wrote last. The exact
    // comparison works because paint_ratio_ is a copy of that double; a bar drawn since by another
    // action differs and stays.
    if (main && paint_ratio_ > 0.0 && main->rob_ratio == paint_ratio_) main->rob_ratio = 0.0;
    paint_ratio_ = 0.0;
}

void territory::_update_paint(double delta, const eng::Vec3& pp) {
    if (!main) return;
    // 1. The enemy wall in reach.
    int wall = -1;
    for (size_t i = 0; i < ZONES.size(); ++i)
        if (!is_owned(static_cast<int>(i)) && flat_dist(walls[i].pos, pp) <= PAINT_REACH) {
            wall = static_cast<int>(i);
            break;
        }
    // 2. Only the car's and the pickpocket's prompts (and this one's own) give way.
    const std::string_view pr = main->prompt;
    const bool free_prompt = pr.empty() || pr.starts_with("Pulsa [F]") || pr.starts_with("Mantén [E] para robarle") ||
                             pr.starts_with("Mantén [E] para pintar") || pr.starts_with("Pintando encima");
    player* p = main->player.get();
    // Stepping out of reach, entering a vehicle, opening the chat or meeting another prompt throws
    // away the whole progress, as letting go of the key does below.
    if (wall < 0 || !p || p->in_vehicle() || main->chat_open || !free_prompt) {
        _stop_paint();
        return;
    }
    const ZoneDef& z = ZONES[static_cast<size_t>(wall)];
    const bool held = tree() && tree()->input().is_action_pressed("interact");
    if (!held) {
        // 4.
        _stop_paint();
        main->prompt = fmt::format("Mantén [E] para pintar el muro de {} y quedarte {}", z.gang, z.name);
        return;
    }
    // 3. The first frame of a hold sets the whole gang on the player.
    if (paint_t <= 0.0)
        for (gang* g : zone_members(wall))
            if (!g->is_down) g->is_hostile = true;
    // Added after the gang is roused, so paint_t is zero only on the first frame of a hold and the
    // loop above is not repeated.
    paint_t += delta;
    // The bar is the share of 8 seconds: 2 seconds held shows 0.25. The copy in paint_ratio_ lets
    // _stop_paint recognise it.
    main->rob_ratio = std::min(1.0, paint_t / PAINT_TIME);
    paint_ratio_ = main->rob_ratio;
    main->prompt = fmt::format("Pintando encima del muro de {}…", z.gang);
    if (paint_t >= PAINT_TIME) _capture(wall);
}

void territory::_capture(int i) {
    if (!valid_zone(i) || !main) return;
    // 1.
    _stop_paint();
    main->rob_ratio = 0.0;
    // Must come before the next two calls, which ask is_owned whether to use the player's colour
    // and friends or the gang's.
    if (!is_owned(i)) owned.push_back(i);
    _apply_owner(i);
    _spawn_members(i, MEMBERS);
    // 2.
    const ZoneDef& z = ZONES[static_cast<size_t>(i)];
    main->stats["barrios"] = main::add_capped(main->stat("barrios"), 1, 0, SaveRecord::MAX_STAT);
    // The sum is repeated as text in the message below; change both together.
    main->money = main::add_capped(main->money, 3000, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(800);
    // 3.
    if (main->hud) {
        main->hud->show_msg(fmt::format("¡{} ES TUYO!  +3.000 €", eng::to_upper(z.name)), MY_COLOR, 4.0);
        main->hud->add_chat(
            fmt::format("Cada barrio te paga {} € por minuto al banco. Cuidado: {} querrán recuperarlo.", INCOME, z.gang),
            MY_COLOR);
    }
    if (main->sfx) main->sfx->play("levelup");
    // 4.
    main->_save();
}

void territory::_update_income(double delta) {
    income_t += delta;
    if (income_t < 60.0) return;
    // Set to zero, not reduced by 60, so one very long frame pays once. The timer also runs while
    // nothing is owned, so the first payment after a capture can come in anything up to a minute.
    income_t = 0.0;
    if (owned.empty() || !main) return;
    // Three zones pay 3 * 150 = 450.
    const int64_t amount = INCOME * static_cast<int64_t>(owned.size());
    main->bank = main::add_capped(main->bank, amount, 0, SaveRecord::MAX_AMOUNT);
    main->stats["ganado"] = main::add_capped(main->stat("ganado"), amount, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (main->hud) main->hud->add_chat(fmt::format("Tus barrios te pagan: +{} € al banco", main::fmt(amount)), MY_COLOR);
}

void territory::_update_attack(double delta) {
    // 1. Counting only while something is held and nothing is under attack.
    if (!attack) {
        // With nothing owned the countdown stands still and goes on from the same value after the
        // next capture.
        if (owned.empty()) return;
        attack_t -= delta;
        if (attack_t > 0.0) return;
        auto& r = eng::rng();
        // The next wait, 7 to 12 minutes, is drawn now but starts to run only when this attack is
        // over, because the countdown is skipped while one is active.
        attack_t = r.uniform(420.0, 720.0);
        start_attack(owned[r.index(static_cast<uint32_t>(owned.size()))]);
        return;
    }
    // 2.
    attack->t -= delta;
    // Copied out because the resets below destroy the attack it is read from.
    const int z = attack->zone;
    if (!valid_zone(z)) {
        attack.reset();
        return;
    }
    const ZoneDef& def = ZONES[static_cast<size_t>(z)];
    // Tested before the time runs out, so felling the last attacker on the final frame still saves
    // the zone.
    if (all_down(z)) {
        attack.reset();
        if (main) {
            main->money = main::add_capped(main->money, 1500, 0, SaveRecord::MAX_AMOUNT);
            main->add_xp(300);
        }
        _spawn_members(z, MEMBERS);
        if (main && main->hud) main->hud->show_msg(fmt::format("¡Has defendido {}!  +1.500 €", def.name), MY_COLOR, 3.5);
        if (main && main->sfx) main->sfx->play("levelup");
        return;
    }
    if (attack->t > 0.0) return;
    attack.reset();
    // Taken off the list first, so the two calls below give the wall back to the gang and fill it
    // with rivals.
    std::erase(owned, z);
    _apply_owner(z);
    _spawn_members(z, MEMBERS);
    if (main && main->hud) main->hud->show_msg(fmt::format("Has perdido {}", def.name), ATTACK_RED, 3.5);
    if (main) main->_save();
}

void territory::start_attack(int z) {
    if (!valid_zone(z)) return;
    attack = TerritoryAttack{z, ATTACK_TIME};
    _free_members(z);
    // Calls _spawn directly: the zone is still owned during the attack, and _spawn_members would
    // put friends there. For the same reason it goes on paying until it is lost.
    _spawn(z, ATTACKERS, false);
    const ZoneDef& def = ZONES[static_cast<size_t>(z)];
    if (!main) return;
    if (main->hud) {
        main->hud->show_msg(fmt::format("¡{} ATACAN {}!", eng::to_upper(def.gang), eng::to_upper(def.name)), ATTACK_RED,
                            3.5);
        // 2:30 is ATTACK_TIME, 150 seconds, written out by hand; change both together.
        main->hud->add_chat("Tienes 2:30 para ir al muro y tumbarlos o perderás el barrio.", ATTACK_CHAT);
    }
    if (main->sfx) main->sfx->play("alarm", -10.0);
}

}  // namespace vq
