/*
 * Turns a DrawList of tinted, textured triangles into GL draw calls on the window's default
 * framebuffer. The list's vertices go up in one buffer, and each batch then chooses its scissor
 * box, blend mode and program before drawing its own range. Batches without a shader share a
 * built-in program; the others use one linked on first use and cached per material. Positions
 * arrive in pixels with y down, so both the vertex shader and the scissor box turn them to GL's y
 * up. init() has to succeed before anything is drawn, which the factory at the end sees to.
 */
#include <epoxy/gl.h>

#include <cstring>
#include <map>
#include <variant>

#include "core/scene_tree.h"
#include "os/log.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_util.h"
#include "render/gl/gl_resources.h"
#include "render/material.h"
#include "render/window.h"
#include "ui/gui.h"
#include "ui/ui_renderer.h"

namespace eng {

namespace {

// GLSL wants #version ahead of all other code, so this goes in front of every source. ES fragment
// shaders have no default float precision and must state one.
std::string preamble(bool gles) {
    if (gles) return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
    return "#version 330 core\n";
}

// Maps pixels to clip space: in an 800 by 600 viewport (0, 0) becomes (-1, 1), the top left, and
// (800, 600) becomes (1, -1). Locations 0, 1 and 2 must match the attribute pointers in init().
// Material programs use this stage too.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

// With u_flip at 0 or 1 the mix picks v or 1 - v: 0.25 stays 0.25 or becomes 0.75. The texel
// multiplies the vertex colour, so a white texture leaves that colour as it is.
constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform float u_flip;
out vec4 frag_color;
void main() {
    vec2 uv = vec2(v_uv.x, mix(v_uv.y, 1.0 - v_uv.y, u_flip));
    frag_color = texture(u_texture, uv) * v_color;
}
)";

// A shader file's fragment() over the rectangle, in the same terms the 3D
// renderer gives screen shaders.
constexpr const char* kShaderHead = R"(
#define FRAGMENT_STAGE
#define CUSTOM
#define CANVAS
struct Vertex { vec3 position; vec3 normal; vec2 uv; vec4 color; };
struct Surface {
    vec3 albedo; float alpha; vec3 emission; float roughness; float metallic; float specular;
    vec3 normal; vec2 uv; vec4 color; vec3 world_position; vec3 view_dir; vec2 screen_uv;
};
uniform float u_time;
uniform vec2 u_viewport;
uniform sampler2D u_screen;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
)";

// Gives Surface neutral values, as there is no mesh or light here, and calls the material's
// fragment(). Only albedo, emission and alpha reach the output. screen_uv comes from gl_FragCoord,
// so it starts at the bottom left.
constexpr const char* kShaderMain = R"(
void main() {
    Surface s;
    s.albedo = v_color.rgb;
    s.alpha = v_color.a;
    s.emission = vec3(0.0);
    s.roughness = 1.0;
    s.metallic = 0.0;
    s.specular = 0.5;
    s.normal = vec3(0.0, 0.0, 1.0);
    s.uv = v_uv;
    s.color = v_color;
    s.world_position = vec3(0.0);
    s.view_dir = vec3(0.0, 0.0, 1.0);
    s.screen_uv = vec2(gl_FragCoord.x / u_viewport.x, gl_FragCoord.y / u_viewport.y);
    fragment(s);
    frag_color = vec4(s.albedo + s.emission, s.alpha);
}
)";

GLuint link(const std::string& vs_src, const std::string& fs_src, std::string& log) {
    return gl::link_program(vs_src, fs_src, log);
}

// Owns GL names that belong to one context. The window is held by reference and must still exist
// whenever this draws, captures or deletes those names.
class GlUiRenderer : public UiRenderer {
public:
    GlUiRenderer(Window& w) : window_(w), gles_(w.is_gles()) {}

