/*
 * Checks how another player's avatar follows the states and looks it is sent. The first tests feed
 * one avatar directly in a single-player game, with a hand-moved clock where arrival times matter;
 * the later ones run several games or a bare client over loopback and step them together until a
 * condition holds. A state names the car by number: -1 is on foot, -2 a vehicle of the player's
 * own, shown as a ghost, and 0 or more an index into the shared car list. Most checks turn on who
 * holds a car and when it is handed back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "os/clock.h"
#include "render/label3d.h"
#include "people/character.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using eng::Vec3;
using vq::car;
using vq::remote_player;
using vqtest::Game;

namespace {

void pause_io() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Runs frames of every game until the condition holds (about 20 s at most).
template <class F>
bool all_until(std::initializer_list<Game*> games, F cond, int limit = 4000) {
    // The condition is tested before each round and once more on return, so one that is met runs
    // twice. Conditions that poll a link or send a packet must tolerate that.
    for (int i = 0; i < limit && !cond(); ++i) {
        for (Game* g : games) g->frames(1);
        pause_io();
    }
    return cond();
}

// A clock the avatar's arrival times read, moved by hand.
struct HandClock : eng::ManualClock {
    // The clock is installed for the whole process and taken out again by the destructor. Tests
    // declare it before the game, so it is destroyed after the game that reads it.
    HandClock() {
        ms = 10'000;
        eng::set_clock(this);
    }
    ~HandClock() override { eng::set_clock(nullptr); }
};

// A started single-player game and one avatar in it.
struct Solo {
    Game g{{}};
    remote_player* r = nullptr;
    Solo() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        // Peer 7 has no connection behind it: the tests hand states to its avatar directly, so
        // nothing depends on network timing.
        r = g.m->net->_avatar(7);
        g.frames(1);
    }
    // The index is also the car number that a state carries, so parked(2) is the car a state with
    // number 2 claims.
    car* parked(int i) const { return g.m->cars[static_cast<size_t>(i)].get(); }
    Vec3 near_spawn(float dx) const { return g.m->city->spawn_point + Vec3(dx, 0.0f, 0.0f); }
};

// A bare client of the game's own procedure table that says whatever it likes.
struct RawClient {
    eng::Multiplayer link;
    RawClient() {
        // The table comes from the game itself, so a call made here matches the procedures the
        // other end has registered.
        for (auto& p : vq::net::procedures()) link.add_procedure(std::move(p));
    }
    // Both ends have to be driven for the handshake to finish: all_until steps the game, and the
    // condition polls this link.
    bool connect(Game& g, int port) {
        if (!link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
        return all_until({&g}, [&] {
            link.poll();
            return link.status() == eng::LinkStatus::connected;
        });
    }
};

}  // namespace

TEST(Avatars, TheFirstStatePlacesAtOnceAndLaterOnesBlendTowardTheTarget) {
    HandClock clock;
    Solo s;
    const Vec3 a = s.near_spawn(4.0f);
    s.r->apply_state(a, 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
    // No frame has run since the state arrived, so the position must have been set by apply_state
    // itself and not by blending.
    EXPECT_EQ(s.r->global_position(), a);
    clock.ms += 100;
    s.r->apply_state(a + Vec3(2.0f, 0, 0), 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
    s.g.frames(1);
    // One frame is 1/60 s, so the fraction is 12 / 60 = 0.2, or about 0.4 m of the 2 m. The bounds
    // leave room for the target itself being carried a little further in that frame.
    const float moved = s.r->global_position().x - a.x;
    EXPECT_GT(moved, 0.2f);
    EXPECT_LT(moved, 1.0f);  // the fraction 12 x frame time of the way, not all of it
}

TEST(Avatars, FarJumpsSnapFastStepsAreNotCarriedOnAndMotionEndsAfterAFifthOfASecondAndMore) {
    HandClock clock;
    Solo s;
    const Vec3 a = s.near_spawn(0.0f);
    s.r->apply_state(a, 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
    // 30 m away: there at once.
    clock.ms += 100;
    s.r->apply_state(a + Vec3(30.0f, 0, 0), 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
    s.g.frames(1);
    EXPECT_NEAR(s.r->global_position().x, a.x + 30.0f, 0.5f);

    struct Case {
        float step;      // metres in 0.1 s
        double limit;    // the teleport speed of the body or the car
        bool carried;
    };
    // 5 m in 0.1 s is 50 m/s, below the limit of 60, so the speed is kept as an estimate. 7 m is
    // 70 m/s and counts as a jump, which leaves the estimate at zero.
    for (const Case& c : {Case{5.0f, 60.0, true}, Case{7.0f, 60.0, false}}) {
        // A new game for each step, so that no speed estimated in the case before can carry over.
        Solo t;
        t.r->apply_state(a, 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
        clock.ms += 100;
        t.r->apply_state(a + Vec3(c.step, 0, 0), 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
        EXPECT_EQ(glm::length(t.r->est_vel) > 0.0f, c.carried) << c.step;
    }
    // A car at 80 m/s is carried on, at 100 m/s it is not.
    for (const auto& [step, carried] : {std::pair{8.0f, true}, std::pair{10.0f, false}}) {
        Solo t;
        // The body stays at the same spot in both states and just the car's position changes, so
        // the speed found must come from the car.
        t.r->apply_state(a, 0.0f, 0.0, -2, a, 0.0f, 0);
        clock.ms += 100;
        t.r->apply_state(a, 0.0f, 0.0, -2, a + Vec3(step, 0, 0), 0.0f, 0);
        EXPECT_EQ(glm::length(t.r->car_vel) > 0.0f, carried) << step;
    }

    // Moving on by the estimate for 0.3 s after the last state, then settled.
    Solo m;
    m.r->apply_state(a, 0.0f, 4.0, -1, Vec3(0.0f), 0.0f, 0);
    clock.ms += 100;
    m.r->apply_state(a + Vec3(1.0f, 0, 0), 0.0f, 4.0, -1, Vec3(0.0f), 0.0f, 0);
    // Read before a frame runs: this is the target as the second state set it, 1 m on from the
    // first after 0.1 s, which gives an estimate of 10 m/s.
    const float t0 = m.r->target_pos.x;
    m.g.frames(6);  // 0.1 s
    EXPECT_GT(m.r->target_pos.x, t0);
    m.g.frames(18);  // 0.4 s in all
    // 24 frames have passed by now, beyond the 0.3 s for which the target is carried on. The 60
    // frames that follow must leave it exactly here while the body closes the remaining gap.
    const float settled = m.r->target_pos.x;
    m.g.frames(60);
    EXPECT_EQ(m.r->target_pos.x, settled);
    EXPECT_NEAR(m.r->global_position().x, settled, 0.01f);
    // 60 % of 10 m/s is 6 m/s, so 0.3 s adds at most 1.8 m; the 0.1 m on top covers the frame in
    // which the limit is crossed.
    EXPECT_LT(settled - t0, 0.3f * 6.0f + 0.1f);  // 60 % of 10 m/s for at most 0.3 s
}

TEST(Avatars, TheTagShowsStarsAndTheBountyFromThreeStars) {
    Solo s;
    s.r->set_display_name("Beto");
    struct Case {
        int wanted;
        std::string text;
    };
    for (const Case& c : {Case{0, "Beto"}, Case{2, "Beto  ★★"}, Case{3, "Beto  ★★★\nSE BUSCA · 2100 €"},
                          Case{9, "Beto  ★★★★★\nSE BUSCA · 3300 €"}}) {
        // The number of stars is capped: a wanted value of 9 still draws five. Two stars add no
        // second line, as the bounty begins at three.
        s.r->apply_state(s.near_spawn(3.0f), 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, c.wanted);
        EXPECT_EQ(s.r->tag_text(), c.text);
        ASSERT_TRUE(s.r->tag);
        EXPECT_EQ(s.r->tag->text, c.text);
        // White is kept for players who are not wanted; one star or more tints the tag.
        EXPECT_EQ(s.r->tag->modulate == (eng::Color{1, 1, 1, 1}), c.wanted == 0) << c.wanted;
    }
}

TEST(Avatars, LookAndStateInEitherOrderEndInAGhostOfTheRightTypeAndPaint) {
    // Look and state are separate messages, so an avatar may hear of its car before it knows the
    // type and paint, or the other way round. Both orders have to end the same.
    for (bool look_first : {true, false}) {
        Solo s;
        const Vec3 at = s.near_spawn(8.0f);
        if (look_first) s.r->set_look(-2, "deportivo", "00ff00");
        s.r->apply_state(at, 0.0f, 0.0, -2, at, 1.0f, 0);
        if (!look_first) {
            // The vehicle class's own choice first, then the look replaces it on the next state.
            ASSERT_TRUE(s.r->ghost);
            s.r->set_look(-2, "deportivo", "00ff00");
            s.g.frames(1);
            s.r->apply_state(at, 0.0f, 0.0, -2, at, 1.0f, 0);
        }
        s.g.frames(2);
        // Fetched after the last state, because a look of another type may have replaced the ghost
        // made earlier.
        car* g = s.r->ghost.get();
        ASSERT_TRUE(g) << look_first;
        EXPECT_EQ(s.r->car.get(), g);
        EXPECT_EQ(g->car_id, vq::origin::ghost);
        EXPECT_TRUE(g->remote_driven);
        EXPECT_EQ(g->type_id, "deportivo");
        EXPECT_EQ(vq::html_color(g->paint), "00ff00");
        EXPECT_FALSE(s.r->model->visible());
        // Out of it: the ghost goes and the body shows again.
        s.r->apply_state(at, 0.0f, 0.0, -1, Vec3(0.0f), 0.0f, 0);
        s.g.frames(1);
        EXPECT_FALSE(s.r->ghost);
        EXPECT_TRUE(s.r->model->visible());
    }
}

TEST(Avatars, BadLookPartsKeepWhatTheCarOrBodyHad) {
    Solo s;
    const Vec3 at = s.near_spawn(8.0f);
    // The type is unknown and the paint has five digits. The state that follows must still produce
    // a car of a type that exists.
    s.r->set_look(-2, "cohete", "12345");
    s.r->apply_state(at, 0.0f, 0.0, -2, at, 0.0f, 0);
    car* g = s.r->ghost.get();
    ASSERT_TRUE(g);
    s.g.frames(1);
    EXPECT_TRUE(car::find_type(g->type_id));
    const std::string paint = vq::html_color(g->paint);
    // Paint is accepted as exactly six hex digits: these are one short, one long, one with a hash
    // sign, one with letters beyond f and one with eight digits.
    for (const char* bad : {"12345", "1234567", "#00ff00", "gg0000", "00ff00ff"}) {
        s.r->set_look(-2, g->type_id, bad);
        EXPECT_EQ(vq::html_color(g->paint), paint) << bad;
    }
    // A valid paint takes effect at once, without a new state or frame. That shows the values
    // above were refused and not merely waiting. The type is the ghost's own, so the car in hand
    // stays the same.
    s.r->set_look(-2, g->type_id, "0000ff");
    EXPECT_EQ(vq::html_color(g->paint), "0000ff");
}

TEST(Avatars, BrakeLightsFollowTheFlagAndLeavingHandsAParkedCarBack) {
    Solo s;
    car* c = s.parked(2);
    ASSERT_TRUE(c);
    const Vec3 at = c->global_position();
    // The last argument holds flags, and the value 4 lights the brakes; the next state sends 0 and
    // must put them out again.
    s.r->apply_state(at, 0.0f, 0.0, 2, at, 0.0f, 0, 4);
    EXPECT_EQ(s.r->car.get(), c);
    EXPECT_TRUE(c->remote_driven);
    EXPECT_TRUE(c->brake_on);
    s.r->apply_state(at, 0.0f, 0.0, 2, at, 0.0f, 0, 0);
    EXPECT_FALSE(c->brake_on);
    s.r->leave();
    EXPECT_FALSE(c->remote_driven);
    s.g.frames(1);
    // A shared car outlives the avatar's hold on it: leaving ends the remote driving but keeps the
    // car in the list, whereas a ghost goes away with its driver.
    EXPECT_TRUE(s.g.m->cars[2]);
}

TEST(Avatars, AClaimOnACarSomeoneHoldsShowsAGhostAndTheFirstHolderKeepsIt) {
    Solo s;
    car* c = s.parked(1);
    ASSERT_TRUE(c);
    remote_player* other = s.g.m->net->_avatar(8);
    s.g.frames(1);
    const Vec3 at = c->global_position();
    s.r->apply_state(at, 0.0f, 0.0, 1, at, 0.0f, 0);
    // The second claim names the same car from 1 m further along. The avatar gets a ghost of the
    // same type to sit in, and the car stays with its first holder.
    other->apply_state(at, 0.0f, 0.0, 1, at + Vec3(1, 0, 0), 0.0f, 0);
    EXPECT_EQ(s.r->car.get(), c);
    ASSERT_TRUE(other->ghost);
    EXPECT_EQ(other->car.get(), other->ghost.get());
    EXPECT_EQ(other->ghost->type_id, c->type_id);
    // The local player's own car.
    vq::player* p = s.g.m->player.get();
    car* mine = s.parked(3);
    p->set_global_position(mine->global_position() + Vec3(1, 0, 0));
    p->try_enter();
    // The claim below means something only if the local player really sits in this car, so the
    // test stops here otherwise.
    ASSERT_EQ(p->vehicle.get(), mine);
    s.r->apply_state(at, 0.0f, 0.0, 3, mine->global_position(), 0.0f, 0);
    EXPECT_EQ(p->vehicle.get(), mine);
    EXPECT_FALSE(mine->remote_driven);
    EXPECT_FALSE(c->remote_driven);  // the first car went back when he changed
    // The refused claim still counts as a change of car: the avatar lets go of car 1 and ends up
    // in a ghost instead of car 3.
    EXPECT_EQ(s.r->car.get(), s.r->ghost.get());
}

TEST(Avatars, TwoPlayersSeeEachOtherWalkAndDriveThroughADedicatedServer) {
    int port = vqtest::free_port();
    Game server({"--servidor", vqtest::port_switch(port)});
    Game ana({});
    Game beto({});
    const std::string addr = fmt::format("127.0.0.1:{}", port);
    ASSERT_EQ(ana.m->start_game("join", addr, "Ana"), "");
    ASSERT_EQ(beto.m->start_game("join", addr, "Beto"), "");
    // The three games have to advance together, since a link moves along with its own game's
    // frames and the server passes messages between the two players.
    auto run = [&](auto cond) { return all_until({&server, &ana, &beto}, cond); };
    ASSERT_TRUE(run([&] { return ana.m->net->can_send() && beto.m->net->can_send(); }));
    const int beto_id = beto.m->net->link()->id();
    const int ana_id = ana.m->net->link()->id();
    // Looked up anew at each use: the avatar does not exist until Beto is known to Ana, and it is
    // gone once he leaves.
    auto beto_at_ana = [&]() -> remote_player* {
        auto it = ana.m->net->remotes.find(beto_id);
        return it == ana.m->net->remotes.end() ? nullptr : it->second.get();
    };
    ASSERT_TRUE(run([&] { return beto_at_ana() && beto_at_ana()->display_name == "Beto"; }));
    ASSERT_TRUE(run([&] {
        auto it = beto.m->net->remotes.find(ana_id);
        return it != beto.m->net->remotes.end() && it->second && it->second->display_name == "Ana";
    }));
    // The dedicated server passes on the players' messages but makes no avatars for them.
    EXPECT_TRUE(server.m->net->remotes.empty());

    // Walking.
    vq::player* bp = beto.m->player.get();
    const Vec3 walk = beto.m->city->spawn_point + Vec3(6.0f, 0.0f, 3.0f);
    bp->set_global_position(walk);
    ASSERT_TRUE(run([&] { return glm::distance(beto_at_ana()->global_position(), bp->global_position()) < 0.5f; }));

    // Driving a shared parked car: Ana sees that car go, then left where Beto left it.
    car* theirs = beto.m->cars[4].get();
    car* mine = ana.m->cars[4].get();
    bp->set_global_position(theirs->global_position() + Vec3(1, 0, 0));
    bp->try_enter();
    ASSERT_EQ(bp->vehicle.get(), theirs);
    ASSERT_TRUE(run([&] { return beto_at_ana()->car.get() == mine && mine->remote_driven; }));
    // The car may settle against whatever stands there: Ana follows where it really is.
    const Vec3 parked = theirs->global_position();
    theirs->set_global_position(parked + Vec3(0.0f, 0.0f, 9.0f));
    // The two copies agreeing is not enough, as they would also agree if the car had slid back to
    // its old place. The second distance rules that out.
    ASSERT_TRUE(run([&] {
        return glm::distance(mine->global_position(), theirs->global_position()) < 0.3f &&
               glm::distance(mine->global_position(), parked) > 5.0f;
    }));
    bp->exit_vehicle();
    // Leaving the car is announced with its final place, which Ana files under the car's index.
    // The avatar must also have let go, or the car would still follow Beto's states.
    ASSERT_TRUE(run([&] { return ana.m->net->moved_cars.count(4) && !mine->remote_driven; }));
    EXPECT_NEAR(glm::distance(ana.m->net->moved_cars[4].first, theirs->global_position()), 0.0f, 0.01f);
    // The driver notes his own move too, so he can tell players who join later.
    EXPECT_EQ(beto.m->net->moved_cars.count(4), 1u);

    // A vehicle of his own: a ghost car of its type and paint.
    car* own = beto.m->_spawn_car(walk + Vec3(0, 0, 6), 0.0f, false, vq::origin::garage, "muscle");
    beto.m->cars.emplace_back(own);
    beto.frames(1);
    own->set_paint({1.0f, 0.0f, 1.0f, 1.0f});
    bp->set_global_position(own->global_position() + Vec3(1, 0, 0));
    bp->try_enter();
    ASSERT_EQ(bp->vehicle.get(), own);
    // Type and paint may arrive after the state that first shows the ghost, so the wait covers
    // them as well. The paint set above, red and blue at full and no green, reads back as ff00ff.
    ASSERT_TRUE(run([&] {
        car* g = beto_at_ana()->ghost.get();
        return g && beto_at_ana()->car.get() == g && g->type_id == "muscle" && vq::html_color(g->paint) == "ff00ff";
    }));

    // A newcomer hears of the moved car from every player, and leaving drops the avatar.
    Game cris({});
    ASSERT_EQ(cris.m->start_game("join", addr, "Cris"), "");
    ASSERT_TRUE(all_until({&server, &ana, &beto, &cris}, [&] { return cris.m->net->moved_cars.count(4) == 1; }));
    // The car in the newcomer's own world has to stand at the new place, not just the entry in her
    // list.
    EXPECT_NEAR(glm::distance(cris.m->cars[4]->global_position(), theirs->global_position()), 0.0f, 0.3f);
    beto.m->net->link()->close();
    // Beto's game is no longer stepped; his avatar must go on the strength of the closed link
    // alone.
    ASSERT_TRUE(all_until({&server, &ana, &cris}, [&] { return !beto_at_ana(); }));
}

TEST(Avatars, AHostileClientMovesNoCarAndTakesNobodysSeat) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    vq::player* p = g.m->player.get();
    car* mine = g.m->cars[0].get();
    p->set_global_position(mine->global_position() + Vec3(1, 0, 0));
    p->try_enter();
    ASSERT_EQ(p->vehicle.get(), mine);
    // Half a second for the cars to come to rest, so that the places noted below do not drift by
    // themselves.
    g.frames(30);

    // The shared parked cars come first in the list, so indices from this count upwards belong to
    // other cars.
    const size_t parked = g.m->city->parked_spots.size();
    std::vector<Vec3> was;
    std::vector<std::string> paint;
    for (size_t i = 0; i < parked; ++i) {
        was.push_back(g.m->cars[i]->global_position());
        paint.push_back(vq::html_color(g.m->cars[i]->paint));
    }

    RawClient bad;
    ASSERT_TRUE(bad.connect(g, g.m->net->PORT));
    const int id = bad.link.id();
    const Vec3 near = mine->global_position() + Vec3(3, 0, 0);
    const Vec3 far(10'000.0f, 0.0f, 10'000.0f);
    // The fields the cases vary are the body's position, the car number and the car's position;
    // the rest are sent as zero.
    auto st = [&](const Vec3& pos, int car_id, const Vec3& cp) {
        bad.link.call("st", {pos, 0.0, 0.0, car_id, cp, 0.0, 0, 0});
    };
    bad.link.call("ev_hello", {"Malo", "zombi|gorra"});
    st(near, static_cast<int>(parked), near);  // a traffic car's index
    st(near, static_cast<int>(parked) + 40, near);
    st(near, 0, near + Vec3(0, 0, 20));  // the car Ana drives
    // Here body and car agree with each other but lie far from car 5; in the next call the body is
    // near and the car's position is far away.
    st(far, 5, far);
    st(near, 6, far);
    bad.link.call("ev_look", {1, "berlina", "ff00ff"});  // a car it does not hold
    // An exit for a car this client was never accepted as driving, which would put the car at the
    // far point if it were obeyed.
    bad.link.call("ev_car_exit", {2, far, 0.0});
    // The list a newcomer would be sent, with one entry that moves car 3 far away and one whose
    // key is not a number.
    bad.link.call("ev_cars", {eng::VariantMap{{"3", eng::VariantList{far, 0.0}}, {"x", eng::VariantList{near, 0.0}}}});
    bad.link.call("ev_skin", {"zombi"});
    // Last, a state Ana believes: on foot beside her.
    const Vec3 last = near + Vec3(0, 0, 1);
    st(last, -1, Vec3(0.0f));

    auto avatar = [&]() -> remote_player* {
        auto it = g.m->net->remotes.find(id);
        return it == g.m->net->remotes.end() ? nullptr : it->second.get();
    };
    // States travel unreliably: under load the last one may be lost, so it is sent again until it lands.
    ASSERT_TRUE(all_until({&g}, [&] {
        // The exact target shows that this very state was taken and not one of the earlier ones.
        if (avatar() && avatar()->target_pos == last) return true;
        st(last, -1, Vec3(0.0f));
        return false;
    }));
    g.frames(30);
    EXPECT_EQ(p->vehicle.get(), mine);
    EXPECT_FALSE(mine->remote_driven);
    // Starts at 1 because car 0 is the one Ana drives, which is checked just above.
    for (size_t i = 1; i < parked; ++i) {
        car* c = g.m->cars[i].get();
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->remote_driven) << i;
        EXPECT_LT(glm::distance(c->global_position(), was[i]), 0.5f) << i;
        EXPECT_EQ(vq::html_color(c->paint), paint[i]) << i;
    }
    EXPECT_TRUE(g.m->net->moved_cars.empty());
    EXPECT_EQ(avatar()->display_name, "Malo");
    ASSERT_TRUE(avatar()->body);
    // A skin that is refused is replaced by one picked from the peer's number: id 8 gives 1 + 8 %
    // 3 = 3, so the index lies between 1 and 3.
    EXPECT_EQ(avatar()->body->skin, vq::character::SKINS[1 + id % 3]);
    EXPECT_EQ(avatar()->body->acc_nodes.count("gorra"), 0u);
}

TEST(Avatars, ADedicatedServerWritesAGreetingOnlyWhenTheNameIsNewAndOnceASecondAtMost) {
    HandClock clock;
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    RawClient eva;
    ASSERT_TRUE(eva.connect(g, port));
    const int id = eva.link.id();
    // rfind with position 0 matches at the start of a line only, so text further along does not
    // count.
    auto count = [&](const std::string& prefix) {
        return std::count_if(g.lines.begin(), g.lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    const std::string any = fmt::format("[servidor] {} se llama ", id);
    // Forty equal greetings may cost one line at most. The two names after them fall within the
    // same second by the hand clock, so they are taken but not yet printed.
    for (int i = 0; i < 40; ++i) eva.link.call("ev_hello", {"Eva"}, eng::SERVER_PEER);
    eva.link.call("ev_hello", {"Eve"}, eng::SERVER_PEER);
    eva.link.call("ev_hello", {""}, eng::SERVER_PEER);
    // The name itself is updated without waiting for the printed line. An empty name becomes the
    // default one built from the peer's number.
    ASSERT_TRUE(all_until({&g}, [&] { return g.m->net->names[id] == fmt::format("Jugador {}", id); }));
    g.frames(10);
    EXPECT_EQ(count(any), 1);
    EXPECT_TRUE(g.printed(any + "Eva"));
    clock.ms += 1000;
    g.frames(2);
    // With the second over, one line is written for the name as it now stands; Eve, replaced in
    // between, is not printed.
    EXPECT_EQ(count(any), 2);
    EXPECT_TRUE(g.printed(any + fmt::format("Jugador {}", id)));
    clock.ms += 5000;
    g.frames(2);
    // More time alone gives no further line, because the name has not changed since the last one.
    EXPECT_EQ(count(any), 2);
}
