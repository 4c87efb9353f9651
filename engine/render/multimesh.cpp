/*
 * Keeps the per-copy data of a mesh drawn many times in one flat float array, sixteen floats to a
 * copy. Setters write straight into that array and raise a version number, and the bounding box is
 * worked out again only when that version, the mesh's version or the drawn count has changed.
 * Setters ignore an index past the end, while getters answer a default value.
 */
#include "render/multimesh.h"

#include <algorithm>

namespace eng {

void MultiMesh::set_instance_count(size_t n) {
    size_t old = instance_count();
    data_.resize(n * kFloats);
    for (size_t i = old; i < n; ++i) {
        float* d = &data_[i * kFloats];
        std::fill(d, d + kFloats, 0.0f);
        // Transforms are stored row by row, so the ones of an identity fall at 0, 5 and 10, and
        // the origin sits at 3, 7 and 11.
        d[0] = d[5] = d[10] = 1.0f;
        d[12] = d[13] = d[14] = d[15] = 1.0f;
    }
    ++version_;
}

size_t MultiMesh::drawn_count() const {
    size_t n = instance_count();
    return visible_instance_count < 0 ? n : std::min(n, static_cast<size_t>(visible_instance_count));
}

void MultiMesh::set_instance_transform(size_t i, const Transform3D& t) {
    if (i >= instance_count()) return;
    float* d = &data_[i * kFloats];
    for (int r = 0; r < 3; ++r) {
        d[r * 4 + 0] = t.basis[0][r];
        d[r * 4 + 1] = t.basis[1][r];
        d[r * 4 + 2] = t.basis[2][r];
        d[r * 4 + 3] = t.origin[r];
    }
    ++version_;
}

Transform3D MultiMesh::instance_transform(size_t i) const {
    Transform3D t;
    if (i >= instance_count()) return t;
    const float* d = &data_[i * kFloats];
    for (int r = 0; r < 3; ++r) {
        t.basis[0][r] = d[r * 4 + 0];
        t.basis[1][r] = d[r * 4 + 1];
        t.basis[2][r] = d[r * 4 + 2];
        t.origin[r] = d[r * 4 + 3];
    }
    return t;
}

void MultiMesh::set_instance_color(size_t i, const Color& c) {
    if (i >= instance_count()) return;
    float* d = &data_[i * kFloats + 12];
    d[0] = c.r;
    d[1] = c.g;
    d[2] = c.b;
    d[3] = c.a;
    ++version_;
}

Color MultiMesh::instance_color(size_t i) const {
    if (i >= instance_count()) return Color();
    const float* d = &data_[i * kFloats + 12];
    return Color(d[0], d[1], d[2], d[3]);
}

size_t MultiMesh::add_instance(const Transform3D& t, const Color& c) {
    size_t i = instance_count();
    set_instance_count(i + 1);
    set_instance_transform(i, t);
    set_instance_color(i, c);
    return i;
}

AABB MultiMesh::aabb() const {
    uint64_t mv = mesh ? mesh->version() : 0;
    size_t n = drawn_count();
    // The drawn count is part of the key because visible_instance_count is a public field, and
    // changing it does not raise the version.
    if (aabb_version_ == version_ && aabb_mesh_version_ == mv && aabb_count_ == n) return aabb_;
    aabb_version_ = version_;
    aabb_mesh_version_ = mv;
    aabb_count_ = n;
    aabb_ = AABB{};
    if (!mesh) return aabb_;
    AABB local = mesh->aabb();
    for (size_t i = 0; i < n; ++i) {
        AABB b = local.transformed(instance_transform(i));
        // The first box is taken as it is, so the default box is not merged into the result.
        aabb_ = i == 0 ? b : aabb_.merged(b);
    }
    return aabb_;
}

}  // namespace eng
