#pragma once
// Internal: GL copies of meshes and textures, kept in their GpuSlot.
#include <epoxy/gl.h>

#include <vector>

#include "render/gpu_slot.h"
#include "render/mesh.h"
#include "render/multimesh.h"
#include "render/texture.h"

namespace eng::gl {

// Texture unit used only while uploading (draws bind from 0 up).
constexpr int kUploadUnit = 15;

struct GlMesh : GpuResource {
    struct Surface {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        bool indexed = false;
        bool has_colors = false;
        GLuint batch_vao = 0;  // the same arrays with per-draw instance data (automatic batching)
        GLuint skin_vbo = 0;  // bone slots and weights of skinned meshes
    };
    std::vector<Surface> surfaces;
    uint64_t context = 0;
    ~GlMesh() override;
};

struct GlTexture : GpuResource {
    GLuint id = 0;
    uint64_t context = 0;
    // Off-screen targets also own their framebuffer and depth buffer.
    GLuint fbo = 0;
    GLuint depth = 0;
    glm::ivec2 size{0};
    ~GlTexture() override;
};

struct GlMultiMesh : GpuResource {
    GLuint instances = 0;
    std::vector<GLuint> vaos;  // one per surface of the mesh, with the instance buffer bound
    const GlMesh* mesh = nullptr;
    uint64_t mesh_version = 0;
    uint64_t context = 0;
    ~GlMultiMesh() override;
};

// Uploads (or re-uploads after a change) and answers the GL copy.
GlMesh* upload_mesh(const Mesh& mesh);
GlMultiMesh* upload_multimesh(const MultiMesh& mm, GlMesh& mesh);
// 0 when the texture has no picture (the caller then draws without it).
GLuint upload_texture(const Texture& tex, float max_anisotropy);
// Depth buffers of targets made from now on: 32-bit float (reversed depth) or 24-bit.
void set_float_depth(bool on);
// The framebuffer of an off-screen target's texture, made or resized as needed.
GlTexture* target_storage(const Texture& tex);

}  // namespace eng::gl
