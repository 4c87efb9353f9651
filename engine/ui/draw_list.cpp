/*
 * Turns 2D shapes, text and textured rectangles into one vertex array and a list of batches that
 * each cover a range of it. A drawing call asks batch_for() for a batch that fits its texture and
 * shader and the current blend and clip, then adds vertices through push(). Transform and modulate
 * are baked into the vertices at that moment, while blend and clip are kept per batch, so changing
 * the state affects only later calls. append() copies another list in with its own transform,
 * colour and clip.
 */
#include "ui/draw_list.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;

// Rotates a unit edge direction a quarter turn so that it points out of the shape. With y down, d
// = (1, 0) on the top edge of a positive-area outline gives (0, -1), which is up.
Vec2 perp_out(Vec2 d, bool positive_area) { return positive_area ? Vec2(d.y, -d.x) : Vec2(-d.y, d.x); }

Vec2 safe_normalize(Vec2 v) {
    float l = glm::length(v);
    return l > 1e-6f ? v / l : Vec2(0.0f);
}

// Shoelace sum. With y down, positive means clockwise on screen: (0,0), (1,0), (1,1), (0,1) gives
// +1.
float signed_area(const std::vector<Vec2>& p) {
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Miter offset direction at each point of a closed outline (outward, unit edge distance).
std::vector<Vec2> outline_normals(const std::vector<Vec2>& p) {
    bool pos = signed_area(p) >= 0.0f;
    size_t n = p.size();
    std::vector<Vec2> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Skip repeated points to find a real edge on each side.
        size_t a = (i + n - 1) % n;
        // The limit of n steps ends the search when all points coincide. Exact copies of a point
        // find the same neighbours and so get the same offset.
        for (size_t k = 0; k < n && glm::length(p[i] - p[a]) < 1e-4f; ++k) a = (a + n - 1) % n;
        size_t b = (i + 1) % n;
        for (size_t k = 0; k < n && glm::length(p[b] - p[i]) < 1e-4f; ++k) b = (b + 1) % n;
        Vec2 n0 = perp_out(safe_normalize(p[i] - p[a]), pos);
        Vec2 n1 = perp_out(safe_normalize(p[b] - p[i]), pos);
        // The average of two unit normals has length cos(h), h being half the angle between them.
        // Dividing by its square gives 1/cos(h), which moves both edges out by exactly 1: normals
        // (0,-1) and (1,0) give m = (0.5,-0.5), d2 = 0.5 and the offset (1,-1).
        Vec2 m = (n0 + n1) * 0.5f;
        float d2 = glm::dot(m, m);
        if (d2 > 1e-6f) m /= std::max(d2, 0.25f);  // miter, capped at twice the width
        out[i] = m;
    }
    return out;
}

// Points of a rounded rectangle clockwise on screen from the top-left corner's left end.
std::vector<Vec2> rounded_rect(const Rect2& r, const float rx[4], const float ry[4], int detail) {
    // Yields 4 * (detail + 1) points, so two outlines made with the same detail can be joined
    // point by point. Corner order, also for rx and ry, is top-left, top-right, bottom-right,
    // bottom-left.
    std::vector<Vec2> pts;
    const Vec2 c[4] = {
        {r.position.x + rx[0], r.position.y + ry[0]},
        {r.position.x + r.size.x - rx[1], r.position.y + ry[1]},
        {r.position.x + r.size.x - rx[2], r.position.y + r.size.y - ry[2]},
        {r.position.x + rx[3], r.position.y + r.size.y - ry[3]},
    };
    const float start[4] = {kPi, 1.5f * kPi, 0.0f, 0.5f * kPi};
    for (int k = 0; k < 4; ++k) {
        for (int s = 0; s <= detail; ++s) {
            float a = start[k] + 0.5f * kPi * static_cast<float>(s) / static_cast<float>(detail);
            pts.push_back(c[k] + Vec2(std::cos(a) * rx[k], std::sin(a) * ry[k]));
        }
    }
    return pts;
}

}  // namespace

Mat3 xf_translate(Vec2 t) {
    Mat3 m(1.0f);
    m[2] = Vec3(t, 1.0f);
    return m;
}

