// Cost of the collision queries the city asks for: rays and sweeps among
// 5,000 static boxes, and a physics step with 60 sliding bodies.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "os/random.h"
#include "physics/physics_world.h"

using namespace eng;

namespace {

// Builds a random city of boxes, then times adding them, the first steps, rays, capsule sweeps and
// finally moving bodies. The order matters: the first steps settle the broad phase before any
// query, and the movers are created after the queries, which therefore meet static bodies only.
// One generator with a fixed seed supplies all the random values, so an extra draw early on
// changes everything placed later.
double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    PhysicsWorld w;
    w.set_gravity(Vec3(0, -22, 0));
    Random rng(1234);
    auto rf = [&](double a, double b) { return static_cast<float>(rng.uniform(a, b)); };
    const float half = 700.0f;

    BodyDesc ground;
    ground.shapes = {Shape::box(Vec3(2 * half, 1, 2 * half))};
    // The box is 1 m thick and centred half a metre down, which puts its top at y = 0, where the
    // buildings stand.
    ground.transform.origin = Vec3(0, -0.5f, 0);
    w.create(ground);

    double t0 = now_us();
    for (int i = 0; i < 5000; ++i) {
        BodyDesc d;
        Vec3 size(rf(2, 20), rf(3, 40), rf(2, 20));
        d.shapes = {Shape::box(size)};
        // Turned about the vertical axis only and raised by half its height, so the base rests on
        // the ground: a 10 m box has its centre at y = 5.
        d.transform = Transform3D(basis_from_euler(Vec3(0, rf(0, 3.14159), 0)),
                                  Vec3(rf(-half, half), size.y * 0.5f, rf(-half, half)));
        w.create(d);
    }
    double t_add = now_us() - t0;
    // The first steps sort the resting bodies into the broad phase's fixed tree.
    t0 = now_us();
    for (int i = 0; i < 3; ++i) w.step(1.0f / 60.0f);
    double t_first = now_us() - t0;
    std::printf("[bench] 5000 static boxes: %.1f ms to add, %.1f ms for the first steps\n", t_add / 1000,
                t_first / 1000);

    const int rays = 20000;
    int hits = 0;
    t0 = now_us();
    for (int i = 0; i < rays; ++i) {
        Vec3 a(rf(-half, half), rf(0.5, 10), rf(-half, half));
        float yaw = rf(0, 6.28318);
        // The horizontal part has length 1 before scaling, so the ray covers 150 m on the plane
        // and rises or falls by at most 15 m.
        Vec3 b = a + Vec3(std::sin(yaw), rf(-0.1, 0.1), std::cos(yaw)) * 150.0f;
        // Adds 1 for a hit and 0 for a miss. The time per ray also includes drawing its random end
        // points.
        hits += w.ray(a, b).has_value();
    }
    std::printf("[bench] ray of 150 m: %.2f us (%d of %d hit)\n", (now_us() - t0) / rays, hits, rays);

    const int sweeps = 20000;
    hits = 0;
    Shape capsule = Shape::capsule(0.35f, 1.8f);
    t0 = now_us();
    for (int i = 0; i < sweeps; ++i) {
        Vec3 a(rf(-half, half), 1.0f, rf(-half, half));
        float yaw = rf(0, 6.28318);
        Vec3 b = a + Vec3(std::sin(yaw), 0, std::cos(yaw)) * 10.0f;
        hits += w.cast_shape(capsule, a, b).has_value();
    }
    std::printf("[bench] capsule sweep of 10 m: %.2f us (%d of %d hit)\n", (now_us() - t0) / sweeps, hits, sweeps);

    // 60 cars and people moving about, each slid once per step.
    std::vector<BodyId> movers;
    // Runs parallel to movers: entry i is the horizontal velocity of body i.
    std::vector<Vec3> vel;
    for (int i = 0; i < 60; ++i) {
        BodyDesc d;
        d.kind = BodyKind::kinematic;
        // Even numbers are cars at 20 m/s and odd ones people at 5 m/s, 30 of each.
        bool car = i % 2 == 0;
        d.shapes = {car ? Shape::box(Vec3(1.8f, 1.3f, 4.2f)) : Shape::capsule(0.35f, 1.8f)};
        d.layer = car ? layer::vehicle : layer::player;
        d.mask = layer::world | layer::vehicle;
        d.transform.origin = Vec3(rf(-200, 200), 3, rf(-200, 200));
        movers.push_back(w.create(d));
        float yaw = rf(0, 6.28318);
        vel.push_back(Vec3(std::sin(yaw), 0, std::cos(yaw)) * (car ? 20.0f : 5.0f));
    }
    const int steps = 600;
    const float dt = 1.0f / 60.0f;
    size_t contacts = 0;
    double t_world = 0;
    t0 = now_us();
    for (int s = 0; s < steps; ++s) {
        for (size_t i = 0; i < movers.size(); ++i) {
            const MoveResult& last = w.last_move(movers[i]);
            Vec3 v = vel[i];
            // Gravity is applied by hand to these kinematic bodies. On the floor a slight downward
            // speed keeps them pressed to it; in the air each step adds 22/60, about 0.37 m/s,
            // matching the world's gravity.
            v.y = last.on_floor ? -0.3f : last.velocity.y - 22 * dt;
            MoveResult r = w.move_and_slide(movers[i], v, dt);
            contacts += r.contacts.size();
            // Turns the body round for the next step, so it keeps moving instead of pushing
            // against the wall.
            if (r.on_wall) vel[i] = -vel[i];
        }
        double t1 = now_us();
        w.step(dt);
        t_world += now_us() - t1;
    }
    // This time includes the world step printed below. Over 600 steps and 60 bodies, 18,000
    // contacts would print 0.50.
    std::printf("[bench] physics step with 60 sliding bodies: %.1f us (%.2f contacts per body and step)\n",
                (now_us() - t0) / steps, static_cast<double>(contacts) / steps / 60.0);
    std::printf("[bench]   of which the world step: %.1f us\n", t_world / steps);
    return 0;
}
