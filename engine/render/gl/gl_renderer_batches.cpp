/*
 * Draws the opaque items of a view in few GL calls by merging copies. draw_opaque gathers items
 * that share a surface and a compatible look into groups, writes a record for each copy into
 * stream_, uploads that once, then passes each group to draw_item. draw_item picks the program,
 * sends material and state, and ends in draw_batch for a merged group or draw_geo for a lone item.
 * push_instance, kCopyFloats and the attribute pointers in bind_batch describe the same record, so
 * they must change together.
 */
#include <cstring>
// Opaque and transparent draws, copies of one surface and material merged into one call.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

// One record is 24 floats in six groups of four: three matrix rows, colour, glow, surface. glm
// indexes the column first, so m[c][r] with c running inside writes rows. The bottom row is
// dropped, which only suits affine transforms.
void GlRenderer::push_instance(const Mat4& m, const Color& colour, const Vec3& glow, const Vec3& surface) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) stream_.push_back(m[c][r]);
    stream_.insert(stream_.end(), {colour.r, colour.g, colour.b, colour.a, glow.x, glow.y, glow.z, 0.0f, surface.x,
                                   surface.y, surface.z, 0.0f});
}

// Glow stays zero unless the batch carries it per copy, because emission_of does not look at
// emission_enabled itself.
void GlRenderer::copy_look(const StandardMaterial& m, const Batch& b, Color* colour, Vec3* glow, Vec3* surface) {
    *colour = m.albedo_color;
    *glow = b.glow_per_copy ? emission_of(m) : Vec3(0.0f);
    *surface = Vec3(m.roughness, m.metallic, m.specular);
}

// Needs every batch of the pass in stream_ already: the upload replaces the whole buffer, and each
// batch reads from its own offset. New storage from glBufferData leaves the old contents to draws
// still in flight.
void GlRenderer::upload_stream() {
    if (!stream_buffer_) glGenBuffers(1, &stream_buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_.size() * sizeof(float)), stream_.data(),
                 GL_STREAM_DRAW);
}

