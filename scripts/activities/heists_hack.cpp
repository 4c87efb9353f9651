// The hacking panel as the player sees it: a terminal box over the street with
// the timing bar, a few lines of scrolling code and the info line.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "activities/heists.h"
#include "interface/ui.h"
#include "os/random.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/font.h"
#include "ui/label.h"

namespace vq {

namespace {

constexpr eng::Color BOX_BG{0.02f, 0.08f, 0.035f, 0.94f};
constexpr eng::Color TERM_GREEN{0.25f, 1.0f, 0.45f, 1.0f};
constexpr eng::Color BAR_BG{0.0f, 0.16f, 0.05f, 1.0f};
// The terminal green at lower opacity, so the track shows through the zone.
constexpr eng::Color ZONE_GREEN{0.25f, 1.0f, 0.45f, 0.45f};
constexpr eng::Color CODE_FAINT{0.3f, 0.85f, 0.45f, 0.45f};
constexpr eng::Color INFO_TEXT{0.8f, 0.95f, 0.84f, 1.0f};
// The box takes one of these colours at the press and fades back to BOX_BG in _hack_frame.
constexpr eng::Color FLASH_HIT{0.2f, 0.85f, 0.3f, 0.96f};
constexpr eng::Color FLASH_MISS{0.85f, 0.12f, 0.1f, 0.96f};
constexpr float BOX_W = 620.0f, BOX_H = 220.0f;  // room for the bar and the info line
constexpr float BAR_H = 34.0f, CURSOR_W = 6.0f, CURSOR_OVER = 5.0f;
constexpr std::array<const char*, 5> WORDS{"ACCESS", "BYPASS", "DECRYPT", "ROOT", "FIREWALL"};

eng::StyleBox box_style(eng::Color bg) { return ui::box(bg, 6, TERM_GREEN, 2, 8, {24, 16, 24, 16}); }

// A terminal wants even columns; the UI face stands in where no fixed-width one is installed.
std::shared_ptr<eng::UiFont> mono_font() {
    // The lookup runs on the first call only. A failed lookup is remembered too, and each later
    // call then falls back to the UI face.
    static std::shared_ptr<eng::UiFont> f =
        eng::system_font({"DejaVu Sans Mono", "Liberation Mono", "Droid Sans Mono", "Consolas", "Courier New"}, 400);
    return f ? f : ui::font();
}

eng::Label* add_label(eng::Control* parent, std::shared_ptr<eng::UiFont> font, int size, eng::Color color) {
    auto* l = parent->make_child<eng::Label>();
    // Ignoring the mouse here, as on the other controls of the panel, keeps the overlay from
    // taking clicks.
    l->mouse_filter = eng::MouseFilter::Ignore;
    l->add_theme_font_override("font", std::move(font));
    l->set_font_size(size);
    l->set_font_color(color);
    return l;
}

eng::ColorRect* add_rect(eng::Control* parent, eng::Color c, const char* name) {
    auto* r = parent->make_child<eng::ColorRect>(c, name);
    r->mouse_filter = eng::MouseFilter::Ignore;
    return r;
}

}  // namespace

std::string heists::code_line() {
    auto& rng = eng::rng();
    std::string out = "> ";
    // Four digits padded with zeros, so 255 comes out as 00FF and the columns stay aligned from
    // line to line.
    for (int k = 0; k < 7; ++k) out += fmt::format("{:04X} ", rng.range(0, 65535));
    out += WORDS[static_cast<size_t>(rng.range(0, static_cast<int64_t>(WORDS.size()) - 1))];
    return out;
}

std::string heists::hack_info_text() const {
    return fmt::format("Pulsa [E] cuando la barra blanca esté en la zona verde · {}/3   (Esc para salir)", hack_hits);
}

// Runs on each show or hide but builds only when the layer is missing. The members are weak
// handles, so the other methods test them before use and a lost layer is built anew.
void heists::_build_hack_panel() {
    if (hack_layer.get()) return;
    auto* l = make_child<eng::CanvasLayer>(HACK_LAYER, "Hack");
    hack_layer = l;
    auto* r = l->make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();

    auto* p = r->make_child<eng::PanelContainer>("Panel");
    p->mouse_filter = eng::MouseFilter::Ignore;
    p->add_theme_stylebox_override("panel", box_style(BOX_BG));
    // All four anchors sit at the middle of the screen and the offsets reach out half the box each
    // way, -310 to 310 and -110 to 110, so it stays centred at any resolution.
    for (eng::Side s : {eng::kLeft, eng::kRight, eng::kTop, eng::kBottom}) p->set_anchor(s, 0.5f);
    p->set_offset(eng::kLeft, -BOX_W / 2.0f);
    p->set_offset(eng::kRight, BOX_W / 2.0f);
    p->set_offset(eng::kTop, -BOX_H / 2.0f);
    p->set_offset(eng::kBottom, BOX_H / 2.0f);
    p->grow_horizontal = eng::GrowDirection::Both;
    p->grow_vertical = eng::GrowDirection::Both;
    p->hide();
    hack_box = p;

    auto* col = p->make_child<eng::VBoxContainer>();
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->add_theme_constant_override("separation", 8);
    hack_title = add_label(col, ui::font("big"), 22, TERM_GREEN);
    hack_title->set_text("  ACCESO AL SISTEMA DE SEGURIDAD");

    // The bar with room for the cursor standing out above and below it.
    auto* bar = col->make_child<eng::Control>("Bar");
    bar->mouse_filter = eng::MouseFilter::Ignore;
    bar->set_custom_minimum_size({static_cast<float>(HACK_BAR), BAR_H + 2.0f * CURSOR_OVER});
    // Keeps the bar at its 480 pixels instead of stretching with the column; hack_x and the zone
    // are measured in those pixels.
    bar->size_flags_horizontal = eng::kSizeShrinkCenter;
    auto* back = add_rect(bar, BAR_BG, "Track");
    // The track starts 5 down inside a bar 44 high, which leaves the cursor 5 to stand out at
    // either end.
    back->set_position({0.0f, CURSOR_OVER});
    back->set_size({static_cast<float>(HACK_BAR), BAR_H});
    hack_zone_rect = add_rect(bar, ZONE_GREEN, "Zone");
    hack_cursor = add_rect(bar, {1.0f, 1.0f, 1.0f, 1.0f}, "Cursor");
    // The cursor's size is fixed here because only its position changes. The zone gets both from
    // _hack_frame, as its width can vary.
    hack_cursor->set_size({CURSOR_W, BAR_H + 2.0f * CURSOR_OVER});

    for (auto& line : hack_lines) {
        line = add_label(col, mono_font(), 14, CODE_FAINT);
        line->set_custom_minimum_size({0.0f, 18.0f});  // the box keeps its height while the lines come in
    }
    hack_info = add_label(col, ui::font(), 16, INFO_TEXT);
}

// The call with zero time fills in the zone, cursor and texts at once, so the panel does not open
// with stale contents.
void heists::_hack_show(bool on) {
    _build_hack_panel();
    if (auto* p = hack_box.get()) p->set_visible(on);
    if (on) _hack_frame(0.0);
}

// Only records the press; _hack_frame does the painting and the fade.
void heists::_hack_flash(bool hit) {
    hack_flash = FLASH_TIME;
    flash_hit = hit;
}

// A delta of 0 means refresh without moving time on: no code line is added and the flash does not
// fade.
void heists::_hack_frame(double delta) {
    if (delta > 0.0) {
        code_t += delta;
        // A long frame adds at most the three lines that stay.
        for (int k = 0; k < 3 && code_t >= CODE_EVERY; ++k) {
            // Taking off the interval instead of zeroing keeps the remainder: a frame of 0.1 s
            // adds one line and carries 0.03 s over.
            code_t -= CODE_EVERY;
            hack_code.push_back(code_line());
        }
        // Drops the backlog of a long frame. After 1 s, three lines use 0.21 s and the remaining
        // 0.79 s is cut to 0.07 s, so the next frame adds a line and the rhythm returns to normal.
        code_t = std::min(code_t, CODE_EVERY);
        if (hack_code.size() > hack_lines.size())
            hack_code.erase(hack_code.begin(), hack_code.end() - static_cast<long>(hack_lines.size()));
    }
    auto* p = hack_box.get();
    if (!p) return;
    // The frame in which the flash reaches 0 still paints, with k at 0, and so restores the plain
    // background. After that the style box is not rebuilt each frame. Halfway, at 0.15 s left, k
    // is 0.5.
    if (hack_flash > 0.0 || delta == 0.0) {
        hack_flash = std::max(0.0, hack_flash - delta);
        const float k = static_cast<float>(hack_flash / FLASH_TIME);
        p->add_theme_stylebox_override("panel", box_style(ui::blend(BOX_BG, flash_hit ? FLASH_HIT : FLASH_MISS, k)));
    }
    const auto [left, w] = hack_zone();
    if (auto* z = hack_zone_rect.get()) {
        z->set_position({static_cast<float>(left), CURSOR_OVER});
        z->set_size({static_cast<float>(w), BAR_H});
    }
    // The cursor is placed by its left edge, so the limit is the bar less the cursor's width: 474
    // keeps its right edge at 480.
    if (auto* c = hack_cursor.get()) c->set_position({static_cast<float>(std::clamp(hack_x, 0.0, HACK_BAR - 6.0)), 0.0f});
    // Until three lines have come in, the remaining labels are blanked, which also clears text
    // from earlier.
    for (size_t i = 0; i < hack_lines.size(); ++i)
        if (auto* l = hack_lines[i].get()) l->set_text(i < hack_code.size() ? hack_code[i] : "");
    if (auto* info = hack_info.get()) info->set_text(hack_info_text());
}

}  // namespace vq
