/*
 * Shows another player in the local world. apply_state stores each network state as a goal, and
 * _process eases the body and its car towards that goal every frame, running on at the estimated
 * speed for a short time if states are late. The car is either a shared parked one or a ghost made
 * for this avatar; _take and _release hand it over and back, with remote_driven marking it as
 * held. Looks, speech, punches and voice arrive separately, and _process ends their timers. leave
 * must run when the peer goes, so that a shared car returns to local control.
 */
#include "online/remote_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "audio/audio_player.h"
#include "audio/audio_stream.h"
#include "interface/ui.h"
#include "online/voice.h"
#include "os/clock.h"
#include "people/character.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color TAG_WHITE{1.0f, 1.0f, 1.0f};
constexpr eng::Color TAG_WANTED{1.0f, 0.55f, 0.5f};
constexpr eng::Color BUBBLE_YELLOW{1.0f, 1.0f, 0.7f};
constexpr eng::Color BLIP_GREEN{0.2f, 1.0f, 0.35f};
constexpr eng::Color VOICE_GREEN{0.5f, 1.0f, 0.6f};
constexpr uint32_t MAP_LAYER_BIT = 1u << 1;  // render layer 2

eng::Label3D* make_label(eng::Node3D* parent, float y, int font, int outline) {
    auto* l = parent->make_child<eng::Label3D>();
    l->billboard = eng::Billboard::Enabled;
    l->font_size = font;
    l->pixel_size = 0.012f;
    l->outline_size = outline;
    l->set_position({0.0f, y, 0.0f});
    return l;
}

float shortest_angle(float from, float to) {
    // The result lies between -pi and pi, so turning never goes the long way round: from 3.0 to
    // -3.0 it gives about 0.28, not -6.
    return std::remainder(to - from, 2.0f * static_cast<float>(M_PI));
}

// "rrggbb" and nothing else: a peer's paint in any other shape keeps the car's.
std::optional<eng::Color> six_hex(const std::string& s) {
    // The cast matters: isxdigit is undefined for negative values, which bytes above 127 become
    // where char is signed.
    if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return parse_html_color(s);
}
}  // namespace

remote_player::remote_player() : eng::Node3D("RemotePlayer") {}
remote_player::~remote_player() = default;

void remote_player::_ready() {
    // Yaw is set on this holder and the punch's lean on the character inside it, so neither
    // rotation overwrites the other.
    auto* holder = make_child<eng::Node3D>();
    holder->set_name("Model");
    model = holder;
    auto* b = holder->make_child<character>();
    const size_t n = character::SKINS.size();
    // The skin follows from the peer id, so it stays the same for that id, and skin 0 is never
    // picked. With 5 skins, id 7 gives 1 + 7 % 4 = 4. peer_id must be set before this runs, and
    // SKINS needs at least two entries.
    b->set_skin(character::SKINS[1 + static_cast<size_t>(std::abs(peer_id)) % (n - 1)]);
    body = b;

    tag = make_label(this, 2.4f, 40, 10);
    auto* bub = make_label(this, 2.95f, 34, 10);
    bub->modulate = BUBBLE_YELLOW;
    bub->set_visible(false);
    bubble = bub;

    auto mat = std::make_shared<eng::StandardMaterial>(BLIP_GREEN);
    mat->emission_enabled = true;
    mat->emission = BLIP_GREEN;
    mat->emission_energy = 3.0f;
    auto* bl = make_child<eng::MeshInstance3D>(eng::Mesh::box({7.0f, 1.0f, 7.0f}), mat);
    bl->set_name("MapBlip");
    bl->layers = MAP_LAYER_BIT;
    // The blip hangs 94 above the avatar and would otherwise throw a square shadow on the ground.
    bl->cast_shadow = false;
    bl->set_position({0.0f, 94.0f, 0.0f});
    blip = bl;
    // A name or stars set before the labels existed reach the tag here.
    _fill_tag();
}

std::string remote_player::tag_text() const {
    std::string t = display_name;
    if (wanted > 0) {
        t += "  ";
        for (int i = 0; i < wanted; ++i) t += "★";
    }
    // The same sum as the bounty in net::_on_ko, so the two change together: 3 stars show 2100 €.
    if (wanted >= 3) t += fmt::format("\nSE BUSCA · {} €", 300 + 600 * wanted);
    return t;
}

void remote_player::_fill_tag() {
    if (auto* l = tag.get()) {
        l->text = tag_text();
        l->modulate = wanted > 0 ? TAG_WANTED : TAG_WHITE;
    }
    // The bounty line grows the tag upward into the bubble: the bubble rises over it.
    if (auto* b = bubble.get()) b->set_position({0.0f, wanted >= 3 ? 3.55f : 2.95f, 0.0f});
}