// The vertex array is built once per surface and reused; only the per-copy pointers move between
// batches. `first` counts copies, not floats or bytes.
void GlRenderer::bind_batch(GlMesh::Surface& s, size_t first) {
    if (!s.batch_vao) {
        glGenVertexArrays(1, &s.batch_vao);
        glBindVertexArray(s.batch_vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        bind_vertex_layout();
        // The element buffer binding is stored in the vertex array, so it has to be made while
        // batch_vao is bound.
        if (s.ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
        for (GLuint k = 0; k < 6; ++k) {
            glEnableVertexAttribArray(4 + k);
            glVertexAttribDivisor(4 + k, 1);
        }
    }
    glBindVertexArray(s.batch_vao);
    // glVertexAttribPointer records the buffer bound at that moment, so this comes first. With 24
    // floats a copy, first = 3 and k = 2 give (72 + 8) * 4 = 320 bytes.
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
    for (GLuint k = 0; k < 6; ++k)
        glVertexAttribPointer(4 + k, 4, GL_FLOAT, GL_FALSE, kCopyFloats * sizeof(float),
                              reinterpret_cast<const void*>((first * kCopyFloats + k * 4) * sizeof(float)));
}

void GlRenderer::draw_batch(GlMesh::Surface& s, const Batch& b) {
    if (s.count == 0) return;
    bind_batch(s, b.first);
    if (s.indexed)
        glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr, b.count);
    else
        glDrawArraysInstanced(GL_TRIANGLES, 0, s.count, b.count);
    ++stats_.draw_calls;
    // s.count covers one copy: 36 indices drawn 10 times add 12 * 10 = 120 triangles.
    stats_.triangles += static_cast<uint64_t>(s.count / 3) * static_cast<uint64_t>(b.count);
}

// Red, green and blue are never compared, and each flag lets more values differ: alpha, glow
// (emission colour and energy) or surface (roughness, metallic, specular). Pass true only for
// values sent per copy, because a group is drawn with its first member's material. A new material
// field that affects drawing needs a comparison here.
bool same_but_colour(const StandardMaterial& a, const StandardMaterial& b, bool glow, bool alpha, bool surface) {
    return a.render_priority == b.render_priority && (alpha || a.albedo_color.a == b.albedo_color.a) &&
           a.albedo_texture == b.albedo_texture && a.vertex_color_use_as_albedo == b.vertex_color_use_as_albedo &&
           (surface || (a.roughness == b.roughness && a.metallic == b.metallic && a.specular == b.specular)) &&
           a.roughness_texture == b.roughness_texture && a.roughness_texture_channel == b.roughness_texture_channel &&
           a.clearcoat_enabled == b.clearcoat_enabled && a.clearcoat == b.clearcoat &&
           a.clearcoat_roughness == b.clearcoat_roughness && a.normal_enabled == b.normal_enabled &&
           a.normal_texture == b.normal_texture && a.normal_scale == b.normal_scale &&
           a.emission_enabled == b.emission_enabled &&
           (!a.emission_enabled || ((glow || (a.emission == b.emission && a.emission_energy == b.emission_energy)) &&
                                    a.emission_texture == b.emission_texture)) &&
           a.rim_enabled == b.rim_enabled && a.rim == b.rim && a.rim_tint == b.rim_tint &&
           a.transparent == b.transparent && a.unshaded == b.unshaded && a.cull == b.cull &&
           a.no_depth_test == b.no_depth_test && a.no_fog == b.no_fog && a.blend == b.blend && a.uv1_scale == b.uv1_scale &&
           a.uv1_offset == b.uv1_offset && a.uv1_triplanar == b.uv1_triplanar &&
           a.uv1_world_triplanar == b.uv1_world_triplanar &&
           a.uv1_triplanar_sharpness == b.uv1_triplanar_sharpness && a.receive_shadows == b.receive_shadows;
}

namespace {

// Narrows the search before same_but_colour decides. Mix in only fields that function compares
// strictly; one that may differ, such as roughness, would put matching materials under different
// keys. A collision merely costs another comparison.
uint64_t look_hash(const StandardMaterial& m) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(reinterpret_cast<uintptr_t>(m.albedo_texture.get()));
    mix(reinterpret_cast<uintptr_t>(m.normal_texture.get()));
    // Adding 1 keeps enabled emission without a texture (1) apart from disabled emission (0).
    mix(m.emission_enabled ? 1u + reinterpret_cast<uintptr_t>(m.emission_texture.get()) : 0u);
    mix((m.unshaded ? 1u : 0u) | (m.vertex_color_use_as_albedo ? 2u : 0u) | (static_cast<unsigned>(m.cull) << 2));
    return h;
}

}  // namespace

// Null means either no multimesh or one with more than kJoinedMultiCopies copies; draw_opaque
// checks g.multi to tell these apart.
const MultiMesh* small_multimesh(const Geo& g) {
    if (!g.multi) return nullptr;
    auto* mmi = dynamic_cast<const MultiMeshInstance3D*>(g.wi->node);
    if (!mmi || !mmi->multimesh || mmi->multimesh->drawn_count() > kJoinedMultiCopies) return nullptr;
    return mmi->multimesh.get();
}

