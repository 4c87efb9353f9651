/*
 * Keeps GPU copies of meshes, multimeshes, textures and render targets, and rebuilds them when
 * they go stale. Each resource owns its copy through its gpu.resource slot; the functions here
 * look there first and compare the context generation, then a version or size, before reusing it.
 * Replacing the slot's content destroys the old copy, so a returned pointer lasts only until the
 * next rebuild. Copies from another context generation are neither reused nor deleted through GL.
 * A mesh must be uploaded before a multimesh that draws it, because the multimesh's vertex arrays
 * point into the mesh's buffers.
 */
#include "render/gl/gl_resources.h"

#include <algorithm>
#include <cmath>

#include "render/gl/gl_context.h"
#include "render/gl/gl_util.h"
#include "render/gl/gl_skinning.h"

namespace eng::gl {

GlMesh::~GlMesh() {
    // GL names mean something only in the context that made them; in a later one the same number
    // could belong to another object, so nothing is deleted then.
    if (context == 0 || context != context_generation()) return;
    // Cleanup sits here and not in Surface, because surfaces are copied by value and a copy must
    // not free the names it shares.
    for (auto& s : surfaces) {
        glDeleteVertexArrays(1, &s.vao);
        if (s.batch_vao) glDeleteVertexArrays(1, &s.batch_vao);
        glDeleteBuffers(1, &s.vbo);
        if (s.ibo) glDeleteBuffers(1, &s.ibo);
        delete_skin_attributes(s);
    }
}

GlTexture::~GlTexture() {
    if (context == 0 || context != context_generation()) return;
    // An ordinary texture has only id; render targets also carry a framebuffer and a depth buffer,
    // so each is checked.
    if (id) glDeleteTextures(1, &id);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depth) glDeleteRenderbuffers(1, &depth);
}

// Returns the cached copy while generation and version match; otherwise it rebuilds every surface,
// even if only one changed. The cast gives null for an empty slot, which leads to a rebuild as
// well.
GlMesh* upload_mesh(const Mesh& mesh) {
    auto* gm = dynamic_cast<GlMesh*>(mesh.gpu.resource.get());
    if (gm && gm->context == context_generation() && gm->uploaded_version == mesh.version()) return gm;
    auto fresh = std::make_unique<GlMesh>();
    fresh->context = context_generation();
    fresh->uploaded_version = mesh.version();
    for (size_t i = 0; i < mesh.surface_count(); ++i) {
        const SurfaceArrays& a = mesh.surface(i);
        GlMesh::Surface s;
        std::vector<float> v;
        // Twelve floats a vertex: position 3, normal 3, uv 2, colour 4. This order has to match
        // bind_vertex_layout.
        v.reserve(a.positions.size() * 12);
        for (size_t k = 0; k < a.positions.size(); ++k) {
            Vec3 p = a.positions[k];
            // Attribute arrays may be shorter than the positions; missing entries get an upward
            // normal, a zero uv and white.
            Vec3 n = k < a.normals.size() ? a.normals[k] : Vec3(0, 1, 0);
            Vec2 uv = k < a.uvs.size() ? a.uvs[k] : Vec2(0.0f);
            Color c = k < a.colors.size() ? a.colors[k] : Color(1, 1, 1, 1);
            v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
        }
        glGenVertexArrays(1, &s.vao);
        glBindVertexArray(s.vao);
        glGenBuffers(1, &s.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        // Attribute pointers remember the buffer bound at the time of the call, so s.vbo and s.vao
        // must both be bound here.
        bind_vertex_layout();
        upload_skin_attributes(s, a);
        if (!a.indices.empty()) {
            glGenBuffers(1, &s.ibo);
            // The index buffer binding is stored in the vertex array, so it has to be made while
            // s.vao is bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(a.indices.size() * sizeof(uint32_t)),
                         a.indices.data(), GL_STATIC_DRAW);
            s.indexed = true;
            s.count = static_cast<GLsizei>(a.indices.size());
        } else {
            // Drops a trailing partial triangle: 10 positions draw 9.
            s.count = static_cast<GLsizei>(a.positions.size() / 3 * 3);
        }
        s.has_colors = !a.colors.empty();
        // Unbound so that a later index buffer binding cannot change this vertex array.
        glBindVertexArray(0);
        fresh->surfaces.push_back(s);
    }
    // Frees the previous GlMesh, and its GL names if they belong to this context.
    mesh.gpu.resource = std::move(fresh);
    return static_cast<GlMesh*>(mesh.gpu.resource.get());
}

// Deletes only the vertex arrays and the instance buffer; the vertex and index buffers belong to
// the GlMesh.
GlMultiMesh::~GlMultiMesh() {
    if (context == 0 || context != context_generation()) return;
    if (!vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(vaos.size()), vaos.data());
    if (instances) glDeleteBuffers(1, &instances);
}

