#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_player.h"
#include "career/territory.h"
#include "combat/hittable.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "root/game_fixture.h"
#include "support/play_game.h"
#include "support/picture_game.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "vehicles/test_ground.h"
#include "world/city.h"
#include "world/life.h"

using eng::Vec3;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Stands in for a pedestrian: a hit knocks it down for 5 s; it remembers what frightened it.
struct Walker : eng::Node3D, vq::hittable {
    Walker() : eng::Node3D("Walker") {}
    void take_hit(double, const Vec3&) override {
        ++hits;
        if (down_t <= 0.0) down_t = 5.0;
    }
    bool down() const override { return down_t > 0.0; }
    std::string_view role() const override { return "peaton"; }
    void alarm(const Vec3& from) override { alarms.push_back(from); }
    double down_t = 0.0;
    int hits = 0;
    std::vector<Vec3> alarms;
};

// Stands in for a gang member.
struct Member : eng::Node3D, vq::hittable {
    explicit Member(bool mine) : eng::Node3D("Member"), mine_(mine) {}
    void take_hit(double dmg, const Vec3&) override { taken += dmg; }
    // A punch deals 25, so two leave a member standing at 50 and the third, at 75, brings it down.
    bool down() const override { return taken >= 60.0; }
    bool friendly() const override { return mine_; }
    std::string_view role() const override { return "pandillero"; }
    double taken = 0.0;

private:
    bool mine_;
};

// Members are initialised in order, so the game exists before the constructor body starts play and
// stores its root in m. Each Street is a whole new game, which is why tests with several cases
// build one per case when money or records must start afresh.
struct Street {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Street() {
        EXPECT_EQ(vqtest::start_play(g), "");
        m = g.m;
        m->police_cars.clear();
        // Only the walkers a test places stand near the player.
        vqtest::no_walkers(m);
        // Achievements already won pay nothing into the sums checked.
        for (const auto& r : vq::main::LOGROS) m->logros[r.id] = true;
        // Starting play writes its own lines. They go, so that a test can also check that nothing
        // was shown.
        m->hud->lines.clear();
    }
    Walker* ped(const Vec3& feet) {
        auto* w = m->make_child<Walker>();
        w->set_global_position(feet);
        // The tree owns the walker through make_child, and life keeps a handle to it. Handlers go
        // through this list, so the order of the ped calls matters in tests where several are in
        // reach.
        m->life->peds.push_back(w->handle());
        return w;
    }
    Member* member(const Vec3& feet, bool mine = false) {
        auto* w = m->make_child<Member>(mine);
        w->set_global_position(feet);
        // Members are kept in groups, and the first is made if there is none yet.
        if (m->terr->members.empty()) m->terr->members.resize(1);
        m->terr->members[0].push_back(w->handle());
        return w;
    }
    // A message of under 2 s shows as a feed card, which keeps no time.
    bool shown(const std::string& text, double seconds) const {
        // Callers still pass the true duration, which here only selects the kind of line to look
        // for.
        if (seconds < 2.0) {
            for (const auto& l : m->hud->lines)
                if (l.kind == "feed" && l.text == text) return true;
            return false;
        }
        // The time is compared with a tiny tolerance, since it is a floating-point value.
        for (const auto& l : m->hud->lines)
            if (l.kind == "msg" && l.text == text && std::abs(l.seconds - seconds) < 1e-9) return true;
        return false;
    }
    // The names of the one-shots started since the bank was made, in order.
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        for (const auto& c : m->sfx->children()) {
            const auto* p = dynamic_cast<const eng::AudioPlayer*>(c.get());
            // Each playing one-shot is a child named voice. Its name in the bank is found by
            // comparing stream pointers, first with the single streams and then with the lists of
            // variants, where any variant counts under the list's name.
            if (!p || c->name() != "voice") continue;
            for (const auto& [nm, s] : m->sfx->streams)
                if (s == p->stream()) out.push_back(nm);
            for (const auto& [nm, list] : m->sfx->real)
                for (const auto& s : list)
                    if (s == p->stream()) out.push_back(nm);
        }
        return out;
    }
    bool played(const std::string& name) const {
        for (const auto& s : sounds())
            if (s == name) return true;
        return false;
    }
    // The player stands where nothing of the city writes a prompt.
    Vec3 clear_spot() {
        const Vec3 at{300.0f, 0.1f, 300.0f};
        m->player->set_global_position(at);
        return at;
    }
    // The key stays down across frames until hold(false), so a test that presses it has to release
    // it for the next step.
    void hold(bool down) {
        if (down)
            g.tree.input().action_press("interact");
        else
            g.tree.input().action_release("interact");
    }
    // Frames last a sixtieth of a second. Rounding keeps a product that falls just under a whole
    // number from losing a frame.
    void seconds(double s) { g.frames(static_cast<int>(std::lround(s * 60.0))); }
};

