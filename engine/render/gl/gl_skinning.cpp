/*
 * Moves skinned vertices on the GPU. Slots and weights go into a buffer per surface at upload,
 * bone matrices go into a uniform array per draw, and the GLSL here blends them before the model
 * matrix applies.
 */
#include "render/gl/gl_skinning.h"

#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "render/skinned_mesh.h"

namespace eng::gl {

// Dividing by the sum means weights need not total 1: 0.5 and 0.3 act as 0.625 and 0.375. A sum of
// zero leaves the vertex unposed.
const char* skinning_vertex_code() {
    return R"(
layout(location = 8) in vec4 a_bone_index;
layout(location = 9) in vec4 a_bone_weight;
uniform mat4 u_bones[40];
void skin_vertex(inout Vertex v) {
    ivec4 i = ivec4(a_bone_index + 0.5);
    vec4 w = a_bone_weight;
    float sum = w.x + w.y + w.z + w.w;
    if (sum <= 0.0) return;
    mat4 m = (w.x * u_bones[i.x] + w.y * u_bones[i.y] + w.z * u_bones[i.z] + w.w * u_bones[i.w]) / sum;
    v.position = (m * vec4(v.position, 1.0)).xyz;
    v.normal = mat3(m) * v.normal;
}
)";
}

// The surface's vertex array must be bound, since it records these pointers. Incomplete skin data
// leaves skin_vbo untouched.
void upload_skin_attributes(GlMesh::Surface& s, const SurfaceArrays& a) {
    if (a.bone_weights.empty() || a.bone_weights.size() != a.positions.size() ||
        a.bone_indices.size() != a.positions.size())
        return;
    std::vector<float> v;
    v.reserve(a.positions.size() * 8);
    for (size_t k = 0; k < a.positions.size(); ++k) {
        const Vec4& i = a.bone_indices[k];
        Vec4 w = a.bone_weights[k];
        // Slots past the draw's bone array would read garbage: drop them.
        for (int c = 0; c < 4; ++c)
            if (i[c] < 0.0f || i[c] >= static_cast<float>(kMaxSkinBones)) w[c] = 0.0f;
        // Eight floats per vertex: slots at byte 0, weights at 16, stride 32.
        v.insert(v.end(), {i.x, i.y, i.z, i.w, w.x, w.y, w.z, w.w});
    }
    glGenBuffers(1, &s.skin_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.skin_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(kBoneIndexLocation);
    glVertexAttribPointer(kBoneIndexLocation, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(kBoneWeightLocation);
    glVertexAttribPointer(kBoneWeightLocation, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(4 * sizeof(float)));
}

// Needs the GL context current; zeroing the name makes a second call harmless.
void delete_skin_attributes(GlMesh::Surface& s) {
    if (s.skin_vbo) glDeleteBuffers(1, &s.skin_vbo);
    s.skin_vbo = 0;
}

// Null for a null node, another type or an instance not skinned at present.
const SkinnedMeshInstance3D* skinned_instance(const GeometryInstance3D* node) {
    auto* s = dynamic_cast<const SkinnedMeshInstance3D*>(node);
    return s && s->skinned() ? s : nullptr;
}

// A location of -1 means the program has no such uniform. Matrices beyond kMaxSkinBones are not
// sent.
void set_bone_uniforms(GLint location, const SkinnedMeshInstance3D& instance) {
    if (location < 0) return;
    const std::vector<Mat4>& m = instance.bone_matrices();
    GLsizei n = static_cast<GLsizei>(std::min<size_t>(m.size(), kMaxSkinBones));
    if (n > 0) glUniformMatrix4fv(location, n, GL_FALSE, glm::value_ptr(m[0]));
}

}  // namespace eng::gl
