/*
 * Checks what the display shows for a given game state: money, rank, clock, bars, vehicle,
 * minimap, sun flare and rain. Most tests set fields on the root and then call the display's own
 * frame step, so the root has no chance to overwrite them; where easing or layout needs the whole
 * game, full frames run instead. The fixture starts the game without running a frame, so the first
 * step in a test is the first one the test itself asks for. Many expected values come from easing
 * at a fixed rate, which makes the number of steps part of each check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "career/territory.h"
#include "combat/weapons.h"
#include "interface/gauge.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/files.h"
#include "os/log.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/render_target.h"
#include "root/game_fixture.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using vqtest::Game;

namespace {

// A started game whose display is stepped on its own, so the test sets the root's
// state between the root's frame and the display's.
struct Play {
    Game g{{}};
    vq::hud* h = nullptr;
    Play() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        h = g.m->hud.get();
    }
    // Calls the display directly with a fixed 1/60 s, so 60 steps are one second for it while the
    // rest of the game stands still.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) h->_process(1.0 / 60.0);
    }
    // Puts the player in the first car by setting the pointer alone, with no entering sequence.
    // Speed is in metres a second and may be negative for reverse.
    vq::car* drive(double speed, bool boost = false) {
        vq::car* c = g.m->cars.at(0).get();
        g.m->player->vehicle = c;
        c->speed = speed;
        c->boosting = boost;
        return c;
    }
};

// Compares red, green and blue only; alpha is ignored.
bool near(eng::Color a, eng::Color b, float eps = 0.02f) {
    return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps;
}

}  // namespace

TEST(HudCash, TheFirstFrameIsPlainAndFiftyEurosMakeAPulse) {
    Play p;
    // The amount must appear whole on the first frame. Easing up from zero would show a wrong sum,
    // a green tint and a pulse at the start of each game.
    p.g.m->money = 1234567;
    p.step();
    EXPECT_EQ(p.h->cash_lbl->text(), "1.234.567 €");
    EXPECT_TRUE(near(p.h->cash_lbl->get_color("font_color"), {0.95f, 0.97f, 0.95f}));
    EXPECT_EQ(p.h->cash_lbl->scale().x, 1.0f);

    // A gain of 49 € tints the cash green without a pulse.
    p.g.m->money += 49;
    p.g.frames(1);
    p.step();
    eng::Color c = p.h->cash_lbl->get_color("font_color");
    // The resting colour has green only 0.02 above red, so a gap of 0.4 can come only from the
    // tint.
    EXPECT_GT(c.g, c.r + 0.4f);
    EXPECT_EQ(p.h->cash_lbl->scale().x, 1.0f);
    p.g.frames(150);  // the tint and the easing settle
    EXPECT_EQ(p.h->cash_lbl->text(), "1.234.616 €");
    EXPECT_TRUE(near(p.h->cash_lbl->get_color("font_color"), {0.95f, 0.97f, 0.95f}));

    // 50 € pulses it; a loss tints it red and the shown amount eases down.
    p.g.m->money += 50;
    p.g.frames(2);
    // Together with the 49 € above this fixes the limit: a gain of exactly 50 already pulses.
    EXPECT_GT(p.h->cash_lbl->scale().x, 1.0f);
    p.g.frames(150);
    p.g.m->money = -2000;
    p.g.frames(1);
    c = p.h->cash_lbl->get_color("font_color");
    EXPECT_GT(c.r, c.g + 0.4f);
    // One frame after the loss the shown amount is still on its way down from 1,234,666, while the
    // tint has already turned red.
    EXPECT_GT(p.h->cash_shown, -2000.0);
    p.g.frames(120);
    EXPECT_EQ(p.h->cash_lbl->text(), "-2.000 €");
}

TEST(HudStatus, StarsClockAndBank) {
    Play p;
    p.g.m->wanted = 0;
    p.step();
    EXPECT_FALSE(p.h->stars_lbl->visible());
    p.g.m->wanted = 5;
    p.step();
    EXPECT_TRUE(p.h->stars_lbl->visible());
    EXPECT_EQ(p.h->stars_lbl->text(), "★★★★★");
    EXPECT_GT(p.h->stars_lbl->scale().x, 0.99f);  // the rise pulses them
    p.g.m->wanted = 2;
    // The share is cut, not rounded: 0.999 reads 99 %, so 100 % is not shown before the escape is
    // complete. Lost stars stand on the left, so two of five leave three hollow ones first.
    p.g.m->escape_ratio = 0.999;
    p.step();
    EXPECT_EQ(p.h->stars_lbl->text(), "☆☆☆★★  99 %");

    struct Case {
        double tod;
        const char* text;
    };
    // A day runs from 0 to 1 and starts at six: 0.125 × 24 is 3 hours, giving 09:00. Minutes are
    // cut, so 0.99999 reads 05:59 and not 06:00, and values outside the range wrap, so -0.25
    // equals 0.75, midnight.
    for (Case c : {Case{0.0, "06:00"}, Case{0.5, "18:00"}, Case{0.75, "00:00"}, Case{0.125, "09:00"},
                   Case{0.99999, "05:59"}, Case{-0.25, "00:00"}}) {
        p.g.m->time_of_day = c.tod;
        p.step();
        EXPECT_EQ(p.h->clock_lbl->text(), c.text) << c.tod;
    }
    p.g.m->bank = 1500000;
    p.step();
    EXPECT_EQ(p.h->bank_lbl->text(), "Banco  1.500.000 €");
    // Offline there is no online line; a listen host counts itself.
    EXPECT_FALSE(p.h->online_lbl->visible());
    p.g.m->net->PORT = vqtest::free_port();
    // host returns an empty text on success and otherwise a message, which the assertion would
    // print.
    ASSERT_EQ(p.g.m->net->host(false), "");
    p.step();
    EXPECT_TRUE(p.h->online_lbl->visible());
    EXPECT_EQ(p.h->online_lbl->text(), "● ONLINE · 1 jugadores");
}

TEST(HudStatus, TheRankLineStaysShortAtEveryLevel) {
    Play p;
    p.g.m->xp = 600;
    p.step();
    EXPECT_EQ(p.h->rank_lbl->text(), "Ratero · 600 XP / 1.500");  // no blanks without prestige
    p.g.m->xp = 25000;
    p.g.m->stats["prestigio"] = 3;
    p.step();
    EXPECT_EQ(p.h->rank_lbl->text(), "Leyenda  ★★★ · 25.000 XP");  // no " / " at the top rank
    // Ten is still written sign by sign; the huge value below switches to the form with a
    // multiplication sign and a number.
    p.g.m->stats["prestigio"] = 10;
    p.step();
    EXPECT_EQ(p.h->rank_lbl->text(), "Leyenda  ★★★★★★★★★★ · 25.000 XP");
    // An edited save's prestige becomes a count, never 10^15 signs.
    p.g.m->stats["prestigio"] = vq::SaveRecord::MAX_STAT;
    p.step();
    EXPECT_EQ(p.h->rank_lbl->text(), "Leyenda  ★×1000000000000000 · 25.000 XP");
}

TEST(HudHelp, APromptHidesTheHelpUntilItClearsAndF1TogglesItUnderTheLock) {
    Play p;
    EXPECT_EQ(p.h->help_t, 14.0);
    // Cleared by hand because a prompt left from the start would hide the help box.
    p.g.m->prompt.clear();
    p.step();
    EXPECT_TRUE(p.h->help_box->visible());
    EXPECT_FALSE(p.h->prompt_box->visible());
    p.g.m->prompt = "Mantén [E] para atracar";
    p.step(60 * 5);
    EXPECT_FALSE(p.h->help_box->visible());
    EXPECT_TRUE(p.h->prompt_box->visible());
    EXPECT_EQ(p.h->prompt_lbl->text(), "Mantén [E] para atracar");
    // Its time ran on meanwhile: it returns for what is left of the 14 s.
    p.g.m->prompt.clear();
    p.step();
    EXPECT_TRUE(p.h->help_box->visible());
    EXPECT_FALSE(p.h->prompt_box->visible());
    // 302 steps have used about 5.03 s of the 14, leaving 8.97, so another 9 s must end the help.
    p.step(60 * 9);
    EXPECT_FALSE(p.h->help_box->visible());

    // F1 works while a screen holds the input lock; a repeat does nothing.
    p.g.m->chat_open = true;
    p.g.tap(eng::kKeyF1);
    EXPECT_GT(p.h->help_t, 9990.0);
    double shown = p.h->help_t;
    // Sent straight to the handler as a key repeat. If repeats counted, holding F1 would flip the
    // help on and off many times a second.
    eng::InputEvent echo;
    echo.type = eng::InputEventType::Key;
    echo.key = eng::kKeyF1;
    echo.pressed = true;
    echo.echo = true;
    p.h->_unhandled_input(echo);
    EXPECT_EQ(p.h->help_t, shown);
    p.g.tap(eng::kKeyF1);
    EXPECT_EQ(p.h->help_t, 0.0);
}

TEST(HudObjective, TheObjectiveBoxSitsUnderWhicheverBoxShows) {
    Play p;
    p.g.m->job = nullptr;  // no errand and no tutorial: nothing asks for an objective
    p.g.m->stats["tuto"] = 99;
    p.g.m->prompt.clear();
    // Full frames let the layout give the help box its size. They also let the root write a prompt
    // again, hence the second clear.
    p.g.frames(2);
    p.g.m->prompt.clear();
    p.step();
    float help_h = p.h->help_box->size().y;
    // Guards the next check: a box not yet laid out would have no height, and the sum would say
    // nothing about stacking.
    EXPECT_GT(help_h, 40.0f);
    EXPECT_EQ(p.h->objective_box->offset(eng::kTop), 22.0f + help_h + 10.0f);
    EXPECT_FALSE(p.h->objective_box->visible());
    p.h->help_t = 0.0;
    p.step();
    // With the help gone the objective moves up to the top margin of 22, with no gap left behind.
    EXPECT_EQ(p.h->objective_box->offset(eng::kTop), 22.0f);
}

TEST(HudBars, ArmourScaleFollowsTheHeavyVestAndLifeTurnsRed) {
    Play p;
    p.g.m->weapons->armor = 150;
    p.step();
    EXPECT_EQ(p.h->armor_bar->ratio(), 1.0);
    p.g.m->stats["chaleco_pesado"] = 1;
    p.step();
    // 150 now fills three quarters, so the full bar stands for 200; without the vest the same 150
    // filled it completely.
    EXPECT_DOUBLE_EQ(p.h->armor_bar->ratio(), 0.75);
    p.g.m->player->health = 30;
    p.step();
    EXPECT_DOUBLE_EQ(p.h->life_bar->ratio(), 0.3);
    EXPECT_EQ(p.h->life_bar->get_stylebox("fill").bg, eng::Color(0.9f, 0.25f, 0.2f));
    EXPECT_TRUE(p.h->low_health);
    p.g.m->player->health = 80;
    p.step();
    EXPECT_FALSE(p.h->low_health);
    // The edge tint must go back to plain white once health recovers, or the red warning would
    // stay on the screen.
    EXPECT_EQ(p.h->vignette->modulate(), eng::Color(1, 1, 1, 1));
}

TEST(HudVehicle, SpeedLinesGaugeAndVehicleLine) {
    Play p;
    p.step();
    EXPECT_FALSE(p.h->speedo->visible());
    EXPECT_FALSE(p.h->vehicle_lbl->visible());
    struct Case {
        double speed;
        bool boost;
        double alpha;
    };
    // The lines ramp up between 22 and 40 m/s towards 0.35, or 0.8 with boost. At 31 the ramp is
    // (31 - 22) / 18 = 0.5, giving 0.175; at 20 boost adds nothing.
    for (Case c : {Case{20, false, 0.0}, Case{20, true, 0.0}, Case{40, false, 0.35}, Case{40, true, 0.8},
                   Case{31, false, 0.175}}) {
        p.drive(c.speed, c.boost);
        // 1.5 s lets the easing arrive exactly, which the tolerance of 1e-9 needs, since each case
        // starts from the alpha of the one before.
        p.step(90);
        EXPECT_NEAR(p.h->lines_alpha, c.alpha, 1e-9) << c.speed << " " << c.boost;
    }
    vq::car* car = p.drive(-25);
    car->flat = true;
    car->health = 50;
    p.g.m->radio_i = 3;
    p.step(60);
    EXPECT_TRUE(p.h->speedo->visible());
    // Reverse shows as a positive reading: 25 m/s × 3.6 = 90 km/h.
    EXPECT_NEAR(p.h->speedo->speed_kmh, 90.0, 1e-9);
    // The dial reaches 30 % past the car's top speed but never ends below 160, so slow cars keep a
    // usable scale.
    EXPECT_EQ(p.h->speedo->max_kmh, std::max(160.0, car->max_speed * 3.6 * 1.3));
    EXPECT_EQ(p.h->vehicle_lbl->text(), car->type_name() + "  ·  ¡RUEDA PINCHADA!  ·  ♪ Neón 88 · synthwave");
    EXPECT_EQ(p.h->car_bar->get_stylebox("fill").bg, eng::Color(1, 0.8f, 0.3f));
    // The district label rises clear of the vehicle line.
    EXPECT_EQ(p.h->zone_lbl->offset(eng::kTop), -96.0f);
    // Field of view and minimap widen with speed.
    p.drive(30);
    // Both values ease towards their targets, so they get 4 s to settle.
    p.step(240);
    EXPECT_NEAR(p.g.m->player->camera->fov, 84.0f, 0.01f);
    EXPECT_NEAR(p.h->map_size, 260.0, 0.01);
}

TEST(HudMinimap, TheMapCameraSeesTheMapLayerTurningWithThePlayer) {
    Play p;
    eng::Camera3D* cam = p.h->map_cam.get();
    EXPECT_EQ(cam->projection, eng::Projection::Orthogonal);
    // Only the second layer is drawn, which keeps ordinary scenery out of the map picture.
    EXPECT_EQ(cam->cull_mask, 1u << 1);
    EXPECT_EQ(cam->far, 400.0f);
    EXPECT_EQ(p.h->map_view->size(), glm::ivec2(328, 186));
    vq::player* pl = p.g.m->player.get();
    pl->yaw = std::numbers::pi / 2;  // facing -x
    pl->set_global_position({100, 0, 50});
    p.step();
    eng::Transform3D xf = cam->global_transform();
    // The camera sits ahead of the player by 0.18 of the map size, so more of the way forward is
    // seen: 100 - 0.18 × 170 = 69.4, along -x because that is the facing.
    EXPECT_NEAR(xf.origin.x, 100.0f - 0.18f * 170.0f, 1e-3);
    EXPECT_NEAR(xf.origin.y, 200.0f, 1e-3);
    EXPECT_NEAR(xf.origin.z, 50.0f, 1e-3);
    // Looks straight down with the facing up the picture.
    EXPECT_NEAR(glm::dot(-xf.basis[2], eng::Vec3(0, -1, 0)), 1.0f, 1e-5);
    EXPECT_NEAR(glm::dot(xf.basis[1], eng::Vec3(-1, 0, 0)), 1.0f, 1e-5);
    // The frame blinks red and blue while any star shows.
    p.g.m->wanted = 1;
    p.step();
    eng::Color first = p.h->map_frame->color();
    // 0.4 s is enough to reach another colour of the blink.
    p.step(24);
    EXPECT_NE(p.h->map_frame->color(), first);
    p.g.m->wanted = 0;
    p.step();
    EXPECT_EQ(p.h->map_frame->color(), eng::Color(0, 0, 0, 0.8f));
}

TEST(HudFlare, TheSunBehindABuildingGivesNoFlare) {
    Play p;
    auto* eye = p.g.tree.root()->make_child<eng::Camera3D>();
    eye->set_global_position({0, 300, 0});
    p.h->camera = eye;
    // The sun ahead of the camera, a little up.
    eng::Vec3 to_sun = glm::normalize(eng::Vec3(0.0f, 0.25f, -1.0f));
    // Builds a right-handed basis whose z axis points at the sun. A directional light shines along
    // its negative z, so the sun itself lies on the positive side.
    eng::Vec3 x = glm::normalize(glm::cross(eng::Vec3(0, 1, 0), to_sun));
    eng::DirectionalLight3D* sun = p.g.m->sun.get();
    sun->set_global_transform({eng::Mat3(x, glm::cross(to_sun, x), to_sun), {0, 0, 0}});
    sun->energy = 1.0f;
    p.g.m->is_night = false;
    p.step(20);
    EXPECT_TRUE(p.h->sun_visible);
    EXPECT_GT(p.h->flare_alpha[0], 0.4f);
    EXPECT_TRUE(p.h->flare_sprites[0]->visible());

    // A tower between the eye and the sun.
    eng::BodyDesc tower;
    tower.shapes = {eng::Shape::box({200, 200, 20})};
    // Centred on the line from the eye to the sun, 100 units out, so a ray towards the sun must
    // hit it.
    tower.transform.origin = eng::Vec3(0, 300, 0) + to_sun * 100.0f;
    p.g.m->city->world().create(tower);
    float before = p.h->flare_alpha[0];
    p.step();
    EXPECT_FALSE(p.h->sun_visible);
    EXPECT_NEAR(p.h->flare_alpha[0], before - 0.08f, 1e-5);  // a step a frame
    // Ten more steps of 0.08 take off up to 0.8, which brings the flare to zero, where it must
    // stop and hide the sprite.
    p.step(10);
    EXPECT_EQ(p.h->flare_alpha[0], 0.0f);
    EXPECT_FALSE(p.h->flare_sprites[0]->visible());
}

TEST(HudRain, DropsEaseInOnFootLessInAVehicle) {
    Play p;
    p.g.m->life->raining = true;
    p.step(60);
    // The amount moves 0.3 a second: one second gives 0.3, three give 0.9. In the car it comes
    // down at the same rate, to 0.6 after a second, not in a jump.
    EXPECT_NEAR(p.h->rain, 0.3, 1e-9);
    EXPECT_TRUE(p.h->rain_rect->visible());
    p.step(120);
    EXPECT_NEAR(p.h->rain, 0.9, 1e-9);
    p.drive(10);
    p.step(60);
    EXPECT_NEAR(p.h->rain, 0.6, 1e-9);
    // The shader must receive the eased amount; the pointer is null when no such parameter has
    // been set.
    const eng::ShaderParam* amount = p.h->rain_shader->param("amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_NEAR(std::get<float>(*amount), 0.6f, 1e-6);
    p.g.m->life->raining = false;
    p.step(120);
    EXPECT_EQ(p.h->rain, 0.0);
    EXPECT_FALSE(p.h->rain_rect->visible());
}

TEST(HudRain, AMissingShaderFileGivesOneLineAndNoOverlay) {
    std::filesystem::path empty = std::filesystem::temp_directory_path() / "vq_hud_sin_shaders";
    std::filesystem::create_directories(empty);
    eng::set_res_dir(empty.string());
    std::vector<std::string> lines;
    // The old sink is kept and put back at the end, because the new one refers to the local list
    // and must not outlive it.
    auto old = eng::set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
    {
        // The tree lives in its own block so that the display is destroyed before the sink and the
        // resource folder are restored.
        eng::SceneTree tree;
        auto* h = tree.root()->make_child<vq::hud>();
        int about = 0;
        for (const auto& l : lines) about += l.find("raindrops") != std::string::npos ? 1 : 0;
        EXPECT_EQ(about, 1);
        EXPECT_TRUE(h->rain_shader->failed());
        // Even with full rain forced, the overlay must stay hidden, since there is no shader to
        // draw it with.
        h->rain = 1.0;
        h->_process(1.0 / 60.0);
        EXPECT_FALSE(h->rain_rect->visible());
    }
    eng::set_log_sink(std::move(old));
    eng::set_res_dir("");
    std::filesystem::remove_all(empty);
}

TEST(HudOwners, MissingOwnersGiveEmptyReadoutsAndNoCrash) {
    // A display with no root at all.
    {
        // With no game above it the display must still build its nodes and survive a frame, hiding
        // what it has no figures for.
        eng::SceneTree tree;
        auto* h = tree.root()->make_child<vq::hud>();
        h->_process(0.016);
        EXPECT_FALSE(h->cash_lbl->visible());
        EXPECT_FALSE(h->rank_lbl->visible());
        EXPECT_FALSE(h->speedo->visible());
    }
    // A game whose weapons, territories, city life and sun are gone.
    Play p;
    // Armour and rain are set first, so a display that went on reading the removed owners, or kept
    // old values, would show something.
    p.g.m->weapons->armor = 80;
    p.g.m->life->raining = true;
    for (eng::Node* n : {static_cast<eng::Node*>(p.g.m->weapons.get()), static_cast<eng::Node*>(p.g.m->terr.get()),
                         static_cast<eng::Node*>(p.g.m->life.get()), static_cast<eng::Node*>(p.g.m->sun.get())})
        p.g.m->remove_child(n).reset();
    p.drive(35, true);
    p.step(60);
    EXPECT_EQ(p.h->armor_bar->value(), 0.0);
    EXPECT_EQ(p.h->zone_lbl->text(), "");
    EXPECT_EQ(p.h->rain, 0.0);
    EXPECT_FALSE(p.h->sun_visible);
    // The car is still there, so its readouts go on working: (35 - 22) / 18 of the boosted 0.8.
    EXPECT_NEAR(p.h->lines_alpha, 0.8 * 13.0 / 18.0, 1e-9);
}

TEST(HudLayout, ReadoutsIgnoreTheMouseAndTheFlashLiesUnderTheMinimap) {
    Play p;
    p.step();
    eng::Control* root = p.h->root.get();
    // A std::function, because the lambda has to call itself by name to reach nested controls. One
    // control that took the mouse would swallow clicks meant for what lies beneath.
    std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
        if (auto* c = dynamic_cast<eng::Control*>(n)) {
            EXPECT_EQ(c->mouse_filter, eng::MouseFilter::Ignore) << c->name();
        }
        for (size_t i = 0; i < n->child_count(); ++i) walk(n->child(i));
    };
    walk(root);
    // Position among the root's direct children, which is also the drawing order: a later child
    // covers an earlier one. The cash label is nested, so its parent is looked up instead.
    auto index = [&](eng::Node* n) {
        for (size_t i = 0; i < root->child_count(); ++i)
            if (root->child(i) == n) return static_cast<int>(i);
        return -1;
    };
    int flash = index(p.h->flash_rect.get());
    EXPECT_LT(index(p.h->vignette.get()), index(p.h->cash_lbl->parent()));
    EXPECT_LT(index(p.h->speed_lines.get()), index(p.h->banner_band.get()));
    EXPECT_LT(index(p.h->speedo.get()), flash);
    EXPECT_LT(index(p.h->prompt_box.get()), flash);
    EXPECT_GT(index(p.h->map_frame.get()), flash);
}

TEST(HudTextures, SpeedLinesComeFromTheirOwnGenerator) {
    eng::rng().set_seed(77);
    // Drawing from the shared generator would shift the random sequence the game sees afterwards.
    // The picture must also come out the same on each call, which the byte comparison checks.
    uint64_t draws = eng::rng().draws();
    eng::Image a = vq::hud::speed_lines_image();
    EXPECT_EQ(eng::rng().draws(), draws);
    EXPECT_EQ(a.width(), 480);
    EXPECT_EQ(a.height(), 270);
    EXPECT_EQ(a.bytes(), vq::hud::speed_lines_image().bytes());
    int lit = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) lit += a.get_pixel(x, y).a > 0.0f ? 1 : 0;
    EXPECT_GT(lit, 3000);
    // The centre stays clear.
    EXPECT_EQ(a.get_pixel(240, 135).a, 0.0f);

    eng::Image v = vq::hud::vignette_image();
    EXPECT_EQ(v.get_pixel(80, 45).a, 0.0f);
    // A corner has the full 0.45, allowing one step of an 8-bit channel for rounding.
    EXPECT_NEAR(v.get_pixel(0, 0).a, 0.45f, 1.0f / 255.0f);
}