Mat3 xf_rotate(float a) {
    Mat3 m(1.0f);
    float c = std::cos(a), s = std::sin(a);
    m[0] = Vec3(c, s, 0);
    m[1] = Vec3(-s, c, 0);
    return m;
}

Mat3 xf_scale(Vec2 s) {
    Mat3 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    return m;
}

void DrawList::clear() {
    vertices.clear();
    batches.clear();
    transform = Mat3(1.0f);
    modulate = Color(1, 1, 1, 1);
    blend = BlendMode::Mix;
    clip.reset();
}

Vec4 DrawList::tint(Color c) const {
    return {c.r * modulate.r, c.g * modulate.g, c.b * modulate.b, c.a * modulate.a};
}

// Only the last batch may be reused: joining an older one would break its unbroken vertex range
// and change the drawing order. The returned reference holds until batches next grows or is
// cleared.
DrawBatch& DrawList::batch_for(const std::shared_ptr<Texture>& tex, const std::shared_ptr<ShaderMaterial>& shader) {
    if (!batches.empty()) {
        DrawBatch& b = batches.back();
        bool same_clip = b.clip == clip.has_value() && (!b.clip || b.clip_rect == *clip);
        if (b.texture == tex && b.shader == shader && b.blend == blend && same_clip) return b;
    }
    DrawBatch b;
    b.texture = tex;
    b.shader = shader;
    b.blend = blend;
    b.clip = clip.has_value();
    if (clip) b.clip_rect = *clip;
    b.first = static_cast<uint32_t>(vertices.size());
    batches.push_back(b);
    return batches.back();
}

// Needs a prior batch_for(), as it counts into the last batch. Transforming here lets shapes with
// different transforms share a batch.
void DrawList::push(Vec2 p, Vec2 uv, const Vec4& c) {
    vertices.push_back({xf_apply(transform, p), uv, c});
    ++batches.back().count;
}

// count should be a multiple of three; a leftover vertex would shift the grouping of the triangles
// added after it to the same batch.
void DrawList::triangles(const UiVertex* v, size_t count, const std::shared_ptr<Texture>& tex,
                         const std::shared_ptr<ShaderMaterial>& shader) {
    batch_for(tex, shader);
    for (size_t i = 0; i < count; ++i) push(v[i].pos, v[i].uv, v[i].color * Vec4(modulate.r, modulate.g, modulate.b, modulate.a));
}

// Fans out from pts[0] into n - 2 triangles, which needs a convex outline; polygon() handles
// concave ones.
void DrawList::fill_convex_aa(const std::vector<Vec2>& pts, const Vec4& col, bool aa) {
    if (pts.size() < 3) return;
    batch_for(nullptr, nullptr);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        push(pts[0], {}, col);
        push(pts[i], {}, col);
        push(pts[i + 1], {}, col);
    }
    if (!aa) return;
    // The fringe is a quad per edge, fading to alpha 0 one unit outside. That unit is measured
    // before transform, so scaling by 2 doubles its width.
    std::vector<Vec2> nrm = outline_normals(pts);
    Vec4 clear = col;
    clear.a = 0.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
        size_t j = (i + 1) % pts.size();
        Vec2 a = pts[i], b = pts[j], ao = pts[i] + nrm[i], bo = pts[j] + nrm[j];
        push(a, {}, col);
        push(b, {}, col);
        push(bo, {}, clear);
        push(a, {}, col);
        push(bo, {}, clear);
        push(ao, {}, clear);
    }
}

