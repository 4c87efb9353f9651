#pragma once
// Internal: the window's 3D picture in floating point and the screen passes
// that finish it (ambient occlusion, glow, automatic exposure, far blur, tone
// mapping and colour adjustment, edge smoothing) into an ordinary picture.
#include <epoxy/gl.h>

#include <array>
#include <string>

#include "core/math.h"

namespace eng {
class Environment;
class CameraAttributes;
}  // namespace eng

namespace eng::gl {

struct PostInput {
    const Environment* env = nullptr;
    const CameraAttributes* camera = nullptr;  // null: no exposure gain, no far blur
    bool has_camera = false;
    Mat4 proj{1.0f};  // the camera's projection (usual depth convention)
    bool reverse_z = false;
    double dt = 0.0;  // seconds since the last frame, for automatic exposure
    bool fxaa = false;
    GLuint color_correction = 0;  // ramp texture, 0 for none
    GLuint out_fbo = 0;
    glm::ivec2 out_size{1};
};

struct PostCounts {
    uint32_t passes = 0;
    uint32_t draw_calls = 0;
};

class PostChain {
public:
    PostChain() = default;
    PostChain(const PostChain&) = delete;
    PostChain& operator=(const PostChain&) = delete;
    ~PostChain();

    // False with the reason when the programs or float targets are missing.
    bool init(bool gles, std::string* error);

    // The framebuffer the 3D view draws into this frame: float colour and a
    // depth the passes can read, multisampled when `msaa` > 1.
    GLuint begin(glm::ivec2 size, int msaa, bool float_depth);
    // Resolves the samples, runs the passes and writes the finished picture into in.out_fbo.
    PostCounts finish(const PostInput& in);

private:
    struct Target {
        GLuint fbo = 0, tex = 0;
        glm::ivec2 size{0};
    };
    struct Prog {
        GLuint id = 0;
        GLint find(const char* name) const { return glGetUniformLocation(id, name); }
    };
    void make(Target& t, glm::ivec2 size, GLenum internal, GLenum format, GLenum type, bool mip = false);
    void free(Target& t);
    void draw_into(const Target* t, glm::ivec2 size, PostCounts& c);
    void bind(int unit, GLuint tex);
    void blur(const Target& src, Target& dst, Vec2 dir, float step, PostCounts& c);

    bool ok_ = false;
    GLuint vao_ = 0;
    Prog ssao_, bright_, blur_, lum_, adapt_, composite_, fxaa_;
    // Scene: resolved colour and depth textures, plus the multisampled buffers.
    GLuint scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
    GLuint ms_fbo_ = 0, ms_color_ = 0, ms_depth_ = 0;
    glm::ivec2 scene_size_{0};
    int samples_ = 0;
    bool float_depth_ = false;
    Target ao_, glow_a_, glow_b_, glow_c_, glow_d_, dof_a_, dof_b_, lum_map_, ldr_;
    std::array<Target, 2> exposure_;
    int exposure_index_ = 0;
    bool exposure_fresh_ = true;
    GLint max_samples_ = 1;
};

}  // namespace eng::gl