int visible_marks(const vq::main* m) {
    int n = 0;
    // The pool holds handles, so one whose node is gone gives null and is not counted.
    for (const auto& w : m->skids)
        if (const eng::Node3D* k = w.get(); k && k->visible()) ++n;
    return n;
}

}  // namespace

// ---- stunts -------------------------------------------------------------------------------

TEST(Stunt, PaysByAirtimeAndKeepsTheLongestJump) {
    Street s;
    vq::main* m = s.m;
    const int64_t money = m->money, xp = m->xp, won = m->stat("ganado");
    // Airtime pays 300 € a second, so 1.5 s gives 450 €, and a tenth of that as experience. The
    // record is kept in tenths of a second, here 15.
    m->on_stunt(1.5);
    EXPECT_EQ(m->money - money, 450);
    EXPECT_EQ(m->xp - xp, 45);
    EXPECT_EQ(m->stat("ganado") - won, 450);
    EXPECT_EQ(m->stat("saltos"), 1);
    EXPECT_EQ(m->stat("salto_max"), 15);
    EXPECT_TRUE(s.shown("¡SALTO!  1.5 s  +450 €", 2.5));
    EXPECT_GT(m->hud->shake_amt, 0.0);
    EXPECT_TRUE(s.played("hit"));

    struct Case {
        double t;
        int64_t best;
    };
    // The cases share one game and build on each other: 2.04 s raises the record from 15 to 20,
    // and the shorter jump and the two non-finite times must leave it there.
    for (const Case k : {Case{2.04, 20}, Case{1.2, 20}, Case{NaN, 20}, Case{INF, 20}}) {
        SCOPED_TRACE(k.t);
        const int64_t before = m->money;
        const int64_t jumps = m->stat("saltos");
        m->on_stunt(k.t);
        EXPECT_EQ(m->stat("salto_max"), k.best);
        const bool counts = std::isfinite(k.t);
        EXPECT_EQ(m->stat("saltos") - jumps, counts ? 1 : 0);
        // The conversion runs only for finite times, because turning NaN or infinity into an
        // integer is undefined.
        EXPECT_EQ(m->money - before, counts ? static_cast<int64_t>(k.t * 300.0) : 0);
    }
}

// ---- drifts -------------------------------------------------------------------------------

TEST(Drift, PaysAtItsEndFromOneHundredFiftyPoints) {
    struct Case {
        double pts;
        int64_t gain, xp, best;
        const char* msg;
    };
    // An eighth of the points is paid with the fraction dropped: 1000 gives 125 €, and 300 gives
    // 37 € from 37.5. Just under 150 points nothing is paid, shown or recorded. The record starts
    // at 500, so only the 1000 beats it.
    const Case cases[] = {
        {149.9, 0, 0, 500, nullptr},
        {1000.0, 125, 16, 1000, "DERRAPE  1000 pts  +125 €"},
        {300.0, 37, 5, 500, "DERRAPE  300 pts  +37 €"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pts);
        Street s;
        vq::main* m = s.m;
        m->stats["derrape_max"] = 500;
        const int64_t money = m->money, xp = m->xp, won = m->stat("ganado");
        // At a speed of 20 each second earns 200 points, so dividing by 200 gives the step that
        // reaches the wanted score: 5 s for 1000 points.
        m->on_drift(k.pts / 200.0, -20.0);  // reversing counts too
        // The score comes from a division and a multiplication, so it is compared with a
        // tolerance.
        EXPECT_NEAR(m->drift_score, k.pts, 1e-6);
        m->_end_drift();
        EXPECT_EQ(m->drift_score, 0.0);
        EXPECT_EQ(m->drift_idle, 0.0);
        EXPECT_EQ(m->money - money, k.gain);
        EXPECT_EQ(m->stat("ganado") - won, k.gain);
        EXPECT_EQ(m->xp - xp, k.xp);
        EXPECT_EQ(m->stat("derrape_max"), k.best);
        if (k.msg) {
            EXPECT_TRUE(s.shown(k.msg, 2.0));
        } else {
            EXPECT_TRUE(m->hud->lines.empty());
        }
    }
}

