#pragma once
// A started single-player game for the activity tests, with readers of what the
// display was told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "activities/extras.h"
#include "activities/tutorial.h"
#include "interface/hud.h"
#include "root/game_fixture.h"

namespace vqtest {

struct Play {
    static constexpr double STEP = 1.0 / 60.0;
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::extras* x = nullptr;

    // Unless told otherwise the tutorial is out of the way, as for a player who skipped it.
    explicit Play(bool tutorial = false, const std::function<void()>& before_start = {}) {
        if (before_start) before_start();
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.tree.tweens().clear();
        g.frames(2);
        if (!tutorial) m->stats["tuto"] = vq::tutorial::SKIPPED;
        // Achievements already won pay nothing into the sums the stories are checked by.
        for (const auto& r : vq::main::LOGROS) m->logros[r.id] = true;
        x = m->extras.get();
        m->hud->lines.clear();
    }
    // Lines of one kind the display was given, in order.
    std::vector<std::string> told(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& l : m->hud->lines)
            if (l.kind == kind) out.push_back(l.text);
        return out;
    }
    // Chat lines of the dialogue box (the speakers' amber), in order.
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (const auto& l : m->hud->lines)
            if (l.kind == "chat" && l.color == vq::extras::CHAT_AMBER) out.push_back(l.text);
        return out;
    }
    bool headline(const std::string& title) const {
        for (const auto& l : m->hud->lines)
            if (l.kind == "big" && l.text.rfind(title, 0) == 0) return true;
        return false;
    }
    // Game seconds of frames until `done` holds; -1 when it does not within `cap`.
    double until(const std::function<bool()>& done, double cap) {
        int n = 0;
        for (; !done(); ++n) {
            if (n * STEP > cap) return -1.0;
            g.frames(1, STEP);
        }
        return n * STEP;
    }
    void seconds(double s) { g.frames(static_cast<int>(s / STEP + 0.5), STEP); }
};

}  // namespace vqtest
