// Transparent draws, back to front, with copies merged into one call where nothing drawn
// between them covers the same part of the screen: the blend then comes out as drawn one
// by one. Copies of one surface and look draw instanced; labels, each its own text, draw
// their quads gathered into one mesh (one call's triangles blend in the order given).
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

namespace {

struct Rect {
    float x0, y0, x1, y1;
    bool overlaps(const Rect& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// Where a box lands on the screen, in clip units: its corners before the eye, and where its
// edges pass the eye's plane when it reaches behind.
Rect screen_rect(const Mat4& view_proj, const AABB& b) {
    constexpr float kNear = 1e-3f;
    Vec4 c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = view_proj *
               Vec4(b.position + Vec3(k & 1 ? b.size.x : 0.0f, k & 2 ? b.size.y : 0.0f, k & 4 ? b.size.z : 0.0f), 1.0f);
    Rect r{1e30f, 1e30f, -1e30f, -1e30f};
    auto add = [&r](const Vec4& p) {
        const float x = std::clamp(p.x / p.w, -1e6f, 1e6f), y = std::clamp(p.y / p.w, -1e6f, 1e6f);
        r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
    };
    for (int k = 0; k < 8; ++k) {
        if (c[k].w > kNear) add(c[k]);
        // The three edges from this corner toward the corners one bit above it.
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (k & bit) continue;
            const Vec4 &a = c[k], &e = c[k | bit];
            if ((a.w > kNear) == (e.w > kNear)) continue;
            add(glm::mix(a, e, (kNear - a.w) / (e.w - a.w)));
        }
    }
    return r;
}

// Two plain label materials that draw alike but for their colour (carried by the vertices).
bool labels_alike(const StandardMaterial& a, const StandardMaterial& b) {
    return a.albedo_texture == b.albedo_texture && a.unshaded == b.unshaded && a.cull == b.cull &&
           a.no_depth_test == b.no_depth_test && a.render_priority == b.render_priority &&
           a.transparent == b.transparent && a.blend == b.blend && a.emission_enabled == b.emission_enabled &&
           !a.emission_enabled && a.vertex_color_use_as_albedo == b.vertex_color_use_as_albedo &&
           !a.vertex_color_use_as_albedo && a.uv1_triplanar == b.uv1_triplanar && !a.uv1_triplanar &&
           a.normal_enabled == b.normal_enabled && !a.normal_enabled && a.no_fog == b.no_fog &&
           a.receive_shadows == b.receive_shadows && a.roughness == b.roughness && a.metallic == b.metallic &&
           a.specular == b.specular && a.rim_enabled == b.rim_enabled && !a.rim_enabled &&
           a.clearcoat_enabled == b.clearcoat_enabled && !a.clearcoat_enabled &&
           a.uv1_scale == b.uv1_scale && a.uv1_offset == b.uv1_offset && a.roughness_texture == b.roughness_texture;
}

// Copies that may share one call must also share what the call reads from the first of them.
bool same_node_state(const GeometryInstance3D& a, const GeometryInstance3D& b) {
    return a.layers == b.layers && a.visibility_range_end == b.visibility_range_end &&
           a.visibility_range_end_margin == b.visibility_range_end_margin;
}

}  // namespace

void GlRenderer::draw_transparent(const View& v, const std::vector<DrawItem>& items) {
    if (!batching) {
        for (const DrawItem& d : items) draw_item(v, d);
        return;
    }
    enum Kind { kAlone, kCopies, kLabel };
    struct Run {
        Kind kind;
        size_t first;  // where in the back-to-front order it is drawn
        std::vector<size_t> members;
        Batch batch{0, 0, {}};
    };
    const size_t n = items.size();
    std::vector<Rect> rects(n);
    std::vector<size_t> run_of(n);
    std::vector<Run> runs;
    runs.reserve(n);

    auto kind_of = [](const DrawItem& d) {
        const Geo& g = *d.geo;
        if (g.multi || g.skinned || dynamic_cast<const Decal*>(g.wi->node)) return kAlone;
        auto* sm = dynamic_cast<const StandardMaterial*>(d.material);
        if (dynamic_cast<const Label3D*>(g.wi->node)) return sm && !d.overlay ? kLabel : kAlone;
        return kCopies;
    };
    auto joins = [&](const Run& r, const DrawItem& d, Kind kind) {
        if (r.kind != kind) return false;
        const DrawItem& f = items[r.members.front()];
        if (f.overlay != d.overlay || !same_node_state(*f.geo->wi->node, *d.geo->wi->node)) return false;
        auto* a = dynamic_cast<const StandardMaterial*>(f.material);
        auto* b = dynamic_cast<const StandardMaterial*>(d.material);
        if (kind == kLabel) return a && b && (a == b || labels_alike(*a, *b));
        if (&f.geo->mesh->surfaces[f.surface] != &d.geo->mesh->surfaces[d.surface]) return false;
        if (f.material == d.material) return true;
        return a && b && same_but_colour(*a, *b, true, true, true);
    };
    // Runs still open to copies, by kind and surface (labels: any surface).
    std::unordered_map<const void*, std::vector<size_t>> open;
    for (size_t i = 0; i < n; ++i) {
        const DrawItem& d = items[i];
        rects[i] = screen_rect(v.view_proj, d.geo->world);
        const Kind kind = kind_of(d);
        size_t at = runs.size();
        if (kind != kAlone) {
            static const char labels_key = 0;
            const void* key = kind == kLabel ? static_cast<const void*>(&labels_key) : &d.geo->mesh->surfaces[d.surface];
            auto& list = open[key];
            // The latest few runs alike; a run joins when nothing drawn since its start overlaps.
            int tried = 0;
            for (auto it = list.rbegin(); it != list.rend() && tried < 8; ++it, ++tried) {
                const Run& r = runs[*it];
                if (!joins(r, d, kind)) continue;
                bool clear = true;
                for (size_t j = r.first + 1; j < i && clear; ++j)
                    if (run_of[j] != *it && rects[j].overlaps(rects[i])) clear = false;
                if (clear) {
                    at = *it;
                    break;
                }
            }
            if (at == runs.size()) list.push_back(at);
        }
        if (at == runs.size()) runs.push_back({kind, i, {}});
        runs[at].members.push_back(i);
        run_of[i] = at;
    }

    // Instance data of every run of copies, then the gathered labels.
    stream_.clear();
    for (Run& r : runs) {
        if (r.kind != kCopies || r.members.size() < 2) continue;
        const DrawItem& front = items[r.members.front()];
        r.batch.first = stream_.size() / kCopyFloats;
        r.batch.count = static_cast<GLsizei>(r.members.size());
        r.batch.world = front.geo->world;
        auto* front_plain = dynamic_cast<const StandardMaterial*>(front.material);
        r.batch.colour_per_copy = front_plain != nullptr;
        r.batch.glow_per_copy = front_plain && front_plain->emission_enabled;
        r.batch.surface_per_copy = front_plain != nullptr;
        for (size_t m : r.members) {
            const DrawItem& d = items[m];
            Color c(1, 1, 1, 1);
            Vec3 glow(0.0f), surface(0.0f);
            if (auto* sm = r.batch.colour_per_copy ? static_cast<const StandardMaterial*>(d.material) : nullptr)
                copy_look(*sm, r.batch, &c, &glow, &surface);
            push_instance(d.geo->model, c, glow, surface);
            r.batch.world = r.batch.world.merged(d.geo->world);
        }
    }
    if (!stream_.empty()) upload_stream();

    size_t used_label_meshes = 0;
    for (size_t i = 0; i < n; ++i) {
        Run& r = runs[run_of[i]];
        if (r.first != i) continue;
        const DrawItem& front = items[i];
            if (r.members.size() < 2) {
            draw_item(v, front);
        } else if (r.kind == kCopies) {
            draw_item(v, front, &r.batch);
        } else {
            // The quads of every label of the run in world space, each carrying its colour.
            if (used_label_meshes == label_runs_.size()) label_runs_.push_back({std::make_shared<Mesh>(), {}});
            LabelRun& lr = label_runs_[used_label_meshes++];
            SurfaceArrays merged;
            for (size_t m : r.members) {
                const DrawItem& d = items[m];
                auto* lb = static_cast<const Label3D*>(d.geo->wi->node);
                auto found = labels_.find(lb->handle().id);
                if (found == labels_.end() || !found->second.mesh) continue;
                const SurfaceArrays& a = found->second.mesh->surface(d.surface);
                const Color c = static_cast<const StandardMaterial*>(d.material)->albedo_color;
                const auto base = static_cast<uint32_t>(merged.positions.size());
                for (size_t k = 0; k < a.positions.size(); ++k) {
                    merged.positions.push_back(Vec3(d.geo->model * Vec4(a.positions[k], 1.0f)));
                    merged.normals.push_back(glm::normalize(Mat3(d.geo->model) * Vec3(0, 0, 1)));
                    merged.uvs.push_back(k < a.uvs.size() ? a.uvs[k] : Vec2(0.0f));
                    merged.colors.push_back(c);
                }
                for (uint32_t idx : a.indices) merged.indices.push_back(base + idx);
            }
            lr.mesh->clear_surfaces();
            lr.mesh->add_surface(std::move(merged));
            lr.material = *static_cast<const StandardMaterial*>(front.material);
            lr.material.albedo_color = Color(1, 1, 1, 1);
            lr.material.vertex_color_use_as_albedo = true;
            Geo g = *front.geo;
            g.mesh = upload_mesh(*lr.mesh);
            g.model = Mat4(1.0f);
            g.materials = {&lr.material};
            DrawItem d = front;
            d.geo = &g;
            d.surface = 0;
            d.material = &lr.material;
            draw_item(v, d);
        }
    }
}

}  // namespace gl
}  // namespace eng
