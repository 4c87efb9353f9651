/*
 * Feeds queued speech through one box at the foot of the screen and drives the frame step for the
 * story line, the pizza shift and an open blackjack hand. say() appends lines and, when the box is
 * idle, calls _next_line(), which moves one into on_screen and sets its timers. From then on
 * _dialogue() counts dlg_t down, has _reveal() uncover more text and calls _next_line() again once
 * the line is over. The widgets made in _ready() are held weakly and tested before use, so the
 * queue keeps its timing even without them.
 */
#include "activities/extras.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/input.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/font.h"
#include "ui/label.h"

namespace vq {

// Each objective text repeats by hand the count that follows it, such as "Vende 2 coches" and 2,
// and the spoken lines often name it again, so these change together. The array size is fixed here
// and in the class, so another mission means raising both.
constexpr std::array<StoryMission, 7> extras::STORY{{
    {"El primer palo", "Atraca cualquier tienda", "robos", false, 1, 1500,
     {"Así que tú eres el nuevo. En Devazo Voruvu nadie come gratis, chaval.",
      "Atraca cualquier tienda y tráeme la caja. Quiero ver si te tiemblan las manos.", nullptr},
     "No está mal para un novato. Te has ganado el primer sobre."},
    {"Ruedas calientes", "Vende 2 coches robados en el desguace", "coches", false, 2, 2500,
     {"Los coches son dinero con ruedas, y el desguace paga sin preguntar.",
      "Róbame dos y véndelos allí. Sin rayones, que luego me regatean.", nullptr},
     "Dos coches y ni una pregunta. Así me gusta trabajar."},
    {"Sin frenos", "Gana una carrera callejera dentro del tiempo", "carreras", false, 1, 3000,
     {"En esta ciudad el que no corre acaba esposado.",
      "Gana una carrera callejera dentro del tiempo. Quiero ver cómo pisas a fondo.", nullptr},
     "Los has dejado comiendo polvo. Ese pie derecho nos va a dar de comer."},
    {"Humo y sirenas", "Despista a la policía 2 veces", "escapes", false, 2, 4000,
     {"La policía ya conoce tu cara. Mejor: así aprendes a desaparecer.",
      "Quítatela de encima dos veces. Callejones, garajes, lo que haga falta.", nullptr},
     "Ni rastro de ti en la radio de la comisaría. Eres un fantasma."},
    {"El barrio es nuestro", "Conquista un barrio a una banda", "barrios", false, 1, 6000,
     {"Las bandas se creen dueñas de las calles. Se equivocan.",
      "Quítales un barrio entero. Que sepan quién manda ahora.", nullptr},
     "Ese barrio ya lleva nuestro nombre. Las bandas han tomado nota."},
    {"Plomo y acero", "Asalta un furgón blindado cuando salga en las noticias", "furgones", false, 1, 8000,
     {"Hay un furgón blindado que se pasea por la ciudad cargado de billetes.",
      "Cuando salga en las noticias, asáltalo. Rápido y sin contemplaciones.", nullptr},
     "Un furgón entero... Ya hablan de ti en todos los bares del puerto."},
    {"El último golpe", "Da el GRAN GOLPE al banco (se planea en la guarida)", "golpes", false, 1, 25000,
     {"Llevo años soñando con el Banco Central, y tú eres la pieza que me faltaba.",
      "Planéalo desde la guarida y da el GRAN GOLPE. Después de esto nada será igual.", nullptr},
     "Lo has hecho. El banco, la ciudad... Ya no trabajas para mí: ahora eres tú quien manda."},
}};

// The heading "MISIÓN {1} · {0}" numbers its arguments because it prints the second before the
// first; fmt does not accept {} and {0} mixed in one string.
constexpr StoryLine extras::GATO{
    "El Gato", "historia", "hist_on", "hist_base", extras::STORY, 0.5, 400, 150, false, nullptr,
    "Misión {}/{}: {}", "{} ({}/{}). Pago: {} €.", "{}. Pago: {} €.",
    // A line that is always offered is never locked.
    "", "",
    "Historia de El Gato: COMPLETADA", "Ya no hay nadie por encima de ti en Devazo Voruvu.",
    "MISIÓN {1} · {0}", "HISTORIA · {}: {} ({}/{})", {1.0f, 0.72f, 0.25f}, {1.0f, 0.82f, 0.25f},
    "Pásate por la guarida o llámame cuando quieras el siguiente trabajo.", nullptr, false};

extras::extras() : activity("Extras") {}

// Counting bytes would stretch the timing of accented text: "¡Sí!" is 4 characters but 6 bytes in
// UTF-8.
size_t extras::length(std::string_view line) { return eng::utf8_decode(line).size(); }

// A line of 40 characters stays 2.5 + 40 * 0.045 = 4.3 seconds, and an empty one still takes 2.5.
double extras::line_time(std::string_view line) {
    return LINE_BASE + LINE_PER_CHAR * static_cast<double>(length(line));
}

// 40 characters take 0.88 seconds. Up to 13 characters the lower limit of 0.3 applies, and from 73
// on the upper limit of 1.6, which is below the shortest line_time(), so the text is complete
// before its line ends.
double extras::reveal_time(std::string_view line) {
    return std::clamp(REVEAL_PER_CHAR * static_cast<double>(length(line)), REVEAL_MIN, REVEAL_MAX);
}

void extras::_ready() {
    gato.main = main;
    gato.owner = this;
    // try_emplace adds only the keys that are absent, so progress already in the stats is kept and
    // new keys start at 0.
    if (main)
        for (const char* k : {"historia", "hist_on", "hist_base", "pizzas", "premios"}) main->stats.try_emplace(k, 0);
    _build_panel();
}

void extras::_build_panel() {
    auto* l = make_child<eng::CanvasLayer>(LAYER, "Dialogue");
    layer = l;
    auto* r = l->make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();

    eng::StyleBox look = ui::box(PANEL_BG, 8, ui::CLEAR, 0, 0, {24, 14, 22, 16});
    look.border_width[eng::kLeft] = 6;
    look.border_color = AMBER;
    auto* p = r->make_child<eng::PanelContainer>("Panel");
    p->mouse_filter = eng::MouseFilter::Ignore;
    p->add_theme_stylebox_override("panel", look);
    // Bottom centre, growing upward from its lower edge.
    p->set_anchor(eng::kLeft, 0.5f);
    p->set_anchor(eng::kRight, 0.5f);
    p->set_anchor(eng::kTop, 1.0f);
    p->set_anchor(eng::kBottom, 1.0f);
    p->set_offset(eng::kLeft, -PANEL_WIDTH / 2.0f);
    p->set_offset(eng::kRight, PANEL_WIDTH / 2.0f);
    // Top and bottom get the same offset, so the rectangle has no height of its own and takes it
    // from the text, upward, while the lower edge stays put.
    p->set_offset(eng::kTop, -PANEL_LIFT);
    p->set_offset(eng::kBottom, -PANEL_LIFT);
    p->grow_vertical = eng::GrowDirection::Begin;
    p->hide();
    panel = p;

    auto* col = p->make_child<eng::VBoxContainer>();
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->add_theme_constant_override("separation", 6);
    auto face = ui::font();
    auto* who = col->make_child<eng::Label>();
    who->mouse_filter = eng::MouseFilter::Ignore;
    who->add_theme_font_override("font", face);
    who->set_font_size(18);
    who->set_font_color(AMBER);
    name_lbl = who;
    auto* said = col->make_child<eng::RichTextLabel>();
    said->mouse_filter = eng::MouseFilter::Ignore;
    said->add_theme_font_override("normal_font", face);
    said->add_theme_font_size_override("normal_font_size", 24);
    said->add_theme_color_override("default_color", ui::TEXT);
    said->add_theme_constant_override("outline_size", 0);
    said->set_fit_content(true);
    text_lbl = said;
}

// The box shows the lines one after another, behind whatever is already waiting. Only an idle box
// is started here; otherwise the line on screen would be cut short.
void extras::say(const std::string& who, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        queue.push_back({who, l});
        if (main && main->hud) main->hud->add_chat(fmt::format("{}: {}", who, l), CHAT_AMBER);
    }
    if (dlg_t <= 0.0) _next_line();
}