void remote_player::set_display_name(const std::string& n) {
    if (n == display_name) return;
    display_name = n;
    _fill_tag();
}

void remote_player::say(const std::string& text) {
    if (auto* b = bubble.get()) {
        b->text = text;
        b->set_visible(true);
    }
    // New text restarts the time, so a second line gets its full time even if it comes just before
    // the first would vanish.
    bubble_t = BUBBLE_TIME;
}

void remote_player::punch_anim() {
    if (main && main->sfx) main->sfx->play_at("swing", global_position());
    // Zero starts the lean in _process; a negative value means no punch is running.
    punch_t_ = 0.0;
}

vq::car* remote_player::_make_ghost(const eng::Vec3& cp, float cr, const vq::car* like) {
    if (!main) return nullptr;
    auto c = std::make_unique<vq::car>();
    c->main = main;
    c->car_id = origin::ghost;
    c->remote_driven = true;
    // A look for the car he drives picks the type and paint; without one the car chooses.
    if (like) {
        // `like` is the parked car the peer claims but can't have, so the ghost resembles it.
        c->type_id = like->type_id;
        c->paint = like->paint;
    } else if (look.car_id == -2) {
        // An unknown type or malformed paint is skipped on its own, and the other one still
        // applies.
        if (car::find_type(look.type_id)) c->type_id = look.type_id;
        if (auto col = six_hex(look.paint)) c->paint = *col;
    }
    // The tree takes ownership in the next line and empties c, so the pointer is taken first.
    // ghost refers to the car but doesn't own it.
    auto* raw = c.get();
    main->add_child(std::move(c));
    raw->set_global_position(cp);
    raw->set_rotation({0.0f, cr, 0.0f});
    ghost = raw;
    return raw;
}

void remote_player::_take(vq::car* c) {
    // Null is allowed and means on foot.
    car = c;
    if (!c) return;
    c->remote_driven = true;
    c->speed = 0.0;
    // The look may have come before the car was taken, when set_look found nothing to paint.
    if (c->car_id >= 0 && look.car_id == c->car_id)
        if (auto col = six_hex(look.paint)) c->set_paint(*col);
    // The network object never names the local player's car; this is the last guard.
    if (main && main->player && main->player->vehicle.get() == c) main->player->exit_vehicle();
}

void remote_player::_release() {
    vq::car* c = car.get();
    car.reset();
    if (!c) return;
    // A ghost exists for this avatar alone, so it is freed instead of being left standing.
    if (c == ghost.get()) {
        c->queue_free();
        ghost.reset();
        return;
    }
    // Back to local control where it stands.
    c->remote_driven = false;
    c->speed = 0.0;
    c->velocity = eng::Vec3(0.0f);
    // No more flags will come for this car, so a flame or smoke left on would never stop.
    if (auto* f = c->flame.get()) f->emitting = false;
    if (auto* s = c->tire_smoke.get()) s->emitting = false;
}

// Bit 1 is the flame, bit 2 the tyre smoke and bit 4 the brakes: flags of 6 mean smoke and brakes.
void remote_player::_show_flags(vq::car* c, int flags) {
    if (auto* f = c->flame.get()) f->emitting = (flags & 1) != 0;
    if (auto* s = c->tire_smoke.get()) s->emitting = (flags & 2) != 0;
    const bool braking = (flags & 4) != 0;
    // The lights' materials are touched just when the braking changes, not at every state.
    if (braking == c->brake_on) return;
    c->brake_on = braking;
    for (auto& r : c->rear_l)
        if (auto* mi = r.get())
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override))
                sm->emission_energy = braking ? 5.0f : 1.5f;
}

