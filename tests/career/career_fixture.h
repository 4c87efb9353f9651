#pragma once
// A started single-player game with the career layer and a clock the test moves by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "career/mega.h"
#include "os/clock.h"
#include "render/label3d.h"
#include "root/game_fixture.h"

namespace vqtest {

// A started single-player game whose clock is a weekday unless a test says otherwise;
// `set` moves the clock before the game starts.
struct Career {
    eng::ManualClock clock;
    Game g{std::vector<std::string>{}};
    vq::mega* k = nullptr;
    explicit Career(int weekday = 3, const std::function<void(eng::ManualClock&)>& set = {}) {
        clock.local.weekday = weekday;
        if (set) set(clock);
        eng::set_clock(&clock);
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        g.frames(2);
        k = g.m->mega.get();
    }
    ~Career() { eng::set_clock(nullptr); }
    // Texts floating in the world right now.
    std::vector<std::string> floating() const {
        std::vector<std::string> out;
        for (const auto& c : g.m->children())
            if (auto* l = dynamic_cast<eng::Label3D*>(c.get()); l && !l->is_queued_for_deletion()) out.push_back(l->text);
        return out;
    }
    bool floats(const std::string& t) const {
        for (const auto& s : floating())
            if (s == t) return true;
        return false;
    }
};

}  // namespace vqtest
