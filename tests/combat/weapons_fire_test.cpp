#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "career/mega.h"
#include "career/territory.h"
#include "combat/hittable.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/mesh_instance.h"
#include "root/game_fixture.h"
#include "ui/gui.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using eng::Vec3;
using vq::OwnedGun;

namespace {

// High above the city, where nothing of the world is in the way.
const Vec3 SKY{40.0f, 400.0f, 40.0f};

// Someone on foot that a bullet can reach: a pedestrian is knocked down by one.
struct Walker : eng::Node3D, vq::hittable {
    // The role is kept as a view, so the text passed in has to outlive the walker; string literals
    // do. With the default health of 1 a single bullet is enough to put the walker down.
    explicit Walker(std::string_view r, double hp = 1.0) : eng::Node3D("Walker"), role_(r), hp_(hp) {}
    void take_hit(double dmg, const Vec3&) override {
        ++hits;
        hp_ -= dmg;
    }
    bool down() const override { return hp_ <= 0.0; }
    std::string_view role() const override { return role_; }
    int hits = 0;

private:
    std::string_view role_;
    double hp_;
};

// A started game with no wanted level and no chase cars, so police fire and stars come from the
// test alone.
struct Armed {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::weapons* w = nullptr;
    Armed() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        w = m->weapons.get();
        g.tree.tweens().clear();
        eng::Gui::of(g.tree).set_mouse_captured(true);
        g.frames(2);
        m->hud->lines.clear();
        m->set_wanted(0);
        m->police_cars.clear();
    }
    // Replaces whatever magazine and reserve the gun had, then takes it in hand.
    void give(const std::string& id, int mag, int64_t res) {
        w->owned[id] = OwnedGun{mag, res};
        w->select(id);
    }
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    // Placed by the feet and owned by the game node. Until its handle is also put in one of the
    // lists of people, it is just a node in the scene.
    Walker* walker(const Vec3& feet, std::string_view role = "peaton", double hp = 1.0) {
        auto* p = m->make_child<Walker>(role, hp);
        p->set_global_position(feet);
        return p;
    }
    // A walker the bullets can find: it is entered in the list of pedestrians.
    Walker* ped(const Vec3& feet) {
        Walker* p = walker(feet);
        m->life->peds.push_back(p->handle());
        return p;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : m->children())
            if (c->name() == name && !c->is_queued_for_deletion()) ++n;
        // A freed node stays a child until the frame ends, so the ones on their way out are left
        // out of the count.
        return n;
    }
    // The newest child of that name, or null if there is none or it isn't a mesh. Unlike count(),
    // it may return one that is already on its way out.
    eng::MeshInstance3D* last(const std::string& name) const {
        eng::MeshInstance3D* out = nullptr;
        for (const auto& c : m->children())
            if (c->name() == name) out = dynamic_cast<eng::MeshInstance3D*>(c.get());
        return out;
    }
    // Without chase the car is still a police car, but it isn't entered in the list of pursuers.
    vq::car* police(const Vec3& pos, bool chase = true) {
        vq::car* c = m->_spawn_car(pos, 0.0f, true, vq::origin::police);
        if (chase) m->police_cars.emplace_back(c);
        return c;
    }
    void hold_shoot(int frames) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseButton;
        ev.button = eng::kMouseLeft;
        ev.pressed = true;
        // The event is copied into the queue, so changing it below for the release leaves this
        // press as it was. The trigger is down for the given frames, and one more frame delivers
        // the release.
        g.pending.push_back(ev);
        g.frames(frames);
        ev.pressed = false;
        g.pending.push_back(ev);
        g.frames(1);
    }
    // The size is the full extent, not half of it: a wall 0.4 thick has its faces 0.2 from the
    // centre.
    void wall(const Vec3& centre, const Vec3& size) {
        m->make_child<eng::StaticBody3D>(m->city->world(), std::vector<eng::Shape>{eng::Shape::box(size)})
            ->set_global_position(centre);
    }
};