// Each segment becomes a solid quad, plus a fading quad on either side with aa. Open ends are cut
// square, without a fringe.
void DrawList::stroke(const std::vector<Vec2>& pts, bool closed, const Vec4& col, float width, bool aa) {
    size_t n = pts.size();
    if (n < 2) return;
    batch_for(nullptr, nullptr);
    // The line is not drawn thinner than one unit. Width 0.5 keeps half at 0.5 and halves the
    // alpha instead, while a width of zero or less gets its full alpha back below.
    float half = std::max(0.5f, width * 0.5f);
    Vec4 c = col;
    if (width < 1.0f) c.a *= std::max(0.0f, width);  // hairlines fade rather than thin
    if (width <= 0.0f) c.a = col.a;
    std::vector<Vec2> nrm(n);
    for (size_t i = 0; i < n; ++i) {
        bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
        Vec2 n0(0.0f), n1(0.0f);
        if (has_prev) {
            Vec2 d = safe_normalize(pts[i] - pts[(i + n - 1) % n]);
            n0 = Vec2(-d.y, d.x);
        }
        if (has_next) {
            Vec2 d = safe_normalize(pts[(i + 1) % n] - pts[i]);
            n1 = Vec2(-d.y, d.x);
        }
        Vec2 m = !has_prev ? n1 : !has_next ? n0 : (n0 + n1) * 0.5f;
        float d2 = glm::dot(m, m);
        if (d2 > 1e-6f) m /= std::max(d2, 0.25f);
        nrm[i] = m;
    }
    Vec4 clear = c;
    clear.a = 0.0f;
    // The fade is centred on the true edge: width 3 gives half 1.5, solid out to 1 and transparent
    // at 2. At width 1 the core has no area and the two fringes meet in the middle.
    float inner = aa ? std::max(0.0f, half - 0.5f) : half;
    float outer = aa ? half + 0.5f : half;
    size_t segs = closed ? n : n - 1;
    auto quad = [&](Vec2 a0, Vec2 b0, Vec2 b1, Vec2 a1, const Vec4& ca0, const Vec4& cb0, const Vec4& cb1,
                    const Vec4& ca1) {
        push(a0, {}, ca0);
        push(b0, {}, cb0);
        push(b1, {}, cb1);
        push(a0, {}, ca0);
        push(b1, {}, cb1);
        push(a1, {}, ca1);
    };
    for (size_t s = 0; s < segs; ++s) {
        size_t i = s, j = (s + 1) % n;
        Vec2 a = pts[i], b = pts[j];
        quad(a + nrm[i] * inner, b + nrm[j] * inner, b - nrm[j] * inner, a - nrm[i] * inner, c, c, c, c);
        if (aa) {
            quad(a + nrm[i] * outer, b + nrm[j] * outer, b + nrm[j] * inner, a + nrm[i] * inner, clear, clear, c, c);
            quad(a - nrm[i] * inner, b - nrm[j] * inner, b - nrm[j] * outer, a - nrm[i] * outer, c, c, clear, clear);
        }
    }
}

void DrawList::rect(const Rect2& r, Color c) {
    batch_for(nullptr, nullptr);
    Vec4 col = tint(c);
    Vec2 a = r.position, b = r.end();
    push(a, {}, col);
    push({b.x, a.y}, {}, col);
    push(b, {}, col);
    push(a, {}, col);
    push(b, {}, col);
    push({a.x, b.y}, {}, col);
}

// The frame lies inside r. The side bars leave out the corners so that a translucent colour is not
// laid twice there: height 10 with w 1 makes them 8 tall.
void DrawList::rect_outline(const Rect2& r, Color c, float w) {
    Vec2 a = r.position, b = r.end();
    rect({a, {r.size.x, w}}, c);
    rect({{a.x, b.y - w}, {r.size.x, w}}, c);
    rect({{a.x, a.y + w}, {w, std::max(0.0f, r.size.y - 2 * w)}}, c);
    rect({{b.x - w, a.y + w}, {w, std::max(0.0f, r.size.y - 2 * w)}}, c);
}

