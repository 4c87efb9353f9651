// Opaque and transparent draws, copies of one surface and material merged into one call.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

int64_t GlRenderer::chunk_of(const AABB& b) {
    // Batches stay within 128 m cells, so culling and nearest lights still work per area.
    auto cx = static_cast<int64_t>(std::floor(b.center().x / 128.0f));
    auto cz = static_cast<int64_t>(std::floor(b.center().z / 128.0f));
    return (cx * 73856093) ^ (cz * 19349663);
}

void GlRenderer::push_instance(const Mat4& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) stream_.push_back(m[c][r]);
    stream_.insert(stream_.end(), {1.0f, 1.0f, 1.0f, 1.0f});
}

void GlRenderer::upload_stream() {
    if (!stream_buffer_) glGenBuffers(1, &stream_buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_.size() * sizeof(float)), stream_.data(),
                 GL_STREAM_DRAW);
}

void GlRenderer::bind_batch(GlMesh::Surface& s, size_t first) {
    if (!s.batch_vao) {
        glGenVertexArrays(1, &s.batch_vao);
        glBindVertexArray(s.batch_vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        bind_vertex_layout();
        if (s.ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
        for (GLuint k = 0; k < 4; ++k) {
            glEnableVertexAttribArray(4 + k);
            glVertexAttribDivisor(4 + k, 1);
        }
    }
    glBindVertexArray(s.batch_vao);
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
    for (GLuint k = 0; k < 4; ++k)
        glVertexAttribPointer(4 + k, 4, GL_FLOAT, GL_FALSE, MultiMesh::kFloats * sizeof(float),
                              reinterpret_cast<const void*>((first * MultiMesh::kFloats + k * 4) * sizeof(float)));
}

void GlRenderer::draw_batch(GlMesh::Surface& s, const Batch& b) {
    if (s.count == 0) return;
    bind_batch(s, b.first);
    if (s.indexed)
        glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr, b.count);
    else
        glDrawArraysInstanced(GL_TRIANGLES, 0, s.count, b.count);
    ++stats_.draw_calls;
    stats_.triangles += static_cast<uint64_t>(s.count / 3) * static_cast<uint64_t>(b.count);
}

void GlRenderer::draw_opaque(const View& v, const std::vector<DrawItem>& items) {
    struct Group {
        std::vector<const DrawItem*> members;
        Batch batch{0, 0, {}};
    };
    struct Key {
        const GlMesh::Surface* surface;
        const Material* material;
        bool overlay;
        int64_t chunk;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.surface) ^ (std::hash<const void*>()(k.material) << 1) ^
                   (static_cast<size_t>(k.chunk) * 31) ^ (k.overlay ? 0x9e3779b9u : 0u);
        }
    };
    std::vector<Group> groups;
    std::unordered_map<Key, size_t, KeyHash> index;
    for (const DrawItem& d : items) {
        if (d.geo->multi || d.geo->skinned || !batching) {
            groups.push_back({{&d}, {}});
            continue;
        }
        // Areas matter only for the nearest omni and spot lights; without any, one batch per look.
        Key k{&d.geo->mesh->surfaces[d.surface], d.material, d.overlay, local_lights_ ? chunk_of(d.geo->world) : 0};
        auto [it, fresh] = index.try_emplace(k, groups.size());
        if (fresh) groups.push_back({});
        groups[it->second].members.push_back(&d);
    }
    stream_.clear();
    for (auto& g : groups) {
        if (g.members.size() < 2) continue;
        g.batch.first = stream_.size() / MultiMesh::kFloats;
        g.batch.count = static_cast<GLsizei>(g.members.size());
        g.batch.world = g.members.front()->geo->world;
        for (const DrawItem* d : g.members) {
            push_instance(d->geo->model);
            g.batch.world = g.batch.world.merged(d->geo->world);
        }
    }
    if (!stream_.empty()) upload_stream();
    for (auto& g : groups) {
        if (g.members.size() < 2)
            draw_item(v, *g.members.front(), nullptr);
        else
            draw_item(v, *g.members.front(), &g.batch);
    }
}

void GlRenderer::draw_item(const View& v, const DrawItem& d, const Batch* batch) {
    Material* mat = d.material;
    auto* sm = dynamic_cast<ShaderMaterial*>(mat);
    const StandardMaterial* std_mat = dynamic_cast<StandardMaterial*>(mat);
    Program* p = nullptr;
    const Geo& g = *d.geo;
    const uint32_t instanced = (g.multi || batch ? static_cast<uint32_t>(kInstanced) : 0u) |
                               (g.skinned ? static_cast<uint32_t>(kSkinned) : 0u);
    uint32_t features = instanced;
    if (sm && !sm->failed()) {
        if (sm->has_flag("unshaded")) features |= kUnshaded;
        p = program(features, sm);
    }
    if (sm && (sm->failed() || !p)) {
        std_mat = &sm->fallback;
        sm = nullptr;
    }
    if (!sm) {
        if (!std_mat) std_mat = &default_material_;
        features = standard_features(*std_mat) | instanced;
        p = program(features, nullptr);
    }
    if (!p) return;
    glUseProgram(p->id);
    if (g.skinned) set_bone_uniforms(p->find("u_bones[0]"), *g.skinned);
    set_view_uniforms(*p, v);
    if (v.shadows) bind_shadow_map();

    if (sm) {
        // A shader file starts from a plain white surface; its parameters come after.
        StandardMaterial base;
        set_standard(*p, base, 0);
        glUniform3f(p->loc[uEmission], 0, 0, 0);
        set_custom_params(*p, *sm);
        bool add = sm->has_flag("blend_add");
        apply_state(d.transparent, add, sm->has_flag("cull_disabled") ? CullMode::Disabled : CullMode::Back,
                    !sm->has_flag("depth_test_disabled"), !sm->has_flag("depth_write_disabled"), d.overlay);
    } else {
        set_standard(*p, *std_mat, features);
        Vec3 em = std_mat->emission_enabled ? emission_of(*std_mat) : Vec3(0.0f);
        glUniform3f(p->loc[uEmission], em.x, em.y, em.z);
        apply_state(d.transparent, std_mat->blend == BlendMode::Add, std_mat->cull, !std_mat->no_depth_test,
                    !std_mat->no_depth_test, d.overlay);
    }
    // Decals sit on the surface under them: pull them toward the eye in depth.
    bool decal = dynamic_cast<Decal*>(g.wi->node) != nullptr;
    if (decal) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        float toward = reverse_z_ ? 1.0f : -1.0f;
        glPolygonOffset(toward, 4.0f * toward);
    }
    Mat4 model = batch ? Mat4(1.0f) : g.model;
    Mat3 normal = glm::transpose(glm::inverse(Mat3(model)));
    glUniformMatrix4fv(p->loc[uModel], 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(p->loc[uNormalMatrix], 1, GL_FALSE, glm::value_ptr(normal));
    if (!(features & kUnshaded)) set_lights(*p, *g.wi, batch ? batch->world : g.world);
    if (batch)
        draw_batch(g.mesh->surfaces[d.surface], *batch);
    else
        draw_geo(g, d.surface);
    if (decal) glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace gl
}  // namespace eng
