/*
 * Tests the display's timed messages on their own: banners, feed cards, chat, headline, letterbox
 * bars, shake, shot arcs and captions. A display sits alone in a scene tree and a virtual clock
 * advances 1/60 s per iteration, so expected values can be worked out from frame counts. The main
 * thing kept apart is which timers follow game time and which follow real time, checked by slowing
 * the time scale or stopping it.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "render/camera.h"
#include "interface/ui.h"
#include "ui/ui.h"

namespace {

// A display alone in a tree, driven frame by frame at 1/60 s of real time.
struct Screen {
    eng::SceneTree tree;
    // Holds a reference to the tree, so it has to be declared after it and is destroyed before it.
    eng::MainLoop loop{tree};
    vq::hud* h = nullptr;
    Screen() {
        loop.set_virtual_clock(true);
        h = tree.root()->make_child<vq::hud>();
        loop.iteration();  // the display's first frame
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) loop.iteration();
    }
    // Rounded to whole frames, because a product such as 0.15 × 60 need not come out exact and a
    // plain cast could lose a frame.
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60.0))); }
    void time_scale(double s) { tree.time_scale().set(eng::TimeSource::BulletTime, s); }
};

constexpr eng::Color RED{1, 0, 0};
constexpr eng::Color GREEN{0.35f, 1.0f, 0.45f};

}  // namespace

TEST(HudMessages, ShortMessagesBecomeFeedCards) {
    struct Case {
        double seconds;
        bool banner;
    };
    // The limit is 2 s, inclusive: 1.99 gives a card and 2.0 a banner. Zero and negative times
    // count as short, so the message is still shown as a card.
    for (Case c : {Case{1.99, false}, Case{2.0, true}, Case{0.0, false}, Case{-1.0, false}, Case{5.0, true}}) {
        Screen s;
        s.h->show_msg("Robo completado", GREEN, c.seconds);
        EXPECT_EQ(s.h->msg_t > 0.0, c.banner) << c.seconds;
        EXPECT_EQ(s.h->feed.size(), c.banner ? 0u : 1u) << c.seconds;
        EXPECT_EQ(s.h->lines.back().kind, c.banner ? "msg" : "feed") << c.seconds;
    }
}

TEST(HudMessages, BannerIsUpperCasedAndReplacedAtOnce) {
    Screen s;
    s.h->show_msg("¡Misión cumplida, señor!", GREEN, 2.0);
    // The accented letters and ñ must change too, which a byte-by-byte conversion of the text
    // would not manage.
    EXPECT_EQ(s.h->banner->text(), "¡MISIÓN CUMPLIDA, SEÑOR!");
    s.seconds(1.5);
    s.frames(1);
    EXPECT_TRUE(s.h->banner_band->visible());
    // Alpha is twice the time left, up to 1. After 91 frames 2 - 91/60 = 0.483 s remain, giving
    // 0.967; fifteen frames later it is 0.467.
    EXPECT_NEAR(s.h->banner->alpha(), 1.0f - 2.0f / 60.0f, 1e-4);  // the fade has just begun
    s.seconds(0.25);
    EXPECT_NEAR(s.h->banner->alpha(), 0.5f - 2.0f / 60.0f, 1e-3);
    // A second banner neither queues nor adds its time to the first: text, colour and time are all
    // replaced.
    s.h->show_msg("Otra", RED, 4.0);
    EXPECT_EQ(s.h->msg_text, "OTRA");
    EXPECT_EQ(s.h->msg_color, RED);
    EXPECT_EQ(s.h->msg_t, 4.0);
    s.seconds(4.0);
    EXPECT_EQ(s.h->msg_t, 0.0);
    EXPECT_FALSE(s.h->banner_band->visible());
}

TEST(HudMessages, SlowMotionStretchesTheBannerButNotTheHeadlineOrTheBars) {
    Screen s;
    s.time_scale(0.35);
    s.h->big_screen("NIVEL 3", "Atracador", vq::ui::GOLD);
    // Must follow big_screen, which clears any banner already showing.
    s.h->show_msg("Golpe", GREEN, 3.0);  // shows beside the headline
    s.h->cinema(4.5);
    EXPECT_GT(s.h->msg_t, 0.0);
    // The headline lasts 4 s, or 240 frames. Stopping one frame short and then stepping once shows
    // that it ends on the exact frame, untouched by the slowdown.
    s.frames(239);
    EXPECT_NEAR(s.h->big_t, 1.0 / 60.0, 1e-9);
    s.frames(1);
    EXPECT_EQ(s.h->big_t, 0.0);  // exactly 4 s of real time
    EXPECT_FALSE(s.h->big_band->visible());
    s.frames(29);
    EXPECT_GT(s.h->bars_t, 0.0);
    s.frames(1);
    EXPECT_EQ(s.h->bars_t, 0.0);  // exactly 4.5 s
    // 3 s of game time at 0.35 is about 8.6 s of real time.
    s.seconds(8.5 - 4.5);
    EXPECT_GT(s.h->msg_t, 0.0);
    EXPECT_TRUE(s.h->banner_band->visible());
    // Now 8.65 s have passed, and 3 / 0.35 is 8.57, so the banner has just run out.
    s.seconds(0.15);
    EXPECT_EQ(s.h->msg_t, 0.0);
}

TEST(HudMessages, TimeStandingStillHoldsEverythingButTheBars) {
    Screen s;
    auto* cam = s.tree.root()->make_child<eng::Camera3D>();
    // Shake and shot arcs work through the camera, so one must be set before they are called.
    s.h->camera = cam;
    s.time_scale(0.0);
    s.h->big_screen("FIN", "", RED);
    s.h->show_msg("Banner", RED, 3.0);
    s.h->add_feed("Carta");
    s.h->radio_popup("RADIO APAGADA");
    s.h->flash_damage();
    s.h->shake(0.5);
    s.h->hit_from({0, 0, -10});
    s.seconds(2.0);
    EXPECT_EQ(s.h->big_t, 4.0);
    EXPECT_EQ(s.h->msg_t, 3.0);
    EXPECT_EQ(s.h->feed.at(0).life, 5.0);
    EXPECT_EQ(s.h->radio_t, 2.5);
    EXPECT_EQ(s.h->flash, 0.35f);
    // A level is stored at 1.2 times what was asked, so 0.5 gives 0.6.
    EXPECT_NEAR(s.h->shake_amt, 0.6, 1e-12);
    EXPECT_EQ(s.h->hit_dirs.at(0).strength, 1.0);
    // The headline set the bars to 4 s, and they alone have counted down the 2 s of real time.
    EXPECT_NEAR(s.h->bars_t, 2.0, 1e-9);
    EXPECT_GT(s.h->bar_h, 80.0f);
}

TEST(HudMessages, FiveFeedsInOneFrameLeaveTheLastFour) {
    Screen s;
    for (int i = 1; i <= 5; ++i) s.h->add_feed("carta " + std::to_string(i));
    ASSERT_EQ(s.h->feed.size(), 4u);
    // The list drops the oldest card at once, but its node waits for the end of the frame to be
    // deleted, so for now the two counts differ.
    EXPECT_EQ(s.h->feed_box->child_count(), 5u);  // the first goes at the end of the frame
    auto* first = static_cast<eng::Control*>(s.h->feed_box->child(0));
    EXPECT_FALSE(first->visible());  // gone at once, no fading
    s.frames(1);
    ASSERT_EQ(s.h->feed_box->child_count(), 4u);
    auto text_of = [](const vq::hud::FeedCard& c) {
        return static_cast<eng::Label*>(c.panel->child(0))->text();
    };
    EXPECT_EQ(text_of(s.h->feed.front()), "carta 2");
    EXPECT_EQ(text_of(s.h->feed.back()), "carta 5");
}

TEST(HudMessages, FeedCardFadesInAndOutOverFiveSeconds) {
    Screen s;
    s.h->add_feed("Multa pagada", RED);
    auto* card = s.h->feed.at(0).panel.get();
    EXPECT_EQ(card->get_stylebox("panel").border_width[eng::kLeft], 4.0f);
    EXPECT_EQ(card->get_stylebox("panel").border_color, RED);
    s.frames(6);
    // Alpha rises by 4 a second: 6 frames are 0.1 s and give 0.4, and at 15 frames the card is
    // solid.
    EXPECT_NEAR(card->alpha(), 0.4f, 1e-4);
    s.frames(9);
    EXPECT_NEAR(card->alpha(), 1.0f, 1e-4);
    s.seconds(4.5 - 0.25);
    // At 4.5 s half a second is left. The fade out takes the whole last second, so alpha is 0.5.
    EXPECT_NEAR(card->alpha(), 0.5f, 1e-4);
    s.seconds(0.5);
    EXPECT_TRUE(s.h->feed.empty());
}

TEST(HudMessages, ChatShowsBracketsAsTheyAreButNeverAsMarkupAndKeepsSevenLines) {
    Screen s;
    s.h->add_chat("[b]Ana[/b]: hola [J]", {1.0f, 0.5f, 0.0f, 0.3f});
    // Each opening bracket is written as [lb], which is enough to stop a player's text from
    // forming a tag; closing ones stay. The colour loses its alpha, and 0.5 becomes 80 in
    // hexadecimal.
    EXPECT_EQ(s.h->chat_lines.back(), "[color=#ff8000][lb]b]Ana[lb]/b]: hola [lb]J][/color]");
    EXPECT_EQ(s.h->chat_log->parsed_text(), "[b]Ana[/b]: hola [J]");
    for (const eng::TextRun& r : s.h->chat_log->layout().runs) EXPECT_FALSE(r.bold);
    for (int i = 2; i <= 8; ++i) s.h->add_chat("línea " + std::to_string(i));
    ASSERT_EQ(s.h->chat_lines.size(), 7u);
    EXPECT_EQ(s.h->chat_lines.front(), "[color=#ffffff]línea 2[/color]");
}

TEST(HudMessages, HeadlineClearsTheBannerAndScalesItsTitleDown) {
    Screen s;
    s.h->show_msg("Antes", GREEN, 3.0);
    s.h->big_screen("DEVAZO VORUVU", "Bienvenido", vq::ui::GOLD);
    EXPECT_EQ(s.h->msg_t, 0.0);
    // The headline brings its own letterbox bars, with no separate call to cinema.
    EXPECT_EQ(s.h->bars_t, 4.0);
    s.frames(1);
    EXPECT_FALSE(s.h->banner_band->visible());
    // The title starts at 1.2 times its size and shrinks to 1 over 0.4 s; after one frame it
    // stands at about 1.19.
    EXPECT_NEAR(s.h->big_title_lbl->scale().x, 1.0f + 0.5f * (0.4f - 1.0f / 60.0f), 1e-4);
    s.seconds(0.5);
    EXPECT_EQ(s.h->big_title_lbl->scale().x, 1.0f);
}

TEST(HudMessages, LetterboxBarsAreNeverShortened) {
    Screen s;
    s.h->cinema(3.0);
    // The longer time wins, so a short scene cannot cut the bars of one still running.
    s.h->cinema(1.0);
    EXPECT_EQ(s.h->bars_t, 3.0);
    s.seconds(1.0);
    EXPECT_GT(s.h->bar_h, 85.0f);
    s.seconds(3.0);
    EXPECT_LT(s.h->bar_h, 5.0f);
    // Photo mode keeps them up without a time.
    s.h->photo = true;
    s.seconds(2.0);
    EXPECT_NEAR(s.h->bar_h, 90.0f, 0.01f);
}

TEST(HudMessages, ShakeKeepsTheLargerLevelCappedAndDiesAway) {
    Screen s;
    auto* cam = s.tree.root()->make_child<eng::Camera3D>();
    s.h->camera = cam;
    s.h->shake(2.0);
    EXPECT_EQ(s.h->shake_amt, 1.2);
    s.h->shake(0.5);
    EXPECT_EQ(s.h->shake_amt, 1.2);
    s.frames(1);
    EXPECT_NE(cam->h_offset_v_offset, eng::Vec2(0.0f));
    // The level falls 2.2 a second, so the cap of 1.2 is gone in about 0.55 s.
    EXPECT_NEAR(s.h->shake_amt, 1.2 - 2.2 / 60.0, 1e-12);
    s.seconds(1.0);
    EXPECT_EQ(s.h->shake_amt, 0.0);
    // The offset must return to zero exactly, or the view would stay pushed aside after the shake.
    EXPECT_EQ(cam->h_offset_v_offset, eng::Vec2(0.0f));
    s.h->shake(0.25);
    EXPECT_NEAR(s.h->shake_amt, 0.3, 1e-12);
}

TEST(HudMessages, ShotArcsPointAtTheShooterAsTheCameraSeesIt) {
    Screen s;
    auto* cam = s.tree.root()->make_child<eng::Camera3D>();
    s.h->camera = cam;
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        eng::Vec3 pos;
        float angle;
    };
    // The camera looks along -z: ahead is the top of the ring.
    for (Case c : {Case{{0, 0, -10}, -pi / 2}, Case{{10, 0, 0}, 0.0f}, Case{{0, 2, 10}, pi / 2}, Case{{-10, 0, 0}, -pi}}) {
        s.h->hit_from(c.pos, true);
        EXPECT_NEAR(s.h->hit_dirs.back().angle, c.angle, 1e-4) << c.pos.x << " " << c.pos.z;
    }
    s.h->hit_from({0, 0, -1}, false);
    EXPECT_EQ(s.h->hit_dirs.back().strength, 0.55);
    s.h->hit_from({0, 0, -1});
    s.h->hit_from({0, 0, -1});
    // Seven hits have been reported by now, so the list is held at six.
    EXPECT_EQ(s.h->hit_dirs.size(), 6u);
    // Turning the camera right moves an arc ahead to the left.
    s.h->hit_dirs.clear();
    s.h->hit_from({0, 0, -10});
    cam->look_at({10, 0, 0});
    // Angles are worked out again each frame from the shooter's position, so an arc already
    // showing follows the camera's turn.
    s.frames(1);
    EXPECT_NEAR(s.h->hit_dirs.at(0).angle, -pi, 1e-3);
    s.seconds(1.2);  // strength falls 0.9 a second
    EXPECT_TRUE(s.h->hit_dirs.empty());
}

TEST(HudMessages, DamageFlashIsSetAgainAndFades) {
    Screen s;
    s.h->flash_damage();
    // A second hit renews the flash at 0.35 and does not add up to 0.7.
    s.h->flash_damage();
    EXPECT_EQ(s.h->flash, 0.35f);
    s.seconds(0.25);
    // It fades 0.8 a second: after 0.25 s, 0.35 - 0.2 = 0.15.
    EXPECT_NEAR(s.h->flash, 0.15f, 1e-4);
    s.seconds(0.25);
    EXPECT_EQ(s.h->flash, 0.0f);
    EXPECT_FALSE(s.h->flash_rect->visible());
}

TEST(HudMessages, RadioCaptionAndDistrictPulse) {
    Screen s;
    s.h->radio_popup("Sombra FM · lo-fi");
    EXPECT_EQ(s.h->radio_lbl->text(), "♪  Sombra FM · lo-fi");
    s.seconds(2.0);
    // A new caption starts the 2.5 s again. Had the first one's timer gone on, the label would be
    // hidden well before the next check.
    s.h->radio_popup("RADIO APAGADA");
    s.seconds(2.4);
    EXPECT_TRUE(s.h->radio_lbl->visible());
    s.seconds(0.2);
    EXPECT_FALSE(s.h->radio_lbl->visible());

    s.h->zone_flash({0.0f, 0.5f, 1.0f});
    s.seconds(0.5);
    EXPECT_NEAR(s.h->zone_lbl->scale().x, 1.35f, 1e-4);
    // Red was 0 and is moved a fifth of the way to 1, so even a dark district colour stays
    // readable.
    EXPECT_NEAR(s.h->zone_lbl->modulate().r, 0.2f, 1e-4);  // lightened by 0.2
    s.seconds(1.3);
    EXPECT_NEAR(s.h->zone_lbl->scale().x, 1.0f, 1e-4);
    // At 1.8 s the size has settled but the tint has not: the colour fades later than the scale
    // and is plain white by 2.4 s.
    EXPECT_LT(s.h->zone_lbl->modulate().r, 1.0f);
    s.seconds(0.6);
    EXPECT_EQ(s.h->zone_lbl->modulate(), eng::Color(1, 1, 1, 1));
}