// A copy's first twelve floats are a 3x4 matrix by rows; the last row stays 0, 0, 0, 1 from the
// identity. `i` is not range-checked here.
Mat4 copy_transform(const MultiMesh& mm, size_t i) {
    const float* raw = mm.raw().data() + i * MultiMesh::kFloats;
    Mat4 m(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[c][r] = raw[r * 4 + c];
    return m;
}

void GlRenderer::draw_opaque(const View& v, const std::vector<DrawItem>& items) {
    // A copy: one instance drawn alone, or every copy of a small multimesh (its unit shape
    // stretched by `scale` when it has one, so copies of any size share the surface).
    struct Member {
        const DrawItem* item;
        const MultiMesh* multi;
        Vec3 scale;
    };
    // A null surface marks an item that cannot be merged and is drawn by itself.
    struct Group {
        std::vector<Member> members;
        GlMesh::Surface* surface = nullptr;
        Batch batch{0, 0, {}};
    };
    // Copies of one surface with one material, or with plain materials alike but for colour.
    struct Key {
        const GlMesh::Surface* surface;
        const Material* material;  // null: a plain material, matched by its look
        uint64_t look;
        bool overlay;
        uint32_t layers;  // the lights that reach a copy depend on them
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.surface) ^ (std::hash<const void*>()(k.material) << 1) ^
                   (k.look * 0x9E3779B97F4A7C15ull) ^ (static_cast<size_t>(k.layers) * 31) ^
                   (k.overlay ? 0x9e3779b9u : 0u);
        }
    };
    std::vector<Group> groups;
    // Holds positions in `groups`, not pointers, since the vector moves its elements as it grows.
    // A key can have several groups when looks hash alike but same_but_colour separates them.
    std::unordered_map<Key, std::vector<size_t>, KeyHash> index;
    for (const DrawItem& d : items) {
        const MultiMesh* mm = batching ? small_multimesh(*d.geo) : nullptr;
        if ((d.geo->multi && !mm) || d.geo->skinned || !batching) {
            groups.push_back({{{&d, nullptr, Vec3(1.0f)}}, nullptr, {}});
            continue;
        }
        GlMesh::Surface* surface = &d.geo->mesh->surfaces[d.surface];
        Vec3 scale(1.0f);
        if (mm) {
            std::shared_ptr<Mesh> unit = mm->mesh->unit_mesh();
            // d.surface indexes both meshes, so the unit mesh is used only when the surface counts
            // agree.
            if (unit && unit->surface_count() == mm->mesh->surface_count()) {
                surface = &upload_mesh(*unit)->surfaces[d.surface];
                scale = mm->mesh->unit_shape().scale;
            }
        }
        // Each fragment finds its own lights, so copies anywhere in the view share one call; the
        // copies were culled one by one already.
        auto* plain = dynamic_cast<const StandardMaterial*>(d.material);
        Key k{surface, plain ? nullptr : d.material, plain ? look_hash(*plain) : 0u, d.overlay, d.geo->wi->node->layers};
        auto& candidates = index[k];
        // Doubles as the "no match" mark and the position a new group will take.
        size_t at = groups.size();
        for (size_t gi : candidates) {
            auto* first = static_cast<const StandardMaterial*>(groups[gi].members.front().item->material);
            // Alpha must match, while glow and surface values may differ because copy_look sends
            // them per copy. Comparing with the first member is enough, as the strict fields are
            // then equal across the group. For other materials the key already fixes the pointer,
            // so the first candidate fits.
            if (!plain || first == plain || same_but_colour(*first, *plain, true, false, true)) {
                at = gi;
                break;
            }
        }
        if (at == groups.size()) {
            candidates.push_back(at);
            groups.push_back({});
            groups.back().surface = surface;
        }
        groups[at].members.push_back({&d, mm, scale});
    }
    // One small multimesh still goes out as a batch: its surface may be the unit mesh, and only
    // the batch path applies the member's scale.
    auto alone = [](const Group& g) { return g.members.size() < 2 && !g.members.front().multi; };
    stream_.clear();
    for (auto& g : groups) {
        if (alone(g) || !g.surface) continue;
        const DrawItem& front = *g.members.front().item;
        g.batch.first = stream_.size() / kCopyFloats;
        g.batch.world = front.geo->world;
        g.batch.surface = g.surface;
        auto* front_plain = dynamic_cast<const StandardMaterial*>(front.material);
        g.batch.colour_per_copy = front_plain != nullptr;
        // same_but_colour makes emission_enabled agree, so the front member answers for the group.
        g.batch.glow_per_copy = front_plain && front_plain->emission_enabled;
        g.batch.surface_per_copy = front_plain != nullptr;
        for (const Member& m : g.members) {
            const DrawItem* d = m.item;
            Color c(1, 1, 1, 1);
            Vec3 glow(0.0f), surface(0.0f);
            const StandardMaterial* sm =
                g.batch.colour_per_copy ? static_cast<const StandardMaterial*>(d->material) : nullptr;
            if (sm) copy_look(*sm, g.batch, &c, &glow, &surface);
            g.batch.world = g.batch.world.merged(d->geo->world);
            if (!m.multi) {
                push_instance(d->geo->model, c, glow, surface);
                continue;
            }
            // A multimesh's copy colour reaches the surface as its vertex colour.
            const bool tinted = !sm || sm->vertex_color_use_as_albedo;
            const Mat4 stretch = glm::scale(Mat4(1.0f), m.scale);
            const float* raw = m.multi->raw().data();
            for (size_t i = 0, n = m.multi->drawn_count(); i < n; ++i, raw += MultiMesh::kFloats) {
                const Mat4 inst = copy_transform(*m.multi, i);
                Color ic = c;
                // Floats 12 to 15 of a copy are its colour. Without a plain material c is white,
                // so that colour passes through unchanged.
                if (tinted) ic = Color(c.r * raw[12], c.g * raw[13], c.b * raw[14], c.a * raw[15]);
                // Applied right to left: stretch the unit shape, place the copy, then place the
                // node. With scale (2, 1, 1) and a copy moved 5 along x, a vertex at x = 0.5 goes
                // to 1, then to 6 before the node's transform.
                push_instance(d->geo->model * inst * stretch, ic, glow, surface);
            }
        }
        g.batch.count = static_cast<GLsizei>(stream_.size() / kCopyFloats - g.batch.first);
    }
    if (!stream_.empty()) upload_stream();
    for (auto& g : groups) {
        if (alone(g) || !g.surface)
            draw_item(v, *g.members.front().item, nullptr);
        else
            draw_item(v, *g.members.front().item, &g.batch);
    }
}

