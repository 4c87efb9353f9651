#pragma once
// Skinned model files (glTF 2.0 and whatever else the importer reads): their node
// tree, meshes with their skins, and their animation clips. Loaded data is
// shared; every instance is a fresh node tree over the same meshes.
#include <memory>
#include <string>
#include <vector>

#include "core/node3d.h"
#include "render/animation_player.h"
#include "render/mesh.h"
#include "render/skinned_mesh.h"

namespace eng {

struct SkinnedModelNode {
    std::string name;
    int parent = -1;  // index in SkinnedModel::nodes; parents come first
    Transform3D local;
    int mesh = -1;    // index in SkinnedModel::meshes
    bool bone = false;
};

struct SkinnedModelMesh {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<const Skin> skin;  // null when the mesh follows no bones
};

struct SkinnedModel {
    std::string path;
    std::vector<SkinnedModelNode> nodes;
    std::vector<SkinnedModelMesh> meshes;
    std::vector<std::shared_ptr<const Animation>> animations;

    int find_node(const std::string& name) const;
    // Placement of a node relative to the file's root.
    Transform3D node_global(int index) const;
    const Animation* find_animation(const std::string& name) const;
};

// Reads a model from the resource folder (packs included). Empty with the
// reason in *error when the file is missing or unreadable.
std::shared_ptr<const SkinnedModel> load_skinned_model(const std::string& res_path, std::string* error = nullptr);
// The same from bytes; `hint` is the file's extension ("glb").
std::shared_ptr<const SkinnedModel> load_skinned_model_from_memory(const void* data, size_t size, const std::string& hint,
                                                        const std::string& name, std::string* error = nullptr);

// One load per path for the whole program: later calls answer the same data.
// Failures are not kept, so a later call tries again.
class SkinnedModelCache {
public:
    static std::shared_ptr<const SkinnedModel> get(const std::string& res_path, std::string* error = nullptr);
    static void clear();
};

// A node tree for the model: its nodes under one Node3D (named after the
// file's root), bones gathered into a Skeleton3D placed where the bones'
// parent node is, skinned meshes under that skeleton.
std::unique_ptr<Node3D> instantiate_skinned_model(const SkinnedModel& model);

}  // namespace eng
