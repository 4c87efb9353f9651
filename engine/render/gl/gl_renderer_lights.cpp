// Omni and spot lights: a grid over the ground around the eye, filled every view,
// tells each fragment which few lights reach it, so one draw can span the city.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

namespace {

// kMaxLightsPerDraw must be a multiple of 4, or a cell's texels would hold fewer numbers than the
// insertion below writes.
constexpr int kCellTexels = kMaxLightsPerDraw / 4;  // four light numbers a texel
constexpr int kTexWidth = kLightGridCells * kCellTexels;
// A light takes four texels, rounded up to whole rows: 100 lights in a width of 256 need (400 +
// 255) / 256 = 2 rows.
constexpr int kLightRows = (kMaxGridLights * 4 + kTexWidth - 1) / kTexWidth;
constexpr int kTexHeight = kLightGridCells + kLightRows;

}  // namespace

// The first kLightGridCells rows of the data hold light numbers by cell, with -1 for an empty
// slot; the rows after them hold sixteen floats per light. Run it once walk_ is filled and before
// set_light_grid_uniforms for the same view. grid_lights_ points into walk_.lights, so that list
// must not change meanwhile.
void GlRenderer::fill_light_grid(const View& v) {
    grid_lights_.clear();
    for (const auto& l : walk_.lights) {
        float range;
        if (auto* o = dynamic_cast<OmniLight3D*>(l.node))
            range = o->range;
        else if (auto* s = dynamic_cast<SpotLight3D*>(l.node))
            range = s->range;
        else
            continue;
        if (range <= 0.0f || l.node->energy <= 0.0f) continue;
        grid_lights_.push_back({&l, range});
        // Past the cap, lights are dropped by walk order, not by distance.
        if (grid_lights_.size() == static_cast<size_t>(kMaxGridLights)) break;
    }
    grid_on_ = !grid_lights_.empty();
    if (!grid_on_) return;

    // The grid moves with the eye a whole cell at a time, so a still light never flickers between cells.
    const float span = kLightGridCell * static_cast<float>(kLightGridCells);
    // Puts the eye's cell at the middle. With cells of 10 and a span of 320, an eye at x = 37
    // gives 30 - 160 = -130.
    grid_origin_ = Vec2(std::floor(v.position.x / kLightGridCell) * kLightGridCell - span * 0.5f,
                        std::floor(v.position.z / kLightGridCell) * kLightGridCell - span * 0.5f);

    grid_data_.assign(static_cast<size_t>(kTexWidth) * kTexHeight * 4, 0.0f);
    std::fill(grid_data_.begin(), grid_data_.begin() + static_cast<ptrdiff_t>(kTexWidth) * kLightGridCells * 4, -1.0f);
    grid_counts_.assign(static_cast<size_t>(kLightGridCells) * kLightGridCells, 0);
    grid_dist_.assign(grid_counts_.size() * kMaxLightsPerDraw, 0.0f);

    float* lights = grid_data_.data() + static_cast<size_t>(kTexWidth) * kLightGridCells * 4;
    for (size_t i = 0; i < grid_lights_.size(); ++i) {
        const WalkedLight& l = *grid_lights_[i].light;
        float range = grid_lights_[i].range;
        Vec3 lc = linear(l.node->color) * l.node->energy;
        Vec4 pos(l.global.origin, range), col, dir, extra;
        if (auto* o = dynamic_cast<OmniLight3D*>(l.node)) {
            col = Vec4(lc, o->attenuation);
            // A spot keeps the cosine of its angle in w. No cosine is below -1, so -2 sets a light
            // without a cone apart.
            dir = Vec4(0, 0, -1, -2.0f);
            extra = Vec4(1.0f, 0, 0, 0);
        } else {
            auto* s = static_cast<SpotLight3D*>(l.node);
            col = Vec4(lc, s->attenuation);
            dir = Vec4(glm::normalize(-l.global.z()), std::cos(glm::radians(std::clamp(s->spot_angle, 0.1f, 89.9f))));
            extra = Vec4(std::max(s->spot_attenuation, 0.01f), 0, 0, 0);
        }
        // Layers kept exactly: a float holds whole numbers below 2^24.
        extra.y = static_cast<float>(l.node->cull_mask & 0xFFFFFFu);
        // The light's specular share: 0.5, its default, gives the full highlight.
        extra.z = std::clamp(l.node->specular * 2.0f, 0.0f, 4.0f);
        float* out = lights + i * 16;
        for (const Vec4* part : {&pos, &col, &dir, &extra}) {
            std::memcpy(out, glm::value_ptr(*part), 4 * sizeof(float));
            out += 4;
        }

        // Every cell the light's reach touches keeps it, nearest lights first.
        Vec2 c(l.global.origin.x, l.global.origin.z);
        // Cells under the square around the light, cut to the grid below. With origin 0, cells of
        // 10, x = 25 and range 12, that is columns 1 to 3. A light wholly outside leaves the loops
        // empty.
        int x0 = static_cast<int>(std::floor((c.x - range - grid_origin_.x) / kLightGridCell));
        int x1 = static_cast<int>(std::floor((c.x + range - grid_origin_.x) / kLightGridCell));
        int z0 = static_cast<int>(std::floor((c.y - range - grid_origin_.y) / kLightGridCell));
        int z1 = static_cast<int>(std::floor((c.y + range - grid_origin_.y) / kLightGridCell));
        x0 = std::max(x0, 0), z0 = std::max(z0, 0);
        x1 = std::min(x1, kLightGridCells - 1), z1 = std::min(z1, kLightGridCells - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                Vec2 lo = grid_origin_ + Vec2(static_cast<float>(x), static_cast<float>(z)) * kLightGridCell;
                // Drops cells the square covers but the circle does not reach. The light's height
                // plays no part.
                Vec2 nearest = glm::clamp(c, lo, lo + Vec2(kLightGridCell));
                if (glm::length(nearest - c) > range) continue;
                // The order within a cell goes by distance to its centre, not to its nearest
                // point.
                float d = glm::length(lo + Vec2(kLightGridCell * 0.5f) - c);
                size_t cell = static_cast<size_t>(z) * kLightGridCells + static_cast<size_t>(x);
                float* ids = grid_data_.data() + (static_cast<size_t>(z) * kTexWidth + static_cast<size_t>(x) * kCellTexels) * 4;
                float* dist = grid_dist_.data() + cell * kMaxLightsPerDraw;
                int& n = grid_counts_[cell];
                int at = n;
                if (n == kMaxLightsPerDraw) {
                    if (d >= dist[n - 1]) continue;
                    at = n - 1;  // the farthest makes way
                } else {
                    ++n;
                }
                // Moves farther lights up one slot, ids and distances together: 2, 5, 9 with a new
                // 4 become 2, 4, 5, 9. In a full cell `at` starts on the last slot, so the
                // farthest is overwritten and nothing lands past the cell's share.
                while (at > 0 && dist[at - 1] > d) {
                    dist[at] = dist[at - 1];
                    ids[at] = ids[at - 1];
                    --at;
                }
                dist[at] = d;
                ids[at] = static_cast<float>(i);
            }
    }

    if (!grid_tex_) {
        glGenTextures(1, &grid_tex_);
        glActiveTexture(GL_TEXTURE0 + kUnitLightGrid);
        glBindTexture(GL_TEXTURE_2D, grid_tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kTexWidth, kTexHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The new texture has no contents yet, so forgetting the last upload forces one below.
        grid_uploaded_.clear();
    }
    // Views of one frame often see the same grid: upload only what changed.
    int rows = kLightGridCells + static_cast<int>((grid_lights_.size() * 4 + kTexWidth - 1) / kTexWidth);
    size_t used = static_cast<size_t>(rows) * kTexWidth * 4;
    if (grid_uploaded_.size() >= used && std::memcmp(grid_uploaded_.data(), grid_data_.data(), used * sizeof(float)) == 0)
        return;
    glActiveTexture(GL_TEXTURE0 + kUnitLightGrid);
    glBindTexture(GL_TEXTURE_2D, grid_tex_);
    // Unpack alignment is shared context state, so it is set here rather than assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTexWidth, rows, GL_RGBA, GL_FLOAT, grid_data_.data());
    grid_uploaded_.assign(grid_data_.begin(), grid_data_.begin() + static_cast<ptrdiff_t>(used));
}

// Without lights the last size value is 0 and the white texture takes the unit; the origin may
// then still be an earlier view's.
void GlRenderer::set_light_grid_uniforms(Program& p) {
    auto& L = p.loc;
    glUniform1i(L[uLightGrid], kUnitLightGrid);
    glUniform4f(L[uLightGridArea], grid_origin_.x, grid_origin_.y, 1.0f / kLightGridCell, 0.0f);
    glUniform4i(L[uLightGridSize], kLightGridCells, kLightGridCells, kTexWidth, grid_on_ ? 1 : 0);
    bind_texture(kUnitLightGrid, grid_on_ ? grid_tex_ : 0);
}

}  // namespace gl
}  // namespace eng
