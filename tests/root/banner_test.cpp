/*
 * Checks the big dramatic banner with its slow motion and colour pulse, the player's look code and
 * greeting, the remembered skin, and feat announcements in solo play. The banner tests step the
 * tree in tenths of a second of real time and read the time scale and saturation at chosen
 * moments. The look tests need no started game and work on the game root directly, with the
 * settings file as their result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "os/files.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "render/environment.h"

using vqtest::Game;

namespace {

double scale_of(Game& g) { return g.tree.time_scale().value(); }

}  // namespace

// Slow motion from the first banner ends between 1.3 and 1.5 s. The second banner, shown at 1.0 s,
// must neither prolong it nor start a new one when its own time comes.
TEST(DramaticBanner, TwoBannersASecondApartKeepSlowMotionOnlyUntilTheFirstOnesEnd) {
    Game g{std::vector<std::string>{}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.m->dramatic("DETENIDO", "Multa: -100 €", {0.35f, 0.6f, 1.0f});
    g.frames(1, 0.1);
    EXPECT_DOUBLE_EQ(scale_of(g), 0.35);
    g.frames(9, 0.1);  // 1.0 s
    g.m->dramatic("HERIDO", "", {0.95f, 0.2f, 0.15f});
    g.frames(3, 0.1);  // 1.3 s
    EXPECT_DOUBLE_EQ(scale_of(g), 0.35);
    g.frames(2, 0.1);  // 1.5 s
    EXPECT_DOUBLE_EQ(scale_of(g), 1.0);
    g.frames(10, 0.1);  // 2.5 s: the second banner's end finds it at 1 already
    EXPECT_DOUBLE_EQ(scale_of(g), 1.0);

    int headlines = 0;
    // The comparison adds 1 for a headline and 0 for another line.
    for (const auto& l : g.m->hud->lines) headlines += l.kind == "big";
    EXPECT_EQ(headlines, 3);  // the welcome banner and the two
}

TEST(DramaticBanner, TheColourPulseRunsInRealTimeAndThenLetsGo) {
    Game g{std::vector<std::string>{}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    auto* we = g.m->make_child<eng::WorldEnvironment>();
    // Starts away from every value the pulse is checked against, so the readings below can come
    // only from the pulse.
    we->environment->saturation = 1.2f;
    g.m->dramatic("SOBORNO ACEPTADO", "", {0.5f, 0.85f, 0.5f});
    g.frames(5, 0.1);  // 0.5 s real, slowed game time
    ASSERT_TRUE(g.m->pulse_saturation.has_value());
    // At a scale of 0.35, half a real second is only 0.175 s of game time. A pulse run on game
    // time would not be this far down yet.
    EXPECT_NEAR(*g.m->pulse_saturation, 0.05, 1e-6);
    EXPECT_NEAR(we->environment->saturation, 0.05f, 1e-6f);
    g.frames(25, 0.1);  // 3.0 s: rising again toward 1.18
    EXPECT_GT(we->environment->saturation, 0.8f);
    EXPECT_LT(we->environment->saturation, 1.18f);
    g.frames(5, 0.1);  // 3.5 s
    // An empty optional means that the pulse no longer holds the saturation.
    EXPECT_FALSE(g.m->pulse_saturation.has_value());
}

TEST(DramaticBanner, TheSelfCheckGetsTheBannerAndPulseButNoSlowMotion) {
    Game g{std::vector<std::string>{"--prueba"}};
    g.frames(1, 0.1);
    g.m->dramatic("DETENIDO", "", {0.35f, 0.6f, 1.0f});
    g.frames(2, 0.1);
    // The pulse still runs here, so a scale of 1 is not explained by the banner being skipped
    // altogether.
    EXPECT_DOUBLE_EQ(scale_of(g), 1.0);
    EXPECT_TRUE(g.m->pulse_saturation.has_value());
}

TEST(DramaticBanner, OnlineTheTimeScaleStaysAtOne) {
    Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    // Makes sure that the host is really online; otherwise the check on the time scale would test
    // the wrong case.
    ASSERT_TRUE(g.m->net->can_send());
    g.m->dramatic("GOLPE COMPLETADO", "", {1.0f, 0.82f, 0.25f});
    g.frames(2, 0.1);
    EXPECT_DOUBLE_EQ(scale_of(g), 1.0);
    EXPECT_TRUE(g.m->pulse_saturation.has_value());
}

TEST(PlayerLook, LookCodesKeepTheAccessoryOrderAndTheGreetingFollowsTheSkin) {
    Game g{std::vector<std::string>{}};
    vq::main& m = *g.m;
    struct Case {
        const char* skin;
        std::vector<std::string> accs;
        const char* code;
        const char* welcome;
    };
    // The code is the skin, a bar, and the accessories joined by commas in the order given: the
    // same two swapped give a different code. The bar stays when there are none.
    for (const auto& k : std::vector<Case>{
             {"criminalMaleA", {}, "criminalMaleA|", "Bienvenido"},
             {"skaterMaleA", {"gorra", "gafas"}, "skaterMaleA|gorra,gafas", "Bienvenido"},
             {"skaterFemaleA", {"gafas", "gorra"}, "skaterFemaleA|gafas,gorra", "Bienvenida"},
             {"cyborgFemaleA", {"corona"}, "cyborgFemaleA|corona", "Bienvenida"},
         }) {
        m.skin = k.skin;
        m.accs = k.accs;
        EXPECT_EQ(m.look_code(), k.code);
        EXPECT_EQ(m.welcome(), k.welcome) << k.skin;
    }
}

TEST(PlayerLook, TheRememberedSkinKeepsTheOtherSettingsOrStartsAFileOfItsOwn) {
    Game g{std::vector<std::string>{}};
    vq::main& m = *g.m;
    const std::string path = eng::user_path("ajustes.json");
    // Removed first so that the earlier content of the user folder cannot supply other keys.
    eng::remove_path(path);
    m.skin = "skaterFemaleA";
    m._remember_skin();
    auto alone = eng::json_read_file(path);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(*alone, nlohmann::json({{"skin", "skaterFemaleA"}}));

    ASSERT_EQ(eng::write_file_safely(path, R"({"name":"Ana","addr":"1.2.3.4","skin":"x"})"), "");
    m.skin = "cyborgFemaleA";
    m._remember_skin();
    auto kept = eng::json_read_file(path);
    ASSERT_TRUE(kept.has_value());
    // Name and address survive and the old skin is replaced. This comparison ignores key order,
    // hence the look at the raw text below.
    EXPECT_EQ(*kept, nlohmann::json({{"name", "Ana"}, {"addr", "1.2.3.4"}, {"skin", "cyborgFemaleA"}}));
    // The start menu's key order survives.
    auto text = eng::read_file_text(path).value_or("");
    // Sorted keys would put addr before name, so this order can only come from the file as it was.
    EXPECT_LT(text.find("\"name\""), text.find("\"addr\""));
    EXPECT_LT(text.find("\"addr\""), text.find("\"skin\""));

    // A file that is not an object is started over.
    ASSERT_EQ(eng::write_file_safely(path, "[1,2"), "");
    // The cut-off array cannot be parsed, so there is nothing to keep and the new file holds the
    // skin alone.
    m._remember_skin();
    EXPECT_EQ(eng::json_read_file(path).value_or(nullptr), nlohmann::json({{"skin", "cyborgFemaleA"}}));
}

TEST(Feats, AnnouncingInSinglePlayerSendsAndShowsNothing) {
    Game g{std::vector<std::string>{}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    // Drops the welcome lines, so a line found afterwards must come from the announcement.
    g.m->hud->lines.clear();
    g.m->announce("ha reventado la joyería");
    EXPECT_TRUE(g.m->hud->lines.empty());
}