    ~GlUiRenderer() override {
        // In a new context the same numbers may name other objects, so deleting them would destroy
        // what this renderer does not own.
        if (gl::context_generation() != context_) return;  // the context went first
        window_.make_current();
        if (program_) glDeleteProgram(program_);
        for (auto& [k, p] : shaders_)
            if (p.id) glDeleteProgram(p.id);
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (white_) glDeleteTextures(1, &white_);
    }

    bool init(std::string& err) {
        context_ = gl::context_generation();
        program_ = link(preamble(gles_) + kVertex, preamble(gles_) + kFragment, err);
        if (!program_) return false;
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        // The VAO records, at each pointer call, the buffer bound at that moment, so vbo_ has to
        // be bound before the pointers are set.
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(offsetof(UiVertex, color)));
        glBindVertexArray(0);
        // Stands in wherever a batch or a material parameter has no texture.
        white_ = gl::make_white_texture();
        u_viewport_ = glGetUniformLocation(program_, "u_viewport");
        u_texture_ = glGetUniformLocation(program_, "u_texture");
        u_flip_ = glGetUniformLocation(program_, "u_flip");
        return true;
    }

    void draw(SceneTree& tree) override {
        Gui& gui = Gui::of(tree);
        glm::ivec2 vp = window_.size();
        // Must come before gui.draw(), whose layout pass anchors controls to this size.
        gui.set_viewport_size(Vec2(vp));
        draw_list(gui.draw(), vp);
    }

    void draw_list(const DrawList& list, glm::ivec2 vp) override {
        draw_calls = 0;
        // Counts the whole list, including batches skipped below; draw_calls counts only what is
        // issued.
        triangles = list.triangle_count();
        if (list.empty() || vp.x <= 0 || vp.y <= 0) return;
        window_.make_current();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, vp.x, vp.y);
        // Batches are painted in list order, so depth must neither reject nor record them. Culling
        // is off because a mirrored transform reverses the winding.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)),
                     list.vertices.data(), GL_STREAM_DRAW);
        for (const DrawBatch& b : list.batches) {
            if (b.count == 0) continue;
            if (b.clip) {
                // Rounds outwards so that partly covered pixels stay: from 10.4 to 20.2 gives x =
                // 10 and w = 21 - 10 = 11.
                int x = static_cast<int>(std::floor(b.clip_rect.position.x));
                int y = static_cast<int>(std::floor(b.clip_rect.position.y));
                int w = static_cast<int>(std::ceil(b.clip_rect.end().x)) - x;
                int h = static_cast<int>(std::ceil(b.clip_rect.end().y)) - y;
                if (w <= 0 || h <= 0) continue;
                glEnable(GL_SCISSOR_TEST);
                // The scissor box counts from the bottom: with a height of 600, y = 100 and h = 50
                // start at 600 - 150 = 450.
                glScissor(x, vp.y - (y + h), w, h);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            // Colours are not premultiplied. Add leaves the framebuffer's alpha alone; the normal
            // mode builds up coverage, so 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
            if (b.blend == BlendMode::Add)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (b.shader) {
                // A shader that fails to link costs only its own batch.
                if (!use_shader(*b.shader, vp)) continue;
            } else {
                glUseProgram(program_);
                glUniform2f(u_viewport_, static_cast<float>(vp.x), static_cast<float>(vp.y));
                glUniform1i(u_texture_, 0);
                // Uploading may switch the active unit: upload first, then bind.
                GLuint id = b.texture ? gl::upload_texture(*b.texture, 1.0f) : 0;
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, id ? id : white_);
                // Off-screen pictures are stored bottom row first.
                glUniform1f(u_flip_, b.texture && b.texture->is_render_target() ? 1.0f : 0.0f);
            }
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
            ++draw_calls;
        }
        // glClear obeys the scissor box and the depth mask, so leaving them set would limit a
        // later clear. Depth test and culling stay off; code that needs them must enable them.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
        glUseProgram(0);
    }

    std::optional<Image> capture() override {
        glm::ivec2 s = window_.size();
        if (s.x <= 0 || s.y <= 0) return std::nullopt;
        window_.make_current();
        Image img(s.x, s.y);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The back buffer's contents are undefined after a swap, so capture after drawing and
        // before presenting.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
        // glReadPixels delivers the bottom row first.
        img.flip_vertical();
        return img;
    }