// Paints back to front: shadow, background, border ring, soft edge. Both outlines of a ring must
// use the same detail, since they are joined by index.
void DrawList::style_box(const StyleBox& s, const Rect2& r) {
    if (s.empty || r.size.x <= 0.0f || r.size.y <= 0.0f) return;
    // Keeps neighbouring corners from overlapping: a 100 x 20 box with radius 30 gets 10.
    float rad = std::clamp(s.corner_radius, 0.0f, std::min(r.size.x, r.size.y) * 0.5f);
    int detail = rad > 0.0f ? std::max(1, s.corner_detail) : 0;
    float rx[4] = {rad, rad, rad, rad}, ry[4] = {rad, rad, rad, rad};

    if (s.shadow_size > 0.0f && s.shadow_color.a > 0.0f) {
        Rect2 sr(r.position + s.shadow_offset, r.size);
        std::vector<Vec2> in = rounded_rect(sr, rx, ry, std::max(detail, 1));
        float grown[4] = {rad + s.shadow_size, rad + s.shadow_size, rad + s.shadow_size, rad + s.shadow_size};
        std::vector<Vec2> out = rounded_rect(sr.grown(s.shadow_size), grown, grown, std::max(detail, 1));
        Vec4 col = tint(s.shadow_color), clear = col;
        clear.a = 0.0f;
        // Also opens the plain batch that the pushes below rely on.
        fill_convex_aa(in, col, false);
        for (size_t i = 0; i < in.size(); ++i) {
            size_t j = (i + 1) % in.size();
            push(in[i], {}, col);
            push(in[j], {}, col);
            push(out[j], {}, clear);
            push(in[i], {}, col);
            push(out[j], {}, clear);
            push(out[i], {}, clear);
        }
    }

    std::vector<Vec2> outer = rounded_rect(r, rx, ry, detail);
    Vec4 bg = tint(s.bg);
    if (!s.has_border()) {
        if (s.draw_center) fill_convex_aa(outer, bg, s.anti_aliased);
        return;
    }
    const float* bw = s.border_width;
    Rect2 ir(r.position + Vec2(bw[kLeft], bw[kTop]),
             glm::max(Vec2(0.0f), r.size - Vec2(bw[kLeft] + bw[kRight], bw[kTop] + bw[kBottom])));
    // An inner corner loses the widths of the two sides it touches, so it can be elliptical:
    // radius 8 with left 2 and top 5 becomes 6 by 3.
    float irx[4] = {std::max(0.0f, rad - bw[kLeft]), std::max(0.0f, rad - bw[kRight]),
                    std::max(0.0f, rad - bw[kRight]), std::max(0.0f, rad - bw[kLeft])};
    float iry[4] = {std::max(0.0f, rad - bw[kTop]), std::max(0.0f, rad - bw[kTop]),
                    std::max(0.0f, rad - bw[kBottom]), std::max(0.0f, rad - bw[kBottom])};
    std::vector<Vec2> inner = rounded_rect(ir, irx, iry, detail);
    // No fringe, because it would lie under the border ring and show through a translucent one.
    if (s.draw_center) fill_convex_aa(inner, bg, false);
    Vec4 bc = tint(s.border_color);
    // Needed when draw_center is off, as no fill has opened a plain batch then.
    batch_for(nullptr, nullptr);
    size_t n = outer.size();
    // Where a side has no border the ring is empty and the edge shows the background.
    std::vector<Vec4> edge(n);
    // These colours are for the fringe. The ring can use bc throughout, since it has no area where
    // the two outlines meet.
    for (size_t i = 0; i < n; ++i) edge[i] = glm::length(outer[i] - inner[i]) > 0.01f || !s.draw_center ? bc : bg;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        push(outer[i], {}, bc);
        push(outer[j], {}, bc);
        push(inner[j], {}, bc);
        push(outer[i], {}, bc);
        push(inner[j], {}, bc);
        push(inner[i], {}, bc);
    }
    if (!s.anti_aliased) return;
    std::vector<Vec2> nrm = outline_normals(outer);
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        Vec4 ci = edge[i], cj = edge[j], zi = ci, zj = cj;
        zi.a = 0.0f;
        zj.a = 0.0f;
        push(outer[i], {}, ci);
        push(outer[j], {}, cj);
        push(outer[j] + nrm[j], {}, zj);
        push(outer[i], {}, ci);
        push(outer[j] + nrm[j], {}, zj);
        push(outer[i] + nrm[i], {}, zi);
    }
}

void DrawList::circle(Vec2 center, float radius, Color c, bool aa) {
    if (radius <= 0.0f) return;
    // Larger circles get more segments: radius 2 gives 11, raised to 12; radius 50 gives 40;
    // radius 200 gives 130, cut to 128. Any scale in transform is not considered.
    int n = std::clamp(static_cast<int>(radius * 0.6f) + 10, 12, 128);
    std::vector<Vec2> pts(n);
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts[i] = center + Vec2(std::cos(a), std::sin(a)) * radius;
    }
    fill_convex_aa(pts, tint(c), aa);
}

// points counts both ends, so 5 points make 4 steps; at least 2 are needed for the division by
// points - 1.
void DrawList::arc(Vec2 center, float radius, float from, float to, int points, Color c, float width, bool aa) {
    points = std::max(points, 2);
    std::vector<Vec2> pts(points);
    for (int i = 0; i < points; ++i) {
        float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(points - 1);
        pts[i] = center + Vec2(std::cos(a), std::sin(a)) * radius;
    }
    stroke(pts, false, tint(c), width, aa);
}

