/*
 * Checks the weapons object of a running game: trigger, cycling, reload, aim, saved record,
 * display line, shop rows and arrest. Nearly every test builds an Armed, which starts a solo game,
 * then writes stats and weapon fields straight into it. It next calls a method or feeds input,
 * steps frames where the game's own update has to act, and reads the fields back. Shop tests open
 * the menu, find rows by the start of their names and run their callbacks. The clock is global
 * state, so Armed installs its own and takes it out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "career/mega.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "interface/touch.h"
#include "os/clock.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/mesh_instance.h"
#include "root/game_fixture.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "vehicles/car.h"

using eng::Vec3;
using nlohmann::json;
using vq::OwnedGun;

namespace {

// A game in play with the pointer captured, so the weapon keys work.
struct Armed {
    // A date whose deal of the day is the rocket launcher, so the prices checked here hold.
    eng::ManualClock clock;
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::weapons* w = nullptr;
    Armed() {
        clock.local.year = 2027;
        clock.local.month = 1;
        clock.local.day = 6;
        // The clock goes in before start_game, so the game starts on the fixed date. It is
        // declared ahead of g, so it also outlives the game when the fixture is destroyed.
        eng::set_clock(&clock);
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        w = m->weapons.get();
        g.tree.tweens().clear();
        eng::Gui::of(g.tree).set_mouse_captured(true);
        g.frames(2);
        // The start of the game leaves its own messages. Dropping them after two frames means
        // shown() can match only what the test itself caused.
        m->hud->lines.clear();
    }
    // A destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the clock it points to still exists.
    ~Armed() { eng::set_clock(nullptr); }
    // Writes the entry first, because select ignores a gun that is not owned. The counts go in
    // unclamped and replace any earlier entry, which lets a test set a magazine past its size.
    void give(const std::string& id, int mag, int64_t res) {
        w->owned[id] = OwnedGun{mag, res};
        w->select(id);
    }
    // The whole line has to match; part of a message is not enough.
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    // A mouse button goes down for one frame, as the device reports it, then up.
    void click(int button) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseButton;
        ev.button = button;
        ev.pressed = true;
        g.pending.push_back(ev);
        g.frames(1);
        ev.pressed = false;
        // The release stays queued until the caller's next frame, so a check right after a click
        // sees the state left by the frame with the press. In a row of clicks it is queued ahead
        // of the next press.
        g.pending.push_back(ev);
    }
    void shoot() { click(eng::kMouseLeft); }
    // Matches only at the start of the name, so "Pistola" never finds "Munición: Pistola". The
    // first match wins. The pointer leads into the shop's items and must not be used after the
    // menu is rebuilt.
    const vq::PlaceItem* row(const std::string& prefix) const {
        for (const auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) return &it;
        return nullptr;
    }
    // Runs the callback without looking at enabled, so a test can press a row the menu would
    // refuse. A failed ASSERT here leaves only this helper; the calling test goes on.
    void press(const std::string& prefix) {
        const vq::PlaceItem* it = row(prefix);
        ASSERT_NE(it, nullptr) << prefix;
        ASSERT_TRUE(it->cb) << prefix;
        auto cb = it->cb;  // the press rebuilds the rows it lives in
        cb();
    }
    std::string info() const { return w->info->text(); }
};

struct DealMega : vq::mega {
    int64_t deal_price(const std::string& kind, const std::string& id, int64_t price) const override {
        // The cast cuts the fraction off. A price of 5500 gives 3849, not 3850, because 0.7 is
        // stored slightly low and the product lands just under 3850.
        return kind == "arma" && id == "escopeta" ? static_cast<int64_t>(0.7 * static_cast<double>(price)) : price;
    }
};

}  // namespace

// ---- keys, hand and reload ----

TEST(WeaponKeys, EachActionHasItsMouseKeyAndPadBindings) {
    eng::Input in;
    vq::weapons::setup_input(in);
    vq::weapons::setup_input(in);  // a second call doubles nothing
    using B = eng::InputBinding;
    // Whole vectors are compared, so an extra binding, a doubled one or a changed order fails as
    // well as a missing one.
    const std::vector<std::pair<const char*, std::vector<B>>> cases = {
        {"shoot", {B::mouse_button(eng::kMouseLeft), B::joy_button(eng::kPadRightStick)}},
        {"aim", {B::mouse_button(eng::kMouseRight), B::joy_button(eng::kPadUp)}},
        {"weapon", {B::mouse_button(eng::kMouseWheelUp), B::key('x'), B::joy_button(eng::kPadRight)}},
        {"reload", {B::key('r'), B::joy_button(eng::kPadDown)}},
    };
    for (const auto& [action, want] : cases) EXPECT_EQ(in.bindings(action), want) << action;
}

TEST(WeaponCycle, WithNoGunTheKeyStaysOnFistsAndTheRocketLauncherWrapsToFists) {
    Armed a;
    a.g.tap('x');
    EXPECT_EQ(a.w->cur, "");
    EXPECT_TRUE(a.shown("Arma: Puños"));

    a.w->owned["pistola"] = {12, 24};
    a.w->owned["rpg"] = {1, 3};
    // Each call moves one step: fists, pistola, rpg, fists. Guns that are not owned are passed
    // over.
    a.w->_cycle();
    EXPECT_EQ(a.w->cur, "pistola");
    EXPECT_TRUE(a.shown("Arma: Pistola"));
    a.w->_cycle();
    EXPECT_EQ(a.w->cur, "rpg");
    a.w->_cycle();
    EXPECT_EQ(a.w->cur, "");
}

TEST(WeaponCycle, CyclingMidReloadCancelsItWithoutMovingBullets) {
    Armed a;
    a.give("pistola", 2, 24);
    a.w->owned["escopeta"] = {6, 12};
    a.w->_start_reload();
    ASSERT_GT(a.w->reload_t, 0.0);
    a.w->_cycle();
    EXPECT_EQ(a.w->reload_t, 0.0);
    EXPECT_EQ(a.w->owned["pistola"].mag, 2);
    EXPECT_EQ(a.w->owned["pistola"].res, 24);
    // Ninety frames outlast the pistol's 1.2 s reload, so a reload that was still running out of
    // sight would move bullets before the next check.
    a.g.frames(90);
    EXPECT_EQ(a.w->owned["pistola"].mag, 2);
}

TEST(WeaponSelect, AnUnknownOrUnownedIdChangesNothing) {
    Armed a;
    a.give("pistola", 12, 0);
    a.w->_start_reload();  // full: nothing starts
    // These are a name that is no gun, a real gun that is not owned, and an owned gun in the wrong
    // case, which shows that ids are case-sensitive.
    for (const char* id : {"bazuca", "rpg", "PISTOLA"}) {
        a.w->select(id);
        EXPECT_EQ(a.w->cur, "pistola") << id;
    }
    // Fists need no entry in owned, so this selection goes through.
    a.w->select("");
    EXPECT_EQ(a.w->cur, "");
}

TEST(WeaponReload, LoadsWhatTheSpareBulletsAllowUpToTheMagazine) {
    struct Case {
        const char* gun;
        bool carg;
        int mag;
        int64_t res;
        bool starts;
        int mag_after;
        int64_t res_after;
    };
    // The columns after starts are the counts once the time has run out. With the extended
    // magazine the pistol holds 12 x 1.5 = 18, so a magazine of 12 takes 6 and leaves 24 - 6 = 18
    // spares.
    const Case cases[] = {
        {"pistola", false, 10, 1, true, 11, 0},       // fewer spares than needed
        {"pistola", false, 5, 0, false, 5, 0},        // no spares
        {"pistola", false, 12, 24, false, 12, 24},    // already full
        {"pistola", true, 12, 24, true, 18, 18},      // the extended magazine
        {"francotirador", true, 0, 10, true, 7, 3},   // 5 x 1.5
        {"rpg", true, 0, 3, true, 1, 2},              // the launcher stays at 1
        {"escopeta", false, 0, 12, true, 6, 6},
    };
    // A new game for each case keeps mods and bullets from leaking into the next one. The mod is
    // set before the gun is given, so the key press already sees the larger size.
    for (const Case& c : cases) {
        Armed a;
        if (c.carg) a.m->stats[std::string("mod_carg_") + c.gun] = 1;
        a.give(c.gun, c.mag, c.res);
        a.g.tap('r');
        EXPECT_EQ(a.w->reload_t > 0.0, c.starts) << c.gun << " " << c.mag << "/" << c.res;
        // The wait also runs where no reload started, which proves that those counts stay put over
        // time and not just at the key press.
        a.g.frames(100);  // past 1.6 s
        EXPECT_EQ(a.w->owned[c.gun].mag, c.mag_after) << c.gun;
        EXPECT_EQ(a.w->owned[c.gun].res, c.res_after) << c.gun;
    }
    EXPECT_EQ(vq::weapons::reload_time("escopeta"), 1.6);
    EXPECT_EQ(vq::weapons::reload_time("pistola"), 1.2);
}

TEST(WeaponReload, AMagazineAboveItsSizeNeverGivesBulletsBack) {
    Armed a;
    a.give("pistola", 20, 5);  // set by hand past the size
    // Called directly, with no reload running. The room left is 12 - 20 = -8; taken as it stands,
    // that would move 8 bullets back and leave 12 and 13.
    a.w->_finish_reload();
    EXPECT_EQ(a.w->owned["pistola"].mag, 20);
    EXPECT_EQ(a.w->owned["pistola"].res, 5);
}

TEST(WeaponMods, MagazineSizesWithAndWithoutTheExtendedMagazine) {
    Armed a;
    const std::vector<std::tuple<const char*, int, int>> cases = {
        {"pistola", 12, 18}, {"escopeta", 6, 9},        {"subfusil", 30, 45},
        {"fusil", 30, 45},   {"francotirador", 5, 7}, {"rpg", 1, 1},
    };
    for (const auto& [id, base, ext] : cases) {
        EXPECT_EQ(a.w->mag_size(id), base) << id;
        EXPECT_FALSE(a.w->has_mod(id, "carg"));
        // A mod is a stat named from the mod and the gun, and it counts even while the gun is not
        // owned. The base size has to be read before this line, since the same game serves the
        // whole loop.
        a.m->stats[std::string("mod_carg_") + id] = 1;
        EXPECT_EQ(a.w->mag_size(id), ext) << id;
        EXPECT_TRUE(a.w->has_mod(id, "carg"));
    }
    // An unknown gun has size 0 and is not an error.
    EXPECT_EQ(a.w->mag_size("bazuca"), 0);
}

// ---- save ----

TEST(WeaponSave, WhatIsNotADictionaryKeepsTheState) {
    Armed a;
    a.give("pistola", 7, 9);
    a.w->armor = 40;
    // Null, an array, a text and a number must all be turned away before any field is reset. An
    // empty object is different: it is a valid record and clears the guns.
    for (const json& bad : {json(), json::array({1, 2}), json("armas"), json(3)}) {
        a.w->from_data(bad);
        EXPECT_EQ(a.w->cur, "pistola") << bad.dump();
        EXPECT_EQ(a.w->owned.size(), 1u);
        EXPECT_EQ(a.w->armor, 40.0);
    }
}

TEST(WeaponSave, ARecordComesBackAsItWasSaved) {
    Armed a;
    a.give("fusil", 17, 120);
    a.w->owned["pistola"] = {3, 24};
    a.w->armor = 86.5;
    const json saved = a.w->to_data();
    // Everything is wiped first, so each value compared below must have come from the record. The
    // half point of armour shows that fractions survive saving.
    a.w->owned.clear();
    a.w->cur.clear();
    a.w->armor = 0;
    a.w->from_data(saved);
    EXPECT_EQ(a.w->to_data(), saved);
    EXPECT_EQ(a.w->cur, "fusil");
}

TEST(WeaponSave, ValuesAreHeldToTheirRangeAndUnknownGunsDropped) {
    struct Case {
        const char* what;
        json record;
        int64_t heavy;
        int mag;
        int64_t res;
        double armor;
        const char* cur;
    };
    auto rec = [](json mag, json res, json armor, json cur = "pistola") {
        // Every record also carries "bazuca", so the check for exactly one owned gun proves that
        // unknown names are dropped.
        return json{{"owned", {{"pistola", {{"mag", mag}, {"res", res}}}, {"bazuca", {{"mag", 1}, {"res", 1}}}}},
                    {"cur", cur},
                    {"armor", armor}};
    };
    // A magazine is held to 0 up to the gun's size, so 500 becomes 12. Spares stop at MAX_RES, and
    // armour at 100, or at 200 with the heavy vest. Fractions of counts are cut, 7.9 to 7, and a
    // text or a boolean reads as 0.
    const Case cases[] = {
        {"in range", rec(5, 30, 50.5), 0, 5, 30, 50.5, "pistola"},
        {"overfull magazine", rec(500, 0, 0), 0, 12, 0, 0, "pistola"},
        {"negative counts", rec(-3, -40, -8), 0, 0, 0, 0, "pistola"},
        {"huge counts", rec(1e30, 1e30, 1e30), 0, 12, vq::weapons::MAX_RES, 100, "pistola"},
        {"huge vest, heavy", rec(1, 1, 5000), 1, 1, 1, 200, "pistola"},
        {"not numbers", rec("12", true, "x"), 0, 0, 0, 0, "pistola"},
        {"real counts", rec(7.9, 3.2, 1), 0, 7, 3, 1, "pistola"},
        {"cur not owned", rec(1, 1, 0, "rpg"), 0, 1, 1, 0, ""},
        {"cur not a text", rec(1, 1, 0, 5), 0, 1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        Armed a;
        // This must be set before loading, because from_data takes the armour limit from the stat.
        a.m->stats["chaleco_pesado"] = c.heavy;
        a.w->from_data(c.record);
        ASSERT_EQ(a.w->owned.size(), 1u) << c.what;
        EXPECT_EQ(a.w->owned["pistola"].mag, c.mag) << c.what;
        EXPECT_EQ(a.w->owned["pistola"].res, c.res) << c.what;
        EXPECT_EQ(a.w->armor, c.armor) << c.what;
        EXPECT_EQ(a.w->cur, c.cur) << c.what;
    }
    // A gun entry that is not an object reads as empty; a missing "owned" empties the guns.
    Armed a;
    // The gun stays owned with nothing loaded, so it can still be the one in hand.
    a.w->from_data(json{{"owned", {{"pistola", 4}}}, {"cur", "pistola"}});
    EXPECT_EQ(a.w->owned["pistola"].mag, 0);
    EXPECT_EQ(a.w->cur, "pistola");
    a.w->from_data(json::object());
    EXPECT_TRUE(a.w->owned.empty());
    EXPECT_EQ(a.w->cur, "");
}

TEST(WeaponSave, SpareBulletsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(vq::weapons::add_res(vq::weapons::MAX_RES - 5, 24), vq::weapons::MAX_RES);
    EXPECT_EQ(vq::weapons::add_res(10, 24), 34);
    // A negative start counts as 0, so the result is 24 and not 14.
    EXPECT_EQ(vq::weapons::add_res(-10, 24), 24);
    // The plain sum of these two would overflow a signed integer, which is undefined in C++, so
    // the cap has to work without forming it.
    EXPECT_EQ(vq::weapons::add_res(INT64_MAX, INT64_MAX), vq::weapons::MAX_RES);
}

TEST(WeaponSave, ASavedBatOrKatanaShowsRightAfterLoading) {
    const std::vector<std::tuple<int, float, float>> cases = {{1, 0.85f, 0.59f}, {2, 1.0f, 0.65f}};
    for (const auto& [level, length, z] : cases) {
        Armed a;
        a.m->stats["melee"] = level;
        // No frame runs between this load and the first checks, so from_data itself must show the
        // weapon. The empty record leaves no gun in hand, which is when the bat or katana is
        // visible.
        a.w->from_data(json::object());
        eng::MeshInstance3D* mm = a.w->melee_mesh.get();
        ASSERT_TRUE(mm);
        EXPECT_TRUE(mm->visible()) << level;
        EXPECT_NEAR(mm->position().z, z, 1e-5) << level;
        EXPECT_NEAR(mm->mesh->aabb().size.z, length, 1e-4) << level;
        a.g.frames(1);
        EXPECT_TRUE(mm->visible());
        a.give("pistola", 12, 0);  // a gun in hand puts it away
        a.g.frames(1);
        EXPECT_FALSE(mm->visible());
        EXPECT_TRUE(a.w->gun->visible());
    }
    Armed a;
    // Without a bat or katana the mesh still exists and is only hidden, so it can be read without
    // a null check.
    a.m->stats["melee"] = 0;
    a.w->refresh_melee();
    EXPECT_FALSE(a.w->melee_mesh->visible());
}

// ---- the display ----

TEST(WeaponDisplay, TheLineShowsGunBulletsReloadBarAndVest) {
    Armed a;
    a.g.frames(1);
    EXPECT_EQ(a.info(), "");
    a.m->stats["mod_sil_pistola"] = 1;
    a.give("pistola", 3, 24);
    a.w->armor = 86.7;
    a.g.frames(1);
    EXPECT_EQ(a.info(), "PISTOLA (SIL)   3 / 24\nCHALECO 86 %");
    a.w->owned["pistola"].mag = 0;
    a.w->_start_reload();
    // The bar shows the part already done: (1.2 - 0.6) / 1.2 is a half, so 5 of 10 blocks are
    // filled. The vest's 86.7 is cut to 86, not rounded.
    a.w->reload_t = 0.6;  // half of 1.2 s
    a.w->_hud();
    EXPECT_EQ(a.info(), "PISTOLA (SIL)   0 / 24   ■■■■■□□□□□\nCHALECO 86 %");
    a.w->select("");
    a.w->armor = 0;
    a.w->_hud();
    EXPECT_EQ(a.info(), "PUÑOS");
    a.m->stats["chaleco_pesado"] = 1;
    a.w->armor = 200;
    a.w->_hud();
    EXPECT_EQ(a.info(), "PUÑOS\nCHALECO 200 %");
    // The word for fists appears above while the pistol is owned but not in hand. With no gun left
    // it goes, and the vest alone keeps the label visible.
    a.w->owned.clear();
    a.w->_hud();
    EXPECT_EQ(a.info(), "CHALECO 200 %");
    EXPECT_TRUE(a.w->info->visible());
    // Photo mode hides the whole layer, while a game that is not started hides the label itself,
    // so the two are checked on different objects.
    a.m->hud->photo = true;
    a.w->_hud();
    EXPECT_FALSE(a.w->layer->visible);
    a.m->hud->photo = false;
    a.w->_hud();
    EXPECT_TRUE(a.w->layer->visible);
    a.m->game_started = false;
    a.w->_hud();
    EXPECT_FALSE(a.w->info->visible());
}

TEST(WeaponDisplay, LowAmmunitionColourByMagazineSize) {
    const eng::Color low{1.0f, 0.45f, 0.35f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        const char* gun;
        bool carg;
        int mag;
        bool reloading;
        bool red;
    };
    // The cases fit a limit of a quarter of the magazine: 12 / 4 = 3, and 18 / 4 = 4.5 makes 4 red
    // and 5 white. The sniper rifle's 1 of 5 is under 1.25. A running reload stays white even at
    // 0, and so does the launcher with its single rocket.
    const Case cases[] = {
        {"pistola", false, 3, false, true},  {"pistola", false, 4, false, false}, {"pistola", true, 4, false, true},
        {"pistola", true, 5, false, false},  {"pistola", false, 0, true, false},  {"rpg", false, 0, false, false},
        {"rpg", false, 1, false, false},     {"francotirador", false, 1, false, true},
    };
    for (const Case& c : cases) {
        Armed a;
        if (c.carg) a.m->stats[std::string("mod_carg_") + c.gun] = 1;
        a.give(c.gun, c.mag, 10);
        // Set by hand to stand for a running reload, so no frame has to pass before the colour is
        // read.
        if (c.reloading) a.w->reload_t = 1.0;
        a.w->_hud();
        EXPECT_EQ(a.w->info->get_color("font_color"), c.red ? low : white) << c.gun << " " << c.mag;
    }
}

TEST(WeaponDisplay, TheCrosshairNeedsAGunTheUseGateAndFootOrAim) {
    Armed a;
    a.w->_hud();
    EXPECT_FALSE(a.w->cross->visible());
    a.give("pistola", 12, 0);
    a.w->_hud();
    EXPECT_TRUE(a.w->cross->visible());
    a.m->chat_open = true;
    EXPECT_FALSE(a.w->can_use());
    a.w->_hud();
    EXPECT_FALSE(a.w->cross->visible());
    // Each gate is opened again before the next one is closed, so every refusal has a single
    // cause.
    a.m->chat_open = false;
    eng::Gui::of(a.g.tree).set_mouse_captured(false);
    EXPECT_FALSE(a.w->can_use());
    a.m->touch->active = true;  // the touch controls stand in for the captured pointer
    EXPECT_TRUE(a.w->can_use());
    a.m->touch->active = false;
    eng::Gui::of(a.g.tree).set_mouse_captured(true);
    a.w->open_shop();
    EXPECT_FALSE(a.w->can_use());
    a.m->shop->close();
    a.g.frames(1);  // the menu's input lock lasts to the end of its frame
    eng::Gui::of(a.g.tree).set_mouse_captured(true);
    EXPECT_TRUE(a.w->can_use());
}

TEST(WeaponTrigger, InTheTankTheTriggerNeverFiresButCyclingStillWorks) {
    Armed a;
    a.give("pistola", 12, 24);
    // This first shot proves that the gun and the input work, so the refusals below can only come
    // from the tank.
    a.shoot();
    EXPECT_TRUE(a.w->trigger_on);  // on foot it does

    vq::car* tank = a.m->_spawn_car(a.m->player->global_position() + Vec3(4, 0, 0), 0.0f, false, vq::origin::event,
                                    "tanque");
    a.m->cars.emplace_back(tank);
    // The player is seated by setting the field, without going through the action of getting in.
    // The frame after it lets the game take notice.
    a.m->player->vehicle = tank;
    a.g.frames(1);
    for (int i = 0; i < 3; ++i) {
        a.shoot();
        EXPECT_FALSE(a.w->trigger_on);
    }
    a.w->owned["escopeta"] = {6, 0};
    a.g.tap('x');
    EXPECT_EQ(a.w->cur, "escopeta");
}

TEST(WeaponTrigger, NoShotWhileTheCooldownOrAReloadRuns) {
    Armed a;
    a.give("pistola", 5, 24);
    // One second is far longer than the single frame that shoot() steps, so the cooldown is still
    // running when the press is handled.
    a.w->cd = 1.0;
    a.shoot();
    EXPECT_FALSE(a.w->trigger_on);
    // The cooldown is cleared so that the reload alone blocks the next shot. The pistol has 5 of
    // 12 and spares, so the reload does start.
    a.w->cd = 0.0;
    a.w->_start_reload();
    a.shoot();
    EXPECT_FALSE(a.w->trigger_on);
    a.g.frames(90);
    a.shoot();
    EXPECT_TRUE(a.w->trigger_on);
}

TEST(WeaponAim, AimingNarrowsTheViewShortensTheArmAndShiftsThePivot) {
    Armed a;
    a.give("pistola", 12, 0);
    vq::player* p = a.m->player.get();
    // A heading off the axes. At 0 a pivot shifted along the world's x axis would pass too, and
    // the check on direction would prove nothing.
    p->yaw = 0.7;
    a.g.tree.input().action_press("aim");
    // The view, arm and pivot ease towards their targets, so the frames give them time to settle
    // and the checks allow a small difference.
    a.g.frames(90);
    EXPECT_TRUE(a.w->aiming);
    EXPECT_NEAR(p->camera->fov, 48.0f, 0.5f);
    EXPECT_NEAR(p->spring_length, 2.4, 0.05);
    const Vec3 pv = p->pivot->position();
    EXPECT_NEAR(std::hypot(pv.x, pv.z), 0.2, 0.01);
    // Sideways to the view: along the camera's right, whatever the heading.
    EXPECT_NEAR(pv.x * std::sin(p->yaw) + pv.z * std::cos(p->yaw), 0.0, 1e-4);
    // The gun changes while the aim action is still held. The sniper rifle narrows the view to 16
    // where the pistol stops at 48.
    a.give("francotirador", 5, 0);
    a.g.frames(90);
    EXPECT_NEAR(p->camera->fov, 16.0f, 0.5f);
    a.g.tree.input().action_release("aim");
    a.g.frames(180);
    EXPECT_FALSE(a.w->aiming);
    EXPECT_NEAR(p->camera->fov, 70.0f, 0.5f);
    EXPECT_NEAR(p->spring_length, 4.5, 0.05);
    EXPECT_NEAR(std::hypot(p->pivot->position().x, p->pivot->position().z), 0.0, 0.01);
}

TEST(WeaponAim, FistsNeverAim) {
    Armed a;
    a.g.tree.input().action_press("aim");
    a.g.frames(3);
    EXPECT_FALSE(a.w->aiming);
    a.g.tree.input().action_release("aim");
}

// ---- the shop ----

TEST(GunShop, RefusesFromTwoStarsAndSellsAtOne) {
    Armed a;
    // At two stars the shop still opens, but with a refusal as its text and no rows at all.
    a.m->set_wanted(2);
    a.w->open_shop();
    EXPECT_TRUE(a.m->shop->open_now());
    EXPECT_EQ(a.m->shop->title, "ARMERÍA EL GATILLO");
    EXPECT_EQ(a.m->shop->info, "«Con la poli detrás no te vendo nada. Vuelve cuando estés limpio.»");
    EXPECT_TRUE(a.m->shop->items.empty());
    a.m->set_wanted(1);
    a.w->open_shop();
    EXPECT_EQ(a.m->shop->info, "Clic izquierdo dispara · clic derecho apunta · X cambia de arma · R recarga");
    std::vector<std::string> names;
    for (const auto& it : a.m->shop->items) names.push_back(it.name);
    // With no gun owned there are no ammunition or mod rows, and the katana is missing because its
    // row appears only after the bat is bought. Order counts, since whole lists are compared.
    const std::vector<std::string> want = {"Pistola",          "Escopeta",       "Subfusil",
                                           "Fusil de asalto",  "Fusil de francotirador",
                                           "Lanzacohetes",     "Licencia de armas (falsa)",
                                           "Bate de béisbol",  "Galería de tiro en la playa · 200 €",
                                           "Botiquines x3  (tienes 0)",
                                           "Chaleco pesado",   "Chaleco antibalas"};
    // One gun is the deal of the day, whatever the date.
    std::vector<std::string> offer = want;
    // The gun on offer is asked from the game and not written in, so only its row gets the suffix.
    for (auto& n : offer)
        if (n == vq::weapons::gun_def(a.m->mega->deal("arma"))->name) n += "  · OFERTA DEL DÍA -30 %";
    EXPECT_EQ(names, offer);
}

TEST(GunShop, AGunAboveTheRankShowsItsPriceAndRankDisabled) {
    Armed a;
    // Enough for the shotgun but short of the rank the submachine gun and the heavy vest ask for.
    // A locked row stays in the menu, disabled, with the rank added to its text.
    a.m->xp = 600;  // Ratero
    a.w->open_shop();
    const vq::PlaceItem* sg = a.row("Escopeta");
    ASSERT_TRUE(sg);
    EXPECT_TRUE(sg->enabled);
    EXPECT_EQ(sg->desc, "7 perdigones. Brutal de cerca, inútil de lejos. Incluye 12 balas.");
    const vq::PlaceItem* smg = a.row("Subfusil");
    ASSERT_TRUE(smg);
    EXPECT_FALSE(smg->enabled);
    EXPECT_EQ(smg->price, 7500);
    EXPECT_EQ(smg->desc, "Automático: mantén el clic. 30 balas. Incluye 60 balas. Necesitas rango Atracador.");
    EXPECT_EQ(a.row("Munición: Subfusil"), nullptr);
    const vq::PlaceItem* heavy = a.row("Chaleco pesado");
    ASSERT_TRUE(heavy);
    EXPECT_FALSE(heavy->enabled);
}

TEST(GunShop, TheDayDealOnTheShotgun) {
    Armed a;
    auto dm = std::make_unique<DealMega>();
    dm->main = a.m;
    auto* deal = dm.get();
    // The old object is only queued for deletion, and m->mega points at the new one before any
    // frame runs. The raw pointer is taken before the move, because add_child then receives the
    // ownership.
    a.m->mega->queue_free();
    a.m->add_child(std::move(dm));
    a.m->mega = deal;
    a.m->xp = 600;
    a.m->money = 5000;
    a.w->open_shop();
    const vq::PlaceItem* sg = a.row("Escopeta");
    ASSERT_TRUE(sg);
    EXPECT_EQ(sg->name, "Escopeta  · OFERTA DEL DÍA -30 %");
    EXPECT_EQ(sg->price, 3849);
    EXPECT_EQ(a.row("Pistola")->name, "Pistola");
    a.press("Escopeta");
    EXPECT_EQ(a.m->money, 5000 - 3849);
    EXPECT_EQ(a.w->cur, "escopeta");
}

TEST(GunShop, APistolBoughtAgainAfterAnArrestWithTheExtendedMagazine) {
    Armed a;
    a.m->money = 100000;
    a.m->stats["mod_carg_pistola"] = 1;
    a.give("pistola", 18, 40);
    // The arrest takes the gun with its bullets but leaves the mod's stat, which the reload at the
    // end depends on.
    a.w->on_busted();
    EXPECT_FALSE(a.w->owned.count("pistola"));
    EXPECT_TRUE(a.shown("La policía te ha quitado: Pistola"));
    a.w->open_shop();
    a.press("Pistola");
    ASSERT_TRUE(a.w->owned.count("pistola"));
    // A bought pistol comes with the plain 12 bullets even though the mod still allows 18.
    EXPECT_EQ(a.w->owned["pistola"].mag, 12);
    EXPECT_EQ(a.w->owned["pistola"].res, 24);
    EXPECT_EQ(a.w->cur, "pistola");
    EXPECT_EQ(a.m->money, 100000 - 2500);
    // Saved at once.
    a.w->owned.clear();
    // The record is read back from the save and handed to from_data, so the pistol can return only
    // if the purchase itself wrote it.
    a.m->_load();
    a.w->from_data(a.m->weapons_data);
    EXPECT_TRUE(a.w->owned.count("pistola"));
    a.w->select("pistola");
    a.w->_start_reload();
    a.w->_finish_reload();
    // The mod still works after the arrest and the load: 18 - 12 = 6 bullets move, and 24 - 6 = 18
    // are left.
    EXPECT_EQ(a.w->owned["pistola"].mag, 18);
    EXPECT_EQ(a.w->owned["pistola"].res, 18);
}

TEST(GunShop, AmmunitionAndModRowsOfOwnedGuns) {
    Armed a;
    a.m->money = 100000;
    a.w->owned["rpg"] = {1, 3};
    a.give("pistola", 5, 7);
    a.m->stats["mod_mira_pistola"] = 1;
    a.w->open_shop();
    const vq::PlaceItem* ammo = a.row("Munición: Pistola");
    ASSERT_TRUE(ammo);
    // The 12 counts the magazine and the spares together, 5 + 7. Buying adds to the spares alone:
    // 7 + 24 = 31.
    EXPECT_EQ(ammo->desc, "+24 balas (llevas 12).");
    EXPECT_EQ(ammo->price, 300);
    EXPECT_TRUE(ammo->enabled);
    std::vector<std::string> mods;
    // The button label picks out the mod rows. The mod already fitted is not offered again, and
    // the launcher, though owned, brings no mod rows.
    for (const auto& it : a.m->shop->items)
        if (it.label == "Montar") mods.push_back(it.name);
    EXPECT_EQ(mods, (std::vector<std::string>{"Silenciador para Pistola", "Cargador ampliado para Pistola"}));
    a.press("Munición: Pistola");
    EXPECT_EQ(a.w->owned["pistola"].res, 31);
    a.press("Silenciador para Pistola");
    EXPECT_TRUE(a.w->has_mod("pistola", "sil"));
    EXPECT_EQ(a.row("Silenciador para Pistola"), nullptr);
    EXPECT_EQ(a.m->money, 100000 - 300 - 1800);
}

TEST(GunShop, MedkitsSellBelowNineAndCountAUseWhileOpen) {
    Armed a;
    a.m->money = 10000;
    a.m->stats["botiquines"] = 8;
    a.w->open_shop();
    ASSERT_TRUE(a.row("Botiquines x3  (tienes 8)"));
    EXPECT_TRUE(a.row("Botiquines")->enabled);
    a.press("Botiquines");
    // The limit is tested before the sale and not after it, so 8 + 3 = 11 may pass nine.
    EXPECT_EQ(a.m->stat("botiquines"), 11);
    EXPECT_FALSE(a.row("Botiquines x3  (tienes 11)")->enabled);

    a.m->stats["botiquines"] = 9;
    a.w->open_shop();
    EXPECT_FALSE(a.row("Botiquines")->enabled);
    // A stale row pressed at 9 only rebuilds the menu.
    a.m->stats["botiquines"] = 5;
    a.w->open_shop();
    a.m->stats["botiquines"] = 9;
    const int64_t money = a.m->money;
    // press() ignores enabled, so the callback has to check the count again itself. Neither kits
    // nor money may change.
    a.press("Botiquines");
    EXPECT_EQ(a.m->stat("botiquines"), 9);
    EXPECT_EQ(a.m->money, money);

    // One used while the menu was open is not given back.
    a.m->stats["botiquines"] = 5;
    a.w->open_shop();
    a.m->stats["botiquines"] = 4;
    a.press("Botiquines");
    // The count is read when the row is pressed: 4 + 3 = 7. Adding to the 5 held when the menu
    // opened would give 8.
    EXPECT_EQ(a.m->stat("botiquines"), 7);
}

TEST(GunShop, TheHeavyVestFillsTo200AndTheVestRowRefillsToIt) {
    Armed a;
    a.m->money = 20000;
    a.m->xp = 1600;  // Atracador
    a.w->armor = 30;
    a.w->open_shop();
    EXPECT_EQ(a.row("Chaleco antibalas")->desc, "Absorbe el 70 % del daño hasta gastarse (ahora: 30 %).");
    EXPECT_EQ(a.row("Chaleco antibalas")->label, "Ponérmelo");
    a.press("Chaleco pesado");
    EXPECT_EQ(a.w->armor, 200.0);
    EXPECT_EQ(a.m->stat("chaleco_pesado"), 1);
    EXPECT_EQ(a.row("Chaleco pesado"), nullptr);
    // Armour is already at its limit of 200, so there is nothing to sell. The stat set by the
    // heavy vest raises that limit, which is why the ordinary row later fills 120 up to 200.
    EXPECT_FALSE(a.row("Chaleco antibalas")->enabled);
    a.w->armor = 120;
    a.w->open_shop();
    a.press("Chaleco antibalas");
    EXPECT_EQ(a.w->armor, 200.0);
    EXPECT_EQ(a.m->money, 20000 - 7000 - 600);
}

TEST(GunShop, LicenceAndMeleeRows) {
    Armed a;
    a.m->money = 20000;
    a.w->open_shop();
    a.press("Licencia de armas (falsa)");
    EXPECT_EQ(a.m->stat("licencia"), 1);
    EXPECT_EQ(a.row("Licencia"), nullptr);
    EXPECT_EQ(a.row("Bate de béisbol")->desc, "Cuerpo a cuerpo con [Q]: +20 de daño al golpear.");
    a.press("Bate de béisbol");
    EXPECT_EQ(a.m->stat("melee"), 1);
    EXPECT_TRUE(a.w->melee_mesh->visible());
    const vq::PlaceItem* katana = a.row("Katana");
    ASSERT_TRUE(katana);
    EXPECT_FALSE(katana->enabled);
    EXPECT_EQ(katana->desc, "Cuerpo a cuerpo con [Q]: +45 de daño al golpear. Necesitas rango Profesional.");
    a.m->xp = 4000;
    // The rows keep the rank they were built with, so the menu is opened again after the
    // experience changes.
    a.w->open_shop();
    a.press("Katana");
    EXPECT_EQ(a.m->stat("melee"), 2);
    EXPECT_EQ(a.row("Katana"), nullptr);
    EXPECT_EQ(a.m->money, 20000 - 9000 - 800 - 6000);
}

TEST(GunShop, TooLittleMoneyChangesNothingAndRebuildsTheMenu) {
    Armed a;
    a.m->money = 100;
    // Both balances are fixed, so the result does not hang on what a new game starts with.
    a.m->bank = 0;
    a.w->open_shop();
    std::vector<std::string> before;
    for (const auto& it : a.m->shop->items) before.push_back(it.name + "|" + it.desc);
    // Each name is looked up again in the rebuilt menu. "Chaleco antibalas" is written in full
    // because "Chaleco" alone would find the heavy vest first.
    for (const char* row : {"Pistola", "Licencia", "Bate", "Botiquines", "Chaleco antibalas"}) a.press(row);
    EXPECT_TRUE(a.w->owned.empty());
    EXPECT_EQ(a.m->stat("licencia"), 0);
    EXPECT_EQ(a.m->stat("melee"), 0);
    EXPECT_EQ(a.m->stat("botiquines"), 0);
    EXPECT_EQ(a.w->armor, 0.0);
    EXPECT_EQ(a.m->money, 100);
    EXPECT_TRUE(a.shown("No te llega el dinero"));
    std::vector<std::string> after;
    for (const auto& it : a.m->shop->items) after.push_back(it.name + "|" + it.desc);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(a.m->shop->open_now());
}

// ---- the arrest ----

TEST(GunArrest, FistsOrTheLicenceTakeNothingElseTheGunInHandGoes) {
    {
        // Each block has its own scope, so one Armed is gone before the next installs its clock.
        // With two alive, the first to go would clear the clock for both.
        Armed a;
        a.w->owned["pistola"] = {12, 24};
        a.w->select("");
        a.w->on_busted();
        EXPECT_TRUE(a.w->owned.count("pistola"));
        EXPECT_EQ(a.w->cur, "");
    }
    {
        Armed a;
        a.m->stats["licencia"] = 1;
        a.give("fusil", 20, 60);
        a.w->_start_reload();
        ASSERT_GT(a.w->reload_t, 0.0);
        for (int i = 0; i < 2; ++i) a.w->on_busted();  // the licence stays for every arrest
        EXPECT_TRUE(a.w->owned.count("fusil"));
        EXPECT_EQ(a.w->cur, "fusil");
        // The licence saves the gun, but the arrest still cancels the reload that was running.
        EXPECT_EQ(a.w->reload_t, 0.0);
        EXPECT_TRUE(a.shown("Tu licencia falsa ha colado: no te quitan las armas"));
    }
    {
        Armed a;
        a.w->owned["pistola"] = {12, 24};
        a.give("subfusil", 10, 60);
        a.w->armor = 50;
        a.m->stats["botiquines"] = 3;
        a.m->stats["mod_sil_subfusil"] = 1;
        // Goes through the game's own arrest and not just on_busted. Only the gun in hand is lost,
        // and the pistol left over is not drawn in its place.
        a.m->_busted();
        EXPECT_FALSE(a.w->owned.count("subfusil"));
        EXPECT_TRUE(a.w->owned.count("pistola"));
        EXPECT_EQ(a.w->cur, "");
        EXPECT_EQ(a.w->armor, 50.0);
        EXPECT_EQ(a.m->stat("botiquines"), 3);
        EXPECT_TRUE(a.w->has_mod("subfusil", "sil"));
        EXPECT_TRUE(a.shown("La policía te ha quitado: Subfusil"));
    }
}

TEST(GunSounds, TheSixSynthesizedSoundsAreInTheBank) {
    Armed a;
    // Looking names up with count adds nothing to the bank, so the second loop still sees it as
    // the game filled it.
    for (const char* nm : {"shot", "smg", "shotgun", "empty", "reload", "ricochet"})
        EXPECT_TRUE(a.m->sfx->streams.count(nm)) << nm;
    for (const char* nm : {"rifle", "explosion", "reload_shotgun"})
        EXPECT_FALSE(a.m->sfx->streams.count(nm)) << nm;
}