private:
    // Cache entry for one material. An id of 0 with failed set means this version was tried and
    // did not link.
    struct ShaderProgram {
        GLuint id = 0;
        uint64_t version = 0;
        bool failed = false;
    };

    bool use_shader(ShaderMaterial& m, glm::ivec2 vp) {
        ShaderProgram& p = shaders_[&m];
        // Links on first use and again when the code's hash changes. Without the failed flag a
        // broken shader would be compiled and logged on every draw.
        if (p.version != m.code_hash() || (!p.id && !p.failed)) {
            if (p.id) glDeleteProgram(p.id);
            std::string log;
            // The order matters: the head declares Surface for the material's code, and main()
            // calls the fragment() which that code defines.
            p.id = link(preamble(gles_) + kVertex, preamble(gles_) + kShaderHead + m.code() + "\n" + kShaderMain, log);
            p.version = m.code_hash();
            p.failed = !p.id;
            if (!p.id) {
                print_error("[interfaz] el shader " + m.name() + " no compila: " + log);
                m.mark_failed(log);
            }
        }
        if (!p.id) return false;
        glUseProgram(p.id);
        glUniform2f(glGetUniformLocation(p.id, "u_viewport"), static_cast<float>(vp.x), static_cast<float>(vp.y));
        glUniform1f(glGetUniformLocation(p.id, "u_time"), static_cast<float>(shader_time));
        glUniform1i(glGetUniformLocation(p.id, "u_screen"), 0);
        glActiveTexture(GL_TEXTURE0);
        // White is bound for u_screen on unit 0, so parameter textures start at unit 1.
        glBindTexture(GL_TEXTURE_2D, white_);
        int unit = 1;
        for (const auto& [name, value] : m.params()) {
            GLint loc = glGetUniformLocation(p.id, name.c_str());
            // The linker drops unused uniforms; skipping them here also spares a texture upload
            // and a unit.
            if (loc < 0) continue;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, float>) glUniform1f(loc, v);
                    else if constexpr (std::is_same_v<T, int>) glUniform1i(loc, v);
                    else if constexpr (std::is_same_v<T, Vec2>) glUniform2f(loc, v.x, v.y);
                    else if constexpr (std::is_same_v<T, Vec3>) glUniform3f(loc, v.x, v.y, v.z);
                    else if constexpr (std::is_same_v<T, Vec4>) glUniform4f(loc, v.x, v.y, v.z, v.w);
                    else if constexpr (std::is_same_v<T, Color>) glUniform4f(loc, v.r, v.g, v.b, v.a);
                    else if constexpr (std::is_same_v<T, std::shared_ptr<Texture>>) {
                        GLuint id = v ? gl::upload_texture(*v, 1.0f) : 0;
                        glActiveTexture(GL_TEXTURE0 + unit);
                        glBindTexture(GL_TEXTURE_2D, id ? id : white_);
                        // Two textures get units 1 and 2. Unit 0 is made active again afterwards.
                        glUniform1i(loc, unit++);
                        glActiveTexture(GL_TEXTURE0);
                    }
                },
                value);
        }
        return true;
    }

    Window& window_;
    bool gles_;
    uint64_t context_ = 0;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    GLint u_viewport_ = -1, u_texture_ = -1, u_flip_ = -1;
    // Keyed by address and kept until the renderer goes; a new material at a reused address
    // relinks if its code hash differs.
    std::map<const ShaderMaterial*, ShaderProgram> shaders_;
};

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::create_gl(Window& window, std::string* error) {
    window.make_current();
    auto r = std::make_unique<GlUiRenderer>(window);
    std::string err;
    // On failure the partly built renderer is destroyed on return, and the log is passed on only
    // if the caller gave a string.
    if (!r->init(err)) {
        if (error) *error = "interfaz GL: " + err;
        return nullptr;
    }
    return r;
}

}  // namespace eng
