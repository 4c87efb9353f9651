/*
 * Runs two pastimes: breaking quietly into marked houses, which exist only while it is night, and
 * a timed arrow-key dance started near the club. tick checks main once for its helpers, then steps
 * the burglary, the dance and the club prompt in that order, so a dance begun by the prompt keeps
 * its full first step until the next frame. The two halves meet in main->chat_open: the dance
 * raises it, which stops burglary and hides the club prompt until the dance ends. Loot and tips
 * both go into main->money through add_capped.
 */
#include "activities/nights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/label.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color DOOR_BROWN{0.4f, 0.24f, 0.12f};
constexpr eng::Color LOOT_BLUE{0.7f, 0.85f, 1.0f};
constexpr eng::Color WAKE_RED{1.0f, 0.55f, 0.4f};
constexpr eng::Color WARM{1.0f, 0.85f, 0.6f};
constexpr eng::Color DANCE_PINK{1.0f, 0.4f, 0.95f};
constexpr eng::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// A block repeats every 70: 14 of edge, then 56 of block. INSIDE draws the door point 1.2 back
// from the block's far side.
constexpr float BLOCK_STEP = 70.0f, BLOCK_EDGE = 14.0f, BLOCK_SIZE = 56.0f, INSIDE = 1.2f;
constexpr double PI = std::numbers::pi;

// Leaves height out, so a player standing on a step or jumping is measured as if on the ground.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

// Step 0 lasts 1.2 s, step 10 lasts 0.8 s and the last of 16 steps (i = 15) lasts 0.6 s. The floor
// of 0.55 takes hold from i = 17, so it matters only for a longer dance.
double nights::step_time(int i) { return std::max(STEP_FLOOR, FIRST_STEP - STEP_CUT * i); }

// Input outside 0 to 3 is clamped, so the result has three marks whatever comes in; a noise of 1
// gives "▮▯▯".
std::string nights::meter(int noise) {
    noise = std::clamp(noise, 0, 3);
    std::string out;
    for (int k = 0; k < 3; ++k) out += k < noise ? "▮" : "▯";
    return out;
}

// try_emplace adds a counter only where it is missing, so values already in stats survive.
void nights::_ready() {
    if (main)
        for (const char* k : {"casas", "bailes", "baile_max"}) main->stats.try_emplace(k, 0);
    _build_panel();
}

// Builds the dance panel once and leaves it hidden; start_dance shows it and _end_dance hides it
// again. Every control ignores the mouse so that the full-screen root doesn't swallow clicks.
void nights::_build_panel() {
    auto* l = make_child<eng::CanvasLayer>(LAYER, "Dance");
    layer = l;
    auto* r = l->make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();

    auto* p = r->make_child<eng::PanelContainer>("Panel");
    p->mouse_filter = eng::MouseFilter::Ignore;
    p->add_theme_stylebox_override("panel", ui::box(PANEL_BG, 14, PINK, 3, 0, {36, 14, 36, 16}));
    // Bottom centre, growing upward from its lower edge.
    p->set_anchor(eng::kLeft, 0.5f);
    p->set_anchor(eng::kRight, 0.5f);
    p->set_anchor(eng::kTop, 1.0f);
    p->set_anchor(eng::kBottom, 1.0f);
    // Both side anchors sit at the middle, so these offsets make the panel 420 wide. The equal top
    // and bottom offsets give it no height of its own; the contents push it upward.
    p->set_offset(eng::kLeft, -210.0f);
    p->set_offset(eng::kRight, 210.0f);
    p->set_offset(eng::kTop, -60.0f);
    p->set_offset(eng::kBottom, -60.0f);
    p->grow_vertical = eng::GrowDirection::Begin;
    p->hide();
    panel = p;

    auto* col = p->make_child<eng::VBoxContainer>();
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->add_theme_constant_override("separation", 4);
    auto* a = col->make_child<eng::Label>();
    a->mouse_filter = eng::MouseFilter::Ignore;
    a->add_theme_font_override("font", ui::font("big"));
    a->set_font_size(96);
    a->set_font_color(PINK);
    a->set_outline(6, {0.15f, 0.0f, 0.15f, 1.0f});
    a->set_horizontal_alignment(eng::HAlign::Center);
    arrow_lbl = a;
    auto* info = col->make_child<eng::Label>();
    info->mouse_filter = eng::MouseFilter::Ignore;
    info->add_theme_font_override("font", ui::font());
    info->set_font_size(18);
    info->set_font_color(ui::TEXT);
    info->set_horizontal_alignment(eng::HAlign::Center);
    info_lbl = info;
}

