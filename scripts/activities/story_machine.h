#pragma once
// The one machine every story line runs: a chain of missions, each measured by
// a stats counter and paid into the bank, all its state in three stats keys.
// A line is only its constants record; El Gato's line and the three later ones
// differ in nothing else.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/math.h"

namespace eng {
class Node;
}

namespace vq {

class main;
struct PlaceItem;

// One mission of a line.
struct StoryMission {
    const char* t;     // title
    const char* goal;  // as the player reads it
    const char* stat;  // the stats key that measures it
    bool abs;          // the key's own value counts, not its rise since acceptance
    int64_t n;         // count to reach
    int64_t pay;       // euros into the bank
    std::array<const char*, 3> intro;  // said on acceptance; unused ones null
    const char* end;                   // said on completion
};

// The constants of one line. Text forms take their values by position: the
// row name (number, missions, title), the descriptions (goal, progress, count,
// pay; the offer's only goal and pay), the acceptance headline (title in
// capitals, number) and the objective line (title, goal, progress, count).
struct StoryLine {
    const char* who;
    const char* key;
    const char* on_key;
    const char* base_key;
    std::span<const StoryMission> story;
    double every;  // seconds between examinations
    int64_t xp_base, xp_step;
    bool reads_abs;                  // whether rows' abs flags count at all
    bool (*offered)(const main&);    // null: always offered
    const char* row_name;
    const char* desc_active;
    const char* desc_offer;
    const char* locked_name;
    const char* locked_desc;
    const char* done_name;
    const char* done_desc;
    const char* headline;
    const char* objective;
    eng::Color accept_color;
    eng::Color done_color;
    const char* closing;  // said after every end line but the last
    const char* feat;     // sent to the other players at the end; null for none
    bool curtain;         // "FIN" follows the last mission
};

class story_machine {
public:
    static constexpr double CURTAIN_DELAY = 4.0;
    static constexpr eng::Color CURTAIN_GOLD{1.0f, 0.8f, 0.25f};

    explicit story_machine(const StoryLine& line) : line(line), check_t(line.every) {}

    const StoryLine& line;
    vq::main* main = nullptr;
    // The node the line lives in: the menu's buttons and the curtain's timer die with it.
    eng::Node* owner = nullptr;
    double check_t;

    // Adds the line's three keys with 0 where the save lacks them.
    void add_keys();
    int size() const { return static_cast<int>(line.story.size()); }
    // Missions done, read inside the table: below 0 as 0, past the end as all done.
    int idx() const;
    bool finished() const { return idx() >= size(); }
    bool active() const;
    // The mission on offer or under way; none once the line is finished.
    const StoryMission* current() const;
    // Progress of the active mission, 0..n; 0 with none active.
    int64_t progress() const;
    std::string text() const;
    PlaceItem item();
    void start();
    // The countdown between examinations.
    void tick(double delta);
    // Pays the active mission when its count is reached.
    void examine();
    // The intro lines of a mission, in order.
    static std::vector<std::string> intro_lines(const StoryMission& m);

private:
    int64_t stat(const char* key) const;
    void say(const std::vector<std::string>& lines);
};

}  // namespace vq
