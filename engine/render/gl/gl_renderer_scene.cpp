// What a view sees: the walked instances culled and resolved into drawables.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

// Draws one surface with whatever program and uniforms are already set, and leaves its vertex
// array bound. A geo with multi uses the vertex array that also carries per-copy attributes.
void GlRenderer::draw_geo(const Geo& g, size_t si) {
    const GlMesh::Surface& s = g.mesh->surfaces[si];
    // Returns before the counters, so the stats hold only calls that were issued.
    if (s.count == 0) return;
    if (g.multi) {
        glBindVertexArray(g.multi->vaos[si]);
        if (s.indexed)
            glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr, g.instances);
        else
            glDrawArraysInstanced(GL_TRIANGLES, 0, s.count, g.instances);
    } else {
        glBindVertexArray(s.vao);
        if (s.indexed)
            glDrawElements(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr);
        else
            glDrawArrays(GL_TRIANGLES, 0, s.count);
    }
    ++stats_.draw_calls;
    // A surface of 36 indices drawn for 10 copies adds 12 * 10 = 120. Both factors are widened
    // first, so large batches do not overflow 32 bits.
    stats_.triangles += static_cast<uint64_t>(s.count / 3) * static_cast<uint64_t>(g.instances);
}

// Runs the mask, frustum and range tests before uploading a mesh, so culled instances cost no
// upload here. The geos hold raw pointers into walk_.instances, materials and GPU meshes, so out
// must not outlive a change to any of these.
void GlRenderer::gather(const View& v, const std::array<Plane, 6>& planes, bool casters, std::vector<Geo>& out) {
    out.clear();
    for (const auto& wi : walk_.instances) {
        GeometryInstance3D* node = wi.node;
        if ((node->layers & v.cull_mask) == 0) continue;
        if (casters && !node->cast_shadow) continue;
        Geo g{&wi, nullptr, nullptr, 1, wi.global.mat4(), {}, {}};
        const Mesh* mesh = nullptr;
        const MultiMesh* mm = nullptr;
        AABB local;
        if (auto* mi = dynamic_cast<MeshInstance3D*>(node)) {
            if (!mi->mesh) continue;
            mesh = mi->mesh.get();
            local = mesh->aabb();
            g.skinned = skinned_instance(mi);
        } else if (auto* mmi = dynamic_cast<MultiMeshInstance3D*>(node)) {
            if (!mmi->multimesh || !mmi->multimesh->mesh) continue;
            mm = mmi->multimesh.get();
            mesh = mm->mesh.get();
            local = mm->aabb();
        } else if (auto* pt = dynamic_cast<Particles3D*>(node)) {
            mm = pt->batch().get();
            if (!mm->mesh) continue;
            mesh = mm->mesh.get();
            // These copies are already placed in world space; applying the node's transform would
            // move them twice. The box below is left untransformed for the same reason.
            if (!pt->local_coords) g.model = Mat4(1.0f);
            local = mm->aabb();
        } else if (auto* dc = dynamic_cast<Decal*>(node)) {
            if (casters) continue;
            // The decal's fields are written into its material on every gather, so edits to them
            // show in the next one.
            StandardMaterial& m = *dc->material;
            m.albedo_color = dc->modulate;
            m.albedo_texture = dc->texture;
            m.emission_enabled = dc->emission_energy > 0;
            m.emission = dc->modulate;
            m.emission_energy = dc->emission_energy;
            m.emission_texture = dc->emission_energy > 0 ? dc->texture : nullptr;
            if (!decal_quad_) decal_quad_ = Mesh::plane({1.0f, 1.0f});
            mesh = decal_quad_.get();
            // size.x stretches local x and size.y local z. The floor of 1e-4 keeps a zero size
            // from making the matrix singular.
            g.model = g.model * glm::scale(Mat4(1.0f), Vec3(std::max(dc->size.x, 1e-4f), 1.0f, std::max(dc->size.y, 1e-4f)));
            g.world = mesh->aabb().transformed(Transform3D(Mat3(g.model), Vec3(g.model[3])));
            if (!box_in_frustum(planes, g.world)) continue;
            g.mesh = upload_mesh(*mesh);
            g.materials = {&m};
            out.push_back(std::move(g));
            continue;
        } else if (auto* lb = dynamic_cast<Label3D*>(node)) {
            if (casters) continue;
            LabelState* ls = label_state(*lb);
            if (!ls) continue;
            mesh = ls->mesh.get();
            local = mesh->aabb();
            // The label's matrix depends on the view, so its box is worked out from that matrix
            // and not from wi.global.
            g.model = label_model(*lb, wi.global, v).mat4();
            g.world = local.transformed(Transform3D(Mat3(g.model), Vec3(g.model[3])));
            if (!box_in_frustum(planes, g.world)) continue;
            g.mesh = upload_mesh(*mesh);
            g.materials = {ls->outline.get(), ls->fill.get()};
            // Matches the list to the surface count: three surfaces get outline, fill, fill.
            g.materials.resize(g.mesh->surfaces.size(), ls->fill.get());
            out.push_back(std::move(g));
            continue;
        } else {
            continue;
        }
        if (mm && mm->drawn_count() == 0) continue;
        float margin = mesh->cull_margin + node->extra_cull_margin;
        // Grows the box on both sides: a margin of 0.5 turns a width of 2 into 3 about the same
        // centre.
        local.position -= Vec3(margin);
        local.size += Vec3(margin * 2.0f);
        bool world_space_batch = dynamic_cast<Particles3D*>(node) && !static_cast<Particles3D*>(node)->local_coords;
        g.world = world_space_batch ? local : local.transformed(wi.global);
        if (!box_in_frustum(planes, g.world)) continue;
        if (node->visibility_range_end > 0.0f) {
            // Measured to the nearest point of the box, so a viewer inside it is at distance 0.
            // Shadow casters are tested against v.position too, not against the light.
            const Vec3 nearest = glm::clamp(v.position, g.world.position, g.world.position + g.world.size);
            if (glm::distance(nearest, v.position) > node->visibility_range_end) continue;
        }
        // Stretched unit shapes draw as the one shared unit mesh, so copies of any size batch together.
        const Mesh* drawn = mesh;
        std::shared_ptr<Mesh> unit = mm || g.skinned ? nullptr : mesh->unit_mesh();
        // The counts must agree because the same surface index picks both the drawn surface and
        // the material of the original mesh.
        if (unit && unit->surface_count() == mesh->surface_count()) {
            drawn = unit.get();
            g.model = g.model * glm::scale(Mat4(1.0f), mesh->unit_shape().scale);
        }
        g.mesh = upload_mesh(*drawn);
        if (mm) {
            // Needs the mesh uploaded just above, since its vertex arrays refer to that mesh's
            // buffers.
            g.multi = upload_multimesh(*mm, *g.mesh);
            g.instances = static_cast<GLsizei>(mm->drawn_count());
        }
        auto* mi = dynamic_cast<MeshInstance3D*>(node);
        g.materials.resize(g.mesh->surfaces.size());
        for (size_t si = 0; si < g.materials.size(); ++si) {
            if (node->material_override)
                g.materials[si] = node->material_override.get();
            else if (mi)
                g.materials[si] = pick(mi->active_material(si), &default_material_);
            else
                g.materials[si] = pick(mesh->surface_material(si), &default_material_);
        }
        out.push_back(std::move(g));
    }
}

}  // namespace gl
}  // namespace eng
