#pragma once
// The dialogue box every story character, neighbour and caller speaks through,
// El Gato's story line, the casino and the pizza shift. Not ticked by the root:
// its own frame step runs after the root's, once there is a player.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/story_machine.h"
#include "root/activity.h"

namespace eng {
class CanvasLayer;
class Label;
class PanelContainer;
class RichTextLabel;
}  // namespace eng

namespace vq {

class extras : public activity {
public:
    extras();

    // ---- dialogue box ----
    static constexpr int LAYER = 12;
    static constexpr double LINE_BASE = 2.5;      // seconds of every line
    static constexpr double LINE_PER_CHAR = 0.045;
    static constexpr double REVEAL_PER_CHAR = 0.022;
    static constexpr double REVEAL_MIN = 0.3, REVEAL_MAX = 1.6;
    // Holding Enter lets a line go this long before its time.
    static constexpr double ENTER_CUT = 1.5;
    static constexpr double CLICK_DB = -14.0;
    static constexpr float PANEL_WIDTH = 760.0f;
    static constexpr float PANEL_LIFT = 90.0f;  // its lower edge over the screen's
    static constexpr eng::Color PANEL_BG{0.04f, 0.04f, 0.06f, 0.9f};
    static constexpr eng::Color AMBER{1.0f, 0.72f, 0.25f};
    static constexpr eng::Color CHAT_AMBER{1.0f, 0.8f, 0.45f};

    // Characters (code points, not bytes) of a line.
    static size_t length(std::string_view line);
    static double line_time(std::string_view line);
    static double reveal_time(std::string_view line);

    struct Said {
        std::string who, line;
    };
    std::deque<Said> queue;  // waiting, oldest first
    double dlg_t = 0.0;      // seconds left of the line on screen; idle at 0 or less
    // The line on screen and how far it has been revealed.
    Said on_screen;
    double reveal_t = 0.0, reveal_len = 0.0;
    size_t shown_chars = 0;

    eng::Weak<eng::CanvasLayer> layer;
    eng::Weak<eng::PanelContainer> panel;
    eng::Weak<eng::Label> name_lbl;
    // The whole line is laid out from the start, its hidden part transparent, so
    // no word jumps to the next row while it is revealed.
    eng::Weak<eng::RichTextLabel> text_lbl;
    // The part of the line on screen that can be read.
    std::string shown_text() const;
    // A line with every sequence the box's markup would read as a tag broken.
    static std::string inert(std::string_view line);

    // Queues lines; each reaches the chat log at once.
    void say(const std::string& who, const std::vector<std::string>& lines);
    bool speaking() const { return dlg_t > 0.0; }

    // ---- El Gato's story line ----
    static const std::array<StoryMission, 7> STORY;
    static const StoryLine GATO;
    story_machine gato{GATO};
    int story_index() const { return gato.idx(); }
    bool story_active() const { return gato.active(); }
    void start_story() { gato.start(); }
    std::string story_text() const { return gato.text(); }
    std::optional<PlaceItem> story_item() { return gato.item(); }
    std::optional<PlaceItem> hideout_row() override { return story_item(); }

    // ---- casino and pizza shift ----
    std::string pizza_text() const { return {}; }
    void open_casino() {}
    void open_pizzeria() {}
    void start_pizza() {}

    void _ready() override;
    void _process(double delta) override;

private:
    void _build_panel();
    void _next_line();
    void _dialogue(double delta);
    void _reveal();
};

}  // namespace vq
