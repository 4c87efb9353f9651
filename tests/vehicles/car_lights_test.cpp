#include <gtest/gtest.h>

#include <cmath>

#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "os/random.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "vehicles/test_ground.h"
#include "world/city.h"

using vq::car;
using vq::city;
using vq::Crossing;

namespace {

constexpr float kTop = vqtest::kGroundTop;
constexpr float kFaceX = -1.57079633f;  // a vehicle's front (-z) along +x

class LightDriving : public vqtest::TestGround<> {
protected:
    void before_root() override { eng::rng().set_seed(11); }

    // A traffic car in the right-hand lane of the road from `from` to `to` (along +x).
    car* traffic(Crossing from, Crossing to, float along) {
        const eng::Vec3 a = city::intersection(from);
        car* c = m->_spawn_car({a.x + along, kTop - 0.1f, a.z + 3.2f}, kFaceX, false, vq::origin::traffic, "berlina");
        c->is_civil = true;
        c->route_prev = from;
        c->route_next = to;
        m->cars.emplace_back(c);
        return c;
    }
    // Sets the city's light clock to `clock` by running it on.
    void set_clock(double clock) {
        city* c = m->city.get();
        c->update_props(std::fmod(clock - c->light_clock() + 24.0, 24.0));
    }
    static float flat(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

}  // namespace

TEST_F(LightDriving, TrafficStopsBeforeARedInnerCrossingAndDrivesOnAtGreen) {
    const Crossing from{3, 3}, to{4, 3};
    set_clock(0.0);  // travel along x is red for 12 s
    car* c = traffic(from, to, 10.0f);
    steps(8 * 60);
    ASSERT_EQ(m->city->light_state(1), 0);
    EXPECT_LT(std::abs(c->speed), 0.5);
    EXPECT_EQ(c->route_prev, from);
    const float gap = flat(c->global_position(), city::intersection(to));
    EXPECT_GT(gap, 8.0f);
    EXPECT_LT(gap, 17.5f);

    set_clock(12.0);  // green
    int n = 0;
    for (; n < 8 * 60 && c->route_prev == from; ++n) steps(1);
    EXPECT_EQ(c->route_prev, to) << "never drove on";
}

TEST_F(LightDriving, OuterCrossingsHaveNoLights) {
    // Ground out to the city's edge, under road line 3.
    solid({120, 1, 40}, {540, kTop - 0.5f, city::road_line(3)});
    const Crossing from{7, 3}, to{8, 3};
    set_clock(0.0);
    car* c = traffic(from, to, 10.0f);
    int n = 0;
    for (; n < 10 * 60 && c->route_prev == from; ++n) steps(1);
    EXPECT_EQ(m->city->light_state(1), 0);  // still red for it
    EXPECT_EQ(c->route_prev, to) << "stopped at an outer crossing";
}

TEST_F(LightDriving, AStoppedClockHoldsTheLights) {
    set_clock(5.0);
    tree.time_scale().set(eng::TimeSource::Pause, 0.0);
    steps(120);
    EXPECT_NEAR(m->city->light_clock(), 5.0, 1e-9);
    tree.time_scale().restore(eng::TimeSource::Pause);
    steps(60);
    EXPECT_NEAR(m->city->light_clock(), 6.0, 0.05);
}
