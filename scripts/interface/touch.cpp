/*
 * Turns fingers into the game's ordinary input: buttons send key events or press named actions, a
 * floating stick presses the four movement actions with a strength, and one further finger turns
 * the player's view directly. A finger the pad accepts is followed by its touch index, kept in its
 * button, in stick_touch or in look_touch, where -1 means none. _input() records what the fingers
 * do, while _process() hides the pad under menus, passes the stick on and asks for a redraw when
 * something visible changed. _ready() decides once whether any of this is active.
 */
#include "interface/touch.h"

#include <algorithm>
#include <cmath>

#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/bigmap.h"
#include "interface/pause.h"
#include "interface/phone.h"
#include "interface/shop.h"
#include "interface/ui.h"
#include "os/clock.h"
#include "os/permissions.h"
#include "os/switches.h"
#include "people/player.h"
#include "root/main.h"
#include "ui/draw_list.h"
#include "ui/gui.h"
#include "vehicles/car.h"

namespace vq {

namespace {

// When a button shows.
enum class Show : uint8_t { Always, Fire, Gun, Foot, Grenade, Skill, Vehicle };

// A non-empty action takes precedence over key. fx is a share of the viewport's width, fy and fr
// are shares of its height: in 1280 x 720 "disparar" lies at (1132.8, 446.4) with a radius of
// 61.2. Without hold, a press is sent as a complete tap.
struct ButtonDef {
    const char* name;
    const char* label;
    eng::KeyCode key;
    const char* action;
    bool hold;
    float fx, fy, fr;
    Show show;
};

// In hit-test order.
constexpr ButtonDef BUTTONS[] = {
    {"disparar", "FUEGO", 0, "shoot", true, 0.885f, 0.62f, 0.085f, Show::Fire},
    {"apuntar", "MIRA", 0, "aim", true, 0.955f, 0.4f, 0.05f, Show::Gun},
    {"saltar", "SALTO", eng::kKeySpace, "", true, 0.775f, 0.83f, 0.065f, Show::Always},
    {"correr", "TURBO", eng::kKeyLShift, "", true, 0.94f, 0.84f, 0.06f, Show::Always},
    {"usar", "E", 'e', "", true, 0.775f, 0.6f, 0.06f, Show::Always},
    {"coche", "COCHE", 'f', "", false, 0.67f, 0.82f, 0.06f, Show::Always},
    {"punyo", "PUÑO", 'q', "", false, 0.86f, 0.38f, 0.05f, Show::Foot},
    {"rodar", "RODAR", eng::kKeyLCtrl, "", false, 0.775f, 0.4f, 0.05f, Show::Foot},
    {"granada", "GRANADA", 'g', "", false, 0.62f, 0.72f, 0.045f, Show::Grenade},
    {"bala", "BALA", 'b', "", false, 0.86f, 0.18f, 0.045f, Show::Skill},
    {"recargar", "R", 'r', "", false, 0.7f, 0.62f, 0.045f, Show::Gun},
    {"arma", "ARMA", 'x', "", false, 0.955f, 0.22f, 0.045f, Show::Gun},
    {"claxon", "PIT", 'h', "", false, 0.6f, 0.88f, 0.045f, Show::Vehicle},
    {"pausa", "II", eng::kKeyEscape, "", false, 0.035f, 0.07f, 0.045f, Show::Always},
    {"mapa", "MAPA", 'm', "", false, 0.1f, 0.07f, 0.045f, Show::Always},
    {"movil", "MÓVIL", 'k', "", false, 0.165f, 0.07f, 0.045f, Show::Always},
    {"chat", "CHAT", 't', "", false, 0.23f, 0.07f, 0.045f, Show::Always},
    {"voz", "VOZ", 'n', "", true, 0.295f, 0.07f, 0.045f, Show::Always},
    {"camara", "CÁM", 'v', "", false, 0.36f, 0.07f, 0.045f, Show::Always},
    {"foto", "FOTO", 'p', "", false, 0.425f, 0.07f, 0.045f, Show::Always},
    {"carrera", "J", 'j', "", false, 0.49f, 0.07f, 0.045f, Show::Always},
};

// The show rule is not copied into TouchButton, so _shown() looks it up here by name; a button
// that is not in the table gives null.
const ButtonDef* def_of(const std::string& name) {
    for (const ButtonDef& d : BUTTONS)
        if (name == d.name) return &d;
    return nullptr;
}

// The stick's four actions: up, down, left, right.
constexpr const char* MOVES[4] = {"forward", "back", "left", "right"};
// What the pad may hold when it hides.
constexpr const char* HELD[6] = {"forward", "back", "left", "right", "shoot", "aim"};

constexpr eng::Color DARK{0.05f, 0.06f, 0.09f, 0.45f};
constexpr eng::Color RIM{1, 1, 1, 0.8f};
constexpr eng::Color AMBER{1.0f, 0.7f, 0.15f, 0.85f};
constexpr eng::Color WHITE{1, 1, 1, 1};

// Counts the bytes that do not continue a character, so "MÓVIL" is 5 although it takes 6 bytes.
// _draw() picks the label's size from this.
size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

touch::touch() : eng::CanvasLayer(LAYER, "Touch") {}

void touch::_ready() {
    // Fixed for the whole game.
    const auto& a = main ? main->args() : std::vector<std::string>{};
    active = eng::has_feature("mobile") || std::find(a.begin(), a.end(), "--tactil") != a.end();
    // From here on an inactive pad has no buttons and no surface, and _process() and _input()
    // return at once.
    if (!active) return;
    set_process_input(true);
    // A touch may come in as a mouse click too: it must neither fire, aim nor change weapon.
    if (tree()) {
        eng::Input& in = tree()->input();
        for (const char* act : {"shoot", "aim", "weapon"})
            for (const eng::InputBinding& b : in.bindings(act))
                if (b.kind == eng::InputBinding::Kind::MouseButton) in.unbind(act, b);
    }
    // The table's order is kept, because _input() takes the first button that matches.
    for (const ButtonDef& d : BUTTONS) {
        TouchButton b;
        b.name = d.name;
        b.label = d.label;
        b.key = d.key;
        b.action = d.action;
        b.hold = d.hold;
        b.fx = d.fx;
        b.fy = d.fy;
        b.fr = d.fr;
        buttons.push_back(std::move(b));
    }
    auto s = std::make_unique<eng::DrawingSurface>("TouchPad");
    s->set_anchors_preset(eng::LayoutPreset::FullRect);
    // The surface only draws; fingers are read in _input(), so it must not take pointer events
    // from the interface.
    s->mouse_filter = eng::MouseFilter::Ignore;
    s->on_draw = [this](eng::Control&, eng::DrawList& d) { _draw(d); };
    // _process() shows it once no menu is open.
    s->hide();
    surface = static_cast<eng::DrawingSurface*>(add_child(std::move(s)));
    _layout();
    // Reached only with an active pad, so a start without one makes no request here.
    eng::request_permissions({"android.permission.RECORD_AUDIO"});
}

// Radii follow the height alone, so a wider screen spreads the buttons without enlarging them. The
// size used is remembered, which lets _process() notice a resize. Without a tree everything
// collapses to zero.
void touch::_layout() {
    const eng::Vec2 vp = tree() ? eng::Gui::of(*tree()).viewport_size() : eng::Vec2(0.0f);
    laid_for_ = vp;
    for (TouchButton& b : buttons) {
        b.pos = {b.fx * vp.x, b.fy * vp.y};
        b.r = b.fr * vp.y;
    }
    dirty_ = true;
}

// The pointer leads into the vector and holds as long as buttons does not grow; _ready() fills it.
TouchButton* touch::button(const std::string& name) {
    for (TouchButton& b : buttons)
        if (b.name == name) return &b;
    return nullptr;
}

// Reports true before the game has started as well, which keeps the pad hidden on the way in. The
// big map is left out on purpose of this test: its own button has to stay reachable to close it.
bool touch::menu_open() const {
    if (!main || !main->game_started) return true;
    if (main->chat_open) return true;
    if (main->shop && main->shop->open_now()) return true;
    if (main->phone && main->phone->open_now) return true;
    if (main->pause_menu && main->pause_menu->panel && main->pause_menu->panel->visible()) return true;
    return false;
}

// Without a player, or for a name outside the table, the button shows. On foot with no weapon
// FUEGO and MIRA are hidden and PUÑO shows; in a tank FUEGO shows even with no weapon owned, while
// the other gun buttons hide.
bool touch::_shown(const TouchButton& b) const {
    if (!main || !main->player) return true;
    const ButtonDef* d = def_of(b.name);
    if (!d) return true;
    const player* p = main->player.get();
    const car* v = p->vehicle.get();
    const bool tank = v && v->type_id == "tanque";
    const bool gun = main->weapons && !main->weapons->owned.empty();
    switch (d->show) {
        case Show::Always: return true;
        case Show::Fire: return tank || gun;
        case Show::Gun: return gun && !tank;
        case Show::Foot: return !v;
        case Show::Grenade: return !v && main->stat("granadas") > 0;
        case Show::Skill: return main->mega && main->mega->sk("punteria") >= 1;
        case Show::Vehicle: return v != nullptr;
    }
    return true;
}

// Sends a made-up key event through the tree, so the rest of the game handles it as it would a
// keyboard's. DEVICE marks where it came from.
void touch::_key(eng::KeyCode k, bool down) {
    if (!tree()) return;
    eng::InputEvent ev;
    ev.type = eng::InputEventType::Key;
    ev.key = k;
    ev.physical = k;
    ev.pressed = down;
    ev.device = DEVICE;
    tree()->push_input(ev);
}

// The counter and the buzz come with each press, whatever the button sends.
void touch::_down(TouchButton& b) {
    ++buzzes;
    if (main && main->mega) main->mega->buzz(BUZZ_MS);
    if (!b.action.empty()) {
        if (tree()) tree()->input().action_press(b.action);
    } else if (b.key) {
        _key(b.key, true);
        // Down and up go out back to back, so a finger resting on the button counts as one tap.
        if (!b.hold) _key(b.key, false);
    }
}

void touch::_up(TouchButton& b) {
    // The finger is forgotten even for a tap button, whose key was already let go in _down().
    b.touch = -1;
    if (!b.hold) return;
    if (!b.action.empty()) {
        if (tree()) tree()->input().action_release(b.action);
    } else if (b.key) {
        _key(b.key, false);
    }
}

// Lets go of every finger and of whatever the pad may be holding in the input. Buttons go first
// through _up(), so held keys get their release event; the HELD pass then covers the stick's
// actions.
void touch::_release() {
    stick_touch = -1;
    look_touch = -1;
    stick_vec = eng::Vec2(0.0f);
    for (TouchButton& b : buttons)
        if (b.touch >= 0) _up(b);
    if (tree())
        for (const char* a : HELD)
            if (tree()->input().is_action_pressed(a)) tree()->input().action_release(a);
    // With the flags cleared, the next _drive_stick() finds a centred stick and has nothing left
    // to release.
    stick_pressed_ = {};
    dirty_ = true;
}

void touch::_drive_stick() {
    if (!tree()) return;
    eng::Input& in = tree()->input();
    // Screen y grows downwards, so pushing up gives a negative y. A stick at (0.5, -0.8) yields
    // forward 0.8, right 0.5 and zero for back and left.
    const float share[4] = {std::max(0.0f, -stick_vec.y), std::max(0.0f, stick_vec.y), std::max(0.0f, -stick_vec.x),
                            std::max(0.0f, stick_vec.x)};
    for (int i = 0; i < 4; ++i) {
        if (share[i] > STICK_DEAD) {
            // Pressed again on each pass while past the dead zone, which keeps the strength in
            // step with the finger.
            in.action_press(MOVES[i], share[i]);
            stick_pressed_[i] = true;
        } else if (stick_pressed_[i]) {
            // Only a direction the stick itself pressed is released, so one held on a keyboard is
            // left alone.
            in.action_release(MOVES[i]);
            stick_pressed_[i] = false;
        }
    }
}

void touch::_process(double /*delta*/) {
    if (!active) return;
    if (tree() && eng::Gui::of(*tree()).viewport_size() != laid_for_) _layout();
    // 1. Hidden under any menu; hiding lets go of everything.
    const bool want = !menu_open();
    if (want != shown) {
        // Must come with hiding: _input() ignores everything while the pad is hidden, so a finger
        // lifted under a menu would leave its key or action held down.
        if (!want) _release();
        shown = want;
        if (auto* s = surface.get()) s->set_visible(want);
        dirty_ = true;
    }
    // 2. The stick, at rest while hidden.
    _drive_stick();
    // 3. A vehicle's camera must not swing back while the finger turns it.
    if (look_touch >= 0 && main && main->player) main->player->mouse_idle = 0.0;
    // 4. Visibility and the interaction hint.
    for (TouchButton& b : buttons) {
        const bool s = _shown(b);
        if (s != b.shown) dirty_ = true;
        b.shown = s;
    }
    // A prompt that mentions [E] lights the "usar" button, which sends that key.
    const bool g = main && main->prompt.find("[E]") != std::string::npos;
    if (g != glow) dirty_ = true;
    glow = g;
    if (glow) dirty_ = true;  // the halo pulses
    if (dirty_ && shown) {
        if (auto* s = surface.get()) s->queue_redraw();
        ++redraws;
    }
    // Cleared even while hidden, since becoming visible sets it again.
    dirty_ = false;
}

// A new finger is offered first to the buttons, then to the stick's area, then to the view. Events
// the pad uses are marked as handled; the others pass on.
void touch::_input(const eng::InputEvent& ev) {
    if (!active || !shown || !tree()) return;
    const eng::Vec2 vp = eng::Gui::of(*tree()).viewport_size();
    // The interface keeps at least 1 px a side, so a window with no area reads 1 x 1.
    if (vp.x < 2.0f || vp.y < 2.0f) return;
    const int idx = ev.touch_index;
    if (ev.type == eng::InputEventType::TouchPress && ev.pressed) {
        // Looked up before the hit test, because an open map changes which presses the pad may
        // take.
        const bool map_open = main && main->bigmap && main->bigmap->is_open();
        TouchButton* hit = nullptr;
        for (TouchButton& b : buttons) {
            if (!b.shown) continue;
            // HIT scales the radius that counts as a touch, separately from the circle that is
            // drawn.
            if (glm::length(ev.position - b.pos) <= HIT * b.r) {
                hit = &b;
                break;
            }
        }
        // The map takes every press but its own button's, which closes it.
        if (map_open && !(hit && hit->name == "mapa")) return;
        if (hit) {
            hit->touch = idx;
            _down(*hit);
        } else if (ev.position.x < STICK_AREA_X * vp.x && ev.position.y > STICK_AREA_TOP * vp.y && stick_touch < 0) {
            stick_touch = idx;
            // The stick has no fixed place: its centre is wherever the finger lands, so it starts
            // at rest.
            stick_origin = ev.position;
            stick_vec = eng::Vec2(0.0f);
        } else if (look_touch < 0) {
            look_touch = idx;
            look_last_ = ev.position;
        } else {
            // A press outside the buttons with no free role for it is left for others to handle.
            return;
        }
        dirty_ = true;
        tree()->set_input_as_handled();
        return;
    }
    // The same event type with pressed false is a finger being lifted. It is matched by index and
    // not by position, so it counts even after sliding off the button.
    if (ev.type == eng::InputEventType::TouchPress) {
        bool seen = false;
        for (TouchButton& b : buttons)
            if (b.touch == idx) {
                _up(b);
                seen = true;
            }
        if (stick_touch == idx) {
            stick_touch = -1;
            stick_vec = eng::Vec2(0.0f);
            seen = true;
        }
        if (look_touch == idx) {
            look_touch = -1;
            seen = true;
        }
        // A lift the pad has no record of, such as that of a press the map took, passes on.
        if (!seen) return;
        dirty_ = true;
        tree()->set_input_as_handled();
        return;
    }
    if (ev.type != eng::InputEventType::TouchDrag) return;
    if (idx == stick_touch) {
        // Measured in stick radii, so the same share of the screen's height gives the same
        // strength at any resolution.
        eng::Vec2 v = (ev.position - stick_origin) / (STICK_R * vp.y);
        const float len = glm::length(v);
        // Shortened only beyond the ring, with the direction kept: two radii to the right give (2,
        // 0) and become (1, 0). A zero vector is never divided.
        if (len > 1.0f) v /= len;
        stick_vec = v;
        dirty_ = true;
        tree()->set_input_as_handled();
    } else if (idx == look_touch) {
        const eng::Vec2 moved = ev.position - look_last_;
        // Each drag counts from the last position, so the view stops when the finger does; the
        // stick measures from its origin and keeps pushing.
        look_last_ = ev.position;
        if (player* p = main ? main->player.get() : nullptr) {
            p->yaw -= moved.x * LOOK_SENS * p->sens;
            // Pitch is held within its limits, while yaw may run on freely.
            p->pitch = std::clamp(p->pitch - moved.y * LOOK_SENS * p->sens, PITCH_MIN, PITCH_MAX);
            p->mouse_idle = 0.0;
        }
        tree()->set_input_as_handled();
    }
}

// Works from laid_for_ rather than the current viewport, so the stick keeps the same scale as the
// buttons placed by _layout().
void touch::_draw(eng::DrawList& d) {
    if (!shown) return;
    const eng::Vec2 vp = laid_for_;
    // 1. The stick.
    const float rr = STICK_R * vp.y;
    // At rest the stick is drawn at a fixed spot in the lower left; once held it moves to where
    // the finger landed.
    const eng::Vec2 at = stick_touch >= 0 ? stick_origin : eng::Vec2(0.13f * vp.x, 0.72f * vp.y);
    d.circle(at, rr, DARK);
    d.arc(at, rr, 0.0f, 6.2832f, 48, RIM, 2.0f);
    // stick_vec is at most 1 long, so the knob's centre stays on or inside the ring.
    d.circle(at + stick_vec * rr, 0.42f * rr, RIM);
    const float len = glm::length(stick_vec);
    // The threshold also keeps the division below away from a zero length.
    if (len > 0.2f) {
        const eng::Vec2 dir = stick_vec / len;
        // The direction turned by a quarter, used to spread the arrow's base to both sides. The
        // arrow runs from 1.18 to 1.26 radii, just outside the ring.
        const eng::Vec2 side(-dir.y, dir.x);
        const eng::Vec2 tip = at + dir * (1.18f * rr + 0.08f * rr);
        const eng::Vec2 base = at + dir * (1.18f * rr);
        d.polygon({tip, base + side * (0.07f * rr), base - side * (0.07f * rr)}, AMBER);
    }
    // 2. The buttons.
    auto font = ui::font("big");
    const double now = static_cast<double>(eng::clock().ms_since_start());
    for (const TouchButton& b : buttons) {
        if (!b.shown) continue;
        const bool held = b.touch >= 0;
        const bool lit = glow && b.name == "usar";
        if (lit) {
            // Moves between 0 and 1, one full pulse taking about 785 ms (6.2832 / 0.008). It
            // scales the halo's alpha, which is why _process() redraws as long as glow is set.
            const float pulse = static_cast<float>(0.5 + 0.5 * std::sin(now * 0.008));
            eng::Color halo = AMBER;
            halo.a *= pulse;
            d.arc(b.pos, 1.2f * b.r, 0.0f, 6.2832f, 48, halo, 0.1f * b.r);
        }
        // A held button shrinks to 90 % as feedback; its touch area is unaffected.
        const float r = held ? 0.9f * b.r : b.r;
        d.circle(b.pos, r, held || lit ? AMBER : DARK);
        d.arc(b.pos, r, 0.0f, 6.2832f, 40, RIM, 2.0f);
        const size_t n = utf8_length(b.label);
        // Longer labels get smaller letters: "E" uses 0.85 of the radius, "MIRA" 0.5 and "FUEGO"
        // 0.4, which at a radius of 61.2 rounds to 24 px.
        const float k = n == 1 ? 0.85f : n <= 4 ? 0.5f : 0.4f;
        // A tiny window could round the size to 0, so it stops at 1.
        const int px = std::max(1, static_cast<int>(std::lround(k * b.r)));
        // Without a font the circles still appear and just the label is left out.
        if (!font) continue;
        const float w = font->measure(b.label, px);
        const float h = font->line_height(px);
        // Half the measured width and line height are taken off so that the label is centred on
        // the button.
        d.text(b.label, b.pos - eng::Vec2(w * 0.5f, h * 0.5f), font, px, WHITE);
    }
}

}  // namespace vq