// Refreshes two things separately: the instance data when the multimesh's version changes, and the
// vertex arrays when the mesh does. Moving copies therefore resends one buffer and leaves the
// arrays alone.
GlMultiMesh* upload_multimesh(const MultiMesh& mm, GlMesh& mesh) {
    auto* g = dynamic_cast<GlMultiMesh*>(mm.gpu.resource.get());
    if (!g || g->context != context_generation()) {
        auto fresh = std::make_unique<GlMultiMesh>();
        fresh->context = context_generation();
        glGenBuffers(1, &fresh->instances);
        g = fresh.get();
        mm.gpu.resource = std::move(fresh);
    }
    if (g->uploaded_version != mm.version()) {
        glBindBuffer(GL_ARRAY_BUFFER, g->instances);
        const auto& d = mm.raw();
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.size() * sizeof(float)), d.data(), GL_DYNAMIC_DRAW);
        g->uploaded_version = mm.version();
    }
    // A rebuilt GlMesh may land at the address of the freed one, so the pointer alone proves
    // nothing and the version is compared too.
    if (g->mesh != &mesh || g->mesh_version != mesh.uploaded_version || g->vaos.size() != mesh.surfaces.size()) {
        if (!g->vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(g->vaos.size()), g->vaos.data());
        g->vaos.assign(mesh.surfaces.size(), 0);
        for (size_t i = 0; i < mesh.surfaces.size(); ++i) {
            const auto& s = mesh.surfaces[i];
            glGenVertexArrays(1, &g->vaos[i]);
            glBindVertexArray(g->vaos[i]);
            glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
            bind_vertex_layout();
            if (s.ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
            // Switches the source for the attributes that follow; those set above keep reading
            // from s.vbo.
            glBindBuffer(GL_ARRAY_BUFFER, g->instances);
            // Locations 4 to 7 read four floats each, at byte offsets 0, 16, 32 and 48 of a copy's
            // record. The divisor of 1 steps them once per copy instead of once per vertex.
            for (GLuint k = 0; k < 4; ++k) {
                glEnableVertexAttribArray(4 + k);
                glVertexAttribPointer(4 + k, 4, GL_FLOAT, GL_FALSE, MultiMesh::kFloats * sizeof(float),
                                      reinterpret_cast<const void*>(k * 4 * sizeof(float)));
                glVertexAttribDivisor(4 + k, 1);
            }
            glBindVertexArray(0);
        }
        g->mesh = &mesh;
        g->mesh_version = mesh.uploaded_version;
    }
    return g;
}

// Returns 0 when there is nothing to bind: an empty image, or a render target without storage in
// this context. A new version is uploaded into the same GL name. Filter, wrap and anisotropy are
// read only during an upload.
GLuint upload_texture(const Texture& tex, float max_anisotropy) {
    if (tex.is_render_target()) {
        auto* t = dynamic_cast<GlTexture*>(tex.gpu.resource.get());
        return t && t->context == context_generation() ? t->id : 0;
    }
    if (tex.image().empty()) return 0;
    auto* gt = dynamic_cast<GlTexture*>(tex.gpu.resource.get());
    if (gt && gt->context == context_generation() && gt->uploaded_version == tex.version()) return gt->id;
    if (!gt || gt->context != context_generation()) {
        auto fresh = std::make_unique<GlTexture>();
        fresh->context = context_generation();
        glGenTextures(1, &fresh->id);
        gt = fresh.get();
        tex.gpu.resource = std::move(fresh);
    }
    gt->uploaded_version = tex.version();
    const Image& img = tex.image();
    // Upload on a unit of its own, so textures already bound for a draw stay bound.
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, gt->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width(), img.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    bool nearest = tex.filter == TextureFilter::Nearest;
    // Without mipmaps the minifying filter must not be a mipmap one, since GL's default would
    // leave the texture incomplete.
    if (tex.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    GLint wrap = tex.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Set only when both the driver's limit and the texture ask for more than 1; a texture wanting
    // 16 under a limit of 8 gets 8.
    if (max_anisotropy > 1.0f && tex.anisotropy > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(tex.anisotropy, max_anisotropy));
    return gt->id;
}

namespace {
bool g_float_depth = false;
}
// Affects only targets created afterwards, because target_storage does not compare the depth
// format when it reuses one. Set it before the first target is made.
void set_float_depth(bool on) { g_float_depth = on; }

// Reuses storage while the size matches, ignoring the version. Creating leaves the new framebuffer
// bound but reusing binds nothing, so callers must bind fbo themselves. A resize starts with
// undefined contents.
GlTexture* target_storage(const Texture& tex) {
    // A zero-sized attachment would make the framebuffer incomplete, so each side is at least 1.
    glm::ivec2 size(std::max(1, tex.width()), std::max(1, tex.height()));
    auto* gt = dynamic_cast<GlTexture*>(tex.gpu.resource.get());
    if (gt && gt->context == context_generation() && gt->size == size && gt->fbo) return gt;
    auto fresh = std::make_unique<GlTexture>();
    fresh->context = context_generation();
    fresh->size = size;
    glGenTextures(1, &fresh->id);
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, fresh->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &fresh->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, fresh->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, g_float_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24, size.x, size.y);
    glGenFramebuffers(1, &fresh->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fresh->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh->id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fresh->depth);
    fresh->uploaded_version = tex.version();
    tex.gpu.resource = std::move(fresh);
    return static_cast<GlTexture*>(tex.gpu.resource.get());
}

}  // namespace eng::gl
