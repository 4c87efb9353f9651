/*
 * Turns single colours into complete button looks, and holds the fonts, theme and animations that
 * the screens share. button_look derives the five state boxes from one base colour; button_styles
 * puts them on a single button, while theme uses them for buttons in general. Two tables pick
 * colours from words in a label or a title, and both are scanned from the top, so the first match
 * wins. The font cache and the theme are function-local statics, built on first use and handed out
 * as shared pointers, so a change made through one pointer is seen by every holder.
 */
#include "interface/ui.h"

#include <map>

#include "core/scene_tree.h"
#include "core/tween.h"

namespace vq {

namespace {

// Unused slots are nullptr, which button_color skips. Prefixes must be written in lower case,
// because the label is lowered before it is compared.
struct PrefixGroup {
    std::array<const char*, 6> prefixes;
    eng::Color color;
};
// A prefix need not be a whole word: the short "ir" matches every label that starts with those two
// letters. A new verb that begins like one in an earlier group takes that earlier group's colour.
constexpr std::array<PrefixGroup, 4> BUTTON_GROUPS{{
    {{"comprar", "contratar", "adoptar", "alquilar", "pedir", nullptr}, {0.16f, 0.55f, 0.3f}},
    {{"vender", "cobrar", "guardar", "sacar", nullptr, nullptr}, {0.75f, 0.55f, 0.12f}},
    {{"quitar", "abandonar", "saltar", nullptr, nullptr, nullptr}, {0.6f, 0.18f, 0.16f}},
    {{"jugar", "empezar", "aceptar", "correr", "pelear", "ir"}, {0.82f, 0.38f, 0.1f}},
}};

// The key must be in upper case, since accent_for raises the title before it searches.
struct AccentRow {
    const char* key;
    eng::Color color;
};
// Keys are found anywhere in the title, so stems such as "ARMER" cover longer words. Row order
// settles titles that hold two keys: "CASINO BAR" takes the CASINO colour, because that row comes
// before BAR.
constexpr std::array<AccentRow, 24> ACCENTS{{
    {"ARMER", {0.85f, 0.3f, 0.25f}},
    {"CASINO", {1.0f, 0.8f, 0.2f}},
    {"BLACKJACK", {1.0f, 0.8f, 0.2f}},
    {"ROPA", {1.0f, 0.45f, 0.75f}},
    {"CARRERA CRIMINAL", {1.0f, 0.55f, 0.15f}},
    {"GUARIDA", {0.35f, 0.9f, 0.45f}},
    {"MERCADO", {0.7f, 0.35f, 1.0f}},
    {"TALLER", {0.35f, 0.75f, 1.0f}},
    {"DESGUACE", {1.0f, 0.6f, 0.2f}},
    {"SABUESO", {1.0f, 0.4f, 0.3f}},
    {"SOMBRA MOTORS", {0.4f, 0.8f, 1.0f}},
    {"GIMNASIO", {0.95f, 0.3f, 0.3f}},
    {"PELEAS", {1.0f, 0.45f, 0.15f}},
    {"PIZZA", {1.0f, 0.4f, 0.15f}},
    {"HELIPUERTO", {1.0f, 0.85f, 0.3f}},
    {"PISO FRANCO", {0.4f, 1.0f, 0.55f}},
    {"NOVEDADES", {1.0f, 0.75f, 0.3f}},
    {"CARRERAS", {0.4f, 0.75f, 1.0f}},
    {"TRABAJOS", {0.5f, 0.9f, 1.0f}},
    {"NÁUTICA", {0.3f, 0.8f, 1.0f}},
    {"CEBOS", {0.3f, 0.8f, 1.0f}},
    {"BAR", {1.0f, 0.65f, 0.2f}},
    {"CLUB", {1.0f, 0.3f, 0.9f}},
    {"LAVANDER", {0.4f, 0.75f, 1.0f}},
}};

constexpr eng::Color WHITE{1, 1, 1};
constexpr eng::Color DISABLED_TEXT{0.55f, 0.57f, 0.62f};
constexpr eng::Color FIELD_BG{0.03f, 0.035f, 0.05f, 0.95f};
constexpr eng::Color FIELD_EDGE{0.35f, 0.38f, 0.45f};

struct ButtonLook {
    eng::StyleBox normal, hover, pressed, disabled, focus;
};

// The hover, pressed and disabled boxes start as copies of the normal one and then change a few
// fields, so whatever they are to inherit must be set on l.normal before the first copy.
ButtonLook button_look(eng::Color base) {
    ButtonLook l;
    l.normal = ui::box(base, 10, ui::CLEAR, 0, 4, {18, 8, 18, 10});
    // A darker lip under the button.
    l.normal.border_width[eng::kBottom] = 4;
    l.normal.border_color = ui::darken(base, 0.45f);
    l.hover = l.normal;
    l.hover.bg = ui::lighten(base, 0.18f);
    l.pressed = l.normal;
    l.pressed.bg = ui::darken(base, 0.15f);
    l.pressed.border_width[eng::kBottom] = 1;
    // The label drops 3 px.
    l.pressed.content_margin[eng::kTop] = 11;
    // Top padding goes from 8 to 11 and bottom padding from 10 to 7. Their sum stays 18, so the
    // label moves while the vertical padding as a whole does not change.
    l.pressed.content_margin[eng::kBottom] = 7;
    l.disabled = l.normal;
    l.disabled.bg = {0.22f, 0.23f, 0.27f, 0.9f};
    l.disabled.border_color = {0.12f, 0.12f, 0.14f};
    l.disabled.shadow_size = 0;
    l.focus = ui::box(ui::CLEAR, 10, ui::GOLD, 2, 0, {0, 0, 0, 0});
    // With no fill, the gold ring leaves the middle of the button uncovered.
    l.focus.draw_center = false;
    return l;
}

}  // namespace

eng::Color ui::darken(eng::Color c, float x) { return {c.r * (1 - x), c.g * (1 - x), c.b * (1 - x), c.a}; }

// Moves each channel towards 1 by the share x. A channel of 0.2 with x = 0.18 becomes 0.2 + 0.8 *
// 0.18 = 0.344.
eng::Color ui::lighten(eng::Color c, float x) {
    return {c.r + (1 - c.r) * x, c.g + (1 - c.g) * x, c.b + (1 - c.b) * x, c.a};
}

// Unlike darken and lighten, this mixes alpha as well. t = 0 gives a and t = 1 gives b; values
// outside that range run past the two colours, as t is not clamped.
eng::Color ui::blend(eng::Color a, eng::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The cache is keyed by the exact kind string, so two unknown kinds get an entry each although
// they ask for the same list of faces. The names in each list are alternatives handed to
// system_font together with the weight.
std::shared_ptr<eng::UiFont> ui::font(const std::string& kind) {
    static std::map<std::string, std::shared_ptr<eng::UiFont>, std::less<>> cache;
    if (auto it = cache.find(kind); it != cache.end()) return it->second;
    std::shared_ptr<eng::UiFont> f;
    if (kind == "big")
        f = eng::system_font({"Bahnschrift", "Impact", "Arial Black", "Roboto", "Segoe UI"}, 800);
    else
        f = eng::system_font({"Bahnschrift", "Segoe UI", "Roboto", "Arial"}, 600);
    cache.emplace(kind, f);
    return f;
}

// A border or shadow width of 0 skips that part, and the border colour then has no effect. The
// shadow falls by 0.4 of its size: the theme's panels use 18, which gives an offset of 7.2.
eng::StyleBox ui::box(eng::Color bg, float radius, eng::Color border, float bw, float shadow,
                      std::array<float, 4> pad) {
    eng::StyleBox s = eng::StyleBox::flat(bg, radius);
    s.corner_detail = 6;
    s.anti_aliased = true;
    if (bw > 0) s.set_border(bw, border);
    if (shadow > 0) {
        s.shadow_size = shadow;
        s.shadow_color = {0, 0, 0, 0.45f};
        s.shadow_offset = {0.0f, 0.4f * shadow};
    }
    s.set_margins(pad[0], pad[1], pad[2], pad[3]);
    return s;
}

// Sets overrides on this one button, so the shared theme and all other buttons keep their look.
// Calling it again with another base replaces the same named entries.
void ui::button_styles(eng::Button& b, eng::Color base) {
    ButtonLook l = button_look(base);
    b.add_theme_stylebox_override("normal", l.normal);
    b.add_theme_stylebox_override("hover", l.hover);
    b.add_theme_stylebox_override("pressed", l.pressed);
    b.add_theme_stylebox_override("disabled", l.disabled);
    b.add_theme_stylebox_override("focus", l.focus);
    b.add_theme_color_override("font_color", WHITE);
    b.add_theme_color_override("font_hover_color", WHITE);
    b.add_theme_color_override("font_disabled_color", DISABLED_TEXT);
}

// Works on a lower-case copy of the label. "Vender coche" becomes "vender coche", matches "vender"
// in the second group and gets its amber; a label without a known verb gets NEUTRAL_BLUE.
eng::Color ui::button_color(std::string_view label) {
    std::string low = eng::to_lower(label);
    for (const PrefixGroup& g : BUTTON_GROUPS)
        for (const char* p : g.prefixes)
            if (p && low.starts_with(p)) return g.color;
    return NEUTRAL_BLUE;
}

// Searches the whole title instead of its start, unlike button_color, and falls back to GOLD.
eng::Color ui::accent_for(std::string_view title) {
    std::string up = eng::to_upper(title);
    for (const AccentRow& r : ACCENTS)
        if (up.find(r.key) != std::string::npos) return r.color;
    return GOLD;
}

// The lambda runs once, at the first call. It edits a copy of the fallback theme, so the engine's
// own object is not changed.
std::shared_ptr<eng::Theme> ui::theme() {
    static const std::shared_ptr<eng::Theme> shared = [] {
        // The engine's look covers whatever this one leaves out.
        auto t = std::make_shared<eng::Theme>(*eng::Theme::fallback());
        t->default_font = font("ui");
        t->default_font_size = 20;

        ButtonLook b = button_look(NEUTRAL_BLUE);
        t->set_stylebox("Button", "normal", b.normal);
        t->set_stylebox("Button", "hover", b.hover);
        t->set_stylebox("Button", "pressed", b.pressed);
        t->set_stylebox("Button", "disabled", b.disabled);
        t->set_stylebox("Button", "focus", b.focus);
        t->set_color("Button", "font_color", WHITE);
        t->set_color("Button", "font_hover_color", WHITE);
        t->set_color("Button", "font_pressed_color", WHITE);
        t->set_color("Button", "font_disabled_color", DISABLED_TEXT);
        t->set_color("Label", "font_color", TEXT);

        eng::Color edge = darken(GOLD, 0.2f);
        t->set_stylebox("PanelContainer", "panel", box(BG, 16, edge, 2, 18, {24, 20, 24, 20}));
        t->set_stylebox("Panel", "panel", box(BG, 16, edge, 2, 18, {14, 10, 14, 10}));

        t->set_stylebox("LineEdit", "normal", box(FIELD_BG, 10, FIELD_EDGE, 1, 0, {12, 8, 12, 8}));
        t->set_stylebox("LineEdit", "focus", box(FIELD_BG, 10, GOLD, 2, 0, {12, 8, 12, 8}));
        t->set_color("LineEdit", "font_color", TEXT);
        t->set_color("LineEdit", "font_placeholder_color", MUTED);
        t->set_color("LineEdit", "caret_color", GOLD);

        constexpr std::array<float, 4> none{0, 0, 0, 0};
        t->set_stylebox("ScrollContainer", "grabber", box({1, 1, 1, 0.28f}, 6, CLEAR, 0, 0, none));
        t->set_stylebox("ScrollContainer", "grabber_highlight", box(GOLD, 6, CLEAR, 0, 0, none));
        t->set_stylebox("ScrollContainer", "grabber_pressed", box(GOLD, 6, CLEAR, 0, 0, none));
        t->set_stylebox("ScrollContainer", "scroll", box({1, 1, 1, 0.05f}, 6, CLEAR, 0, 0, {4, 0, 4, 0}));

        // Normal and hover share this box, so pointing at the control does not change its
        // background.
        eng::StyleBox option = box({0.12f, 0.13f, 0.17f}, 10, FIELD_EDGE, 1, 0, {12, 6, 12, 6});
        t->set_stylebox("OptionButton", "normal", option);
        t->set_stylebox("OptionButton", "hover", option);
        t->set_stylebox("OptionButton", "popup", box(BG2, 10, darken(GOLD, 0.3f), 1, 8, {14, 10, 14, 10}));

        // A check box gets padding alone: no fill, border or shadow in any of the four states set
        // below.
        eng::StyleBox check = box(CLEAR, 6, CLEAR, 0, 0, {14, 10, 14, 10});
        check.draw_center = false;
        for (const char* state : {"normal", "hover", "pressed", "disabled"}) t->set_stylebox("CheckBox", state, check);

        t->set_stylebox("ProgressBar", "background", box({0, 0, 0, 0.55f}, 6, {1, 1, 1, 0.12f}, 1, 0, none));
        t->set_stylebox("ProgressBar", "fill", box(GOLD, 6, CLEAR, 0, 0, none));

        t->set_constant("HSeparator", "thickness", 2);
        t->set_constant("HSeparator", "separation", 12);
        t->set_color("HSeparator", "color", {1, 1, 1, 0.1f});
        return t;
    }();
    return shared;
}

// The start scale and zero alpha are applied at once, so the panel is not drawn at full size
// before the tween's first step. The callbacks hold a raw pointer, so the tween must not outlive
// the control; create_tween is given c.
void ui::pop_in(eng::Control* c, float from_scale) {
    if (!c || !c->is_inside_tree()) return;
    // The pivot comes from the size at this moment. A control that has not been laid out yet, with
    // size 0, would grow from its corner.
    c->set_pivot_offset(c->size() * 0.5f);
    c->set_scale(eng::Vec2(from_scale));
    c->set_alpha(0.0f);
    auto tw = c->tree()->create_tween(c);
    tw->set_ignore_time_scale(true);
    // Scale and alpha run side by side. The fade takes 0.16 s and the scale 0.22 s, so the panel
    // is already opaque while the BackOut curve overshoots and settles at 1.
    tw->tween_value([c](eng::Vec2 s) { c->set_scale(s); }, eng::Vec2(from_scale), eng::Vec2(1.0f), 0.22,
                    eng::Ease::BackOut)
        .parallel()
        .tween_value([c](float a) { c->set_alpha(a); }, 0.0f, 1.0f, 0.16);
}

// With the default amount the control swells to 1.18 in 0.08 s and springs back in 0.2 s. It ends
// at exactly 1, so a control with another resting scale would lose it.
void ui::punch(eng::Control* c, float amount) {
    if (!c || !c->is_inside_tree()) return;
    c->set_pivot_offset(c->size() * 0.5f);
    auto tw = c->tree()->create_tween(c);
    tw->set_ignore_time_scale(true);
    // The getter supplies the current scale as the starting point, so a punch during an earlier
    // animation does not first jump back to 1.
    tw->tween_property([c] { return c->scale(); }, [c](eng::Vec2 s) { c->set_scale(s); },
                       eng::Vec2(1.0f + amount), 0.08)
        .tween_value([c](eng::Vec2 s) { c->set_scale(s); }, eng::Vec2(1.0f + amount), eng::Vec2(1.0f), 0.2,
                     eng::Ease::ElasticOut);
}

bool ui::is_pause_press(const eng::Input& in, const eng::InputEvent& ev) {
    if (!ev.pressed || ev.echo) return false;
    // The fixed keys count just while the action does not exist. Once it does, its bindings alone
    // decide, and with Escape rebound to something else Escape no longer pauses.
    if (!in.has_action("pause"))
        return (ev.type == eng::InputEventType::Key && ev.physical_key() == eng::kKeyEscape) ||
               (ev.type == eng::InputEventType::JoyButton && ev.button == eng::kPadStart);
    // Codes are compared within their own kind, since a key code and a pad button number may be
    // equal. Axis bindings have no branch here and never count as a pause press.
    for (const eng::InputBinding& b : in.bindings("pause")) {
        if (ev.type == eng::InputEventType::Key && b.kind == eng::InputBinding::Kind::Key &&
            b.code == ev.physical_key())
            return true;
        if (ev.type == eng::InputEventType::JoyButton && b.kind == eng::InputBinding::Kind::JoyButton &&
            b.code == ev.button)
            return true;
    }
    return false;
}

}  // namespace vq