const Vec3 EAST{1.0f, 0.0f, 0.0f};

}  // namespace

// ---- the trigger ----

TEST(WeaponFire, AnEmptyMagazineClicksWaitsAndReloadsOrAsksToBuy) {
    Armed a;
    a.give("pistola", 0, 24);
    a.w->fire();
    EXPECT_DOUBLE_EQ(a.w->cd, 0.3);
    EXPECT_GT(a.w->reload_t, 0.0);
    // The click isn't counted as a shot fired.
    EXPECT_EQ(a.m->stat("disparos"), 0);

    a.give("escopeta", 0, 0);
    a.w->fire();
    EXPECT_DOUBLE_EQ(a.w->cd, 0.3);
    // With no spare rounds a reload doesn't start; the player is told to buy instead.
    EXPECT_EQ(a.w->reload_t, 0.0);
    EXPECT_TRUE(a.shown("Sin munición · cómprala en la ARMERÍA"));
}

TEST(WeaponFire, AHeldTriggerFiresOnceUnlessTheGunIsAutomatic) {
    for (const char* id : {"pistola", "escopeta", "francotirador", "rpg"}) {
        Armed a;
        // The definition is read without a check, so the id has to be a known gun. A full magazine
        // and no reserve rule out a reload.
        a.give(id, vq::weapons::gun_def(id)->mag, 0);
        a.hold_shoot(120);
        EXPECT_EQ(a.m->stat("disparos"), 1) << id;
    }
    Armed a;
    a.give("subfusil", 30, 0);
    a.hold_shoot(60);
    // One shot per rate, at most one a frame: 0.085 s is six frames of 1/60 s.
    EXPECT_GE(a.m->stat("disparos"), 9);
    // 60 frames at one shot every six make about ten. The range leaves room for the frame in which
    // the trigger goes down or up.
    EXPECT_LE(a.m->stat("disparos"), 12);
    EXPECT_EQ(a.w->owned["subfusil"].mag, 30 - a.m->stat("disparos"));
}

TEST(WeaponFire, AShotgunShotSendsSevenTracedRaysAndThenReloads) {
    Armed a;
    a.give("escopeta", 1, 12);
    a.w->fire();
    EXPECT_EQ(a.count("Tracer"), 7);
    // Seven rays cost a single round.
    EXPECT_EQ(a.w->owned["escopeta"].mag, 0);
    EXPECT_GT(a.w->reload_t, 0.0);  // empty with spares: the reload starts at once
    EXPECT_NEAR(a.w->heat, 0.35, 1e-9);
    EXPECT_GT(a.w->recoil_acc, 0.0);
    a.g.frames(10);
    EXPECT_EQ(a.count("Tracer"), 0);  // they fade out in 0.08 s
}

// ---- the person test ----

