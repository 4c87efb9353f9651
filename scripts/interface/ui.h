#pragma once
// One look for every screen: the palette, the two faces, flat style boxes,
// button styles coloured by the button's verb, the accent of a place menu by
// its title, the shared theme and two short animations that ignore the time
// scale. Static only: fonts and the theme are built once and shared.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/input.h"
#include "core/input_event.h"
#include "core/math.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/font.h"
#include "ui/style_box.h"
#include "ui/theme.h"

namespace vq {

class ui {
public:
    ui() = delete;

    static constexpr eng::Color GOLD{1.0f, 0.74f, 0.26f};
    static constexpr eng::Color BG{0.055f, 0.065f, 0.09f, 0.97f};
    static constexpr eng::Color BG2{0.1f, 0.115f, 0.155f, 0.96f};
    static constexpr eng::Color TEXT{0.93f, 0.94f, 0.97f};
    static constexpr eng::Color MUTED{0.66f, 0.69f, 0.76f};
    static constexpr eng::Color CLEAR{0, 0, 0, 0};

    // Colour operations every screen uses; alpha stays for darken and lighten.
    static eng::Color darken(eng::Color c, float x);
    static eng::Color lighten(eng::Color c, float x);
    static eng::Color blend(eng::Color a, eng::Color b, float t);

    // "big": the heavy display face; any other kind: the UI face. One object per kind.
    static std::shared_ptr<eng::UiFont> font(const std::string& kind = "ui");

    static eng::StyleBox box(eng::Color bg, float radius = 12, eng::Color border = CLEAR, float bw = 0,
                             float shadow = 0, std::array<float, 4> pad = {14, 10, 14, 10});
    // The five state styles and font colours of a button, all from `base`.
    static void button_styles(eng::Button& b, eng::Color base);
    // The base colour of a button from the start of its label.
    static eng::Color button_color(std::string_view label);
    // The accent colour of a place menu from its title.
    static eng::Color accent_for(std::string_view title);

    static std::shared_ptr<eng::Theme> theme();

    // The entrance of a panel; nothing while `c` is outside the scene.
    static void pop_in(eng::Control* c, float from_scale = 0.9f);
    // A short pulse about the centre.
    static void punch(eng::Control* c, float amount = 0.18f);

    // A fresh press of a key or pad button bound to "pause" (Esc or Start before the game binds it).
    static bool is_pause_press(const eng::Input& in, const eng::InputEvent& ev);

    static constexpr eng::Color NEUTRAL_BLUE{0.2f, 0.36f, 0.62f};
};

}  // namespace vq
