// 3D labels: text laid out into meshes, turned and sized for the view.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

// Fonts are cached by weight, slant and family order. A failed lookup leaves a null entry, so the
// next call tries again.
std::shared_ptr<Font> GlRenderer::label_font(const Label3D& lb) {
    std::string key = std::to_string(lb.font_weight) + (lb.italic ? "i" : "");
    for (auto& f : lb.font_families) key += "|" + f;
    auto& f = fonts_[key];
    if (!f) f = Font::system(lb.font_families, lb.font_weight, lb.italic);
    return f;
}

// Returns null when there is no text or no font. The result points into labels_, where
// prune_labels may erase it, so do not keep it across frames. In the mesh, surface 0 is the
// outline and surface 1 the fill.
GlRenderer::LabelState* GlRenderer::label_state(Label3D& lb) {
    if (lb.text.empty()) return nullptr;
    std::shared_ptr<Font> font = label_font(lb);
    if (!font) return nullptr;
    if (!label_atlas_) {
        label_atlas_ = std::make_unique<GlyphAtlas>(2048, 2048);
        label_atlas_->texture()->mipmaps = true;
    }
    NodeHandle h = lb.handle();
    LabelState& st = labels_[h.id];
    // An id can come back with a new generation. The old state is then dropped, key included,
    // which forces a fresh layout.
    if (st.generation != h.generation || !st.fill) {
        st = LabelState{};
        st.generation = h.generation;
        for (auto* m : {&st.outline, &st.fill}) {
            *m = std::make_shared<StandardMaterial>();
            (*m)->unshaded = true;
            (*m)->transparent = true;
            (*m)->albedo_texture = label_atlas_->texture();
        }
    }
    st.seen = label_frame_;
    int outline = std::max(0, lb.outline_size);
    // Holds what shapes the mesh; colours and material flags stay out because they are set on
    // every call below. The atlas reset count makes a label laid out before a reset build again.
    std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", lb.text, lb.font_size, outline,
                                  lb.pixel_size, static_cast<int>(lb.horizontal_alignment), lb.width,
                                  static_cast<const void*>(font.get()), label_atlas_->resets());
    if (key != st.key) {
        TextLayout t = layout_text(*font, *label_atlas_, lb.text, lb.font_size, outline, lb.horizontal_alignment,
                                   lb.width);
        float px = lb.pixel_size;
        auto quads = [&](const std::vector<PlacedGlyph>& glyphs) {
            SurfaceArrays a;
            for (const auto& g : glyphs) {
                // Centres the text on the origin and turns y upward. With px = 0.01 and a layout
                // 40 wide, a glyph at x = 10 that is 8 wide spans -0.1 to -0.02.
                float x0 = (g.position.x - t.size.x * 0.5f) * px, y1 = (t.size.y * 0.5f - g.position.y) * px;
                float x1 = x0 + g.size.x * px, y0 = y1 - g.size.y * px;
                uint32_t b = static_cast<uint32_t>(a.positions.size());
                a.positions.insert(a.positions.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
                a.normals.insert(a.normals.end(), 4, Vec3(0, 0, 1));
                // Layout y runs down while the quad's runs up, so the two bottom corners take
                // uv1.y.
                a.uvs.insert(a.uvs.end(), {{g.uv0.x, g.uv1.y}, {g.uv1.x, g.uv1.y}, {g.uv1.x, g.uv0.y}, {g.uv0.x, g.uv0.y}});
                a.indices.insert(a.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
            }
            return a;
        };
        auto mesh = std::make_shared<Mesh>();
        mesh->add_surface(quads(t.outline));
        mesh->add_surface(quads(t.glyphs));
        st.mesh = mesh;
        // Layout may have started the atlas over: the key then changes again next frame.
        st.key = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", lb.text, lb.font_size, outline,
                             lb.pixel_size, static_cast<int>(lb.horizontal_alignment), lb.width,
                             static_cast<const void*>(font.get()), label_atlas_->resets());
    }
    st.fill->albedo_color = lb.modulate;
    st.outline->albedo_color = lb.outline_modulate;
    for (auto* m : {st.outline.get(), st.fill.get()}) {
        m->cull = lb.double_sided ? CullMode::Disabled : CullMode::Back;
        m->no_depth_test = lb.no_depth_test;
        m->render_priority = lb.render_priority;
        m->unshaded = !lb.shaded;
    }
    return &st;
}

Transform3D GlRenderer::label_model(const Label3D& lb, const Transform3D& global, const View& v) {
    Transform3D t = global;
    if (lb.billboard != Billboard::Disabled) t = turned_label(lb, global, v);
    if (lb.fixed_size && lb.pixel_size > 0 && v.size.y > 0) {
        // Metres one screen pixel covers at the label's depth.
        float per_pixel;
        if (v.ortho) {
            per_pixel = 2.0f / (v.proj[1][1] * static_cast<float>(v.size.y));
        } else {
            // The near distance as a floor keeps the scale positive for a label beside or behind
            // the eye.
            float depth = std::max(glm::dot(global.origin - v.position, v.forward), v.near);
            per_pixel = 2.0f * depth / (v.proj[1][1] * static_cast<float>(v.size.y));
        }
        // Makes one font pixel cover one screen pixel. With proj[1][1] = 1, a view 1000 high and
        // depth 10, per_pixel is 0.02, so a pixel_size of 0.01 is scaled by 2.
        t.basis *= per_pixel / lb.pixel_size;
    }
    return t;
}

// Keeps the node's origin and axis lengths; its own rotation is replaced.
Transform3D GlRenderer::turned_label(const Label3D& lb, const Transform3D& global, const View& v) {
    Vec3 sc(glm::length(global.basis[0]), glm::length(global.basis[1]), glm::length(global.basis[2]));
    Mat3 b;
    if (lb.billboard == Billboard::Enabled) {
        b = Mat3(glm::inverse(v.view));
    } else {
        Vec3 d = v.position - global.origin;
        // Turns +z toward the eye about the vertical axis only, so the label stays upright. An eye
        // offset of x = 3, z = 0 gives 90 degrees.
        float yaw = std::atan2(d.x, d.z);
        b = Mat3(glm::rotate(Mat4(1.0f), yaw, Vec3(0, 1, 0)));
    }
    b[0] *= sc.x;
    b[1] *= sc.y;
    b[2] *= sc.z;
    return {b, global.origin};
}

// Ages are counted in calls of this method, and every 300th call sweeps. At 600, a label last seen
// at 299 is erased and one seen at 300 stays.
void GlRenderer::prune_labels() {
    ++label_frame_;
    if (label_frame_ % 300 != 0) return;
    for (auto it = labels_.begin(); it != labels_.end();)
        it = it->second.seen + 300 < label_frame_ ? labels_.erase(it) : std::next(it);
}

}  // namespace gl
}  // namespace eng