TEST(Drift, TwoDriftsLessThanAnIdleSpellApartAreOne) {
    struct Case {
        int gap_frames;
        int64_t paid;
    };
    // Each spell earns 100 points: alone they pay nothing, together 200 points pay 25 €.
    for (const Case k : {Case{48, 25}, Case{60, 0}}) {
        SCOPED_TRACE(k.gap_frames);
        Street s;
        vq::main* m = s.m;
        const int64_t money = m->money;
        m->on_drift(0.5, 20.0);
        s.g.frames(k.gap_frames);
        m->on_drift(0.5, 20.0);
        // These 70 frames are longer than either gap, so the last drift ends by itself without a
        // call to _end_drift.
        s.g.frames(70);
        EXPECT_EQ(m->drift_score, 0.0);
        EXPECT_EQ(m->money - money, k.paid);
        // A drift too small to be paid does not set a record either, so the split case leaves it
        // at 0.
        EXPECT_EQ(m->stat("derrape_max"), k.paid > 0 ? 200 : 0);
    }
}

TEST(Drift, ANonFiniteStepOrSpeedIsIgnored) {
    Street s;
    vq::main* m = s.m;
    m->on_drift(0.5, 20.0);
    // Either value alone is enough to drop the step. An infinite step at speed 0 is among them
    // because its product would be NaN, which would spoil the score for good.
    for (const auto& [dt, spd] : {std::pair{NaN, 20.0}, {0.1, INF}, {INF, 0.0}, {0.1, NaN}}) m->on_drift(dt, spd);
    EXPECT_DOUBLE_EQ(m->drift_score, 100.0);
}

// ---- skid marks ---------------------------------------------------------------------------

TEST(SkidMarks, APoolOfTwoHundredTwentyReusesTheOldest) {
    Street s;
    vq::main* m = s.m;
    // A bad position or a bad angle must not even make a mark, so the pool is still empty
    // afterwards.
    m->add_skid(Vec3(NaN, 0.0f, 0.0f), 0.0f);
    m->add_skid(Vec3(0.0f), static_cast<float>(INF));
    EXPECT_TRUE(m->skids.empty());
    // The last mark, number 220, finds all 220 slots taken and goes into slot 0. That slot
    // therefore shows x = 220, slot 1 still holds mark 1, and the next index is 1. The height
    // given is -0.1, yet the mark lies at 0.06.
    for (int i = 0; i < 221; ++i) m->add_skid(Vec3(static_cast<float>(i), -0.1f, 5.0f), 0.3f);
    ASSERT_EQ(m->skids.size(), 220u);
    EXPECT_EQ(m->skid_i, 1u);
    EXPECT_EQ(visible_marks(m), 220);
    eng::Node3D* first = m->skids[0].get();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->global_position().x, 220.0f, 1e-4);
    EXPECT_NEAR(first->global_position().y, 0.06f, 1e-4);
    EXPECT_NEAR(first->rotation().y, 0.3f, 1e-6);
    EXPECT_NEAR(m->skids[1].get()->global_position().x, 1.0f, 1e-4);
    // One mesh and one material for all, drawn see-through, unlit, without shadow.
    auto* a = dynamic_cast<eng::MeshInstance3D*>(first);
    auto* b = dynamic_cast<eng::MeshInstance3D*>(m->skids[219].get());
    ASSERT_TRUE(a && b);
    // Pointers are compared, so equal copies would fail: the first and the last mark have to share
    // the very same mesh and material.
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_EQ(a->material_override, b->material_override);
    auto* mat = dynamic_cast<eng::StandardMaterial*>(a->material_override.get());
    ASSERT_TRUE(mat);
    EXPECT_TRUE(mat->transparent);
    EXPECT_TRUE(mat->unshaded);
    EXPECT_NEAR(mat->albedo_color.a, 0.65f, 1e-6);
    EXPECT_FALSE(a->cast_shadow);
}