// A delta that is not finite is dropped because a single NaN would stay in burgle_t and in the
// dance timer for good.
void nights::tick(double delta) {
    if (!main || !std::isfinite(delta)) return;
    _houses(delta);
    _dance(delta);
    _club_prompt();
}

// ---- houses ---------------------------------------------------------------------------

void nights::_clear_houses() {
    // A burgled house has already given up its node, so the handle may be empty here.
    for (auto& h : houses)
        if (auto* n = h.node.get()) n->queue_free();
    houses.clear();
}

// Draws a fresh set of houses each night. Clearing first keeps signs from an earlier layout from
// staying behind without an entry in the list.
void nights::_lay_out() {
    _clear_houses();
    auto& rng = eng::rng();
    auto door_m = std::make_shared<eng::StandardMaterial>(DOOR_BROWN);
    for (int k = 0; k < HOUSES; ++k) {
        const int c = static_cast<int>(rng.range(0, 7));
        const int r = static_cast<int>(rng.range(0, 7));
        // The offset of 8 to 48 keeps the door at least 8 from either end of the 56-wide side. For
        // c = 2 and a draw of 20, x is 140 + 14 + 20 = 174.
        const float x = c * BLOCK_STEP + BLOCK_EDGE + static_cast<float>(rng.uniform(8.0, 48.0));
        // For r = 2 this is 140 + 14 + 56 - 1.2 = 208.8.
        const float z = r * BLOCK_STEP + BLOCK_EDGE + BLOCK_SIZE - INSIDE;
        NightHouse h;
        h.pos = {x, 0.0f, z};
        auto* mark = make_child<eng::Node3D>("House");
        mark->set_global_position(h.pos);
        auto* sign = mark->make_child<eng::Label3D>("CASA");
        sign->font_size = 72;
        sign->modulate = SIGN_BLUE;
        sign->billboard = eng::Billboard::Enabled;
        sign->set_position({0.0f, 2.6f, 0.0f});
        auto* door = mark->make_child<eng::MeshInstance3D>(eng::Mesh::box({1.2f, 2.2f, 0.15f}), door_m);
        door->set_name("Door");
        // Relative to the mark: a 2.2-high door centred at 1.1 stands on the ground, and 0.75
        // forward still leaves its centre 0.45 inside the block's side.
        door->set_position({0.0f, 1.1f, 0.75f});
        h.node = mark;
        houses.push_back(std::move(h));
    }
}

