// The chop shop's daily list, the police helicopter's sniper, the television
// broadcast of a chase, phone calls from the story characters and pedestrian chatter.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/extras.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "os/random.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/label.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
// Adds pressure and life around the player: a sniper in the police helicopter, a television craft
// with a live caption, phone calls and remarks from pedestrians, plus the daily list of wanted
// cars. The moving parts take the frame's delta and keep their own countdowns in members, so they
// have to be called regularly. The sniper needs five stars and the broadcast four, while calls
// wait for a moment without stars. A call takes its text from suggestions and its speaker from
// caller_of, which links the two by title. Pedestrian remarks share the _bubble label and are kept
// apart by a time stored for each person.
constexpr double SNIPER_RANGE = 110.0;
constexpr eng::Color SNIPER_TRACER{1.0f, 0.4f, 0.3f, 1.0f};
constexpr eng::Color SNIPER_RED{1.0f, 0.45f, 0.35f, 1.0f};
constexpr eng::Color LIVE_RED{0.9f, 0.1f, 0.1f, 1.0f};
constexpr eng::Color LIVE_OUTLINE{0.35f, 0.0f, 0.0f, 1.0f};
constexpr eng::Color CALL_GREEN{0.6f, 1.0f, 0.7f, 1.0f};

constexpr std::array<const char*, 6> BUMP_LINES{
    "¡Eh, mira por dónde vas!",      "¡Cuidado, que me pisas!",  "¿Pero qué empujas, tío?",
    "¡Oye, que no estás solo en la acera!", "¡Ay! ¿No me has visto o qué?", "¡Menudos modales!",
};
constexpr std::array<const char*, 5> ARMED_LINES{
    "¡Lleva una pistola! ¡Corred!", "¡Que alguien llame a la policía!", "¡No dispares, por favor!",
    "¡Tranquilo, tranquilo, ya me voy!", "¡Me largo de aquí!",
};
constexpr std::array<const char*, 3> NIGHT_LINES{
    "Qué horas de andar por la calle...", "En esta ciudad no duerme nadie.", "A estas horas solo salen los búhos y los ladrones.",
};
}  // namespace

