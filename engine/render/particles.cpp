/*
 * Simulates particles in a fixed set of slots and rewrites the whole instance batch from the live
 * ones at each step. A step first spawns the slots that have come due in the current cycle, then
 * ages and moves the live particles, and last fills the batch with their size, colour and
 * orientation. The batch is sized by the live count of the middle pass, so no alive flag may
 * change between that pass and the last. A particle spawned in a step is also aged and moved in
 * it.
 */
#include "render/particles.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Each emitter gets a different seed, and the same order of construction gives the same seeds on
// every run.
uint64_t next_seed() {
    static uint64_t n = 0x5eed;
    return ++n;
}
}  // namespace

Particles3D::Particles3D() : batch_(std::make_shared<MultiMesh>()), random_(next_seed()) { cast_shadow = false; }

void Particles3D::restart() {
    for (auto& p : particles_) p.alive = false;
    // The cycle is reset here because step() only does so when emitting goes from false to true,
    // which it would not see if the emitter was already running.
    burst_time_ = 0;
    fired_ = false;
    next_ = 0;
    emitting = true;
}

size_t Particles3D::alive() const {
    return static_cast<size_t>(std::count_if(particles_.begin(), particles_.end(), [](auto& p) { return p.alive; }));
}

void Particles3D::spawn(Particle& p) {
    Transform3D g = local_coords ? Transform3D() : global_transform();
    Vec3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Vec3(0, 1, 0);
    // A direction inside the cone around dir.
    float cone = glm::radians(std::clamp(spread, 0.0f, 180.0f));
    // Drawing the cosine evenly, rather than the angle, spreads directions evenly over the cone
    // instead of crowding them at its axis. A spread of 60 degrees gives cosines from 1 down to
    // 0.5.
    float cos_t = 1.0f - static_cast<float>(random_.randf()) * (1.0f - std::cos(cone));
    float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    float phi = static_cast<float>(random_.randf()) * 6.2831853f;
    // The cross product with +y shrinks to nothing as dir nears the vertical, so a fixed x axis
    // takes over there.
    Vec3 a = std::fabs(dir.y) < 0.99f ? glm::normalize(glm::cross(dir, Vec3(0, 1, 0))) : Vec3(1, 0, 0);
    Vec3 b = glm::cross(dir, a);
    Vec3 d = dir * cos_t + (a * std::cos(phi) + b * std::sin(phi)) * sin_t;
    float speed = static_cast<float>(random_.uniform(initial_velocity_min, initial_velocity_max));
    Vec3 offset(static_cast<float>(random_.uniform(-1, 1)) * emission_box.x,
                static_cast<float>(random_.uniform(-1, 1)) * emission_box.y,
                static_cast<float>(random_.uniform(-1, 1)) * emission_box.z);
    if (emission_sphere > 0) {
        // Uniform in the ball: a direction and a cube-root radius.
        float z = static_cast<float>(random_.uniform(-1, 1));
        float a = static_cast<float>(random_.randf()) * 6.2831853f;
        float rr = std::sqrt(std::max(0.0f, 1.0f - z * z));
        float k = emission_sphere * std::cbrt(static_cast<float>(random_.randf()));
        offset = Vec3(rr * std::cos(a), z, rr * std::sin(a)) * k;
    }
    p.position = g.xform(offset);
    // Normalizing drops the emitter's scale from the direction: scaling the emitter stretches the
    // spawn offset but leaves the speed alone.
    p.velocity = glm::normalize(g.xform_dir(d)) * speed;
    p.scale = static_cast<float>(random_.uniform(scale_min, scale_max));
    // Draws only for the features in use, so plain emitters keep their sequence.
    p.damping = damping;
    if (damping_max > damping) p.damping = static_cast<float>(random_.uniform(damping, damping_max));
    p.spin_rate = 0.0f;
    p.angle = 0.0f;
    if (angular_velocity_min != 0.0f || angular_velocity_max != 0.0f) {
        float z = static_cast<float>(random_.uniform(-1, 1));
        float a = static_cast<float>(random_.randf()) * 6.2831853f;
        float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        p.spin_axis = Vec3(r * std::cos(a), r * std::sin(a), z);
        p.spin_rate = glm::radians(static_cast<float>(random_.uniform(angular_velocity_min, angular_velocity_max)));
    }
    p.age = 0;
    p.alive = true;
}