// Acts on the change between day and night, not on the state, so the houses are laid out once per
// night. night_on starts false, so a game that begins at night gets its houses on the first tick.
void nights::_houses(double delta) {
    if (main->is_night != night_on) {
        night_on = main->is_night;
        if (night_on) {
            _lay_out();
            if (main->hud)
                main->hud->add_feed("Es de noche: hay casas marcadas con un cartel CASA para robar en silencio",
                                    SIGN_BLUE);
        } else {
            _clear_houses();
        }
    }
    auto* p = main->player.get();
    // Getting into a vehicle or opening the chat throws away the progress, and so does the start
    // of a dance, which sets chat_open.
    if (houses.empty() || !p || p->in_vehicle() || main->chat_open) {
        burgle_t = 0.0;
        return;
    }
    const eng::Vec3 at = p->global_position();
    NightHouse* house = nullptr;
    // The first house in list order within reach is taken, not the nearest; those already burgled
    // are passed over.
    for (auto& h : houses)
        if (!h.done && flat_distance(at, h.pos) <= REACH) {
            house = &h;
            break;
        }
    if (!house) {
        // Stepping out of reach loses everything at once, unlike letting go of the key at the
        // door, which only drains the progress.
        burgle_t = 0.0;
        return;
    }
    // Horizontal speed only, so falling makes no noise.
    const double speed = std::hypot(p->velocity.x, p->velocity.z);
    // Being wanted counts as loud even when the player stands still.
    const bool loud = speed > RUN_SPEED || main->wanted > 0;
    // Gives 0, 1 or 3, never 2. The single mark for walking is a warning on the meter; only the
    // loud case can wake anyone during the hold.
    const int noise = loud ? 3 : (speed > WALK_SPEED ? 1 : 0);
    const bool held = tree() && tree()->input().is_action_pressed("interact");
    if (held) {
        burgle_t += delta;
        // Scaling by delta keeps the risk about the same at any frame rate. At 60 frames a second
        // each frame has a chance of about 0.013, which adds up to roughly 55 % over one second.
        // This test comes before the completion test, so waking the neighbours on the last frame
        // prevents the theft.
        if (loud && eng::rng().chance(WAKE_RATE * delta)) {
            burgle_t = 0.0;
            _wake(*house);
        } else if (burgle_t >= HOLD) {
            burgle(*house);
        }
    } else {
        // Drains as fast as it filled: 3 s of holding followed by 1 s of release leaves 2 s, shown
        // as 40 %.
        burgle_t = std::max(0.0, burgle_t - delta);
    }
    // Summed frame steps land a hair under a whole percent; that dust is not shown.
    const int pct = static_cast<int>(std::floor(std::clamp(burgle_t / HOLD, 0.0, 1.0) * 100.0 + 1e-6));
    main->prompt = fmt::format("Mantén [E] para colarte en la casa · {} %   ·   ruido {}", pct, meter(noise));
}

