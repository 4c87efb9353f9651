// Omni and spot lights.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

void GlRenderer::set_lights(Program& p, const WalkedInstance& wi, const AABB& world) {
    struct Near {
        const WalkedLight* l;
        float d;
    };
    Near found[kMaxLightsPerDraw];
    int count = 0;
    Vec3 c = world.center();
    float half = glm::length(world.size) * 0.5f;
    for (const auto& l : walk_.lights) {
        float range;
        if (auto* o = dynamic_cast<OmniLight3D*>(l.node))
            range = o->range;
        else if (auto* s = dynamic_cast<SpotLight3D*>(l.node))
            range = s->range;
        else
            continue;
        if ((l.node->cull_mask & wi.node->layers) == 0) continue;
        float d = glm::length(l.global.origin - c);
        if (d - half > range) continue;
        // Keep the nearest few.
        if (count < kMaxLightsPerDraw) {
            found[count++] = {&l, d};
        } else {
            int worst = 0;
            for (int i = 1; i < count; ++i)
                if (found[i].d > found[worst].d) worst = i;
            if (d < found[worst].d) found[worst] = {&l, d};
        }
    }
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && found[j].d < found[j - 1].d; --j) std::swap(found[j], found[j - 1]);
    Vec4 pos[kMaxLightsPerDraw], col[kMaxLightsPerDraw], dir[kMaxLightsPerDraw];
    float spot[kMaxLightsPerDraw];
    for (int i = 0; i < count; ++i) {
        const WalkedLight& l = *found[i].l;
        Vec3 lc = linear(l.node->color) * l.node->energy;
        if (auto* o = dynamic_cast<OmniLight3D*>(l.node)) {
            pos[i] = Vec4(l.global.origin, o->range);
            col[i] = Vec4(lc, o->attenuation);
            dir[i] = Vec4(0, 0, -1, -2.0f);
            spot[i] = 1.0f;
        } else {
            auto* s = static_cast<SpotLight3D*>(l.node);
            pos[i] = Vec4(l.global.origin, s->range);
            col[i] = Vec4(lc, s->attenuation);
            dir[i] = Vec4(glm::normalize(-l.global.z()), std::cos(glm::radians(std::clamp(s->spot_angle, 0.1f, 89.9f))));
            spot[i] = std::max(s->spot_attenuation, 0.01f);
        }
    }
    glUniform1i(p.loc[uLightCount], count);
    if (count) {
        glUniform4fv(p.loc[uLightPosRange], count, glm::value_ptr(pos[0]));
        glUniform4fv(p.loc[uLightColorAtten], count, glm::value_ptr(col[0]));
        glUniform4fv(p.loc[uLightDirCos], count, glm::value_ptr(dir[0]));
        glUniform1fv(p.loc[uLightSpotAtten], count, spot);
    }
}

}  // namespace gl
}  // namespace eng
