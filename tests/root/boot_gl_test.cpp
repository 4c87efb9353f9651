/*
 * Draws the launcher on a hidden window and checks positions and colours in the finished picture.
 * Screen runs a real launcher against a loopback server; a test sets the routes, starts it, steps
 * frames until the wanted state is reached and then takes the picture. The tests skip themselves
 * when no GL context can be made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/hash.h"
#include "os/json.h"
#include "os/scratch_dir.h"
#include "os/switches.h"
#include "root/boot.h"
#include "support/loopback_http.h"
#include "support/offscreen_gl.h"
#include "ui/ui.h"

using vq::boot;

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

// The launcher on the hidden window, against a loopback update server.
struct Screen {
    // Tells the launcher that there is a display before it is made; without one it would go
    // straight into the game.
    Screen() { eng::set_headless_override(false); }
    void start() {
        auto b = std::make_unique<boot>();
        b->version_url = server.url("/descargas/vorsa-version.json");
        b->pack_stall_s = 60.0;  // the picture is taken mid-download
        // A bare node stands in for the game root, so entering the game would load nothing.
        b->make_root = [] { return std::make_unique<eng::Node>("Raiz"); };
        // Kept as a weak handle, because the tree owns the launcher after the move and may free
        // it.
        launcher = b.get();
        tree.root()->add_child(std::move(b));
    }
    // Empties the tree while the server and the override are still in place, and only then gives
    // the display question back to the system.
    ~Screen() {
        while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
        eng::set_headless_override(std::nullopt);
    }
    template <class F>
    bool run_until(F done) {
        // The 20 s limit is real time, while each step advances the launcher by a sixtieth. The
        // short sleep leaves the server time to answer.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    eng::Color at(const eng::Image& img, float x, float y) const {
        return img.get_pixel(static_cast<int>(x), static_cast<int>(y));
    }

    vqtest::ScratchDir scratch;
    testing_support::LoopbackHttp server;
    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    eng::Weak<boot> launcher;
};

}  // namespace

TEST(LauncherPicture, DownloadingShowsTheTitleTheMegabytesAndTheBar) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    Screen s;
    std::string pack(3 * 1048576, 'p');
    // Sends two fifths of the 3 MB pack, about 1.2 MB, and then holds back the rest, so the screen
    // stands still for the picture.
    testing_support::HttpReply part{200, pack, "", pack.size() * 2 / 5, 0};
    s.server.route("/parche.pck", part);
    s.server.route("/descargas/vorsa-version.json",
                   {200,
                    eng::json_dump(eng::Json{
                        {"base", 90},
                        {"code", 95},
                        {"ver", "10.5"},
                        {"pc", {{"url", s.server.url("/parche.pck")}, {"sha256", eng::sha256_hex(pack)}}}}),
                    "", SIZE_MAX, 0});
    s.start();
    // Waits for the exact text, which proves that the whole first part has arrived and been
    // counted.
    ASSERT_TRUE(s.run_until(
        [&] { return s.launcher && s.launcher->status->text() == "Descargando la versión 10.5…  1.2 / 3.0 MB"; }));
    s.loop.step(1.0 / 60.0);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), s.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "lanzador.png"), "");
    const eng::Image& img = *shot;

    // The launcher's own dark background, edge to edge.
    eng::Color corner = s.at(img, 4, 4);
    EXPECT_NEAR(corner.r, 0.03f, 0.02f);
    EXPECT_NEAR(corner.b, 0.05f, 0.02f);
    // A centred column 560 px wide.
    eng::Rect2 bar = s.launcher->bar->global_rect();
    // The bar's middle must fall on the window's middle, x = 640, which with a width of 560 puts
    // it at 360 to 920.
    EXPECT_NEAR(bar.position.x + bar.size.x / 2, kW / 2.0f, 2.0f);
    EXPECT_NEAR(bar.size.x, 560.0f, 1.0f);
    EXPECT_NEAR(bar.size.y, 22.0f, 1.0f);
    // The bar is filled two fifths of the way, in gold, and dark past that.
    float mid_y = bar.position.y + bar.size.y / 2;
    // The fill ends at 0.4 of the width, so samples at 0.2 and 0.7 lie clearly on either side of
    // it.
    eng::Color filled = s.at(img, bar.position.x + bar.size.x * 0.2f, mid_y);
    eng::Color empty = s.at(img, bar.position.x + bar.size.x * 0.7f, mid_y);
    EXPECT_GT(filled.r, 0.8f);
    EXPECT_GT(filled.r, filled.b + 0.4f);
    EXPECT_LT(empty.r, 0.2f);
    // The status line sits above the bar, the title above it.
    eng::Rect2 status = s.launcher->status->global_rect();
    // One pixel of slack for rounding in the layout.
    EXPECT_LT(status.end().y, bar.position.y + 1);
    EXPECT_GT(status.position.y, 64.0f);
    EXPECT_FALSE(s.launcher->button_row->is_visible_in_tree());
}

TEST(LauncherPicture, TheFullVersionScreenOffersItsTwoButtons) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    Screen s;
    // Base 91 is above the game's own 90, so a pack cannot bring it up to date. The file names
    // none, and the launcher must stop and ask.
    s.server.route("/descargas/vorsa-version.json",
                   {200, eng::json_dump(eng::Json{{"base", 91}, {"code", 130}, {"ver", "11.0"}}), "", SIZE_MAX, 0});
    s.start();
    ASSERT_TRUE(s.run_until([&] { return s.launcher && s.launcher->stage() == boot::Stage::full_version; }));
    s.loop.step(1.0 / 60.0);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), s.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "lanzador_version_nueva.png"), "");
    const eng::Image& img = *shot;

    EXPECT_FALSE(s.launcher->bar->is_visible_in_tree());
    eng::Rect2 get = s.launcher->download_button->global_rect();
    eng::Rect2 play = s.launcher->play_button->global_rect();
    EXPECT_NEAR(get.size.y, 52.0f, 1.0f);
    EXPECT_NEAR(play.position.y, get.position.y, 0.5f);
    // Both buttons share a row with the download on the left, and they must not overlap.
    EXPECT_LT(get.end().x, play.position.x);
    // Green for the download, slate for playing anyway.
    eng::Color g = s.at(img, get.position.x + 6, get.position.y + get.size.y / 2);
    EXPECT_NEAR(g.r, 0.16f, 0.04f);
    EXPECT_NEAR(g.g, 0.55f, 0.04f);
    eng::Color p = s.at(img, play.position.x + 6, play.position.y + play.size.y / 2);
    EXPECT_NEAR(p.r, 0.2f, 0.04f);
    EXPECT_NEAR(p.b, 0.32f, 0.04f);
}