// Marks the house as done instead of erasing it, so the pointer held by _houses and the position
// needed by _wake stay valid. The mark goes at once, and later ticks skip the entry until the next
// layout.
void nights::burgle(NightHouse& house) {
    if (!main) return;
    burgle_t = 0.0;
    house.done = true;
    if (auto* n = house.node.get()) n->queue_free();
    house.node = {};
    auto& rng = eng::rng();
    const int64_t loot = rng.range(LOOT_MIN, LOOT_MAX);
    const char* what = LOOT[rng.index(static_cast<uint32_t>(LOOT.size()))];
    main->money = main::add_capped(main->money, loot, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(80);
    main->stats["casas"] = main::add_capped(main->stat("casas"), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud) main->hud->show_msg(fmt::format("Te llevas {} · +{} €", what, main::fmt(loot)), LOOT_BLUE, 2.5);
    if (main->sfx) main->sfx->play("cash", -8.0);
    // A separate draw after the loot is paid, so even a silent break-in can raise the alarm.
    if (rng.chance(WAKE_AFTER)) _wake(house);
}

// Sounds the alarm, lights the house for a while and brings in the police. It does not touch the
// house's done flag, so a house that woke during the hold can still be tried again.
void nights::_wake(const NightHouse& house) {
    if (main->sfx) main->sfx->play_at("alarm", house.pos, 0.0, 2.0);
    auto* light = make_child<eng::OmniLight3D>("WokenLight");
    light->color = WARM;
    light->range = 14.0f;
    light->energy = 0.0f;
    light->set_global_position(house.pos + eng::Vec3(0.0f, 3.0f, 0.0f));
    if (tree()) {
        // The tween steps run over many frames, so they hold a weak handle and do nothing once the
        // light is gone.
        eng::Weak<eng::OmniLight3D> w(light);
        auto set = [w](float e) {
            if (auto* l = w.get()) l->energy = e;
        };
        // Up to full in 0.15 s, held for 18 s, faded over 2 s: the light removes itself after
        // about 20 s.
        tree()->create_tween(light)
            ->tween_value(set, 0.0f, 4.0f, 0.15)
            .tween_interval(18.0)
            .tween_value(set, 4.0f, 0.0f, 2.0)
            .tween_callback([w] {
                if (auto* l = w.get()) l->queue_free();
            });
    }
    if (main->hud) main->hud->add_feed("¡Los vecinos se han despertado y llaman a la policía!", WAKE_RED);
    // Raises the level to at least 2; a player already at 4 stays at 4.
    main->set_wanted(std::max(main->wanted, 2));
}

// ---- the club dance ------------------------------------------------------------------------

void nights::_club_prompt() {
    if (dance || main->chat_open || !main->city) return;
    auto* p = main->player.get();
    if (!p || p->in_vehicle()) return;
    const float d = flat_distance(p->global_position(), main->_poi_named("CLUB"));
    // Both limits are excluded: at exactly 3.5 or 9.0 there is no prompt.
    if (d <= FLOOR_NEAR || d >= FLOOR_FAR) return;
    main->prompt = "[E] Salir a la pista de baile";
    if (tree() && tree()->input().is_action_just_pressed("interact")) start_dance();
}

// A second call during a dance does nothing, so the step count cannot be restarted midway.
void nights::start_dance() {
    if (!main || dance) return;
    dance = DanceRun{};
    dance->want = static_cast<int>(eng::rng().index(static_cast<uint32_t>(ARROWS.size())));
    if (auto* p = panel.get()) p->show();
    // Serves as the input lock for the dance. _end_dance releases it, so every way out of a dance
    // has to pass through there.
    main->chat_open = true;
    _show_arrow();
}

void nights::_show_arrow() {
    if (!dance) return;
    if (auto* a = arrow_lbl.get()) {
        a->set_text(ARROWS[static_cast<size_t>(dance->want)].label);
        if (tree() && a->is_inside_tree()) {
            // Pivot at the centre, so the pop from 1.35 down to 1.0 doesn't slide the arrow
            // sideways.
            a->set_pivot_offset(a->size() * 0.5f);
            eng::Weak<eng::Label> w(a);
            // Takes the green or red that dance_press has just set and fades it to white, so the
            // colour must be set before this method is called.
            const eng::Color from = a->modulate();
            tree()->create_tween(a)
                ->tween_value([w](eng::Vec2 s) { if (auto* l = w.get()) l->set_scale(s); }, eng::Vec2(1.35f),
                              eng::Vec2(1.0f), 0.2, eng::Ease::BackOut)
                .parallel()
                .tween_value([w](eng::Color c) { if (auto* l = w.get()) l->set_modulate(c); }, from, WHITE, 0.25);
        }
    }
    if (auto* info = info_lbl.get())
        info->set_text(fmt::format("Paso {}/{} · aciertos {} · combo x{}", dance->i + 1, dance->n, dance->ok,
                                   dance->combo));
}

// Turns key presses and the running clock into one dance_press call per frame at most. If several
// arrows go down in the same frame the last in ARROWS counts: forward and right together give 3.
void nights::_dance(double delta) {
    if (!dance) return;
    dance->t -= delta;
    int hit = -1;
    bool quit = false;
    if (tree()) {
        const eng::Input& in = tree()->input();
        for (size_t k = 0; k < ARROWS.size(); ++k)
            if (in.is_action_just_pressed(ARROWS[k].action)) hit = static_cast<int>(k);
        quit = in.is_action_just_pressed("pause");
    }
    // Leaving early is settled like a finished dance, with tips for the hits so far.
    if (quit) {
        _end_dance();
        return;
    }
    // When time runs out with no key, hit is still -1, which matches no arrow and so counts as a
    // miss.
    if (hit >= 0 || dance->t <= 0.0) dance_press(hit);
}

// Judges one step, then moves on to the next or ends the dance. A miss uses up its step too, so a
// dance is over after n steps however many were hit.
void nights::dance_press(int hit) {
    if (!dance || !main) return;
    auto* a = arrow_lbl.get();
    if (hit == dance->want) {
        ++dance->ok;
        ++dance->combo;
        if (main->sfx) main->sfx->play("click");
        auto* p = main->player.get();
        if (auto* b = p ? p->body.get() : nullptr; b && tree()) {
            eng::Weak<eng::Node3D> bw(b);
            auto lift = [bw](float y) {
                if (auto* n = bw.get()) {
                    eng::Vec3 at = n->position();
                    n->set_position({at.x, y, at.z});
                }
            };
            auto turn = [bw](float yaw) {
                if (auto* n = bw.get()) {
                    eng::Vec3 r = n->rotation();
                    n->set_rotation({r.x, yaw, r.z});
                }
            };
            // Indexed by arrow and added to the present yaw: a quarter turn one way for forward, a
            // quarter the other way for back, a half turn for left and a full spin for right.
            static constexpr std::array<double, 4> TURNS{PI / 2.0, -PI / 2.0, PI, 2.0 * PI};
            const float from = b->rotation().y;
            const float to = from + static_cast<float>(TURNS[static_cast<size_t>(hit)]);
            // Without this, a quick second hit would leave two tweens writing the same height and
            // yaw.
            for (auto& t : moves_)
                if (t) t->kill();
            moves_[0] = tree()->create_tween(b);
            moves_[0]->tween_value(lift, 0.0f, 0.35f, 0.09).tween_value(lift, 0.35f, 0.0f, 0.1);
            moves_[1] = tree()->create_tween(b);
            moves_[1]->tween_value(turn, from, to, 0.18);
        }
        if (a) a->set_modulate(HIT_GREEN);
    } else {
        // Only the streak is lost; tips are worked out from ok, which keeps its value.
        dance->combo = 0;
        if (main->sfx) main->sfx->play("empty", -6.0);
        if (a) a->set_modulate(MISS_RED);
        if (main->hud) main->hud->shake(0.15);
    }
    ++dance->i;
    // Tested before drawing another arrow, so the step after the last is never shown.
    if (dance->i >= dance->n) {
        _end_dance();
        return;
    }
    dance->want = static_cast<int>(eng::rng().index(static_cast<uint32_t>(ARROWS.size())));
    dance->t = step_time(dance->i);
    _show_arrow();
}

void nights::_end_dance() {
    if (!dance) return;
    // Copied because the reset destroys the run, while the tips and the closing text still need
    // its counts.
    const DanceRun run = *dance;
    dance.reset();
    if (auto* p = panel.get()) p->hide();
    main->release_input_lock();
    if (auto* pl = main->player.get())
        if (auto* b = pl->body.get()) {
            // A hop or turn still under way would lift it again.
            for (auto& t : moves_)
                if (t) t->kill();
            const eng::Vec3 at = b->position();
            b->set_position({at.x, 0.0f, at.z});
            b->set_rotation(eng::Vec3(0.0f));
        }
    // 12 hits of 16 pay 12 * 60 = 720; all 16 pay 960 + 1500 = 2460.
    const int64_t pay = tips(run.ok, run.n);
    main->money = main::add_capped(main->money, pay, 0, SaveRecord::MAX_AMOUNT);
    // Every ended dance is counted, including one the player left early; the line below only ever
    // raises the record.
    main->stats["bailes"] = main::add_capped(main->stat("bailes"), 1, 0, SaveRecord::MAX_STAT);
    main->stats["baile_max"] = std::max<int64_t>(main->stat("baile_max"), run.ok);
    const bool perfect = run.ok >= run.n;
    if (main->hud)
        main->hud->big_screen(perfect ? "¡REY DE LA PISTA!" : "FIN DEL BAILE",
                              fmt::format("{}/{} pasos · propinas +{} €", run.ok, run.n, main::fmt(pay)), DANCE_PINK);
    if (perfect) main->announce("ha hecho un baile PERFECTO en el Club Neón");
}

}  // namespace vq