float Particles3D::size_at(float t) const {
    if (scale_curve.empty()) return lerpf(1.0f, scale_end, t);
    // The curve holds its end values before the first point and after the last.
    if (t <= scale_curve.front().x) return scale_curve.front().y;
    for (size_t i = 1; i < scale_curve.size(); ++i) {
        const Vec2& a = scale_curve[i - 1];
        const Vec2& b = scale_curve[i];
        if (t <= b.x) return b.x > a.x ? lerpf(a.y, b.y, (t - a.x) / (b.x - a.x)) : b.y;
    }
    return scale_curve.back().y;
}

void Particles3D::step(double delta) {
    int n = std::max(0, amount);
    if (particles_.size() != static_cast<size_t>(n)) {
        particles_.resize(static_cast<size_t>(n));
        next_ = 0;
    }
    double life = std::max(0.01, lifetime);
    if (emitting && !was_emitting_) {
        burst_time_ = 0;
        next_ = 0;
    }
    was_emitting_ = emitting;
    if (emitting && n > 0) {
        // Each cycle of one lifetime spawns `amount` particles; explosiveness squeezes them toward its start.
        double window = life * (1.0 - std::clamp(static_cast<double>(explosiveness), 0.0, 1.0));
        // With 8 particles, a lifetime of 1 and explosiveness 0, a slot comes due every 0.125 s.
        // At 0.5 it is every 0.0625 s and the second half of the cycle stays quiet; at 1 the
        // interval is 0 and all slots come due together.
        double interval = window / n;
        burst_time_ += delta;
        while (emitting) {
            while (next_ < static_cast<size_t>(n) && burst_time_ >= static_cast<double>(next_) * interval) {
                spawn(particles_[next_]);
                ++next_;
                fired_ = true;
            }
            if (burst_time_ < life) break;
            // Time past the end of the cycle carries over, so a long step can run through several
            // cycles without losing any. A one-shot emitter stops here, which keeps emitting true
            // for a whole lifetime even when its slots were all spawned at the start.
            burst_time_ -= life;
            next_ = 0;
            if (one_shot) emitting = false;
        }
    }
    float dt = static_cast<float>(delta);
    // Gravity in local space costs a world transform: only a system with live particles asks it.
    Vec3 g = gravity;
    bool g_known = !local_coords;
    size_t live = 0;
    for (auto& p : particles_) {
        if (!p.alive) continue;
        if (!g_known) {
            g = global_transform().affine_inverse().xform_dir(gravity);
            g_known = true;
        }
        p.age += delta;
        if (p.age >= life) {
            p.alive = false;
            continue;
        }
        p.velocity += g * dt;
        if (p.damping > 0) {
            float s = glm::length(p.velocity);
            // The new speed is held at 0 or above so that damping cannot reverse the motion. A
            // speed of 2 with damping 5 over 0.1 s becomes 1.5.
            if (s > 0) p.velocity *= std::max(0.0f, s - p.damping * dt) / s;
        }
        p.angle += p.spin_rate * dt;
        p.position += p.velocity * dt;
        ++live;
    }
    batch_->mesh = draw_mesh;
    batch_->set_instance_count(live);
    size_t i = 0;
    for (auto& p : particles_) {
        if (!p.alive) continue;
        float t = static_cast<float>(p.age / life);
        float s = p.scale * size_at(t);
        Color c = color;
        if (!color_ramp.stops.empty()) {
            Color k = color_ramp.sample(t);
            c = Color(c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a);
        }
        // With fade_out 0.25 alpha is untouched up to t = 0.75, and at t = 0.9 it is multiplied by
        // 0.1 / 0.25 = 0.4.
        if (fade_out > 0 && t > 1.0f - fade_out) c.a *= std::max(0.0f, (1.0f - t) / fade_out);
        Mat3 basis(s);
        if (align_to_velocity && glm::length(p.velocity) > 1e-5f) {
            Vec3 y = glm::normalize(p.velocity);
            Vec3 x = std::fabs(y.y) < 0.99f ? glm::normalize(glm::cross(y, Vec3(0, 1, 0))) : Vec3(1, 0, 0);
            Vec3 z = glm::cross(x, y);
            basis = Mat3(x * s, y * s, z * s);
        }
        // Spin is multiplied on the right, so it turns the particle within its own axes before any
        // alignment to the motion.
        if (p.spin_rate != 0.0f) basis = basis * glm::mat3_cast(glm::angleAxis(p.angle, p.spin_axis));
        batch_->set_instance_transform(i, Transform3D(basis, p.position));
        batch_->set_instance_color(i, c);
        ++i;
    }
    // finished() needs at least one spawn since the last restart, so an emitter that has not fired
    // yet is not freed.
    if (free_when_finished && finished() && !is_queued_for_deletion() && is_inside_tree()) queue_free();
}

}  // namespace eng
