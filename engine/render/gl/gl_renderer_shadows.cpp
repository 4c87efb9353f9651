// The sun's cascaded shadow map.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

// Needs v.sun set. The view's shadow flag, cascade count and fade are written only at the end. On
// return the shadow framebuffer, the last tile's viewport, the clip range and the depth state are
// still set, so the next pass must set its own.
void GlRenderer::render_shadows(View& v) {
    const uint32_t calls_before = stats_.draw_calls;
    auto* sun = static_cast<DirectionalLight3D*>(v.sun->node);
    int res = std::clamp(sun->shadow_resolution, 256, 8192);
    // Snaps to 1, 2 or 4 cascades: 3 gives 2, and 7 gives 4.
    int n = sun->shadow_cascades >= 4 ? 4 : (sun->shadow_cascades >= 2 ? 2 : 1);
    ensure_shadow_map(res);
    // Two or four cascades share a 2 by 2 grid, so a 4096 map has tiles of 2048; two cascades fill
    // only its lower row.
    int tile = n == 1 ? res : res / 2;
    // The floor keeps far / near below finite when the view's near plane is 0.
    float near = std::max(v.near, 0.05f);
    float far = std::min(sun->shadow_max_distance, v.far);
    if (far <= near) return;
    float splits[5];
    splits[0] = near;
    for (int i = 1; i <= n; ++i) {
        float f = static_cast<float>(i) / static_cast<float>(n);
        float logd = near * std::pow(far / near, f), lin = near + (far - near) * f;
        // Mixes logarithmic and even spacing. With near 1, far 100 and two cascades, the middle
        // split is 0.75 * 10 + 0.25 * 50.5 = 20.125.
        splits[i] = 0.75f * logd + 0.25f * lin;
    }
    splits[n] = far;

    Vec3 to_sun = glm::normalize(v.sun->global.z());  // a light shines along its -z
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // sun uses z.
    Vec3 up = std::fabs(to_sun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // Rotation only, with the eye at the origin: each cascade's position goes into its ortho
    // bounds, which lets the centre snap on a grid that stays fixed while the sun does not turn.
    Mat4 rot = glm::lookAt(Vec3(0.0f), -to_sun, up);
    Mat4 inv_view = glm::inverse(v.view);
    float tan_y = 1.0f / v.proj[1][1], tan_x = 1.0f / v.proj[0][0];

    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    // glClear obeys the depth mask, so writing must be on before the clear.
    glDepthMask(GL_TRUE);
    // The map keeps ordinary depth even when the views use reversed depth: the bias matrix below
    // expects -1 to 1, and the clear to 1 and GL_LEQUAL expect nearer to be smaller.
    if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glClearDepthf(1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Both faces write depth, so an open, one-sided surface casts a shadow whichever way it faces
    // the sun.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    const float caster_reach = 300.0f;

    for (int c = 0; c < n; ++c) {
        float a = splits[c], b = splits[c + 1];
        // Bounding sphere of the split: centred on the view axis, so it stays the same size as the camera turns.
        Vec3 centre_vs(0.0f, 0.0f, -(a + b) * 0.5f);
        float r = 0.0f;
        for (float d : {a, b})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f})
                    r = std::max(r, glm::length(Vec3(sx * tan_x * d, sy * tan_y * d, -d) - centre_vs));
        // Rounding up hides tiny float changes in the radius, which would change the texel size
        // and defeat the snapping. For a = 2, b = 6 and both tangents 1, the far corner is
        // sqrt(76) = 8.72 away, giving 9.
        r = std::ceil(r);
        Vec3 centre = Vec3(inv_view * Vec4(centre_vs, 1.0f));
        Vec3 cl = Vec3(rot * Vec4(centre, 1.0f));
        float texel = 2.0f * r / static_cast<float>(tile);
        // Moves the centre in whole texels, so shadow edges do not shimmer as the camera moves:
        // with a texel of 0.5, 3.7 becomes 3.5.
        cl.x = std::floor(cl.x / texel) * texel;
        cl.y = std::floor(cl.y / texel) * texel;
        // The light looks along -z, so distance is -z. The near side is pulled back by
        // caster_reach to catch casters between the sun and the sphere; a negative near is fine
        // for an ortho projection.
        float znear = -cl.z - r - caster_reach, zfar = -cl.z + r;
        Mat4 proj = glm::ortho(cl.x - r, cl.x + r, cl.y - r, cl.y + r, znear, zfar);
        Mat4 light_vp = proj * rot;
        int tx = c % 2, ty = c / 2;
        float scale = n == 1 ? 1.0f : 0.5f;
        Mat4 bias(1.0f);
        // Each glm call multiplies on the right, so the last one acts first: -1..1 becomes 0..1,
        // then shrinks and shifts into the tile. For cascade 3 of 4, x ends in 0.5..1, matching
        // the viewport below.
        bias = glm::translate(bias, Vec3(tx * scale, ty * scale, 0.0f));
        bias = glm::scale(bias, Vec3(scale, scale, 1.0f));
        bias = glm::translate(bias, Vec3(0.5f, 0.5f, 0.5f));
        bias = glm::scale(bias, Vec3(0.5f));
        v.shadow_matrix[c] = bias * light_vp;
        v.cascade_ends[c] = b;
        v.cascade_texel[c] = texel;
        // Turns a bias in world units into the map's 0..1 depth. With r = 9 the range is 318, so
        // 0.1 becomes about 0.0003.
        v.cascade_bias[c] = sun->shadow_bias / (zfar - znear);

        glViewport(tx * tile, ty * tile, tile, tile);
        ++stats_.passes;
        auto planes = frustum_planes(light_vp);
        gather(v, planes, true, shadow_geos_);
        // Depth only: every copy of a surface is one call, whatever its material.
        std::unordered_map<GlMesh::Surface*, std::vector<Mat4>> by_surface;
        // Fixes the sequence of surfaces, because the instance stream and the draws that index
        // into it must walk them alike.
        std::vector<GlMesh::Surface*> order;
        Program* single = program(kDepthOnly, nullptr);
        Program* multi = program(kDepthOnly | kInstanced, nullptr);
        if (!single || !multi) continue;
        for (const Geo& g : shadow_geos_) {
            if ((g.wi->node->layers & sun->cull_mask) == 0) continue;
            for (size_t si = 0; si < g.mesh->surfaces.size(); ++si) {
                if (is_transparent(*g.materials[si])) continue;
                // Bones are uniforms, so each skinned surface is drawn at once instead of joining
                // a batch.
                if (g.skinned) {
                    Program* sp = program(kDepthOnly | kSkinned, nullptr);
                    if (!sp) continue;
                    glUseProgram(sp->id);
                    glUniformMatrix4fv(sp->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
                    glUniformMatrix4fv(sp->loc[uModel], 1, GL_FALSE, glm::value_ptr(g.model));
                    set_bone_uniforms(sp->find("u_bones[0]"), *g.skinned);
                    draw_geo(g, si);
                    continue;
                }
                if (const MultiMesh* mm = small_multimesh(g)) {
                    // Its copies join the others of its surface (its unit shape's, stretched).
                    GlMesh::Surface* surf = &g.mesh->surfaces[si];
                    Mat4 stretch(1.0f);
                    std::shared_ptr<Mesh> unit = mm->mesh->unit_mesh();
                    // gather leaves multimeshes on their own mesh, so the swap to the unit shape
                    // happens here. The stretch goes rightmost in the product, acting before the
                    // copy's own transform.
                    if (unit && unit->surface_count() == mm->mesh->surface_count()) {
                        surf = &upload_mesh(*unit)->surfaces[si];
                        stretch = glm::scale(Mat4(1.0f), mm->mesh->unit_shape().scale);
                    }
                    auto [it, fresh] = by_surface.try_emplace(surf);
                    if (fresh) order.push_back(it->first);
                    for (size_t i = 0, count = mm->drawn_count(); i < count; ++i)
                        it->second.push_back(g.model * copy_transform(*mm, i) * stretch);
                    continue;
                }
                if (g.multi) {
                    glUseProgram(multi->id);
                    glUniformMatrix4fv(multi->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
                    glUniformMatrix4fv(multi->loc[uModel], 1, GL_FALSE, glm::value_ptr(g.model));
                    draw_geo(g, si);
                    continue;
                }
                auto [it, fresh] = by_surface.try_emplace(&g.mesh->surfaces[si]);
                if (fresh) order.push_back(it->first);
                it->second.push_back(g.model);
            }
        }
        stream_.clear();
        for (auto* surf : order)
            for (const Mat4& m : by_surface[surf]) push_instance(m);
        // Skinned and large multimesh casters have been drawn by now; only the batched ones need
        // the stream.
        if (stream_.empty()) continue;
        upload_stream();
        glUseProgram(multi->id);
        glUniformMatrix4fv(multi->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
        // The streamed matrices already include the model transform.
        glUniformMatrix4fv(multi->loc[uModel], 1, GL_FALSE, glm::value_ptr(Mat4(1.0f)));
        size_t first = 0;
        for (auto* surf : order) {
            // This n counts copies and hides the cascade count only inside this loop. Surfaces
            // with 3 and 5 copies start at 0 and 3.
            auto n = static_cast<GLsizei>(by_surface[surf].size());
            draw_batch(*surf, {first, n, {}});
            first += static_cast<size_t>(n);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    stats_.shadow_draw_calls += stats_.draw_calls - calls_before;
    v.shadows = true;
    v.cascades = n;
    // Fade start and end distances: far 100 with a start of 0.8 gives 80 and 100.
    v.shadow_fade = Vec2(far * std::clamp(sun->shadow_fade_start, 0.0f, 1.0f), far);
}

// Allocates again only when the resolution changes, keeping the same texture and framebuffer
// names. A rebuild discards the old depth and leaves the framebuffer bound.
void GlRenderer::ensure_shadow_map(int res) {
    if (shadow_tex_ && shadow_res_ == res) return;
    if (!shadow_tex_) glGenTextures(1, &shadow_tex_);
    if (!shadow_fbo_) glGenFramebuffers(1, &shadow_fbo_);
    shadow_res_ = res;
    glBindTexture(GL_TEXTURE_2D, shadow_tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, res, res, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of a depth comparison, and linear filtering then blends
    // neighbouring results into a softer edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
    GLenum none = GL_NONE;
    // There is no colour attachment, so colour drawing and reading are both switched off for this
    // framebuffer.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

void GlRenderer::bind_shadow_map() {
    glActiveTexture(GL_TEXTURE0 + kUnitShadow);
    glBindTexture(GL_TEXTURE_2D, shadow_tex_);
}

}  // namespace gl
}  // namespace eng