TEST(WeaponBullet, PersonTestBySpheresOverTheFeet) {
    struct Case {
        const char* name;
        Vec3 feet;
        double max_d;
        double want;
    };
    const Vec3 o(0.0f, 1.5f, 0.0f);
    // A hit gives the distance along the ray to the point nearest the person, and a miss gives -1.
    // Passing 0.4 beside still gives 10.0, not the shorter distance to the sphere's edge. The last
    // case lifts the feet by 0.6, so the ray passes 0.9 above them and meets the lower sphere.
    const std::vector<Case> cases = {
        {"head on the line", {10, 0, 0}, 100, 10.0},
        {"passing 0.4 m beside", {10, 0, 0.4f}, 100, 10.0},
        {"passing 0.5 m beside", {10, 0, 0.5f}, 100, -1.0},
        {"behind what the ray met", {10, 0, 0}, 9.9, -1.0},
        {"within 0.5 m of the camera", {0.3f, 0, 0}, 100, -1.0},
        {"behind the camera", {-5, 0, 0}, 100, -1.0},
        {"lower sphere when the head is missed", {10, 0.6f, 0}, 100, 10.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(vq::weapons::_person_hit(o, EAST, c.feet, c.max_d), c.want, 1e-4) << c.name;
}

TEST(WeaponBullet, NobodyBehindAWallIsHit) {
    Armed a;
    // The feet are 1.5 below the ray, so without the wall this would be a hit.
    Walker* p = a.ped(SKY + Vec3(10, -1.5f, 0));
    a.wall(SKY + Vec3(5, 0, 0), {0.4f, 4.0f, 4.0f});
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    EXPECT_EQ(p->hits, 0);
    EXPECT_EQ(a.m->wanted, 0);
    ASSERT_NE(a.last("Tracer"), nullptr);
    // The wall's near face is at 5 - 0.2 = 4.8, and a tracer's position is its middle, so 2.4.
    EXPECT_NEAR(a.last("Tracer")->global_position().x, SKY.x + 2.4f, 0.05f);  // it stops at the wall
}

TEST(WeaponBullet, TheNearerAlongTheRayWinsAndATieGoesToTheLaterList) {
    Armed a;
    ASSERT_TRUE(a.m->terr && a.m->mega);
    // Entered before the nearer one, so a search that took the first in the list would hit the
    // wrong person.
    Walker* far = a.ped(SKY + Vec3(12, -1.5f, 0));
    Walker* near = a.ped(SKY + Vec3(8, -1.5f, 0));
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    EXPECT_EQ(near->hits, 1);
    EXPECT_EQ(far->hits, 0);

    // A gang member and a person on foot where a pedestrian stands: the person on foot is hit.
    Walker* ped = a.ped(SKY + Vec3(20, -1.5f, 30));
    // The three stand at the same point, and this lane is 30 to the side of the first two walkers.
    Walker* gang = a.walker(ped->global_position(), "pandillero", 100);
    Walker* npc = a.walker(ped->global_position(), "persona", 100);
    // Makes index 0 valid and drops the lists beyond it.
    a.m->terr->members.resize(1);
    a.m->terr->members[0].push_back(gang->handle());
    a.m->mega->npcs.push_back(npc->handle());
    a.w->_ray(SKY + Vec3(0, 0, 30), EAST, SKY, 34, 90);
    EXPECT_EQ(npc->hits, 1);
    EXPECT_EQ(ped->hits + gang->hits, 0);
    EXPECT_DOUBLE_EQ(a.w->hit_marker, 0.15);
}

TEST(WeaponBullet, AGangMemberShotDownCountsAKnockDown) {
    Armed a;
    // 50 health outlasts one bullet of 34 but not two, so the knock-down counts on the second.
    Walker* gang = a.walker(SKY + Vec3(6, -1.5f, 0), "pandillero", 50);
    a.m->terr->members.resize(1);
    a.m->terr->members[0].push_back(gang->handle());
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    // A hit that doesn't put the member down leaves the count and the kill marker alone.
    EXPECT_EQ(a.m->stat("bajas"), 0);
    EXPECT_LE(a.w->kill_marker, 0.0);
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    EXPECT_TRUE(gang->down());
    EXPECT_EQ(a.m->stat("bajas"), 1);
    EXPECT_DOUBLE_EQ(a.w->kill_marker, 0.35);
}

TEST(WeaponBullet, EachPedestrianDownedDropsMoneyAndEscalatesAndADownedOneIsNotHitAgain) {
    Armed a;
    a.m->money = 100;
    Walker* first = a.ped(SKY + Vec3(5, -1.5f, 0));
    Walker* second = a.ped(SKY + Vec3(9, -1.5f, 0));
    a.w->_ray(SKY, EAST, SKY, 13, 35);
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(a.m->wanted, 2);
    const int64_t after_one = a.m->money;
    // The player had 100 and a downed pedestrian drops 10 to 60.
    EXPECT_GE(after_one, 110);
    EXPECT_LE(after_one, 160);
    // The first walker still lies in the list, nearer than the second. The bullet has to pass over
    // the one that is down and reach the one behind.
    a.w->_ray(SKY, EAST, SKY, 13, 35);
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(second->hits, 1);
    EXPECT_GE(a.m->wanted, 2);  // and a 30 % chance of one more
    EXPECT_LE(a.m->wanted, 3);
    EXPECT_GE(a.m->money - after_one, 10);
    EXPECT_LE(a.m->money - after_one, 60);
    // With both down there is nobody left on the line, so the hit total stays at two.
    a.w->_ray(SKY, EAST, SKY, 13, 35);
    EXPECT_EQ(first->hits + second->hits, 2);
}

TEST(WeaponBullet, FreedNodesBrokenDamageAndTheMoneyLimitAreSafe) {
    Armed a;
    Walker* gone = a.ped(SKY + Vec3(5, -1.5f, 0));
    // Only marks the node. It still exists for the next ray, which has to look at the mark, and is
    // gone for the ray after the frame.
    gone->queue_free();
    a.w->_ray(SKY, EAST, SKY, 34, 90);  // on its way out: not hit
    a.g.frames(1);                      // freed: its handle reads none
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    EXPECT_EQ(a.m->wanted, 0);

    const int before = a.count("Tracer");
    a.w->_ray(SKY, EAST, SKY, std::nan(""), 90);
    a.w->_ray(SKY, EAST, SKY, std::numeric_limits<double>::infinity(), 90);
    // Damage that isn't a finite number is refused before a tracer is drawn, so it can't reach
    // anybody's health.
    EXPECT_EQ(a.count("Tracer"), before);

    a.m->money = vq::SaveRecord::MAX_AMOUNT;
    a.ped(SKY + Vec3(5, -1.5f, 0));
    a.w->_ray(SKY, EAST, SKY, 34, 90);
    // The money dropped here would go past the limit, so the sum is held at it.
    EXPECT_EQ(a.m->money, vq::SaveRecord::MAX_AMOUNT);
}

// ---- vehicles and the police ----

TEST(WeaponPolice, TwoBulletsWithinSixSecondsRaiseTheLevelOnceAndFiveStaysFive) {
    Armed a;
    vq::car* c = a.police(SKY + Vec3(20, 0, 0));
    a.m->set_wanted(1);
    a.w->_hit_car(c, 34);
    // Level 1 goes straight to 3. From 3 the next raise, after the cooldown, is a single step to
    // 4.
    EXPECT_EQ(a.m->wanted, 3);
    a.w->_hit_car(c, 34);
    EXPECT_EQ(a.m->wanted, 3);
    // Both bullets do damage though just one raised the level: 2 * 34 * 0.45 is 30.6, times the
    // car's armor.
    EXPECT_NEAR(c->health, 100.0 - 2 * 34 * 0.45 * c->armor, 1e-6);
    // The cooldown on raising the level is counted down in this method, so a step of 6.1 seconds
    // clears it without running frames.
    a.w->_police_fire(6.1);  // the cooldown runs out
    a.w->_hit_car(c, 34);
    EXPECT_EQ(a.m->wanted, 4);

    a.m->set_wanted(5);
    // Cleared by hand, so it is the top level of 5 that stops the raise and not the cooldown.
    a.w->cop_hit_cd = 0.0;
    a.w->_hit_car(c, 34);
    EXPECT_EQ(a.m->wanted, 5);
}

TEST(WeaponPolice, ADestroyedChaseCarExplodesOnceIsRewardedAndLeavesTheList) {
    Armed a;
    a.m->set_wanted(4);
    // Emptied again after the level was set, so the car made next is the one pursuer in the list.
    a.m->police_cars.clear();
    vq::car* c = a.police(a.m->player->global_position() + Vec3(30, 0, 0));
    // The plain pointer may be used until frames run, because the car is just queued for deletion.
    // After that the weak handle tells whether it is gone.
    eng::Weak<vq::car> cw(c);
    c->health = 1.0;
    const int64_t xp = a.m->xp;
    a.w->_hit_car(c, 50);
    EXPECT_EQ(a.count("blast_light"), 1);  // the wreck's own blast, and no second one
    EXPECT_EQ(a.m->stat("patrullas"), 1);
    EXPECT_EQ(a.m->xp, xp + 80);
    EXPECT_TRUE(a.shown("¡Patrulla fuera de combate!"));
    // Just the addresses are compared; the destroyed car isn't read through the list.
    for (const auto& p : a.m->police_cars) EXPECT_NE(p.get(), c);
    EXPECT_TRUE(c->is_queued_for_deletion());
    a.g.frames(2);
    EXPECT_FALSE(cw);
    EXPECT_FALSE(a.m->police_cars.empty());  // the chase is topped up again

    // One outside the chase list stays a burning wreck, unrewarded.
    vq::car* parked = a.police(a.m->player->global_position() + Vec3(-30, 0, 0), false);
    parked->health = 1.0;
    a.w->_hit_car(parked, 50);
    EXPECT_LE(parked->health, 0.0);
    // Being in the chase list decides it: this wreck is neither removed nor counted, so the stat
    // stays at 1.
    EXPECT_FALSE(parked->is_queued_for_deletion());
    EXPECT_EQ(a.m->stat("patrullas"), 1);
}

TEST(WeaponPolice, AHurtCivilCarMovingFastIsSlowed) {
    Armed a;
    vq::car* c = a.m->_spawn_car(SKY, 0.0f, false, vq::origin::traffic);
    c->is_civil = true;
    c->speed = 10.0;
    c->health = 70.0;
    a.w->_hit_car(c, 10);  // still above 60
    EXPECT_DOUBLE_EQ(c->speed, 10.0);
    c->health = 50.0;
    a.w->_hit_car(c, 10);
    // The speed is halved, from 10 to 5, once the car's health is below the limit.
    EXPECT_DOUBLE_EQ(c->speed, 5.0);
}

TEST(WeaponPolice, CarsFireFromThreeStarsOneShotAVolleyWithAClearLineInRange) {
    Armed a;
    a.m->player->set_global_position(SKY);
    const Vec3 aim = SKY + Vec3(0, 1, 0);
    a.m->set_wanted(2);
    a.m->police_cars.clear();
    // Ready to fire at once, so what holds the police back below is the level alone.
    a.w->police_cd = 0.0;
    // The order of the list matters, as the first car able to shoot takes the volley. At 40 it is
    // out of range, at 2 too close, and the one at -12 along z has the wall between. The two left
    // are both 12 away, and the earlier one fires.
    vq::car* too_far = a.police(SKY + Vec3(0, 0, 40));
    vq::car* too_near = a.police(SKY + Vec3(2, -0.4f, 0));
    vq::car* walled = a.police(SKY + Vec3(0, -0.4f, -12));
    vq::car* first = a.police(SKY + Vec3(-12, -0.4f, 0));
    vq::car* second = a.police(SKY + Vec3(0, -0.4f, 12));
    a.wall(SKY + Vec3(0, 1, -6), {6, 4, 0.4f});
    (void)too_far, (void)too_near, (void)walled, (void)second;

    a.w->_police_fire(0.1);
    EXPECT_EQ(a.count("Tracer"), 0);
    EXPECT_DOUBLE_EQ(a.w->police_cd, 0.0);  // it does not count below 3 stars

    a.m->set_wanted(3);
    const double hp = a.m->player->health;
    a.w->_police_fire(0.01);
    ASSERT_EQ(a.count("Tracer"), 1);
    // The pause of 0.9 to 1.6 seconds is shortened by 0.36 at this level, which leaves 0.54 to
    // 1.24.
    EXPECT_GE(a.w->police_cd, 0.9 - 0.36);
    EXPECT_LE(a.w->police_cd, 1.6 - 0.36);
    // From the first car with a clear line: its muzzle is one end of the trace.
    const Vec3 mid = a.last("Tracer")->global_position();
    const Vec3 muzzle = first->global_position() + Vec3(0, 1.4f, 0);
    // The tracer's position is its middle, so twice that minus the muzzle gives the far end. It
    // has to land within 3.5 of the aim, since police shots scatter.
    EXPECT_LT(glm::distance(mid * 2.0f - muzzle, aim), 3.5f);
    // The shot may miss, so the health can be lower or the same.
    EXPECT_LE(a.m->player->health, hp);
}

TEST(WeaponNoise, ASilencedShotBesideAPedestrianAtNoStarsLeavesNone) {
    Armed a;
    // Beside the player, well off the line of fire.
    const eng::Transform3D cam = a.m->player->camera->global_transform();
    // The camera's first axis points to its right, which keeps the pedestrian within earshot and
    // out of the way of the bullets.
    a.ped(a.m->player->global_position() + glm::normalize(cam.basis[0]) * 3.0f);
    a.m->stats["mod_sil_pistola"] = 1;
    a.give("pistola", 12, 1000);
    for (int i = 0; i < 40; ++i) {
        // Refilled and cooled before each shot, so no reload gets in between and the heat doesn't
        // build up over the 40.
        a.w->owned["pistola"].mag = 12;
        a.w->heat = 0.0;
        a.w->fire();
    }
    EXPECT_EQ(a.m->wanted, 0);
    EXPECT_TRUE(a.m->life->alarms.empty());

    a.m->stats["mod_sil_pistola"] = 0;
    // Stops at the first call to the police, so the level checked below is 1.
    for (int i = 0; i < 40 && a.m->wanted == 0; ++i) {
        a.w->owned["pistola"].mag = 12;
        a.w->heat = 0.0;
        a.w->fire();
    }
    EXPECT_EQ(a.m->wanted, 1);  // 35 % a shot: 40 shots all unanswered is below one in ten million
    EXPECT_TRUE(a.shown("Alguien ha llamado a la policía por los disparos"));
    EXPECT_FALSE(a.m->life->alarms.empty());
}

// ---- rockets and tracers ----

TEST(WeaponRocket, ARocketAtTheSkyBurstsAfterAbout2point4sAt170m) {
    Armed a;
    // Straight up is the awkward direction for turning a model along its flight, since an upward
    // reference vector is then parallel to it.
    const Vec3 up(0, 1, 0);
    a.w->_rocket(SKY, up, SKY);
    EXPECT_EQ(a.m->stat("cohetes"), 1);
    eng::MeshInstance3D* r = a.last("Rocket");
    ASSERT_NE(r, nullptr);
    const eng::Mat3 b = r->global_transform().basis;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(b[i][j]));
    EXPECT_NEAR(glm::dot(glm::normalize(b[1]), up), 1.0f, 1e-3f);  // the cylinder lies along the flight
    // Still flying at 2.3 seconds and burst by 150 frames, 2.5 seconds, so the burst falls between
    // the two.
    a.g.frames(138);  // 2.3 s
    EXPECT_FALSE(a.w->last_burst.has_value());
    a.g.frames(12);
    ASSERT_TRUE(a.w->last_burst.has_value());
    // The burst is placed at the end of the range, not wherever the last frame's step would have
    // carried the rocket.
    EXPECT_NEAR(glm::distance(*a.w->last_burst, SKY), 170.0f, 0.01f);
    EXPECT_EQ(a.count("Rocket"), 0);
}

TEST(WeaponTracer, StraightUpOrDownATracerGetsAFiniteOrientationAndFades) {
    Armed a;
    // The third case has no length at all, so there is no direction to take an orientation from.
    for (const Vec3 d : {Vec3(0, 10, 0), Vec3(0, -10, 0), Vec3(0)}) {
        a.w->tracer(SKY, SKY + d);
        const eng::Mat3 b = a.last("Tracer")->global_transform().basis;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(b[i][j]));
    }
    // 8 frames are 0.13 seconds, longer than the 0.08 a tracer takes to fade.
    a.g.frames(8);
    EXPECT_EQ(a.count("Tracer"), 0);
}
