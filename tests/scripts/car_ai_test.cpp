#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "car.h"
#include "city.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "main.h"
#include "os/files.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "player.h"
#include "sfx.h"

using vq::car;
using vq::city;
using vq::Crossing;

namespace {

// A flat test ground high above the city, under the crossings 2..6 of both axes.
constexpr float kTop = 500.5f;
constexpr float kHalfPi = 1.57079633f;

// Yaw that points a vehicle's front (-z) along +x.
constexpr float kFaceX = -kHalfPi;

class AiDriving : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vq_ai_XXXXXX";
        dir_ = mkdtemp(tmpl);
        eng::set_user_data_dir(dir_);
        eng::rng().set_seed(11);
        auto g = std::make_unique<vq::main>();
        m = g.get();
        tree.root()->add_child(std::move(g));
        auto ground = std::make_unique<eng::StaticBody3D>(
            m->city->world(), std::vector<eng::Shape>{eng::Shape::box({400, 1, 400})});
        ground->set_position({300, kTop - 0.5f, 300});
        m->add_child(std::move(ground));
        auto p = std::make_unique<vq::player>();
        p->main = m;
        me = static_cast<vq::player*>(m->add_child(std::move(p)));
        m->player = me;
        me->set_global_position({1300.0f, kTop - 0.1f, 1300.0f});  // far away
    }
    void TearDown() override {
        tree.root()->remove_child(m).reset();
        eng::set_user_data_dir("");
        eng::remove_path(dir_, true);
    }

    // A point on the test ground over a city position.
    static eng::Vec3 up_top(eng::Vec3 p) { return {p.x, kTop - 0.1f, p.z}; }

    // A traffic car in the right-hand lane of the road from `from` to `to`
    // (along +x), `along` metres past `from`.
    car* traffic(Crossing from, Crossing to, float along) {
        const eng::Vec3 a = city::intersection(from);
        car* c = m->_spawn_car(up_top(a + eng::Vec3(along, 0, 3.2f)), kFaceX, false, vq::origin::traffic, "berlina");
        c->is_civil = true;
        c->route_prev = from;
        c->route_next = to;
        m->cars.emplace_back(c);
        return c;
    }

    void steps(int n) {
        for (int i = 0; i < n; ++i) loop.step(1.0 / 60.0);
    }

    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    vq::main* m = nullptr;
    vq::player* me = nullptr;
    std::string dir_;
};

float flat(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST_F(AiDriving, TrafficKeepsToItsLaneAndTurnsOnAtTheNextCrossing) {
    const Crossing from{3, 3}, to{4, 3};
    car* c = traffic(from, to, 10.0f);
    const float lane_z = city::intersection(from).z + 3.2f;
    const float end_x = city::intersection(to).x;
    float worst = 0.0f;
    double fastest = 0.0;
    int n = 0;
    for (; n < 900 && c->route_prev == from; ++n) {
        steps(1);
        if (c->global_position().x < end_x - 10.0f) worst = std::max(worst, std::abs(c->global_position().z - lane_z));
        fastest = std::max(fastest, c->speed);
    }
    ASSERT_EQ(c->route_prev, to) << "never reached the crossing";
    EXPECT_LT(worst, 0.5f);
    EXPECT_NEAR(fastest, 11.0, 0.5);  // the straight-road limit
    // The next road leaves the crossing, never back the way it came.
    const std::vector<Crossing> out = city::neighbors(to);
    EXPECT_NE(std::find(out.begin(), out.end(), c->route_next), out.end());
    EXPECT_NE(c->route_next, from);

    // It makes the turn and reaches the following crossing too.
    const Crossing third = c->route_next;
    for (n = 0; n < 1200 && c->route_prev == to; ++n) steps(1);
    EXPECT_EQ(c->route_prev, third);
}

TEST_F(AiDriving, TrafficQueuesBehindACarAheadAndDrivesOnWhenItLeaves) {
    car* c = traffic({3, 3}, {4, 3}, 5.0f);
    car* ahead = m->_spawn_car(c->global_position() + eng::Vec3(30, 0, 0), kFaceX, false, vq::origin::event,
                               "berlina");
    m->cars.emplace_back(ahead);
    steps(600);  // 10 s: far longer than it takes to stop
    EXPECT_DOUBLE_EQ(c->speed, 0.0);
    const float gap = glm::distance(c->global_position(), ahead->global_position());
    EXPECT_GT(gap, 5.0f);
    EXPECT_LT(gap, 9.0f);
    EXPECT_DOUBLE_EQ(c->reverse_t, 0.0);  // waiting in a queue is not being stuck

    ahead->queue_free();
    steps(120);
    EXPECT_GT(c->speed, 3.0);
}

TEST_F(AiDriving, TrafficWaitsForThePlayerStandingInItsLane) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    const eng::Vec3 start = c->global_position();
    me->set_global_position(start + eng::Vec3(5, 0, 0));
    steps(150);  // 2.5 s
    EXPECT_DOUBLE_EQ(c->speed, 0.0);
    EXPECT_LT(flat(c->global_position(), start), 0.1f);
    // Past 1.8 s of waiting it honks (the timer drops to -3) when there is a sound bank.
    if (m->sfx)
        EXPECT_LT(c->honk_t, 0.0);
    else
        EXPECT_GT(c->honk_t, 1.8);
}

