#pragma once
// The phone: ten apps in a pocket frame that slides up from the bottom right
// with K. While open it holds the input lock, so the game's own controls rest.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "ui/control.h"

namespace eng {
class Button;
class ColorRect;
class GridContainer;
class Label;
class PanelContainer;
class ScrollContainer;
class Tween;
class VBoxContainer;
struct InputEvent;
}  // namespace eng

namespace vq {

class main;

struct PhoneApp {
    const char* id;
    const char* title;
    const char* glyph;
    eng::Color color;
};

struct DroneRow {
    const char* text;
    int64_t price;
    const char* kind;
};

class phone : public eng::CanvasLayer {
public:
    phone();

    vq::main* main = nullptr;

    static constexpr int LAYER = 22;
    static constexpr std::array<PhoneApp, 10> APPS{{
        {"contactos", "Contactos", "☎", {0.2f, 0.75f, 0.35f}},
        {"banco", "Banco", "€", {0.15f, 0.45f, 0.9f}},
        {"mapa", "Mapa", "⌖", {0.95f, 0.55f, 0.15f}},
        {"camara", "Cámara", "◉", {0.35f, 0.35f, 0.4f}},
        {"musica", "Música", "♫", {0.9f, 0.25f, 0.5f}},
        {"encargo", "Encargo", "✦", {0.85f, 0.2f, 0.2f}},
        {"voz", "Voz", "🎙", {0.45f, 0.3f, 0.85f}},
        {"logros", "Logros", "★", {0.85f, 0.65f, 0.1f}},
        {"crimen", "Crimen", "♠", {0.75f, 0.12f, 0.12f}},
        {"dron", "Dron", "✈", {0.2f, 0.55f, 0.6f}},
    }};
    static constexpr std::array<DroneRow, 4> DRONE{{
        {"Munición para todas tus armas", 900, "ammo"},
        {"Botiquines x3", 650, "kits"},
        {"Granadas x3", 1200, "gren"},
        {"Chaleco antibalas", 900, "vest"},
    }};
    // The frame: its size, its left edge from the window's right edge, its top
    // above the bottom edge when open and below it when closed.
    static constexpr float WIDTH = 340.0f;
    static constexpr float HEIGHT = 620.0f;
    static constexpr float FROM_RIGHT = 380.0f;
    static constexpr float OPEN_TOP = 640.0f;
    static constexpr float CLOSED_GAP = 20.0f;
    static constexpr double OPEN_TIME = 0.35;
    static constexpr double CLOSE_TIME = 0.25;
    static constexpr int64_t LAWYER_PER_STAR = 2500;
    static constexpr int64_t MECHANIC_PRICE = 500;
    static constexpr int64_t TAXI_PRICE = 300;
    static constexpr int64_t DOCTOR_PRICE = 800;
    static constexpr int64_t WITHDRAW = 1000;
    static constexpr const char* SIGNAL = "▂▄▆ 5G  ▮";
    static constexpr const char* HOME_HINT = "K cierra el móvil";

    // The phone is open (the touch pad hides then).
    bool open_now = false;
    // The headphones: the radio then also plays on foot.
    bool music_on = false;
    bool is_open() const { return open_now; }

    void open();
    void close();
    // K once play has started; the pause action while open. Answers whether the phone took it.
    bool on_key_k();
    bool on_pause_action();

    // ---- pages ----
    void _app(const std::string& id);
    void _home();
    void _contacts();
    void _mechanic();
    void _taxi_pick();
    void _taxi(const eng::Vec3& pos, const std::string& name);
    void _bank();
    void _music();
    void _voice();
    // One card; an empty label gives no button.
    void _item(const std::string& title, const std::string& desc, const std::string& label,
               std::function<void()> action, bool enabled = true);

    // The page on show, for the self-check and the tests.
    struct Card {
        std::string title;
        std::string desc;
        std::string label;
        bool enabled = true;
        eng::Weak<eng::Button> button;
    };
    std::string page_title;
    std::vector<Card> cards;
    // The card whose title begins so; null when none.
    const Card* card(std::string_view title_start) const;
    // Presses a card's button as a click would; false when it has none or it is disabled.
    bool press(std::string_view title_start);

    // ---- the screen ----
    eng::Weak<eng::PanelContainer> frame;
    eng::Weak<eng::Label> clock;
    eng::Weak<eng::Label> title_l;
    eng::Weak<eng::Label> cash_l;
    eng::Weak<eng::ScrollContainer> scroll;
    eng::Weak<eng::VBoxContainer> page;
    eng::Weak<eng::Button> home_bar;
    std::vector<eng::Weak<eng::Control>> icons;
    eng::Weak<eng::ColorRect> veil;
    bool on_home() const { return home_; }
    // The frame's top offset from the bottom edge (negative is above it).
    float slide_top() const { return top_; }
    // A taxi ride is fading the screen.
    bool riding() const { return riding_; }

    void _process(double delta) override;
    void _input(const eng::InputEvent& ev) override;

private:
    void _clear_page(const std::string& title);
    void _place(float top);
    void _slide(float to, double seconds, bool opening);
    void _click();
    void _refresh_header();
    void _banner(const std::string& text, eng::Color col, double seconds);

    bool home_ = false;
    bool riding_ = false;
    float top_ = CLOSED_GAP;
    double home_t_ = 0.0;
    std::shared_ptr<eng::Tween> slide_;
    // Cards of an earlier page wait here, hidden, for the end of the frame.
    eng::Weak<eng::Control> spent_;
};

}  // namespace vq