void DrawList::line(Vec2 a, Vec2 b, Color c, float width, bool aa) { stroke({a, b}, false, tint(c), width, aa); }

void DrawList::polyline(const std::vector<Vec2>& points, Color c, float width, bool closed, bool aa) {
    stroke(points, closed, tint(c), width, aa);
}

namespace {
// Ear clipping into triangles (indices); works for convex and concave simple polygons.
std::vector<size_t> triangulate(const std::vector<Vec2>& p) {
    // Gives n - 2 triangles for either winding, one per ear cut and the rest from the final fan: a
    // square cuts {3, 0, 1} and leaves {1, 2, 3}. Work can grow with the cube of the point count.
    std::vector<size_t> out;
    size_t n = p.size();
    if (n < 3) return out;
    std::vector<size_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = i;
    // Flips the tests below for the opposite winding, so positive means convex or inside.
    float orient = signed_area(p) >= 0.0f ? 1.0f : -1.0f;
    auto cross = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    size_t guard = 0;
    while (idx.size() > 3 && guard++ < n * n) {
        bool cut = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            size_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
            if (cross(p[a], p[b], p[c]) * orient <= 0.0f) continue;
            bool inside = false;
            for (size_t k : idx) {
                if (k == a || k == b || k == c) continue;
                float d1 = cross(p[a], p[b], p[k]) * orient, d2 = cross(p[b], p[c], p[k]) * orient,
                      d3 = cross(p[c], p[a], p[k]) * orient;
                // Points on the border count as inside, so no ear is cut across a vertex touching
                // it.
                if (d1 >= 0 && d2 >= 0 && d3 >= 0) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.insert(out.end(), {a, b, c});
            idx.erase(idx.begin() + static_cast<long>(i));
            cut = true;
            break;
        }
        if (!cut) break;  // not simple: fill the rest as a fan
    }
    for (size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
    return out;
}
}  // namespace

void DrawList::polygon(const std::vector<Vec2>& points, Color c, bool aa) {
    if (points.size() < 3) return;
    std::vector<Color> cols(points.size(), c);
    polygon(points, cols);
    if (aa) {
        // Soft edge only: the inside is already filled.
        std::vector<Vec2> nrm = outline_normals(points);
        Vec4 col = tint(c), clear = col;
        clear.a = 0.0f;
        batch_for(nullptr, nullptr);
        for (size_t i = 0; i < points.size(); ++i) {
            size_t j = (i + 1) % points.size();
            push(points[i], {}, col);
            push(points[j], {}, col);
            push(points[j] + nrm[j], {}, clear);
            push(points[i], {}, col);
            push(points[j] + nrm[j], {}, clear);
            push(points[i] + nrm[i], {}, clear);
        }
    }
}

void DrawList::polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors) {
    if (points.size() < 3) return;
    batch_for(nullptr, nullptr);
    // Points beyond the end of colors take a default Color.
    for (size_t i : triangulate(points)) push(points[i], {}, tint(i < colors.size() ? colors[i] : Color()));
}

void DrawList::texture_rect(std::shared_ptr<Texture> tex, const Rect2& r, Color c, const Rect2& uv) {
    batch_for(tex, nullptr);
    Vec4 col = tint(c);
    Vec2 a = r.position, b = r.end();
    Vec2 ua = uv.position, ub = uv.end();
    push(a, ua, col);
    push({b.x, a.y}, {ub.x, ua.y}, col);
    push(b, ub, col);
    push(a, ua, col);
    push(b, ub, col);
    push({a.x, b.y}, {ua.x, ub.y}, col);
}

// uv runs from (0, 0) at the top-left to (1, 1) at the bottom-right. A batch holds just the
// material pointer, so rectangles sharing a material can share a batch.
void DrawList::shader_rect(std::shared_ptr<ShaderMaterial> shader, const Rect2& r, Color c) {
    batch_for(nullptr, shader);
    Vec4 col = tint(c);
    Vec2 a = r.position, b = r.end();
    push(a, {0, 0}, col);
    push({b.x, a.y}, {1, 0}, col);
    push(b, {1, 1}, col);
    push(a, {0, 0}, col);
    push(b, {1, 1}, col);
    push({a.x, b.y}, {0, 1}, col);
}