namespace {
// A handbrake turn of a car driven by the player; the marks it leaves.
void handbrake_turn(eng::SceneTree& tree, vq::car* c, const std::function<void()>& step) {
    for (int i = 0; i < 40; ++i) step();  // it comes down on its wheels
    // The speed is set after the landing, so the turn starts at 16 whatever the fall did to the
    // car. The caller passes in how one step is made, because the street and the deck advance time
    // differently.
    c->speed = 16.0;
    tree.input().action_press("jump");
    tree.input().action_press("left");
    for (int i = 0; i < 30; ++i) step();
    // The keys are released, or they would still be held in the next case that uses the same tree.
    tree.input().action_release("jump");
    tree.input().action_release("left");
}
}  // namespace

TEST(SkidMarks, AMarkFromACarOnTheStreetLiesAtSixCentimetres) {
    Street s;
    vq::main* m = s.m;
    const Vec3 start{vq::city::road_line(3), 0.4f, vq::city::road_line(4) + 33.0f};
    vq::car* c = m->_spawn_car(start, 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(c);
    m->player->set_global_position(start + Vec3(1.0f, 0, 0));
    m->player->try_enter();
    // The turn is made with the player's keys, so it means nothing unless the player is driving.
    ASSERT_TRUE(m->player->in_vehicle());
    handbrake_turn(s.g.tree, c, [&] { s.g.frames(1); });
    // The loop below passes over missing and hidden marks and would succeed without any, so some
    // have to exist first.
    ASSERT_GT(visible_marks(m), 4);
    for (const auto& w : m->skids)
        if (const eng::Node3D* k = w.get(); k && k->visible()) {
            EXPECT_NEAR(k->global_position().y, 0.06f, 0.02f);
        }
}

using OnADeck = vqtest::TestGround<vq::main>;

TEST_F(OnADeck, AMarkLiesOnTheGroundUnderTheCarWhateverItsHeight) {
    constexpr float kTop = vqtest::kGroundTop;
    // The block is 3 m high with its centre 1.5 m over the ground, which puts its top at kTop + 3.
    // It reaches 30 m from its centre along x and z.
    solid({60, 3, 60}, {300, kTop + 1.5f, 300});  // a deck 3 m over the ground
    struct Case {
        Vec3 at;
        float ground;
    };
    // The first car comes down on the deck. The second is at z = 420, far beyond the deck's edge
    // at 330, and lands on the ground itself.
    for (const Case k : {Case{{300, kTop + 3.3f, 300}, kTop + 3.0f}, Case{{300, kTop + 0.3f, 420}, kTop}}) {
        SCOPED_TRACE(k.ground);
        // The list and its index are reset together, so the second case fills the pool from slot 0
        // again.
        m->skids.clear();
        m->skid_i = 0;
        vq::car* c = m->_spawn_car(k.at, 0.0f, false, vq::origin::event, "berlina");
        // The driver is set directly, which spares the walk to the car and the entering.
        c->driver = me;
        handbrake_turn(tree, c, [&] { steps(1); });
        ASSERT_GT(visible_marks(m), 4);
        for (const auto& w : m->skids)
            if (const eng::Node3D* mk = w.get(); mk && mk->visible()) {
                EXPECT_NEAR(mk->global_position().y, k.ground + 0.06f, 0.02f);
            }
        // Clearing the list drops only the handles, so the nodes are freed here. The step that
        // follows lets the queued removals happen before the next car is made.
        for (const auto& w : m->skids)
            if (eng::Node3D* mk = w.get()) mk->queue_free();
        c->queue_free();
        steps(1);
    }
}

// ---- punches ------------------------------------------------------------------------------

TEST(Punch, GangMembersInReachAreAllHitAndSpareThePedestrianBeside) {
    Street s;
    vq::main* m = s.m;
    // The punch lands 1 m up and 1.1 m in front of the player. The -1 in the offsets below puts
    // the feet back at the player's height.
    const Vec3 at = s.clear_spot() + Vec3(0, 1, -1.1f);
    Member* a = s.member(at + Vec3(0.5f, -1, 0));
    // Measured along the ground, 1.6 m is still within reach for a gang member and the 1.8 m of
    // far is not.
    Member* b = s.member(at + Vec3(-1.6f, -1, 0));
    Member* mine = s.member(at + Vec3(0.2f, -1, 0), true);
    Member* far = s.member(at + Vec3(0, -1, 1.8f));
    Walker* p = s.ped(at + Vec3(0.3f, -1, 0.2f));
    const int64_t money = m->money;
    m->on_punch(at);
    EXPECT_EQ(a->taken, 25.0);
    EXPECT_EQ(b->taken, 25.0);
    EXPECT_EQ(mine->taken, 0.0);
    EXPECT_EQ(far->taken, 0.0);
    // The pedestrian stands closer than either member hit and is spared all the same, because a
    // punch that finds gang members does not go on to pedestrians.
    EXPECT_EQ(p->hits, 0);
    EXPECT_EQ(m->money, money);
    EXPECT_TRUE(s.played("punch"));
    EXPECT_GT(m->hud->shake_amt, 0.0);
}

TEST(Punch, APedestrianInReachIsKnockedDownAndDropsCashAlone) {
    Street s;
    vq::main* m = s.m;
    const Vec3 at = s.clear_spot() + Vec3(0, 1, -1.1f);
    Walker* lying = s.ped(at + Vec3(0.2f, -1, 0));
    lying->down_t = 3.0;
    // Along the ground this one is only 0.2 m away, so it is the height that keeps it out of
    // reach.
    Walker* high = s.ped(at + Vec3(0.2f, 3.2f, 0));  // on a balcony over the street
    Walker* p = s.ped(at + Vec3(1.4f, -1, 0));
    // This one is nearer than p but was added later. Just one pedestrian is hit, the first in the
    // list that is standing and in reach, not the nearest.
    Walker* next = s.ped(at + Vec3(0.3f, -1, 0));
    const int64_t money = m->money, xp = m->xp, won = m->stat("ganado");
    const size_t alarms = m->life->alarms.size();
    m->on_punch(at);
    EXPECT_EQ(lying->hits + high->hits + next->hits, 0);
    EXPECT_EQ(p->hits, 1);
    EXPECT_TRUE(p->down());
    const int64_t drop = m->money - money;
    // The sum varies between 5 and 40 €, so the range is checked and the expected text is built
    // from what was really paid.
    EXPECT_GE(drop, 5);
    EXPECT_LE(drop, 40);
    EXPECT_TRUE(s.shown("+" + std::to_string(drop) + " €", 1.2));
    EXPECT_EQ(m->xp, xp);
    // Dropped cash raises the money alone and counts neither as experience nor as earnings.
    EXPECT_EQ(m->stat("ganado"), won);
    ASSERT_EQ(m->life->alarms.size(), alarms + 1);
    EXPECT_EQ(m->life->alarms.back(), at);
    // The wanted level may stay as it is or rise to one, so only the upper bound is checked.
    EXPECT_LE(m->wanted, 1);
    EXPECT_TRUE(s.played("punch"));
}

TEST(Punch, AMissSwingsAndANonFinitePointDoesNothing) {
    Street s;
    vq::main* m = s.m;
    const Vec3 at = s.clear_spot() + Vec3(0, 1, -1.1f);
    // Pedestrians have a shorter reach than gang members: one at 1.4 m is hit in the test above,
    // and 1.6 m is already a miss.
    s.ped(at + Vec3(0, -1, 1.6f));  // just out of reach
    const int64_t money = m->money;
    m->on_punch(at);
    EXPECT_TRUE(s.played("swing"));
    EXPECT_FALSE(s.played("punch"));
    EXPECT_EQ(m->money, money);
    const size_t sounds = s.sounds().size();
    m->on_punch(Vec3(static_cast<float>(NaN), 0, 0));
    // The number of sounds is unchanged, so the bad point made neither a swing nor a punch.
    EXPECT_EQ(s.sounds().size(), sounds);
}

// ---- pickpocketing ------------------------------------------------------------------------

TEST(Pickpocket, BesideAParkedCarItTakesTheWallet) {
    Street s;
    vq::main* m = s.m;
    vq::car* parked = m->cars.front().get();
    ASSERT_TRUE(parked);
    // So close to a parked car the car's own prompt would show. A pedestrian within reach takes
    // precedence over it.
    const Vec3 at = parked->global_position() + Vec3(0, 0, 2.5f);
    m->player->set_global_position(at);
    Walker* p = s.ped(at + Vec3(1.0f, 0, 0));
    s.g.frames(1);
    EXPECT_EQ(m->prompt, "Mantén [E] para robarle la cartera");
    const int64_t money = m->money, xp = m->xp;
    s.hold(true);
    s.seconds(0.5);
    EXPECT_EQ(m->prompt, "Robando la cartera…");
    // Half the ratio after half a second means the whole theft takes one second.
    EXPECT_NEAR(m->rob_ratio, 0.5, 0.02);
    s.seconds(0.45);
    EXPECT_FALSE(p->has_tag("robado"));
    // The last step alone, so the short sound is looked at before it ends.
    m->prompt.clear();
    // At 0.95 s the theft is not finished, and this step of 0.1 s takes it past the full second.
    m->_update_pickpocket(0.1);
    EXPECT_TRUE(s.played("cash"));
    s.hold(false);
    EXPECT_EQ(m->stat("carteras"), 1);
    EXPECT_TRUE(p->has_tag("robado"));
    ASSERT_EQ(p->alarms.size(), 1u);
    EXPECT_EQ(m->pp_t, 0.0);
    EXPECT_EQ(m->rob_ratio, 0.0);
    const int64_t gain = m->money - money;
    EXPECT_GE(gain, 15);
    EXPECT_LE(gain, 90);
    EXPECT_EQ(m->xp - xp, 15);
    const std::string seen = "+" + std::to_string(gain) + " €  ¡Te ha visto!";
    const std::string clean = "+" + std::to_string(gain) + " €  cartera limpia";
    // Whether the victim notices is left to chance, so exactly one of the two messages must have
    // been shown. The wanted level then has to agree with it.
    EXPECT_TRUE(s.shown(seen, 2.0) != s.shown(clean, 2.0));
    EXPECT_EQ(m->wanted >= 1, s.shown(seen, 2.0));
    // Robbed once, never again: the car's prompt comes back.
    s.g.frames(1);
    // rfind from position 0 gives 0 only if the prompt begins with these words, so the rest of the
    // car's text is left open.
    EXPECT_EQ(m->prompt.rfind("Pulsa [F]", 0), 0u);
}

TEST(Pickpocket, TheBigBagPaysHalfAsMuchAgain) {
    Street s;
    vq::main* m = s.m;
    m->upgrades["bolsa"] = true;
    const Vec3 at = s.clear_spot();
    s.ped(at + Vec3(1.0f, 0, 0));
    const int64_t money = m->money;
    s.hold(true);
    s.seconds(1.1);
    s.hold(false);
    const int64_t gain = m->money - money;
    // The usual range of 15 to 90 € grows by half: 15 gives 22.5, cut to 22, and 90 gives 135.
    EXPECT_GE(gain, 22);
    EXPECT_LE(gain, 135);
}

TEST(Pickpocket, SkipsRobbedAndLyingPedestriansForTheNextInReach) {
    Street s;
    vq::main* m = s.m;
    const Vec3 at = s.clear_spot();
    Walker* robbed = s.ped(at + Vec3(0.5f, 0, 0));
    robbed->set_tag("robado");
    Walker* lying = s.ped(at + Vec3(0.6f, 0, 0));
    lying->down_t = 4.0;
    // At 2.3 m this one is out of reach, while next at 2.1 m is within it. It comes earlier in the
    // list, so distance alone rules it out.
    Walker* far = s.ped(at + Vec3(2.3f, 0, 0));
    Walker* next = s.ped(at + Vec3(0, 0, 2.1f));
    s.hold(true);
    s.seconds(1.1);
    s.hold(false);
    EXPECT_TRUE(next->has_tag("robado"));
    EXPECT_FALSE(lying->has_tag("robado"));
    EXPECT_FALSE(far->has_tag("robado"));
    EXPECT_EQ(m->stat("carteras"), 1);
    // Someone already robbed is passed over completely and not even frightened.
    EXPECT_TRUE(robbed->alarms.empty());
}

TEST(Pickpocket, ReleasingTheKeyLosesTheProgress) {
    Street s;
    vq::main* m = s.m;
    const Vec3 at = s.clear_spot();
    Walker* p = s.ped(at + Vec3(1.0f, 0, 0));
    s.hold(true);
    s.seconds(0.7);
    s.hold(false);
    s.g.frames(1);
    EXPECT_EQ(m->pp_t, 0.0);
    EXPECT_EQ(m->rob_ratio, 0.0);
    EXPECT_EQ(m->prompt, "Mantén [E] para robarle la cartera");
    s.hold(true);
    s.seconds(0.7);
    // The two holds add up to 1.4 s, which would be enough if the first had been kept. Another
    // 0.35 s brings the second alone to 1.05 s, and the theft succeeds.
    EXPECT_FALSE(p->has_tag("robado"));
    s.seconds(0.35);
    EXPECT_TRUE(p->has_tag("robado"));
    s.hold(false);
}

TEST(Pickpocket, YieldsToEveryOtherAction) {
    struct Case {
        const char* what;
        std::function<void(Street&, const Vec3&)> set;
    };
    // Each case sets up one thing that comes before pickpocketing, and some of them move the
    // player.
    const Case cases[] = {
        {"a place's door", [](Street& s, const Vec3&) {
             const vq::Poi& door = s.m->city->pois.front();
             s.m->player->set_global_position(door.pos);
         }},
        {"in a vehicle", [](Street& s, const Vec3& at) {
             vq::car* c = s.m->_spawn_car(at + Vec3(3, 0.5f, 0), 0.0f, false, vq::origin::event, "berlina");
             // The player is put into the car directly, without the entering.
             s.m->player->vehicle = c;
         }},
        {"the input lock", [](Street& s, const Vec3&) { s.m->chat_open = true; }},
        {"a robbery's hold", [](Street& s, const Vec3&) {
             const vq::RobSpot& spot = s.m->city->rob_spots.front();
             s.m->player->set_global_position(spot.pos + Vec3(0, 0.1f, 0));
             // With no robberies on record and plenty of experience, neither count can keep the
             // spot closed, so its own hold applies.
             s.m->stats["robos"] = 0;
             s.m->xp = 100000;  // every spot's rank
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Street s;
        vq::main* m = s.m;
        const Vec3 at = s.clear_spot();
        k.set(s, at);
        // The victim is placed from where the player stands now, not from at, since the door and
        // the robbery spot lie elsewhere.
        Walker* p = s.ped(m->player->global_position() + Vec3(0.8f, 0, 0));
        s.hold(true);
        // Holding for 1.2 s would be enough for a whole theft, so an untouched victim shows that
        // it never began.
        s.seconds(1.2);
        EXPECT_EQ(m->pp_t, 0.0);
        EXPECT_FALSE(p->has_tag("robado"));
        EXPECT_NE(m->prompt, "Robando la cartera…");
        // Neither prompt may appear, so the theft is not even offered while something else has the
        // key.
        EXPECT_NE(m->prompt, "Mantén [E] para robarle la cartera");
        EXPECT_EQ(m->stat("carteras"), 0);
        s.hold(false);
    }
}
