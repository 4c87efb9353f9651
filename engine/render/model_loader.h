#pragma once
// Static models from files (glTF 2.0 binary or text, and the other formats the
// importer reads): a tree of named parts, each with its own transform and a
// mesh whose surfaces carry the file's materials. Loaded once, shared, and
// turned into nodes as often as needed. Skins and clips are not read here.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"
#include "render/mesh.h"

namespace eng {

struct ModelPart {
    std::string name;
    Transform3D transform;       // relative to the parent part
    std::shared_ptr<Mesh> mesh;  // null for a part that only groups others
    std::vector<ModelPart> children;
};

struct Model {
    ModelPart root;
};

// From the resource folder (packs included). Null with the reason in *error
// when the file is missing or cannot be read.
std::shared_ptr<const Model> load_model(std::string_view res_path, std::string* error = nullptr);
// From bytes already read; `format_hint` is the file extension ("glb", "gltf").
std::shared_ptr<const Model> load_model_bytes(const std::vector<uint8_t>& bytes, std::string_view format_hint,
                                              std::string* error = nullptr);

// Writes a model as binary glTF 2.0 to a real path (asset generators, tests).
// Only standard materials are written (base colour, metallic, roughness,
// emission). Answers an error text, empty on success.
std::string save_model_glb(const Model& model, const std::string& path);

// A node tree for the model: a MeshInstance3D for every part with a mesh, a
// Node3D for the others, each named as its part. The meshes are shared.
std::unique_ptr<Node3D> instantiate_model(const Model& model);

}  // namespace eng