void DrawList::text(const TextBlock& block, Vec2 origin, const TextDrawStyle& st) {
    // Each layer covers the whole block before the next begins, so one glyph's outline cannot hide
    // its neighbour's fill. A non-null fixed replaces the run colours, as shadow and outline need.
    auto pass = [&](int outline, Vec2 shift, const Color* fixed) {
        for (const LaidGlyph& lg : block.glyphs) {
            if (lg.cp == U' ' || lg.cp == U'\t' || lg.cp == U'\n') continue;
            const TextRun& run = block.runs[lg.run];
            UiGlyph g = run.font->glyph(lg.cp, run.size, outline);
            Color c = fixed ? *fixed
                            : Color(run.color.r * st.color.r, run.color.g * st.color.g, run.color.b * st.color.b,
                                    run.color.a * st.color.a);
            if (g.placeholder) {
                // A box the size of the glyph's advance shows that something is missing.
                float asc = run.font->ascent(run.size) * 0.85f;
                // The box rises from the pen by asc. Its line is 1 thick below size 21 and 2 at
                // size 28.
                Rect2 box(origin + shift + lg.pen + Vec2(1.0f, -asc), Vec2(std::max(2.0f, g.advance - 2.0f), asc));
                rect_outline(box, c, std::max(1.0f, std::round(run.size / 14.0f)));
                continue;
            }
            if (g.size.x <= 0.0f || g.size.y <= 0.0f) continue;
            // White leaves the glyph's own colours alone, so only the alpha of run and style
            // applies. Shadow and outline still use the fixed colour.
            if (g.color && !fixed) c = Color(1, 1, 1, st.color.a * run.color.a);
            Vec2 p = origin + shift + lg.pen + g.offset;
            texture_rect(run.font->atlas(), Rect2(p, g.size), c, Rect2(g.uv0, g.uv1 - g.uv0));
        }
    };
    if (st.shadow_color.a > 0.0f) {
        // Scaling by the style's alpha fades shadow and text together: 0.5 times 0.5 gives 0.25.
        Color sc(st.shadow_color.r, st.shadow_color.g, st.shadow_color.b, st.shadow_color.a * st.color.a);
        pass(st.outline, st.shadow_offset, &sc);
    }
    if (st.outline > 0 && st.outline_color.a > 0.0f) {
        Color oc(st.outline_color.r, st.outline_color.g, st.outline_color.b, st.outline_color.a * st.color.a);
        pass(st.outline, Vec2(0.0f), &oc);
    }
    pass(0, Vec2(0.0f), nullptr);
}

void DrawList::text(std::string_view utf8, Vec2 origin, std::shared_ptr<UiFont> font, int size, Color c, int outline,
                    Color outline_color) {
    TextBlock b = layout_text(utf8, std::move(font), size, {}, Color(1, 1, 1, 1));
    TextDrawStyle st;
    st.color = c;
    st.outline = outline;
    st.outline_color = outline_color;
    text(b, origin, st);
}

// The vertices of other already carry its transform and modulate; this list's own are not applied.
// other must be a different list, because it is read while vertices grows.
void DrawList::append(const DrawList& other, const Mat3& xf, Color mod, const std::optional<Rect2>& clip_rect) {
    auto saved_clip = clip;
    auto saved_blend = blend;
    clip = clip_rect;
    Vec4 m(mod.r, mod.g, mod.b, mod.a);
    for (const DrawBatch& b : other.batches) {
        blend = b.blend;
        std::optional<Rect2> c = clip_rect;
        // A batch's own clip can only narrow clip_rect. xf is not applied to it, so both must be
        // in the same space.
        if (b.clip) c = c ? c->intersection(b.clip_rect) : b.clip_rect;
        clip = c;
        // The reference stays valid through the loop, which adds vertices but no batches.
        DrawBatch& dst = batch_for(b.texture, b.shader);
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            const UiVertex& v = other.vertices[i];
            vertices.push_back({xf_apply(xf, v.pos), v.uv, v.color * m});
            ++dst.count;
        }
    }
    clip = saved_clip;
    blend = saved_blend;
}

}  // namespace eng
