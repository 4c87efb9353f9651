#pragma once
// The dialogue box every story character, neighbour and caller speaks through,
// El Gato's story line, the casino and the pizza shift. Not ticked by the root:
// its own frame step runs after the root's, once there is a player.
#include <algorithm>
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

class car;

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

    // ---- casino ----
    struct Card {
        std::string rank, suit;
    };
    struct BlackjackHand {
        int64_t bet = 0;  // doubled by "Doblar"
        std::vector<Card> me, dealer;
    };
    static constexpr std::array<const char*, 13> RANKS{"A", "2", "3", "4", "5", "6", "7",
                                                       "8", "9", "10", "J", "Q", "K"};
    static constexpr std::array<const char*, 4> SUITS{"♠", "♥", "♦", "♣"};
    static constexpr std::array<const char*, 5> SLOT{"♣", "♦", "♥", "♠", "7"};
    static constexpr std::array<int, 5> SLOT_W{30, 26, 22, 15, 7};
    static constexpr std::array<int, 18> ROJOS{1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};
    struct ScratchRow {
        const char* symbol;
        int weight;
        int64_t prize;  // for three of it
    };
    static constexpr std::array<ScratchRow, 6> SCRATCH{{{"🍒", 30, 150},
                                                        {"💎", 22, 400},
                                                        {"⭐", 18, 1000},
                                                        {"7", 14, 3000},
                                                        {"🍀", 10, 8000},
                                                        {"💰", 6, 25000}}};
    static constexpr int64_t JACKPOT_BASE = 20000;
    static constexpr int64_t SCRATCH_PRICE = 50;
    static constexpr int64_t SCRATCH_PAIR = 20;
    static constexpr int VIP_RANK = 3;
    static constexpr eng::Color PRIZE_GOLD{1.0f, 0.85f, 0.2f};

    std::string last = "Elige tu jugada. La banca siempre paga… a veces.";
    std::optional<BlackjackHand> bj;
    // Cards dealt before any drawn one; empty in play (the tests stack the deck here).
    std::deque<Card> stacked;

    // The first index whose cumulative weight exceeds r (0..99).
    template <size_t N>
    static int weighted(const std::array<int, N>& w, int r) {
        int sum = 0;
        for (size_t i = 0; i < N; ++i)
            if (r < (sum += w[i])) return static_cast<int>(i);
        return static_cast<int>(N) - 1;
    }
    static std::string roulette_colour(int n);
    static int bj_value(const std::vector<Card>& hand);
    static std::string hand_text(const std::vector<Card>& hand);
    // The VIP machine's jackpot: never below its base, whatever the save says.
    int64_t jackpot() const;

    void open_casino();
    // Each game draws, then plays the drawn result through its *_with form.
    void slots(int64_t stake);
    void slots_with(int64_t stake, int a, int b, int c);
    void roulette(const std::string& on, int64_t stake);
    void roulette_with(const std::string& on, int64_t stake, int n);
    void dice(int64_t stake);
    void dice_with(int64_t stake, int mine, int house);
    void scratch();
    void scratch_with(int a, int b, int c);
    void bj_start(int64_t bet);
    void bj_hit();
    void bj_stand();
    void bj_double();

    // ---- pizza shift ----
    struct PizzaShift {
        eng::Weak<car> moto;
        int i = 0;           // deliveries finished, in time or not
        int64_t earned = 0;  // paid into the bank at the end
        eng::Vec3 target{0.0f};
        double t = 0.0;  // seconds left for this delivery
    };
    static constexpr int DELIVERIES = 5;
    static constexpr int64_t PIZZA_FEE = 150;
    static constexpr int64_t PIZZA_BONUS = 400;
    static constexpr int64_t SLICE_PRICE = 50;
    static constexpr double ARRIVE = 4.5;
    // Seconds for a delivery d metres away, and the pay for arriving with t left.
    static double delivery_time(double d) { return 25.0 + d / 9.0; }
    static int64_t delivery_pay(double t) { return PIZZA_FEE + static_cast<int64_t>(std::max(0.0, t) * 8.0); }
    std::optional<PizzaShift> pizza;
    // The delivery marker, made once and moved.
    eng::Weak<eng::Node3D> pizza_mark;

    void open_pizzeria();
    void start_pizza();
    void end_pizza(const std::string& why);
    std::optional<eng::Vec3> target() const override;
    std::string pizza_text() const;

    void _ready() override;
    void _process(double delta) override;

private:
    void _build_panel();
    void _next_line();
    void _dialogue(double delta);
    void _reveal();
    // Casino.
    Card _card();
    void _settle(const std::string& text, int64_t win, int64_t stake, bool big);
    void _bj_table();
    void _bj_end(int64_t pay, const std::string& why);
    // A hand left open by closing its table is played out as a stand.
    void _bj_abandoned();
    bool bj_reopen_ = true;
    // Pizza shift.
    void _pizza(double delta);
    void _pizza_next();
    void _pizza_done(bool bonus);
    void _pizza_clear();
    void _pizza_marker();
};

}  // namespace vq
