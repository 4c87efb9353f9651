// Grass blades: one instanced batch of single-triangle blades, each in its own
// green, planted in a square or a disc around a centre with a clear hole.
#include <cmath>
#include <numbers>

#include "world/city.h"
#include "os/random.h"
#include "os/switches.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/multimesh.h"

namespace vq {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float GRASS_REACH = 120.0f;  // metres from the camera
constexpr float GRASS_FADE = 20.0f;    // the last stretch it fades over

std::shared_ptr<eng::Mesh> blade_mesh() {
    static const std::shared_ptr<eng::Mesh> mesh = [] {
        eng::SurfaceArrays s;
        s.positions = {{-0.035f, 0.0f, 0.0f}, {0.035f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.02f}};
        s.normals.assign(3, glm::normalize(eng::Vec3(0.0f, 0.3f, 1.0f)));
        // v is 1 at the root and 0 at the tip: the shader shades by it.
        s.uvs = {{0.15f, 1.0f}, {0.85f, 1.0f}, {0.5f, 0.0f}};
        s.indices = {0, 1, 2};
        return eng::Mesh::from_arrays(std::move(s));
    }();
    return mesh;
}

eng::Color hsv_colour(float h, float s, float v) {
    h = h - std::floor(h);
    const float c = v * s, x = c * (1.0f - std::fabs(std::fmod(h * 6.0f, 2.0f) - 1.0f)), m = v - c;
    const int k = static_cast<int>(h * 6.0f) % 6;
    const float rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    return {rgb[k][0] + m, rgb[k][1] + m, rgb[k][2] + m};
}

}  // namespace

void city::grass_blades(const eng::Vec3& center, float half, float hole, int count, int seed_v, bool round_area) {
    eng::Random r(static_cast<uint64_t>(static_cast<int64_t>(seed_v)));
    // Phones plant a quarter; the global generator is never touched, so the world stays the same.
    if (eng::has_feature("mobile")) count /= 4;
    count = std::max(count, 0);

    auto mm = std::make_shared<eng::MultiMesh>(blade_mesh());
    int tries = 0;
    int stood = 0;
    while (stood < count && tries < 3 * count) {
        ++tries;
        const eng::Vec3 off(static_cast<float>(r.uniform(-half, half)), 0.0f, static_cast<float>(r.uniform(-half, half)));
        const float len = glm::length(off);
        if (round_area && len > half) continue;
        if (len < hole) continue;

        const float h = static_cast<float>(r.uniform(0.18, 0.42));
        const float turn = 2.0f * PI * static_cast<float>(r.randf());
        eng::Vec3 axis(static_cast<float>(r.uniform(-1.0, 1.0)), 0.0f, static_cast<float>(r.uniform(-1.0, 1.0)));
        const float tilt = static_cast<float>(r.uniform(0.0, 0.35));
        const float hue = static_cast<float>(r.uniform(0.2, 0.28));
        const float sat = static_cast<float>(r.uniform(0.45, 0.7));
        const float val = static_cast<float>(r.uniform(0.42, 0.62));

        eng::Mat3 basis = eng::basis_from_euler({0.0f, turn, 0.0f});
        basis[1] *= h;
        const float al = glm::length(axis);
        if (al > 1e-6f) basis = glm::mat3_cast(glm::angleAxis(tilt, axis / al)) * basis;
        mm->add_instance({basis, center + off}, hsv_colour(hue, sat, val));
        ++stood;
    }
    last_grass_tries = tries;
    if (stood == 0) return;

    auto batch = std::make_unique<eng::MultiMeshInstance3D>(std::move(mm), eng::ShaderMaterial::load("grass"));
    batch->set_name("Grass");
    batch->cast_shadow = false;
    batch->visibility_range_end = GRASS_REACH;
    batch->visibility_range_end_margin = GRASS_FADE;
    add_child(std::move(batch));
    ++batches_;
}

}  // namespace vq
