/*
 * Converts between Euler angles and rotation matrices and builds a basis from a view direction;
 * glm matrices are filled column by column.
 */
#include "core/math.h"

#include <cmath>

namespace eng {

Mat3 basis_from_euler(const Vec3& e) {
    // Y * X * Z
    float cy = std::cos(e.y), sy = std::sin(e.y);
    float cx = std::cos(e.x), sx = std::sin(e.x);
    float cz = std::cos(e.z), sz = std::sin(e.z);
    Mat3 ry(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    Mat3 rx(1, 0, 0, 0, cx, sx, 0, -sx, cx);
    Mat3 rz(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
    return ry * rx * rz;
}

Vec3 euler_from_basis(const Mat3& m) {
    // m = Ry * Rx * Rz; column-major: m[col][row]
    float m12 = m[2][1];  // row 1, col 2
    float sx = -m12;
    sx = sx > 1.0f ? 1.0f : (sx < -1.0f ? -1.0f : sx);
    Vec3 e;
    e.x = std::asin(sx);
    // Near a pitch of 90 degrees yaw and roll turn about the same axis, so the other branch puts
    // the whole turn in yaw and sets roll to zero.
    if (std::fabs(sx) < 0.99999f) {
        e.y = std::atan2(m[2][0], m[2][2]);
        e.z = std::atan2(m[0][1], m[1][1]);
    } else {
        e.y = std::atan2(-m[0][2], m[0][0]);
        e.z = 0.0f;
    }
    return e;
}

Mat3 basis_looking_at(const Vec3& dir, const Vec3& up) {
    Vec3 z = -dir;
    float len = glm::length(z);
    if (len < 1e-6f) return Mat3(1.0f);
    z /= len;
    Vec3 x = glm::cross(up, z);
    // Looking straight along up leaves no sideways axis, so world z stands in, then x.
    if (glm::length(x) < 1e-6f) x = glm::cross(Vec3(0, 0, 1), z);
    if (glm::length(x) < 1e-6f) x = Vec3(1, 0, 0);
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    return Mat3(x, y, z);
}

}  // namespace eng
