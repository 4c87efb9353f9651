/*
 * Checks the career zones through a real solo game: where they lie, how a wall is tagged, how an
 * attack on a held zone ends, what holding pays and how the list of held zones is saved and
 * restored. Most tests call the paint, attack and income updates by hand with chosen time steps,
 * so a timer can be brought just short of its limit and then over it. Painting needs the player at
 * the wall, the interact key down and a prompt that gives way, so these are set up before an
 * update. Results are read back from the zone object, the money and stats of main, the HUD lines
 * and the save file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "career/territory.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/files.h"
#include "os/json.h"
#include "people/gang.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "root/game_fixture.h"
#include "world/city.h"

using eng::Vec3;
using vq::territory;

namespace {

// Read back by saved() and written by the restore test before a game starts, so it has to be the
// name the game itself saves under.
const std::string SAVE = "rozud_urorev.json";

// A file that can't be read gives a JSON null. Indexing that null by key gives null again, so a
// comparison with an array fails as an ordinary expectation.
nlohmann::json saved() {
    auto t = eng::read_file_text(eng::user_path(SAVE));
    if (!t) return nullptr;
    // With exceptions switched off, malformed text gives a discarded value here instead of
    // throwing.
    return nlohmann::json::parse(*t, nullptr, false);
}

// A started solo game with its zones. The pointers are borrowed from the game held in g, so they
// are valid no longer than this object.
struct Turf {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    territory* t = nullptr;
    Turf() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        // Drops the start's running tweens, the intro camera among them, before frames are
        // stepped.
        g.tree.tweens().clear();
        g.frames(2);
        t = m->terr.get();
        // Achievements already won pay nothing into the sums checked.
        for (const auto& r : vq::main::LOGROS) m->logros[r.id] = true;
        // Leaves the log empty, so said() can find just the lines that the test itself causes.
        m->hud->lines.clear();
    }
    // The player at a zone's tagging spot, on foot.
    Vec3 at_wall(int z) {
        // The index isn't checked: z has to be 0 to 3. The player stands 0.1 above the wall's base
        // point, and the same point is returned for passing to _update_paint.
        const Vec3 at = t->walls[static_cast<size_t>(z)].pos + Vec3(0.0f, 0.1f, 0.0f);
        m->player->set_global_position(at);
        return at;
    }
    // The press lasts until it is released. A test that leaves the key down would go on painting
    // in later updates.
    void hold(bool down) {
        if (down)
            g.tree.input().action_press("interact");
        else
            g.tree.input().action_release("interact");
    }
    // Friendly and enemy members of a zone.
    std::pair<int, int> sides(int z) const {
        int mine = 0, theirs = 0;
        // Whoever isn't friendly counts as an enemy, so the two numbers add up to the members of
        // the zone.
        for (vq::gang* gm : t->zone_members(z)) (gm->is_friendly ? mine : theirs)++;
        return {mine, theirs};
    }
    // Kind and text must match exactly, down to the double spaces in the messages.
    bool said(const std::string& kind, const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.kind == kind && l.text == text) return true;
        return false;
    }
    // Takes a zone in one call, since a single step slightly longer than PAINT_TIME completes the
    // tag. The prompt is emptied first because one from another action can block painting, and the
    // key is let go so that later updates don't paint.
    void capture(int z) {
        const Vec3 at = at_wall(z);
        m->prompt.clear();
        hold(true);
        t->_update_paint(territory::PAINT_TIME + 0.01, at);
        hold(false);
    }
};

}  // namespace

TEST(Territory, ZonesSplitAtBlockFourAndClampOutsideTheCity) {
    struct Case {
        Vec3 p;
        int zone;
    };
    // The border lies between 279 and 281 on both axes. A high x adds 1 and a high z adds 2: (281,
    // 10) is zone 1, (10, 281) zone 2 and (400, 400) zone 3. Points beyond the city fall to the
    // nearest zone, so (9000, -20) is zone 1.
    const Case cases[] = {
        {{279, 0, 10}, 0},     {{281, 0, 10}, 1},     {{283, 0, 100}, 1},   {{10, 0, 281}, 2},
        {{400, 0, 400}, 3},    {{-500, 0, -500}, 0},  {{9000, 0, -20}, 1},  {{-20, 0, 9000}, 2},
        {{9000, 0, 9000}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(territory::zone_at(c.p), c.zone) << c.p.x << "," << c.p.z;
}

TEST(Territory, EveryZoneHasItsWallLabelSquareAndThreeMembers) {
    Turf f;
    for (int z = 0; z < 4; ++z) {
        const auto& w = f.t->walls[static_cast<size_t>(z)];
        const auto& def = territory::ZONES[static_cast<size_t>(z)];
        const Vec3 corner = vq::city::block_origin(def.wall_bx, def.wall_bz);
        // The wall's place is derived from its block: 28 along x and 1.2 along z from the block's
        // origin.
        EXPECT_EQ(w.pos, corner + Vec3(28.0f, 0.0f, 1.2f));
        ASSERT_TRUE(w.label);
        EXPECT_EQ(w.label->text, def.tag);
        EXPECT_FLOAT_EQ(w.map_center.y, 80.6f);
        EXPECT_FLOAT_EQ(w.map_mat->albedo_color.a, 0.17f);
        // Nobody holds a zone at the start, so the three members are all enemies.
        EXPECT_EQ(f.sides(z), std::make_pair(0, 3));
        for (vq::gang* g : f.t->zone_members(z)) {
            EXPECT_EQ(g->skin, def.skin);
            EXPECT_EQ(g->home, w.pos);
        }
    }
    // The zone line waits for the first update, then names whose the zone is.
    f.m->player->set_global_position({300.0f, 0.1f, 40.0f});
    // x 300 is past the border and z 40 is before it, which puts the player in zone 1.
    f.g.frames(1);
    EXPECT_EQ(f.t->zone_text(), "DISTRITO NEÓN  ·  territorio de Las Serpientes");
}

TEST(Territory, TaggingGivesWayOnlyToTheCarAndPickpocketPrompts) {
    Turf f;
    struct Case {
        std::string prompt;
        bool paints;
    };
    const Case cases[] = {
        {"Pulsa [F] para robar: Berlina", true},
        {"Mantén [E] para robarle la cartera", true},
        {"", true},
        {"Mantén [E] para atracar Farmacia", false},
    };
    for (const auto& c : cases) {
        const Vec3 at = f.at_wall(1);
        // Set back for each case, because progress above zero is what tells that painting took
        // place.
        f.t->paint_t = 0.0;
        f.m->prompt = c.prompt;
        f.hold(true);
        f.t->_update_paint(0.5, at);
        f.hold(false);
        EXPECT_EQ(f.t->paint_t > 0.0, c.paints) << c.prompt;
        if (c.paints) {
            EXPECT_EQ(f.m->prompt, "Pintando encima del muro de Las Serpientes…");
            // Half a second of an eight second tag: the bar stands at 0.0625.
            EXPECT_NEAR(f.m->rob_ratio, 0.5 / 8.0, 1e-9);
        } else {
            // A prompt that blocks painting has to be left exactly as it was.
            EXPECT_EQ(f.m->prompt, c.prompt);
        }
    }
    // The input lock holds it too.
    const Vec3 at = f.at_wall(1);
    f.t->paint_t = 0.0;
    f.m->prompt.clear();
    // Everything else is ready for painting here: empty prompt, key down, player at the wall. The
    // open chat alone has to stop it.
    f.m->chat_open = true;
    f.hold(true);
    f.t->_update_paint(0.5, at);
    f.hold(false);
    EXPECT_EQ(f.t->paint_t, 0.0);
}

TEST(Territory, ReleasingTheKeyStartsTheTagAgainAndTheFirstFrameSetsTheGangOn) {
    Turf f;
    const Vec3 at = f.at_wall(2);
    f.m->prompt.clear();
    f.hold(true);
    f.t->_update_paint(0.1, at);
    for (vq::gang* g : f.t->zone_members(2)) EXPECT_TRUE(g->is_hostile);
    // 0.1 + 7.8 is 7.9 seconds, just short of 8, so the progress is kept but nothing is captured
    // yet.
    f.t->_update_paint(7.8, at);
    EXPECT_NEAR(f.t->paint_t, 7.9, 1e-9);
    EXPECT_TRUE(f.t->owned.empty());
    f.hold(false);
    // Emptied so that the text checked below can come from this update alone.
    f.m->prompt.clear();
    f.t->_update_paint(0.1, at);
    EXPECT_EQ(f.t->paint_t, 0.0);
    EXPECT_EQ(f.m->rob_ratio, 0.0);
    EXPECT_EQ(f.m->prompt, "Mantén [E] para pintar el muro de Los Lobos y quedarte Las Torres");
}

TEST(Territory, ACapturePaysSavesAndPutsTwoFriendlyMembers) {
    Turf f;
    // With the achievements already marked as won, the differences are the capture's own 3000 and
    // 800.
    const int64_t money = f.m->money, xp = f.m->xp;
    f.capture(3);
    EXPECT_EQ(f.t->owned, std::vector<int>{3});
    EXPECT_EQ(f.t->paint_t, 0.0);
    EXPECT_EQ(f.m->rob_ratio, 0.0);
    EXPECT_EQ(f.m->money, money + 3000);
    EXPECT_EQ(f.m->xp, xp + 800);
    EXPECT_EQ(f.m->stat("barrios"), 1);
    // The three enemies are replaced by two friends; the capture doesn't add to them.
    EXPECT_EQ(f.sides(3), std::make_pair(2, 0));
    for (vq::gang* g : f.t->zone_members(3)) EXPECT_EQ(g->skin, f.m->skin);
    EXPECT_EQ(f.t->walls[3].label->text, "BANDA DE ANA");
    EXPECT_TRUE(f.said("msg", "¡BARRIO VIEJO ES TUYO!  +3.000 €"));
    EXPECT_TRUE(f.said("chat",
                       "Cada barrio te paga 150 € por minuto al banco. Cuidado: La Familia querrán recuperarlo."));
    // The test doesn't save by itself, so the zone is in the file because the capture wrote it.
    EXPECT_EQ(saved()["territorios"], nlohmann::json::array({3}));
    // A held wall is never tagged again.
    const Vec3 at = f.at_wall(3);
    f.m->prompt.clear();
    f.t->_update_paint(0.1, at);
    EXPECT_TRUE(f.m->prompt.empty());
}

TEST(Territory, TheAttackTimerRunsOnlyWhileAZoneIsHeld) {
    Turf f;
    // 1000 seconds is more than twice the count of 480, yet with no zone held nothing is taken off
    // it.
    f.t->_update_attack(1000.0);
    EXPECT_FALSE(f.t->attack);
    EXPECT_EQ(f.t->attack_t, 480.0);
    f.capture(1);
    f.t->_update_attack(479.9);
    EXPECT_FALSE(f.t->attack);
    // 479.9 + 0.2 passes 480, and the one held zone is the one attacked.
    f.t->_update_attack(0.2);
    ASSERT_TRUE(f.t->attack);
    EXPECT_EQ(f.t->attack->zone, 1);
    EXPECT_EQ(f.t->attack->t, 150.0);
    // The count for the next attack is set as this one starts. It varies, so the test checks its
    // range of 420 to 720.
    EXPECT_GE(f.t->attack_t, 420.0);
    EXPECT_LE(f.t->attack_t, 720.0);
    // Four attackers stand in the zone and the two friendly members are gone.
    EXPECT_EQ(f.sides(1), std::make_pair(0, 4));
    EXPECT_EQ(f.t->attack_target(), f.t->walls[1].pos);
    EXPECT_TRUE(f.said("msg", "¡LAS SERPIENTES ATACAN DISTRITO NEÓN!"));
    EXPECT_TRUE(f.said("chat", "Tienes 2:30 para ir al muro y tumbarlos o perderás el barrio."));
    // The next attack's count stands still while this one runs.
    const double next = f.t->attack_t;
    f.t->_update_attack(10.0);
    EXPECT_EQ(f.t->attack_t, next);
}

TEST(Territory, AttackersDownedByGunfireFromAfarAreADefence) {
    Turf f;
    f.capture(0);
    f.m->player->set_global_position({400.0f, 0.1f, 400.0f});  // far from the wall
    f.t->start_attack(0);
    const int64_t before = f.m->money;
    // One hit of 80 puts down each of the four attackers. The knock-outs pay 20 to 60 apiece,
    // which gives the range of 80 to 240 below.
    for (vq::gang* g : f.t->zone_members(0)) g->take_hit(80.0, {400.0f, 1.0f, 400.0f});
    EXPECT_EQ(f.m->stat("ko"), 4);
    const int64_t ko_pay = f.m->money - before;
    EXPECT_GE(ko_pay, 80);
    EXPECT_LE(ko_pay, 240);
    // The defence is settled by this update, not by the last hit, so the knock-out money is
    // measured before it and the 1500 comes on top.
    f.t->_update_attack(0.1);
    EXPECT_FALSE(f.t->attack);
    EXPECT_EQ(f.t->owned, std::vector<int>{0});
    EXPECT_EQ(f.m->money, before + ko_pay + 1500);
    EXPECT_EQ(f.sides(0), std::make_pair(2, 0));
    EXPECT_TRUE(f.said("msg", "¡Has defendido El Puerto!  +1.500 €"));
}

TEST(Territory, ATimeOutGivesTheZoneBackToItsGangAndSaves) {
    Turf f;
    f.capture(2);
    f.t->start_attack(2);
    f.t->_update_attack(149.0);
    EXPECT_TRUE(f.t->attack);
    // 149 + 1.1 passes the 150 seconds of the attack with the attackers still standing.
    f.t->_update_attack(1.1);
    EXPECT_FALSE(f.t->attack);
    EXPECT_TRUE(f.t->owned.empty());
    EXPECT_EQ(f.t->walls[2].label->text, "LOBOS");
    const eng::Color c = territory::ZONES[2].color;
    const eng::Color sq = f.t->walls[2].map_mat->albedo_color;
    EXPECT_FLOAT_EQ(sq.r, c.r);
    EXPECT_FLOAT_EQ(sq.g, c.g);
    EXPECT_FLOAT_EQ(sq.b, c.b);
    EXPECT_EQ(f.sides(2), std::make_pair(0, 3));
    EXPECT_TRUE(f.said("msg", "Has perdido Las Torres"));
    // Losing the last zone writes an empty list, which replaces the earlier one in the file.
    EXPECT_EQ(saved()["territorios"], nlohmann::json::array());
}

TEST(Territory, IncomeComesEveryMinuteWithoutASave) {
    Turf f;
    f.t->set_owned({0, 3});
    // Brings the file up to date first, so a save made by the income would show as a changed bank.
    f.m->_save();
    const int64_t bank = f.m->bank, ganado = f.m->stat("ganado");
    const auto file = saved();
    f.t->_update_income(59.9);
    EXPECT_EQ(f.m->bank, bank);
    f.t->_update_income(0.2);
    // Two zones at 150 each.
    EXPECT_EQ(f.m->bank, bank + 300);
    EXPECT_EQ(f.m->stat("ganado"), ganado + 300);
    // The timer goes back to zero: the 0.1 second past the minute isn't carried over.
    EXPECT_EQ(f.t->income_t, 0.0);
    EXPECT_TRUE(f.said("chat", "Tus barrios te pagan: +300 € al banco"));
    EXPECT_EQ(saved(), file);
}

TEST(Territory, ASavedListRestoresEachValidZoneOnce) {
    struct Case {
        nlohmann::json list;
        std::vector<int> owned;
    };
    const Case cases[] = {
        {nlohmann::json::array({0, 3}), {0, 3}},
        {nlohmann::json::array({7, -1, 3, 3, 0, 0}), {3, 0}},
    };
    for (const auto& c : cases) {
        vqtest::Game g{std::vector<std::string>{}};
        // The stream is a temporary that closes at the end of this statement, so the list is on
        // disk before start_game reads it.
        std::ofstream(eng::user_path(SAVE)) << nlohmann::json{{"territorios", c.list}}.dump();
        ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
        const territory* t = g.m->terr.get();
        // The first appearance decides the order: in the second list 7 and -1 are dropped, the
        // repeats of 3 and 0 are skipped, and {3, 0} is left.
        EXPECT_EQ(t->owned, c.owned);
        for (int z = 0; z < 4; ++z) {
            int mine = 0, theirs = 0;
            for (vq::gang* gm : t->zone_members(z)) (gm->is_friendly ? mine : theirs)++;
            const bool held = t->is_owned(z);
            EXPECT_EQ(mine, held ? 2 : 0) << z;
            EXPECT_EQ(theirs, held ? 0 : 3) << z;
        }
    }
    // Any caller's list is held the same way.
    Turf f;
    // 9 and -4 are no zones and the second 2 is a repeat, which leaves {2, 1}.
    f.t->set_owned({2, 9, -4, 2, 1});
    EXPECT_EQ(f.t->owned, (std::vector<int>{2, 1}));
}
