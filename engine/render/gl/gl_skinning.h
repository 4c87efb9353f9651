#pragma once
// Internal: the GPU side of skinned meshes: the bone attributes of a mesh,
// the vertex shader code that moves vertices by their bones, and the bone
// matrices of one draw.
#include <epoxy/gl.h>

#include <string>

#include "render/gl/gl_resources.h"

namespace eng {
class GeometryInstance3D;
class SkinnedMeshInstance3D;
}

namespace eng::gl {

// Bone slots one draw can carry (GLES 3 keeps 256 vertex uniform vectors).
constexpr int kMaxSkinBones = 40;
// Attribute locations of the bone slots and weights.
constexpr GLuint kBoneIndexLocation = 8;
constexpr GLuint kBoneWeightLocation = 9;

// GLSL of the SKINNED vertex stage: attributes, the bone array and
// `void skin_vertex(inout Vertex v)`.
const char* skinning_vertex_code();

// Adds the surface's bone attributes to its vertex array (bound by the caller).
void upload_skin_attributes(GlMesh::Surface& s, const SurfaceArrays& a);
void delete_skin_attributes(GlMesh::Surface& s);

// The instance as a skinned mesh ready to draw, else null.
const SkinnedMeshInstance3D* skinned_instance(const GeometryInstance3D* node);
// Sets the bone matrices of the program in use (location of "u_bones[0]").
void set_bone_uniforms(GLint location, const SkinnedMeshInstance3D& instance);

}  // namespace eng::gl
