#pragma once
// A particle emitter simulated on the game step (pauses with its subtree) and
// drawn as one instanced batch. It keeps its own random generator, so
// emitting never touches the world's draw sequence.
#include <memory>
#include <vector>

#include "os/random.h"
#include "render/texture.h"
#include "render/multimesh.h"

namespace eng {

class Particles3D : public GeometryInstance3D {
public:
    Particles3D();

    bool emitting = false;
    bool one_shot = false;          // one burst, then emitting turns off
    int amount = 8;                 // particles alive at most
    double lifetime = 1.0;          // seconds
    float explosiveness = 0.0f;     // 0 steady stream, 1 all at once
    Vec3 direction{0, 1, 0};        // in the emitter's space
    float spread = 45.0f;           // degrees around the direction
    float initial_velocity_min = 1.0f;
    float initial_velocity_max = 1.0f;
    Vec3 gravity{0, -9.8f, 0};      // world space, m/s²
    float damping = 0.0f;           // m/s² against the motion
    float scale_min = 1.0f;
    float scale_max = 1.0f;
    float scale_end = 1.0f;         // size factor reached at the end of life
    Color color{1, 1, 1, 1};
    float fade_out = 0.0f;          // fraction of life at the end over which alpha falls to 0
    Vec3 emission_box{0.0f};        // half extents of the spawn box (0: a point)
    float emission_sphere = 0.0f;   // radius of a spawn ball (used when above 0)
    // Colour over life (multiplies `color`); empty: constant.
    Gradient color_ramp;
    bool align_to_velocity = false; // each particle's +y points along its motion
    bool free_when_finished = false;  // a finished one-shot emitter frees itself
    // Size factor over the life as (fraction of life, factor) points in order;
    // when set it replaces scale_end.
    std::vector<Vec2> scale_curve;
    // Above `damping`, each particle draws its own damping between the two.
    float damping_max = 0.0f;
    // Spin in degrees per second, each particle about an axis of its own.
    float angular_velocity_min = 0.0f;
    float angular_velocity_max = 0.0f;
    bool local_coords = false;      // particles follow the emitter
    std::shared_ptr<Mesh> draw_mesh;  // one per particle; set the material on it or as override

    // Starts over: every particle gone, emitting again.
    void restart();
    size_t alive() const;
    // A one-shot emitter whose burst is over and whose particles are all gone.
    bool finished() const { return one_shot && !emitting && fired_ && alive() == 0; }
    // The batch being drawn (world space, or the emitter's with local_coords).
    const std::shared_ptr<MultiMesh>& batch() const { return batch_; }

    // Advances the simulation (called by the tree every frame).
    void step(double delta);
    void _process(double delta) override { step(delta); }

private:
    struct Particle {
        Vec3 position{0.0f};
        Vec3 velocity{0.0f};
        float scale = 1.0f;
        float damping = 0.0f;
        Vec3 spin_axis{0, 1, 0};
        float spin_rate = 0.0f;  // radians per second
        float angle = 0.0f;
        double age = 0.0;
        bool alive = false;
    };
    void spawn(Particle& p);
    float size_at(float t) const;

    std::vector<Particle> particles_;
    std::shared_ptr<MultiMesh> batch_;
    Random random_;
    double burst_time_ = 0.0;
    size_t next_ = 0;  // particles spawned in this cycle
    bool was_emitting_ = false;
    bool fired_ = false;
};

}  // namespace eng