std::vector<std::string> mega::chop_list() const {
    // A generator of its own, seeded by the local date: one list all day, the same for everyone.
    eng::Random r(static_cast<uint64_t>(_day_num()) * 31u);
    std::vector<std::string> out;
    // Draws until three different types are found and drops repeats. It relies on CHOP_TYPES
    // holding at least three distinct names; with fewer the loop would not end.
    while (out.size() < 3) {
        const std::string t = CHOP_TYPES[r.raw() % CHOP_TYPES.size()];
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}


// ---- the police helicopter's sniper -------------------------------------------------------

void mega::_heli_sniper(double delta) {
    // Held back while quiet: a hit would change what the self-check's later steps read.
    if (!main || quiet || main->wanted < 5) return;
    const auto* h = main->heli.get();
    player* p = main->player.get();
    if (!h || !p) return;
    // Runs down just while there are five stars, a helicopter and a player; at other times it
    // stays where it was.
    heli_cd -= delta;
    if (heli_cd > 0.0) return;
    // Renewed before range and cover are checked, so a shot that cannot be taken costs the full
    // wait of 2.2 to 3.4 s. Stepping out of cover is therefore not punished at once.
    heli_cd = eng::rng().uniform(2.2, 3.4);
    // Starts 1.5 m below the craft's centre and aims 1 m above the player's position.
    const eng::Vec3 muzzle = h->global_position() - eng::Vec3(0.0f, 1.5f, 0.0f);
    const eng::Vec3 aim = p->global_position() + eng::Vec3(0.0f, 1.0f, 0.0f);
    if (glm::distance(muzzle, p->global_position()) > SNIPER_RANGE) return;
    if (main->city) {
        // The target's own body and car are left out of the ray, or they would count as cover.
        std::vector<eng::BodyId> skip;
        if (auto* c = p->col.get()) skip.push_back(c->body());
        if (car* v = p->vehicle.get())
            if (auto* b = v->body.get()) skip.push_back(b->body());
        if (main->city->world().ray(muzzle, aim, eng::layer::all, skip)) return;
    }
    car* v = p->vehicle.get();
    eng::Random& r = eng::rng();
    // Distance plays no part here: within range a player on foot is missed 40 % of the time and
    // one in a car 55 %.
    const bool miss = r.chance(v ? 0.55 : 0.4);
    eng::Vec3 end = aim;
    if (miss)
        end += eng::Vec3(static_cast<float>(r.uniform(-3.0, 3.0)), static_cast<float>(r.uniform(-1.0, 1.0)),
                         static_cast<float>(r.uniform(-3.0, 3.0)));
    if (auto* w = main->weapons.get()) w->tracer(muzzle, end, SNIPER_TRACER);
    if (main->sfx) main->sfx->play_at("rifle", muzzle, 0.0, 4.0);
    // Tracer and sound have already gone out, so a miss is still seen and heard; damage and the
    // message are for hits.
    if (miss) return;
    if (v)
        v->damage(12.0);
    else
        p->hurt(14.0);
    if (main->hud) main->hud->add_feed("¡Francotirador en el helicóptero!", SNIPER_RED);
}

// ---- the television broadcast -------------------------------------------------------------

void mega::_make_news_heli() {
    // The materials are shared: body and tail hold the same white one, so changing it recolours
    // both.
    auto white = std::make_shared<eng::StandardMaterial>(eng::Color{0.95f, 0.95f, 0.95f, 1.0f});
    auto dark = std::make_shared<eng::StandardMaterial>(eng::Color{0.15f, 0.15f, 0.18f, 1.0f});
    // Hung from main rather than from the player, so the craft can trail behind instead of copying
    // each movement.
    auto* root = main->make_child<eng::Node3D>("HeliTele");
    root->make_child<eng::MeshInstance3D>(eng::Mesh::box({2.2f, 1.8f, 4.0f}), white);
    auto* tail = root->make_child<eng::MeshInstance3D>(eng::Mesh::box({0.4f, 0.5f, 4.5f}), white);
    // The tail lies towards +z, which makes -z the nose; the turn in _news_heli depends on that.
    tail->set_position({0.0f, 0.3f, 4.0f});
    auto* rotor = root->make_child<eng::MeshInstance3D>(eng::Mesh::box({9.0f, 0.1f, 0.4f}), dark);
    rotor->set_position({0.0f, 1.1f, 0.0f});
    auto* label = root->make_child<eng::Label3D>("CANAL 24H");
    label->set_position({0.0f, 3.5f, 0.0f});
    label->billboard = eng::Billboard::Enabled;
    label->modulate = LIVE_RED;
    // One size on screen: the craft circles some 85 m from the player, where a sign in metres
    // would shrink to a smear.
    label->fixed_size = true;
    label->font_size = 30;
    label->outline_size = 8;
    // Kept so that _news_heli can move the craft and spin the rotor, and so that it is not built a
    // second time.
    news_heli = root;
    news_rotor = rotor;
}

void mega::_news_heli(double delta) {
    if (!main) return;
    // The caption is made on the first pass that finds combo_layer, so the order in which the two
    // are set up does not matter.
    if (!live_l) {
        if (auto* layer = combo_layer.get()) {
            auto* l = layer->make_child<eng::Label>("", "EnDirecto");
            // The caption lies over the game, and without this it could catch clicks meant for
            // what is below.
            l->mouse_filter = eng::MouseFilter::Ignore;
            l->set_position({20.0f, 20.0f});
            l->set_font_size(20);
            l->set_font_color(ui::TEXT);
            l->set_outline(6, LIVE_OUTLINE);
            l->set_visible(false);
            live_l = l;
        }
    }
    auto* l = live_l.get();
    const player* p = main->player.get();
    if (main->wanted < 4 || !p) {
        // Dropping below four stars ends the broadcast: the clock goes back to zero, and the next
        // chase starts its own count.
        live_t = 0.0;
        if (l) l->set_visible(false);
        // Hidden rather than freed, so the next chase reuses it.
        if (auto* n = news_heli.get()) n->set_visible(false);
        return;
    }
    live_t += delta;
    const eng::Vec3 pp = p->global_position();
    if (l) {
        l->set_text(fmt::format("● EN DIRECTO · CANAL 24H\nPersecución en {} · {}", district(pp),
                                main::_fmt_time(live_t)));
        l->set_visible(true);
    }
    if (!news_heli) _make_news_heli();
    auto* n = news_heli.get();
    if (!n) return;
    n->set_visible(true);
    // A quarter of a radian per second, so one circle takes about 25 s.
    news_ang += 0.25 * delta;
    // A circle of 55 m radius, 65 m above the player.
    const eng::Vec3 goal = pp + eng::Vec3(static_cast<float>(55.0 * std::cos(news_ang)), 65.0f,
                                          static_cast<float>(55.0 * std::sin(news_ang)));
    const eng::Vec3 at = n->global_position();
    // Nearby it closes part of the gap each frame: a delta of 0.05 covers 4 % of it. The clamp
    // keeps a very long frame from overshooting. Beyond 300 m, as after the player is moved across
    // the map or when the craft is new, it jumps straight to its place.
    if (glm::distance(at, goal) <= 300.0f)
        n->set_global_position(at + (goal - at) * static_cast<float>(std::clamp(0.8 * delta, 0.0, 1.0)));
    else
        n->set_global_position(goal);
    // Taken after the move, so the nose points from the new position.
    const eng::Vec3 to = pp - n->global_position();
    // Straight above the player there is no horizontal direction to turn to, so the old heading
    // stays. With the player towards -z the angle is atan2(0, positive) = 0, which leaves the nose
    // on -z.
    if (glm::length(eng::Vec3(to.x, 0.0f, to.z)) > 0.01f)
        n->set_rotation({0.0f, static_cast<float>(std::atan2(-to.x, -to.z)), 0.0f});
    if (auto* r = news_rotor.get()) r->set_rotation(r->rotation() + eng::Vec3(0.0f, static_cast<float>(30.0 * delta), 0.0f));
}

// ---- phone calls ----------------------------------------------------------------------------

std::string mega::caller_of(const std::string& title) {
    // Compares whole titles, so a heading with a number in it finds no owner unless it is listed
    // exactly. Empty slots in owns are null and must be skipped, since comparing a string with
    // null is undefined. The result is empty when nobody owns the title.
    for (const Caller& c : CALLERS)
        for (const char* t : c.owns)
            if (t && title == t) return c.who;
    return {};
}

void mega::_phone_calls(double delta) {
    // The countdown stands still while calls are switched off, so it resumes where it stopped.
    if (!main || quiet || stat("eventos_off") == 1) return;
    call_t -= delta;
    if (call_t > 0.0) return;
    // Set before the checks below: a call that comes at a bad moment is dropped, and the next try
    // is 6 to 10 minutes away.
    call_t = eng::rng().uniform(360.0, 600.0);
    if (main->wanted > 0 || main->chat_open) return;
    const std::string obj = main->objective_text();
    // A call would talk over a running mission. No objective, or one that starts with "Encargo: ",
    // does not stand in its way.
    if (!obj.empty() && !obj.starts_with("Encargo: ")) return;
    // The first suggestion with a caller is used and the rest are ignored, so hints at the front
    // of the list are called about first.
    for (const Suggestion& s : suggestions()) {
        const std::string who = caller_of(s.title);
        if (who.empty()) continue;
        if (main->sfx) main->sfx->play("checkpoint", -10.0);
        buzz(300);
        if (auto* x = main->extras.get()) x->say(who, {s.hint});
        if (main->hud) main->hud->add_feed(fmt::format("[MÓVIL] Llamada de {}", who), CALL_GREEN);
        return;
    }
}

// ---- pedestrian chatter -----------------------------------------------------------------------

void mega::_ped_talk(double delta) {
    if (!main) return;
    talk_t -= delta;
    if (talk_t > 0.0) return;
    // The crowd is scanned about three times a second instead of each frame. The chances below are
    // per scan, so standing near someone for longer makes a remark more likely.
    talk_t = 0.3;
    const player* p = main->player.get();
    const life* lf = main->life.get();
    if (saver() || !p || p->in_vehicle() || !lf) return;
    const auto* w = main->weapons.get();
    const bool armed = w && !w->cur.empty();
    const eng::Vec3 pp = p->global_position();
    eng::Random& r = eng::rng();
    for (const eng::NodeHandle& h : lf->peds) {
        auto* ped = dynamic_cast<pedestrian*>(h.get());
        // Handles may be stale or point to another kind of node, and people who are down or tagged
        // "dormido" say nothing.
        if (!ped || ped->down_t > 0.0 || ped->has_tag("dormido")) continue;
        const double d = glm::distance(ped->global_position(), pp);
        if (d > 6.0) continue;
        // Compared with the game's running time: someone who spoke at 100 s stays silent until 108
        // s.
        if (auto it = talk_cd.find(h.id); it != talk_cd.end() && it->second > main->run_t) continue;
        const char* line = nullptr;
        if (d <= 1.0) {
            // Closeness comes first and needs no draw, so a bump within 1 m gets its answer even
            // when the player is armed.
            line = BUMP_LINES[r.index(static_cast<uint32_t>(BUMP_LINES.size()))];
        } else if (armed && d <= 5.0 && r.chance(0.25)) {
            // One chance in four per scan. If the draw fails at night, a person within 2.5 m can
            // still make the night remark below.
            line = ARMED_LINES[r.index(static_cast<uint32_t>(ARMED_LINES.size()))];
            // Fleeing goes with the remark, so someone who has not reacted to the weapon is not
            // sent running from here.
            ped->flee_t = 4.0;
        } else if (main->is_night && d <= 2.5 && r.chance(0.05)) {
            line = NIGHT_LINES[r.index(static_cast<uint32_t>(NIGHT_LINES.size()))];
        }
        if (!line) continue;
        talk_cd[h.id] = main->run_t + 8.0;
        _bubble(ped, line);
        // One remark per scan, so a crowd does not talk all at once; the others may speak in later
        // scans.
        return;
    }
}

}  // namespace vq