void remote_player::apply_state(const eng::Vec3& pos, float yaw, double s, int car_id, const eng::Vec3& cp, float cr,
                                int w, int flags) {
    const uint64_t now = eng::clock().ms_since_start();
    const bool first = !has_state;
    // The first state places the avatar outright instead of letting it glide in from where it was
    // made. Setting the last positions too makes the first speed 0.
    if (first) {
        has_state = true;
        set_global_position(pos);
        last_pos = pos;
        last_cp = cp;
    }
    // The min keeps the unsigned difference from wrapping. Two states that arrive 5 ms apart count
    // as 0.03 s, which keeps a burst of packets from giving an absurd speed.
    const double dt = first ? 0.1 : std::clamp(static_cast<double>(now - std::min(now, last_ms)) / 1000.0, 0.03, 0.5);

    // Each state moves the estimate 60 % of the way to the measured speed: from rest, a steady 10
    // gives 6, then 8.4. A jump faster than the limit is a teleport and sets the estimate to 0, or
    // the avatar would shoot on past its new place.
    auto estimate = [dt](eng::Vec3& est, const eng::Vec3& from, const eng::Vec3& to, double limit) {
        const eng::Vec3 v = (to - from) / static_cast<float>(dt);
        if (glm::length(v) > limit)
            est = eng::Vec3(0.0f);
        else
            est += (v - est) * 0.6f;
    };
    // Both estimates need the previous positions, so they come before last_pos and last_cp are
    // overwritten.
    estimate(est_vel, last_pos, pos, BODY_TELEPORT);
    estimate(car_vel, last_cp, cp, CAR_TELEPORT);

    last_pos = pos;
    last_cp = cp;
    last_ms = now;
    since = 0.0;
    target_pos = pos;
    target_yaw = yaw;
    spd = s;
    car_pos = cp;
    car_rot = cr;

    const int wl = std::clamp(w, 0, 5);
    if (wl != wanted) {
        wanted = wl;
        _fill_tag();
    }

    // Only parked cars are shared, and one holder at a time: a claim on a car the
    // local player sits in, another avatar holds, or past the parked spots (each
    // peer's own traffic) shows as this player's own vehicle instead.
    vq::car* want = nullptr;
    vq::car* claimed = nullptr;
    // -2 asks for a ghost and 0 or more for a parked car; other negative numbers leave the avatar
    // on foot.
    bool as_ghost = car_id == -2;
    if (car_id >= 0 && main) {
        const size_t parked = main->city ? main->city->parked_spots.size() : 0;
        // Both bounds are needed: with 40 parked spots and 55 cars, car 45 exists but is local
        // traffic, so the peer gets a ghost.
        vq::car* c = static_cast<size_t>(car_id) < parked && static_cast<size_t>(car_id) < main->cars.size()
                         ? main->cars[static_cast<size_t>(car_id)].get()
                         : nullptr;
        // A car this avatar already holds has remote_driven set, so without this test the next
        // state would count it as held by another and swap it for a ghost.
        const bool mine = c && c == car.get();
        const bool held = c && !mine &&
                          (c->remote_driven || c->driver || (main->player && main->player->vehicle.get() == c));
        if (c && !held)
            want = c;
        else
            as_ghost = true;
        if (held) claimed = c;
    }
    if (as_ghost) want = ghost.get() ? ghost.get() : nullptr;

    // The second condition covers an avatar on foot that needs its first ghost: want and car are
    // both null then and would look equal.
    if (want != car.get() || (as_ghost && !want)) {
        // Goes first, while car still names the old one; _take would overwrite it and leave that
        // car marked as remote driven.
        _release();
        if (as_ghost && !want) want = _make_ghost(cp, cr, claimed);
        _take(want);
    }

    if (vq::car* c = car.get()) _show_flags(c, flags);
    if (auto* m = model.get()) m->set_visible(!car.get());
}

void remote_player::set_look(int car_id, const std::string& type_id, const std::string& paint) {
    look = {car_id, type_id, paint};
    if (car_id == -2) {
        vq::car* g = ghost.get();
        if (!g) return;  // the next state makes it
        // Another type needs another car, so the ghost is dropped and the next state builds a new
        // one from the look just stored. An unknown type keeps the present ghost.
        if (car::find_type(type_id) && g->type_id != type_id) {
            // car is cleared along with the ghost so that no later step treats the freed car as
            // held.
            if (car.get() == g) car.reset();
            g->queue_free();
            ghost.reset();
            return;
        }
        if (auto col = six_hex(paint)) g->set_paint(*col);
        return;
    }
    // A look repaints only the parked car this player holds; one he takes later
    // gets it when he takes it.
    vq::car* c = car.get();
    if (car_id >= 0 && c && c != ghost.get() && c->car_id == car_id)
        if (auto col = six_hex(paint)) c->set_paint(*col);
}

