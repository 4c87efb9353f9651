#pragma once
// 2D drawing recorded as triangles in batches (texture, blend, shader, clip),
// which the GL backend draws over the 3D picture. Shapes are tessellated here,
// with a one-pixel soft edge where they are antialiased, so the backend stays
// a plain triangle drawer and drawings can be checked without a display.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "render/material.h"
#include "render/texture.h"
#include "ui/font.h"
#include "ui/rect2.h"
#include "ui/style_box.h"
#include "ui/text_layout.h"

namespace eng {

// BlendMode (Mix, Add) is the renderer's, shared with materials.

struct UiVertex {
    Vec2 pos{0.0f};
    Vec2 uv{0.0f};
    Vec4 color{1.0f};
};

struct DrawBatch {
    std::shared_ptr<Texture> texture;  // null: plain colour
    std::shared_ptr<ShaderMaterial> shader;  // null: the plain 2D program
    BlendMode blend = BlendMode::Mix;
    bool clip = false;
    Rect2 clip_rect;  // screen pixels
    uint32_t first = 0, count = 0;  // vertices, three per triangle
};

struct TextDrawStyle {
    Color color{1, 1, 1, 1};  // runs keep their own colour; this multiplies it
    int outline = 0;
    Color outline_color{0, 0, 0, 1};
    Vec2 shadow_offset{0.0f};
    Color shadow_color{0, 0, 0, 0};  // alpha 0: no shadow
};

class DrawList {
public:
    std::vector<UiVertex> vertices;
    std::vector<DrawBatch> batches;

    void clear();
    bool empty() const { return vertices.empty(); }
    size_t triangle_count() const { return vertices.size() / 3; }

    // ---- state for what follows ----
    Mat3 transform{1.0f};
    Color modulate{1, 1, 1, 1};
    BlendMode blend = BlendMode::Mix;
    std::optional<Rect2> clip;

    // ---- primitives (in the current transform's space) ----
    void rect(const Rect2& r, Color c);
    void rect_outline(const Rect2& r, Color c, float width = 1.0f);
    void style_box(const StyleBox& s, const Rect2& r);
    void circle(Vec2 center, float radius, Color c, bool antialiased = true);
    // Angles in radians, clockwise on screen from +x; width <= 0 gives a hairline.
    void arc(Vec2 center, float radius, float from, float to, int points, Color c, float width = 1.0f,
             bool antialiased = true);
    void line(Vec2 a, Vec2 b, Color c, float width = 1.0f, bool antialiased = true);
    void polyline(const std::vector<Vec2>& points, Color c, float width = 1.0f, bool closed = false,
                  bool antialiased = true);
    // A simple polygon (convex or not, no self-crossing), one colour or one per point.
    void polygon(const std::vector<Vec2>& points, Color c, bool antialiased = true);
    void polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors);
    // The texture stretched over the rectangle; uv in 0..1 of the texture.
    void texture_rect(std::shared_ptr<Texture> tex, const Rect2& r, Color modulate = {1, 1, 1, 1},
                      const Rect2& uv = Rect2(0, 0, 1, 1));
    // A rectangle filled by a shader (its float parameters set on the material).
    void shader_rect(std::shared_ptr<ShaderMaterial> shader, const Rect2& r, Color c = {1, 1, 1, 1});
    // Laid-out text with its top-left at `origin`.
    void text(const TextBlock& block, Vec2 origin, const TextDrawStyle& style = {});
    // One line of text with its top-left at `origin`.
    void text(std::string_view utf8, Vec2 origin, std::shared_ptr<UiFont> font, int size, Color c,
              int outline = 0, Color outline_color = {0, 0, 0, 1});

    // Raw triangles (three vertices each) with a texture.
    void triangles(const UiVertex* v, size_t count, const std::shared_ptr<Texture>& tex = nullptr,
                   const std::shared_ptr<ShaderMaterial>& shader = nullptr);
    // Appends another list through a transform, a colour and a clip.
    void append(const DrawList& other, const Mat3& xf, Color mod, const std::optional<Rect2>& clip_rect);

private:
    DrawBatch& batch_for(const std::shared_ptr<Texture>& tex, const std::shared_ptr<ShaderMaterial>& shader);
    void push(Vec2 p, Vec2 uv, const Vec4& c);
    Vec4 tint(Color c) const;
    void fill_convex_aa(const std::vector<Vec2>& pts, const Vec4& col, bool aa);
    void stroke(const std::vector<Vec2>& pts, bool closed, const Vec4& col, float width, bool aa);
};

// 2D affine helpers (column vectors, Mat3 with translation in the third column).
Mat3 xf_translate(Vec2 t);
Mat3 xf_rotate(float radians);
Mat3 xf_scale(Vec2 s);
inline Vec2 xf_apply(const Mat3& m, Vec2 p) {
    Vec3 r = m * Vec3(p, 1.0f);
    return {r.x, r.y};
}

}  // namespace eng
