#pragma once
// The one modal place menu that every shop, business page and activity menu
// fills: it lays out a title, an information line, tabs and rows, and calls a
// row's action when its button is pressed. It never moves money itself.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/math.h"
#include "ui/control.h"

namespace eng {
class Button;
class ColorRect;
class FlowContainer;
class Label;
class PanelContainer;
class ScrollContainer;
class VBoxContainer;
}  // namespace eng

namespace vq {

class main;

struct PlaceItem {
    std::string name;
    std::string desc;
    int64_t price = -1;  // below 0: no price; 0: "Gratis"
    std::string label = "Comprar";
    bool enabled = true;
    std::function<void()> cb;
};

// A row with every field given.
inline PlaceItem place_row(std::string name, std::string desc, int64_t price, std::string label, bool enabled,
                           std::function<void()> cb) {
    return PlaceItem{std::move(name), std::move(desc), price, std::move(label), enabled, std::move(cb)};
}

struct PlaceTab {
    std::string text;
    std::function<void()> cb;
    bool active = false;
};

class shop : public eng::CanvasLayer {
public:
    shop();

    vq::main* main = nullptr;

    static constexpr int LAYER = 15;
    static constexpr float MAX_WIDTH = 760.0f;
    // A row labelled so, and not enabled, carries information only.
    static constexpr const char* NO_BUTTON = "—";
    static constexpr const char* CLOSE_TEXT = "Cerrar  [Esc]";

    void show_place(const std::string& title, const std::string& info, std::vector<PlaceItem> items,
                    std::vector<PlaceTab> tabs = {});
    void close();
    bool open_now() const { return open_; }

    // The last filling, for the places, the tests and the self-check.
    std::string title;
    std::string info;
    std::vector<PlaceItem> items;
    std::vector<PlaceTab> tabs;
    eng::Color accent = GOLD_ACCENT;

    // ---- the screen ----
    eng::Weak<eng::ColorRect> dim;
    eng::Weak<eng::PanelContainer> panel;
    eng::Weak<eng::Label> title_l;
    eng::Weak<eng::ColorRect> accent_line;
    eng::Weak<eng::Label> info_l;
    eng::Weak<eng::FlowContainer> tab_row;
    eng::Weak<eng::ScrollContainer> scroll;
    // The row cards in item order.
    eng::Weak<eng::VBoxContainer> list;
    eng::Weak<eng::Button> close_button;

    // A card's button (null for an information row or past the end).
    eng::Button* row_button(size_t row) const;
    size_t row_count() const;
    // The card the pointer is over, when it is enabled.
    eng::PanelContainer* hot_card() const;

    void _process(double delta) override;
    void _input(const eng::InputEvent& ev) override;

private:
    static constexpr eng::Color GOLD_ACCENT{1.0f, 0.74f, 0.26f};
    struct Card {
        eng::Weak<eng::PanelContainer> card;
        eng::Weak<eng::Button> button;
        bool enabled = true;
    };

    void _clear_rows();
    void _add_tab(const PlaceTab& t);
    void _add_card(size_t index, bool fade);
    void _set_hot(eng::PanelContainer* c);
    void _end_of_frame_layout(bool opening);
    void _click();

    bool open_ = false;
    std::vector<Card> cards_;
    eng::Weak<eng::PanelContainer> hot_;
    // Rows and tabs of the last filling wait here, hidden, for the end of the frame.
    eng::Weak<eng::Control> spent_;
};

}  // namespace vq