TEST_F(AiDriving, PursuitSteersTowardItsTargetAndClosesIn) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(0, 0, 20));
    car* c = m->_spawn_car(at, 0.0f, true, vq::origin::police);  // front toward -z
    ASSERT_TRUE(c->ai_target.valid());
    me->set_global_position(at + eng::Vec3(-14, 0, -18));  // ahead and to the left, near
    steps(1);
    EXPECT_GT(c->steer_vis, 0.0);
    EXPECT_FALSE(c->has_wp);
    float best = flat(c->global_position(), me->global_position());
    for (int n = 0; n < 300 && best > 5.0f; ++n) {
        steps(1);
        best = std::min(best, flat(c->global_position(), me->global_position()));
    }
    EXPECT_LT(best, 5.0f);
}

TEST_F(AiDriving, FarPursuitHeadsForTheNearestCrossingFirst) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(0, 0, 20));
    car* c = m->_spawn_car(at, 0.0f, true, vq::origin::police);
    me->set_global_position(at + eng::Vec3(120, 0, 0));
    steps(1);
    ASSERT_TRUE(c->has_wp);
    const eng::Vec3 near = city::intersection(city::idx_of(at));
    EXPECT_LT(flat(c->waypoint, near), 0.01f);
    // Once there, the next crossing is the neighbour toward the target.
    for (int n = 0; n < 600 && flat(c->waypoint, near) < 0.01f; ++n) steps(1);
    EXPECT_LT(flat(c->waypoint, city::intersection({5, 4})), 0.01f);
}

TEST_F(AiDriving, AnswersStayWithinRange) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    car* pc = m->_spawn_car(c->global_position() + eng::Vec3(-6, 0, 0), kFaceX, true, vq::origin::police);
    struct Case {
        const char* what;
        float yaw;         // of the traffic car
        int wanted;
        double police_speed;
        double reverse_t;  // of both
    };
    const Case cases[] = {
        {"on course", kFaceX, 0, 0.0, 0.0},
        {"aim behind", -kFaceX, 0, 0.0, 0.0},
        {"aim to the side", 0.0f, 0, 0.0, 0.0},
        {"yielding while turned", 0.2f, 1, 20.0, 0.0},
        {"reversing", -kFaceX, 0, 0.0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->set_rotation({0.0f, k.yaw, 0.0f});
        m->wanted = k.wanted;
        m->police_cars.clear();
        m->police_cars.emplace_back(pc);
        pc->speed = k.police_speed;
        c->yield_t = 0.0;
        c->reverse_t = pc->reverse_t = k.reverse_t;
        for (const car::Controls& a : {c->_traffic_ai(1.0 / 60.0), pc->_pursuit_ai(1.0 / 60.0)}) {
            EXPECT_GE(a.throttle, -1.0);
            EXPECT_LE(a.throttle, 1.0);
            EXPECT_GE(a.steer, -1.0);
            EXPECT_LE(a.steer, 1.0);
        }
        EXPECT_EQ(c->yielding, k.wanted > 0);
    }
}
