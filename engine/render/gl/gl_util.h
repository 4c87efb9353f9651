#pragma once
// Small GL building blocks shared by the 3D, post and UI renderers.

#include <epoxy/gl.h>

#include <cstddef>
#include <string>

namespace eng::gl {

// Compiles one stage; on failure returns 0 and puts the compiler's log (at most
// `log_cap` bytes) into `log`.
GLuint compile_shader(GLenum type, const std::string& src, std::string& log, size_t log_cap = 2048);

// Compiles both stages and links them; on failure returns 0 with the log in `log`.
GLuint link_program(const std::string& vertex, const std::string& fragment, std::string& log,
                    size_t log_cap = 2048);

// Points attributes 0-3 (position, normal, uv, colour; 12 interleaved floats) at
// the buffer bound to GL_ARRAY_BUFFER.
void bind_vertex_layout();

// A 1x1 opaque white texture, left bound to the active unit; stands in where a
// draw has no texture of its own.
GLuint make_white_texture();

// A triangle covering the screen from gl_VertexID alone, with v_uv in 0..1.
inline constexpr const char* kFullscreenVertex = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

}  // namespace eng::gl