void remote_player::voice_in(std::span<const eng::Vec2> frames, bool global) {
    // The player and icon are made at the first packet, so peers who never speak cost no audio
    // source; later packets reuse them.
    if (!voice_playback) {
        voice_playback = eng::AudioGenerator::make(voice::RATE, VOICE_BUFFER);
        auto* p = make_child<eng::AudioPlayer3D>("VoicePlayer");
        p->set_position({0.0f, 1.6f, 0.0f});
        p->set_stream(voice_playback);
        p->set_unit_size(VOICE_UNIT);
        voice_player = p;
        auto* icon = make_child<eng::Label3D>("🔊");
        icon->billboard = eng::Billboard::Enabled;
        icon->font_size = 64;
        icon->pixel_size = 0.01f;
        icon->outline_size = 12;
        icon->no_depth_test = true;
        icon->set_position({0.0f, 3.0f, 0.0f});
        speaker = icon;
    }
    if (auto* p = voice_player.get()) {
        // The volume is read for each packet, so a changed setting takes effect while someone is
        // talking.
        const double db = main && main->voice ? main->voice->voice_db : 0.0;
        p->set_attenuation(!global);
        p->set_max_distance(global ? 0.0f : VOICE_RANGE);
        p->set_volume_db(static_cast<float>(global ? db + MEGAPHONE_DB : db));
        // A source refused while the pool was spent is asked for again.
        if (!p->is_playing()) p->play();
    }
    if (voice_playback) voice_playback->push_frames(frames);
    if (auto* icon = speaker.get()) {
        icon->modulate = global ? ui::GOLD : VOICE_GREEN;
        icon->set_visible(true);
    }
    // Each packet renews the time, so the icon stays lit through a sentence and goes out after the
    // last one.
    voice_t = VOICE_ICON_TIME;
}

void remote_player::leave() {
    // Comes before the node is freed, or a shared car would keep remote_driven and be refused to
    // everyone who claims it. If the held car is the ghost, this frees it and clears the handle,
    // so the next line doesn't free it again.
    _release();
    if (vq::car* g = ghost.get()) g->queue_free();
    ghost.reset();
    queue_free();
}

void remote_player::_process(double delta) {
    if (bubble_t > 0.0) {
        bubble_t -= delta;
        if (bubble_t <= 0.0)
            if (auto* b = bubble.get()) b->set_visible(false);
    }
    if (voice_t > 0.0) {
        voice_t -= delta;
        if (voice_t <= 0.0)
            if (auto* icon = speaker.get()) icon->set_visible(false);
    }
    // The share of the remaining way covered in this frame: about 0.2 at 60 frames per second. The
    // clamp stops a long frame from overshooting the goal.
    const float k = std::clamp(static_cast<float>(12.0 * delta), 0.0f, 1.0f);
    since += delta;
    // The goal itself moves on while states are late, and the body follows it. After CARRY_ON it
    // stops, so a peer with a lost link doesn't run off for ever.
    if (since < CARRY_ON) {
        target_pos += est_vel * static_cast<float>(delta);
        car_pos += car_vel * static_cast<float>(delta);
    }
    const eng::Vec3 at = global_position();
    // A gap beyond SNAP_DISTANCE is jumped, since easing would drag the avatar across the map.
    set_global_position(glm::distance(at, target_pos) > SNAP_DISTANCE ? target_pos : at + (target_pos - at) * k);
    if (auto* m = model.get()) {
        float y = m->rotation().y;
        m->set_rotation({0.0f, y + shortest_angle(y, target_yaw) * k, 0.0f});
    }
    if (vq::car* c = car.get()) {
        const eng::Vec3 cat = c->global_position();
        c->set_global_position(glm::distance(cat, car_pos) > SNAP_DISTANCE ? car_pos : cat + (car_pos - cat) * k);
        float y = c->rotation().y;
        c->set_rotation({0.0f, y + shortest_angle(y, car_rot) * k, 0.0f});
    }

    if (character* b = body.get()) {
        if (punch_t_ >= 0.0) {
            punch_t_ += delta;
            // The lean grows to 0.45 rad in 0.07 s and falls back over the next 0.18 s: at 0.16 s
            // it is half, 0.225. The block below ends it at exactly 0, as a frame rarely lands on
            // 0.25 s.
            double a = punch_t_ < 0.07 ? 0.45 * punch_t_ / 0.07 : 0.45 * (1.0 - (punch_t_ - 0.07) / 0.18);
            if (punch_t_ >= 0.25) {
                a = 0.0;
                punch_t_ = -1.0;
            }
            b->set_rotation({static_cast<float>(a), 0.0f, 0.0f});
        }
        if (!car.get()) {
            // The sign is ignored, so a fast fall shows the jump too.
            if (std::abs(est_vel.y) > 2.5f)
                b->play("jump");
            else if (spd > 0.5)
                b->play("run", static_cast<float>(spd / 8.0));
            else
                b->play("idle");
        }
    }
}

}  // namespace vq
