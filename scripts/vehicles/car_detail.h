// Helpers shared by the vehicle's concern files; not for other classes.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/math.h"
#include "core/node3d.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"

namespace vq::car_detail {

constexpr float kPi = 3.14159265358979f;
constexpr eng::Color kGlass{0.1f, 0.13f, 0.17f};
constexpr eng::Color kDarkGlass{0.08f, 0.1f, 0.14f};
constexpr eng::Color kTint{0.02f, 0.02f, 0.03f};
constexpr int kMapLayer = 2;

inline float luminance(const eng::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

inline eng::Color mix(const eng::Color& a, const eng::Color& b, float t) {
    return {eng::lerpf(a.r, b.r, t), eng::lerpf(a.g, b.g, t), eng::lerpf(a.b, b.b, t), eng::lerpf(a.a, b.a, t)};
}

// Box meshes are shared by size; every part keeps a material of its own.
inline std::shared_ptr<eng::Mesh> box_mesh(const eng::Vec3& s) {
    static std::map<std::array<float, 3>, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[{s.x, s.y, s.z}];
    if (!m) m = eng::Mesh::box(s);
    return m;
}

// Across the vehicle (x), as wheels and tyres lie.
inline std::shared_ptr<eng::Mesh> axle_cylinder(float radius, float width) {
    static std::map<std::array<float, 2>, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[{radius, width}];
    if (!m) m = eng::Mesh::cylinder(radius, radius, width, 18);
    return m;
}

inline std::shared_ptr<eng::Mesh> particle_sphere(float radius) {
    static std::map<float, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[radius];
    if (!m) m = eng::Mesh::sphere(radius, 2.0f * radius, 8, 4);
    return m;
}

inline std::shared_ptr<eng::Mesh> beam_mesh() {
    static std::shared_ptr<eng::Mesh> m = eng::Mesh::cylinder(2.2f, 0.12f, 9.0f, 12, false, false);
    return m;
}

using ModelCache = std::map<std::string, std::shared_ptr<const eng::Model>, std::less<>>;
inline ModelCache& model_cache() {
    static ModelCache cache;
    return cache;
}

inline bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// Every mesh part under a node, with its transform relative to `root`.
inline void visit_parts(eng::Node* n, const eng::Transform3D& xf,
                 const std::function<void(eng::MeshInstance3D*, const eng::Transform3D&)>& fn) {
    for (const auto& c : n->children()) {
        auto* c3 = dynamic_cast<eng::Node3D*>(c.get());
        if (!c3) continue;
        eng::Transform3D t = xf * c3->transform();
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c3)) fn(mi, t);
        visit_parts(c3, t, fn);
    }
}

inline double toward(double from, double to, double step) {
    if (std::abs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

inline int sign_of(double v) { return (v > 0.0) - (v < 0.0); }

// Eases an angle toward another along the shorter arc.
inline float ease_angle(float from, float to, float w) {
    const float tau = 2.0f * kPi;
    float d = std::fmod(to - from, tau);
    d = std::fmod(2.0f * d, tau) - d;
    return from + d * std::clamp(w, 0.0f, 1.0f);
}

inline float wrap(float a) { return std::remainder(a, 2.0f * kPi); }

// Where a vehicle's front points, flattened onto the ground.
inline eng::Vec3 heading_of(const eng::Node3D& n) {
    eng::Vec3 f = -n.global_transform().basis[2];
    f.y = 0.0f;
    const float len = glm::length(f);
    return len > 1e-5f ? f / len : eng::Vec3(0, 0, -1);
}

}  // namespace vq::car_detail
