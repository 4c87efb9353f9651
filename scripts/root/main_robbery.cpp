/*
 * Runs hold-to-rob shop robberies, the reaction to a stolen car, and the effects behind big
 * banners. Each frame _update_robbery finds the spot the player stands at and, while the key is
 * held, builds up rob_progress until the loot is paid, the wanted level rises and the spot's
 * cooldown starts; that cooldown then drives the marker, the map blip and the clerk. For banners,
 * dramatic starts the slow motion and _desaturate, whose tween writes pulse_saturation for
 * _apply_pulse to copy into the environments. The remaining helpers send feats to other players
 * and store or describe the player's skin.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/material.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

// =====================================================================================
// Shop robbery
// =====================================================================================

namespace {
constexpr eng::Color ALARM_ORANGE{1.0f, 0.45f, 0.3f};
constexpr eng::Color LOOT_GOLD{1.0f, 0.82f, 0.25f};
constexpr eng::Color STOLEN_BLUE{0.8f, 0.9f, 1.0f};
constexpr eng::Color WITNESS_YELLOW{1.0f, 0.8f, 0.3f};
constexpr double ROB_REACH = 3.5;
constexpr double CLERK_DUCK = 1.1;
// Counted from the moment the robbery succeeds, as the first part of the spot's cooldown.
constexpr double CLERK_DOWN_SECONDS = 25.0;
}  // namespace

void main::_update_robbery(double delta) {
    // 1. A heist's hacking or drilling takes the interact key for itself.
    if (heists && heists->active()) {
        const nlohmann::json step = heists->_step();
        const std::string kind = eng::json_str(step, "t");
        if (kind == "hack" || kind == "drill") {
            // A robbery under way is lost, not paused. Returning here also leaves cooldowns,
            // markers and clerks as they are for the frame.
            rob_progress = 0.0;
            rob_ratio = 0.0;
            return;
        }
    }
    if (!city) return;
    auto& spots = city->rob_spots;

    // 2. Cooldowns, markers, clerks, and the spot the player stands at.
    PlayerScript* p = player.get();
    const bool on_foot = p && !p->in_vehicle();
    const eng::Vec3 at = p ? p->global_position() : eng::Vec3(0.0f);
    int mine = -1;
    for (size_t i = 0; i < spots.size(); ++i) {
        RobSpot& s = spots[i];
        s.cooldown = std::max(0.0, s.cooldown - delta);
        const bool available = s.cooldown <= 0.0;
        if (auto* m = s.marker.get()) m->set_visible(available);
        if (auto* b = s.blip.get()) b->set_visible(available);
        if (auto* clerk = s.clerk.get()) {
            // rob_last still holds the previous frame's spot, since this frame's is known only
            // after the loop.
            const bool robbed = rob_last == static_cast<int>(i) && rob_progress > 0.0;
            // With a cooldown of 120 the clerk stays down while more than 95 remain, the first 25
            // seconds. This takes over from robbed, which turns false once success clears the
            // progress.
            const bool down = robbed || s.cooldown > s.cd - CLERK_DOWN_SECONDS;
            // The resting height comes from the tag because the clerk's own y is moved below and
            // would drift if used as the base.
            const double base = clerk->tag("base_y");
            const double goal = down ? base - CLERK_DUCK : base;
            eng::Vec3 cp = clerk->position();
            // Covers a share of the remaining distance: about a tenth per frame at 60 frames a
            // second. The cap makes a frame longer than a sixth of a second land on the goal
            // instead of overshooting it.
            const double k = std::min(1.0, 6.0 * delta);
            cp.y = static_cast<float>(cp.y + (goal - cp.y) * k);
            clerk->set_position(cp);
        }
        // Placed after the marker and clerk work, so those go on for spots the player cannot rob
        // now.
        if (!on_foot || !available) continue;
        const double d = glm::distance(glm::vec2(at.x, at.z), glm::vec2(s.pos.x, s.pos.z));
        // If two spots are both in reach, the later one in the list wins, not the nearer.
        if (d <= ROB_REACH) mine = static_cast<int>(i);
    }

    // 3. No spot: nothing held.
    rob_last = mine;
    if (mine < 0) {
        rob_progress = 0.0;
        rob_ratio = 0.0;
        return;
    }
    RobSpot& s = spots[static_cast<size_t>(mine)];

    // 4. Rank gate.
    if (rank() < s.rank) {
        rob_progress = 0.0;
        rob_ratio = 0.0;
        // Keeps the lookup inside RANKS: a negative rank reads the first name, one beyond the
        // table the last.
        const size_t need = std::min(static_cast<size_t>(std::max(s.rank, 0)), RANKS.size() - 1);
        prompt = fmt::format("Necesitas rango {} para atracar {}", RANKS[need].name, s.name);
        return;
    }

    // 5. Hold time.
    const double hold = s.time * (has_up("ganzua") ? 0.65 : 1.0);

    // 6-7. Holding the key.
    const bool held = tree() && tree()->input().is_action_pressed("interact") && !chat_open;
    if (!held) {
        // Letting go loses all progress; the next press starts from zero and sets off the alarm
        // again.
        rob_progress = 0.0;
        rob_ratio = 0.0;
        prompt = fmt::format("Mantén [E] para atracar {}", s.name);
        return;
    }
    // Zero progress marks the first held frame. The test must stay ahead of the addition below, or
    // the message and alarm would not fire.
    if (rob_progress <= 0.0) {
        if (hud) hud->show_msg("¡Atraco en curso! Salta la alarma…", ALARM_ORANGE, 2.0);
        // The alarm rings the spot's full time, whatever the tools shorten.
        if (sfx) sfx->play_at("alarm", s.pos + eng::Vec3(0, 3, 0), s.time + 6.0, -2.0);
        if (life) life->alarm(s.pos);
    }
    rob_progress += delta;
    // A hold time of zero would divide by zero, so it counts as complete at once.
    rob_ratio = hold > 0.0 ? std::min(1.0, rob_progress / hold) : 1.0;
    prompt = fmt::format("Atracando {}…", s.name);
    if (rob_progress < hold) return;

    // Success.
    int64_t loot = eng::rng().range(std::min(s.min, s.max), std::max(s.min, s.max));
    // The fraction is cut off: 301 becomes 451.
    if (has_up("bolsa")) loot = static_cast<int64_t>(static_cast<double>(loot) * 1.5);
    money = add_capped(money, loot, 0, SaveRecord::MAX_AMOUNT);
    // Takes the spot out of the search from the next frame on, so keeping the key down cannot rob
    // it twice.
    s.cooldown = s.cd;
    rob_progress = 0.0;
    rob_ratio = 0.0;
    // Adds to the present level, so robbing while already wanted raises it further.
    set_wanted(wanted + s.stars);
    // The notes fly from the till where the spot has one, otherwise from 1.2 above the spot
    // itself.
    _cash_burst(s.till ? *s.till : s.pos + eng::Vec3(0, 1.2f, 0));
    if (hud)
        hud->big_screen("ATRACO COMPLETADO", fmt::format("+{} €  ·  ¡Huye antes de que llegue la policía!", fmt(loot)),
                        LOOT_GOLD);
    if (sfx) sfx->play("cash");
    // Cash machines are told apart only by the start of their name, so renaming such a spot would
    // stop it counting in "cajeros".
    const bool cash_machine = std::string_view(s.name).starts_with("Cajero");
    const int stars = s.stars;
    add_xp(120 * static_cast<int64_t>(stars));
    stats["robos"] = stat("robos") + 1;
    stats["ganado"] = add_capped(stat("ganado"), loot, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (cash_machine) stats["cajeros"] = stat("cajeros") + 1;
    // Completes a robbery job only at the spot it names. The default of -1 cannot match, because
    // mine is zero or more by now.
    if (job.is_object() && eng::json_str(job, "type") == "rob" && eng::json_int(job, "spot", -1) == mine) _job_done();
    if (net) net->send_rob(mine, loot);
    // Comes after the loot, stats and job completion, so all of them are in place when saving.
    _save();
}

void main::on_car_stolen(CarScript* c) {
    if (!c) return;
    if (hud) hud->show_msg(c->type_name(), STOLEN_BLUE, 1.5);
    // The player's own car still shows its name but brings neither alarm nor witness.
    if (c == my_car.get()) return;
    if (mega) mega->car_alarm(c);
    // A witness matters only to a player who is not wanted: a 35 % chance of one star. With stars
    // already, no random number is drawn.
    if (wanted == 0 && eng::rng().randf() < 0.35) {
        set_wanted(1);
        if (hud) hud->show_msg("Un testigo ha llamado a la policía", WITNESS_YELLOW, 2.5);
    }
}

// =====================================================================================
// Banners, feats and the player's look
// =====================================================================================

void main::dramatic(const std::string& title, const std::string& sub, eng::Color col) {
    if (hud) {
        hud->big_screen(title, sub, col);
        hud->cinema(4.5);
    }
    const bool online = net && net->can_send();
    // Slow motion is left out online, in self checks and captures, and without a tree; the banner
    // and the colour fade still go ahead.
    if (online || self_check() || capture_mode || !tree()) {
        _desaturate();
        return;
    }
    // A banner during another keeps the first one's end: slow motion never
    // outlasts 1.4 real seconds from the first.
    tree()->time_scale().set_for(eng::TimeSource::Banner, 0.35, 1.4);
    _desaturate();
}

void main::_apply_pulse() {
    // An empty value means no pulse is running, and the environments keep whatever saturation they
    // have.
    if (!pulse_saturation) return;
    // Every environment beside the root's own one follows the pulse too.
    auto apply_to = [this](eng::Node* n) {
        bool any = false;
        if (!n) return any;
        for (auto& ch : n->children())
            if (auto* e = dynamic_cast<eng::WorldEnvironment*>(ch.get()); e && e->environment) {
                e->environment->adjustments_enabled = true;
                e->environment->saturation = static_cast<float>(*pulse_saturation);
                any = true;
            }
        return any;
    };
    // Looks at direct children only, and turns to the tree root's children just when this node has
    // no environment of its own.
    if (!apply_to(this) && tree()) apply_to(tree()->root());
}

void main::_desaturate() {
    if (!tree()) return;
    // Two live tweens would both write pulse_saturation and make the colour flicker between them.
    if (pulse_tween_) pulse_tween_->kill();
    double from = 1.0;
    if (pulse_saturation) {
        // A pulse starting during another goes on from the present value, so the picture does not
        // jump.
        from = *pulse_saturation;
    } else {
        for (auto& ch : children())
            if (auto* e = dynamic_cast<eng::WorldEnvironment*>(ch.get()); e && e->environment)
                from = e->environment->saturation;
    }
    pulse_saturation = from;
    // The tween's callbacks hold a weak handle and test it, so they do nothing if this object is
    // gone when they run.
    eng::Weak<main> self(this);
    auto set = [self](double v) {
        if (main* m = self.get()) {
            m->pulse_saturation = v;
            m->_apply_pulse();
        }
    };
    pulse_tween_ = tree()->create_tween(this);
    // Fades to 0.05 in 0.4 s, holds for 1.6 s, then climbs to 1.18 in 1.2 s: 3.2 s in all.
    // Ignoring the time scale keeps that length while the banner's slow motion runs. The end value
    // is 1.18 whatever the start was.
    pulse_tween_->set_ignore_time_scale(true)
        .tween_value(set, from, 0.05, 0.4)
        .tween_interval(1.6)
        .tween_value(set, 0.05, 1.18, 1.2)
        .tween_callback([self] {
            // Clearing the value ends the pulse; the saturation last written stays in the
            // environments.
            if (main* m = self.get()) m->pulse_saturation.reset();
        });
}

void main::_cash_burst(const eng::Vec3& pos) {
    if (!tree()) return;
    // Mesh and material are built on the first burst and shared by all later ones, so changing
    // either at run time would alter every burst still on screen.
    static const std::shared_ptr<eng::Mesh> quad = eng::Mesh::plane({0.28f, 0.13f});
    static const std::shared_ptr<eng::StandardMaterial> note = [] {
        auto m = std::make_shared<eng::StandardMaterial>(eng::Color(0.45f, 0.8f, 0.45f));
        m->cull = eng::CullMode::Disabled;
        m->emission_enabled = true;
        m->emission = eng::Color(0.3f, 0.7f, 0.3f);
        m->emission_energy = 0.4f;
        return m;
    }();
    auto* e = make_child<eng::Particles3D>();
    e->set_name("CashBurst");
    e->one_shot = true;
    e->amount = 40;
    e->explosiveness = 0.9f;
    e->lifetime = 2.2;
    e->direction = eng::Vec3(0, 1, 0);
    e->spread = 35.0f;  // half of the cone
    e->initial_velocity_min = 2.5f;
    e->initial_velocity_max = 5.0f;
    e->gravity = eng::Vec3(0, -2.5f, 0);
    e->angular_velocity_min = -360.0f;
    e->angular_velocity_max = 360.0f;
    e->damping = 1.0f;
    e->damping_max = 2.0f;
    e->draw_mesh = quad;
    e->material_override = note;
    e->set_global_position(pos);
    // Switched on last, when the one-shot burst has its settings and position.
    e->emitting = true;
    eng::Weak<eng::Particles3D> h(e);
    // Three seconds outlast the 2.2 s particle lifetime, so no note vanishes in flight. The weak
    // handle covers a node that was freed earlier.
    tree()->after(
        3.0,
        [h] {
            if (auto* p = h.get()) p->queue_free();
        },
        this);
}

void main::announce(const std::string& text) {
    // Without a connection that can send, the text is dropped, not queued.
    if (net && net->can_send()) net->send_feat(text);
}

void main::_remember_skin() {
    // Through the bounded reader: the start menu's keys keep their order, a
    // damaged file is set aside first. A file that cannot be written only
    // loses the remembered skin.
    (void)eng::json_update_file(eng::user_path("ajustes.json"), [&](eng::OrderedJson& j) { j["skin"] = skin; });
}

// Rests entirely on the skin's name and is case-sensitive: "female" in lower case would not match.
bool main::is_female() const { return skin.find("Female") != std::string::npos; }

std::string main::welcome() const { return is_female() ? "Bienvenida" : "Bienvenido"; }

std::string main::look_code() const {
    // The bar is written even with nothing after it: skin X with entries a and b gives "X|a,b",
    // and with none "X|".
    std::string s = skin + "|";
    for (size_t i = 0; i < accs.size(); ++i) s += (i ? "," : "") + accs[i];
    return s;
}

}  // namespace vq