void extras::_next_line() {
    if (queue.empty()) {
        if (panel) panel->hide();
        // Exactly zero marks the box as idle, which is what lets the next say() start it again.
        dlg_t = 0.0;
        on_screen = {};
        return;
    }
    on_screen = std::move(queue.front());
    queue.pop_front();
    if (name_lbl) name_lbl->set_text(eng::to_upper(on_screen.who));
    dlg_t = line_time(on_screen.line);
    reveal_len = reveal_time(on_screen.line);
    reveal_t = 0.0;
    // No real count equals this value, so the _reveal() below cannot take its early return. With 0
    // here, the first call would find nothing changed and leave the label's old text standing.
    shown_chars = static_cast<size_t>(-1);
    _reveal();
    if (panel) panel->show();
    if (main && main->hud) main->hud->cinema(dlg_t);
    if (main && main->sfx) main->sfx->play("click", CLICK_DB);
}

// Swaps the opening bracket of a known tag for a parenthesis: "[b]hola" becomes "(b]hola", while
// "[ 7 ]" is left alone. One byte replaces one byte, so character counts match the raw line and
// shown_text() can apply shown_chars to it.
std::string extras::inert(std::string_view line) {
    std::string out(line);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '[') continue;
        const std::string_view rest = std::string_view(out).substr(i + 1);
        for (std::string_view tag : {"b]", "/b]", "color=", "/color]"})
            if (rest.starts_with(tag)) out[i] = '(';
    }
    return out;
}