// With a batch, `d` is the group's first member and supplies the material and node settings for
// the whole call.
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
    // A shader that failed or gives no program is replaced by its own fallback material; clearing
    // sm sends the rest of the method down the standard path.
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
        // Uniforms keep their values in a program between draws, so the per-copy switches are
        // cleared rather than left out.
        glUniform1i(p->loc[uInstAlbedo], 0);
        glUniform1i(p->loc[uInstEmission], 0);
        glUniform1i(p->loc[uInstSurface], 0);
        set_custom_params(*p, *sm);
        bool add = sm->has_flag("blend_add");
        apply_state(d.transparent, add, sm->has_flag("cull_disabled") ? CullMode::Disabled : CullMode::Back,
                    !sm->has_flag("depth_test_disabled"), !sm->has_flag("depth_write_disabled"), d.overlay);
    } else {
        set_standard(*p, *std_mat, features);
        // Copies in one call carry their own colour.
        if (batch && batch->colour_per_copy) glUniform4f(p->loc[uAlbedo], 1, 1, 1, 1);
        glUniform1i(p->loc[uInstAlbedo], batch && batch->colour_per_copy ? 1 : 0);
        glUniform1i(p->loc[uInstEmission], batch && batch->glow_per_copy ? 1 : 0);
        glUniform1i(p->loc[uInstSurface], batch && batch->surface_per_copy ? 1 : 0);
        // set_standard sent the emission colour alone; this upload replaces it with colour times
        // energy.
        Vec3 em = std_mat->emission_enabled ? emission_of(*std_mat) : Vec3(0.0f);
        glUniform3f(p->loc[uEmission], em.x, em.y, em.z);
        apply_state(d.transparent, std_mat->blend == BlendMode::Add, std_mat->cull, !std_mat->no_depth_test,
                    !std_mat->no_depth_test, d.overlay);
    }
    // Decals sit on the surface under them: pull them toward the eye in depth.
    bool decal = dynamic_cast<Decal*>(g.wi->node) != nullptr;
    if (decal) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // With reversed depth, nearer surfaces have larger values, so the offset is positive there
        // and negative otherwise.
        float toward = reverse_z_ ? 1.0f : -1.0f;
        glPolygonOffset(toward, 4.0f * toward);
    }
    // A batch's records already hold world transforms, so the model matrix must be identity or the
    // first member's placement would apply twice.
    Mat4 model = batch ? Mat4(1.0f) : g.model;
    Mat3 normal = glm::transpose(glm::inverse(Mat3(model)));
    glUniformMatrix4fv(p->loc[uModel], 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(p->loc[uNormalMatrix], 1, GL_FALSE, glm::value_ptr(normal));
    const GeometryInstance3D* gi = g.wi->node;
    glUniform2f(p->loc[uVisRange], std::max(gi->visibility_range_end, 0.0f), std::max(gi->visibility_range_end_margin, 0.0f));
    // Keeps the same low 24 bits as the cull mask in fill_light_grid. One value serves the whole
    // call, which is why layers belong to the batching key.
    if (!(features & kUnshaded)) glUniform1i(p->loc[uLayers], static_cast<GLint>(g.wi->node->layers & 0xFFFFFFu));
    if (batch)
        draw_batch(batch->surface ? *batch->surface : g.mesh->surfaces[d.surface], *batch);
    else
        draw_geo(g, d.surface);
    // apply_state does not touch polygon offset, so leaving it on would shift later draws.
    if (decal) glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace gl
}  // namespace eng
