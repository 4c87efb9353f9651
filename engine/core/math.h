#pragma once
// Transforms and small math helpers shared by every module. y is up; a node's
// front is -z.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Quat = glm::quat;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    Vec4 vec4() const { return {r, g, b, a}; }
};

struct Transform3D {
    Mat3 basis{1.0f};
    Vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}

    Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
    Vec3 xform(const Vec3& p) const { return basis * p + origin; }
    Vec3 xform_dir(const Vec3& d) const { return basis * d; }
    Transform3D affine_inverse() const {
        Mat3 inv = glm::inverse(basis);
        return {inv, inv * -origin};
    }
    Mat4 mat4() const {
        Mat4 m(basis);
        m[3] = Vec4(origin, 1.0f);
        return m;
    }
    // Basis axes.
    Vec3 x() const { return basis[0]; }
    Vec3 y() const { return basis[1]; }
    Vec3 z() const { return basis[2]; }
};

// Rotation from Euler angles applied as yaw (y), then pitch (x), then roll (z).
Mat3 basis_from_euler(const Vec3& euler);
// Euler angles (same order) of an orthonormal basis.
Vec3 euler_from_basis(const Mat3& basis);
// A basis whose -z looks along dir; up is kept as close as possible.
Mat3 basis_looking_at(const Vec3& dir, const Vec3& up = Vec3(0, 1, 0));

inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
inline double lerpd(double a, double b, double t) { return a + (b - a) * t; }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace eng