std::string extras::shown_text() const {
    const std::u32string all = eng::utf8_decode(on_screen.line);
    return eng::utf8_encode(std::u32string_view(all).substr(0, std::min(shown_chars, all.size())));
}

void extras::_reveal() {
    const std::u32string all = eng::utf8_decode(inert(on_screen.line));
    // A reveal time of zero counts as finished, which avoids dividing by it.
    const double f = reveal_len > 0.0 ? std::clamp(reveal_t / reveal_len, 0.0, 1.0) : 1.0;
    const size_t n = std::min(all.size(), static_cast<size_t>(std::floor(f * static_cast<double>(all.size()))));
    // The label is rewritten only when another whole character becomes visible, not on each frame.
    if (n == shown_chars) return;
    shown_chars = n;
    if (!text_lbl) return;
    const std::u32string_view v(all);
    std::string markup = eng::utf8_encode(v.substr(0, n));
    // The colour tags are added after inert() has run, so they are the only ones the label gets to
    // read as tags.
    if (n < all.size()) markup += "[color=#00000000]" + eng::utf8_encode(v.substr(n)) + "[/color]";
    text_lbl->set_text(std::move(markup));
}

void extras::_dialogue(double delta) {
    if (dlg_t <= 0.0) return;
    // One NaN added to the timers would stay there and the line would never end, so such a step is
    // dropped.
    if (std::isfinite(delta)) {
        dlg_t -= delta;
        reveal_t += delta;
    }
    _reveal();
    bool enter = false;
    if (tree()) {
        const eng::Input& in = tree()->input();
        enter = in.is_key_pressed(eng::kKeyReturn) || in.is_key_pressed(eng::kKeyKpEnter);
    }
    // Enter counts while held, but only in the last 1.5 seconds: a 4.3 second line can be cut
    // after 2.8. By then the reveal is complete for a line of any length.
    if (dlg_t <= 0.0 || (enter && dlg_t < ENTER_CUT)) _next_line();
}

// Nothing advances without a player, the dialogue timers included. The dialogue goes first, so a
// line started by a later step begins its countdown on the next frame.
void extras::_process(double delta) {
    if (!main || !main->player) return;
    _dialogue(delta);
    gato.tick(delta);
    _pizza(delta);
    _bj_abandoned();
}

}  // namespace vq
