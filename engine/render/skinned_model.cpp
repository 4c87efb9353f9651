/*
 * Converts a model file's bytes into a flat, index-linked SkinnedModel through Assimp, keeps
 * loaded models by path, and builds scene trees from them. Loading runs Builder in three stages
 * (bone names, then the node walk that also makes meshes and skins, then the clips), and the first
 * stage has to finish before the second. Nodes are stored parent first, an order that
 * instantiate_skinned_model() relies on to make its tree in a single pass. Meshes and skins are
 * held by shared pointers, so instances share them and the nodes are made anew.
 */
#include "render/skinned_model.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "os/files.h"
#include "render/material.h"

namespace eng {

namespace {

Mat4 to_mat4(const aiMatrix4x4& m) {
    // Assimp stores rows; glm stores columns.
    return Mat4(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4);
}

// Splits an affine matrix: the upper 3x3 becomes the basis and the fourth column the origin. The
// bottom row is dropped, so a projective matrix would not survive the conversion.
Transform3D to_transform(const aiMatrix4x4& m) {
    Mat4 g = to_mat4(m);
    return {Mat3(g), Vec3(g[3])};
}

// Lower-cased text after the last dot, so "hero.GLB" gives "glb", and an empty string when there
// is no dot. The lambda takes unsigned char because std::tolower is undefined for negative values,
// which plain char can hold for non-ASCII bytes.
std::string extension_of(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// Carries over colour, roughness and metallic only. A property the file leaves out keeps the
// StandardMaterial default, and a null aiMaterial gives a wholly default material, so the result
// is never null.
std::shared_ptr<Material> convert_material(const aiMaterial* am) {
    auto m = std::make_shared<StandardMaterial>();
    if (!am) return m;
    aiColor4D c;
    // The base colour is asked for first, and the older diffuse colour is read only when that is
    // absent.
    if (am->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || am->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
        m->albedo_color = Color(c.r, c.g, c.b, c.a);
    float f = 0.0f;
    if (am->Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS) m->roughness = f;
    if (am->Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS) m->metallic = f;
    return m;
}

// Working state for one conversion. It borrows both the scene and the output, so both must outlive
// it, and it is meant to run once per model because its methods append to out.
struct Builder {
    const aiScene* scene;
    SkinnedModel& out;
    // Names of the nodes that some mesh uses as a bone; walk() looks every node up here to set its
    // bone flag.
    std::set<std::string> bone_names;
    // aiMesh index lists per model mesh, filled while walking nodes.

    void collect_bones() {
        // All meshes are scanned before any node is visited, since a bone's node may come earlier
        // in the tree than the node holding the mesh it deforms.
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
            const aiMesh* m = scene->mMeshes[i];
            for (unsigned b = 0; b < m->mNumBones; ++b) bone_names.insert(m->mBones[b]->mName.C_Str());
        }
    }

    // Joins the meshes of one node into a single Mesh with one surface each, and answers its index
    // in out.meshes. The surfaces share one Skin: slot maps a bone name to its position in both
    // bone_names and inverse_bind, which therefore grow together.
    int make_mesh(const aiNode* node) {
        auto mesh = std::make_shared<Mesh>();
        auto skin = std::make_shared<Skin>();
        std::map<std::string, int> slot;
        for (unsigned k = 0; k < node->mNumMeshes; ++k) {
            const aiMesh* am = scene->mMeshes[node->mMeshes[k]];
            SurfaceArrays s;
            s.positions.reserve(am->mNumVertices);
            for (unsigned v = 0; v < am->mNumVertices; ++v) {
                const aiVector3D& p = am->mVertices[v];
                s.positions.emplace_back(p.x, p.y, p.z);
                if (am->mNormals) s.normals.emplace_back(am->mNormals[v].x, am->mNormals[v].y, am->mNormals[v].z);
                // The importer turns texture rows bottom-up; ours run top-down.
                if (am->mTextureCoords[0])
                    s.uvs.emplace_back(am->mTextureCoords[0][v].x, 1.0f - am->mTextureCoords[0][v].y);
                if (am->mColors[0])
                    s.colors.emplace_back(am->mColors[0][v].r, am->mColors[0][v].g, am->mColors[0][v].b,
                                          am->mColors[0][v].a);
            }
            for (unsigned f = 0; f < am->mNumFaces; ++f) {
                const aiFace& face = am->mFaces[f];
                // Triangulation splits larger polygons but leaves points and lines as they are.
                // Skipping those keeps the index count a multiple of three.
                if (face.mNumIndices != 3) continue;
                s.indices.insert(s.indices.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
            }
            if (am->mNumBones > 0) {
                // Both arrays get one entry for every vertex, zeroed, so they stay parallel to the
                // positions even where no bone touches a vertex.
                s.bone_indices.assign(am->mNumVertices, Vec4(0.0f));
                s.bone_weights.assign(am->mNumVertices, Vec4(0.0f));
                for (unsigned b = 0; b < am->mNumBones; ++b) {
                    const aiBone* bone = am->mBones[b];
                    std::string name = bone->mName.C_Str();
                    auto it = slot.find(name);
                    // A bone gets its slot the first time a surface of this node names it, and the
                    // offset matrix seen then is the one kept. Later surfaces reuse the slot
                    // number.
                    if (it == slot.end()) {
                        it = slot.emplace(name, static_cast<int>(skin->bone_names.size())).first;
                        skin->bone_names.push_back(name);
                        skin->inverse_bind.push_back(to_mat4(bone->mOffsetMatrix));
                    }
                    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                        const aiVertexWeight& vw = bone->mWeights[w];
                        // Weights for vertices outside the mesh would write past the arrays, and
                        // zero weights would add nothing, so both are passed over.
                        if (vw.mVertexId >= am->mNumVertices || vw.mWeight <= 0.0f) continue;
                        Vec4& wt = s.bone_weights[vw.mVertexId];
                        Vec4& id = s.bone_indices[vw.mVertexId];
                        // Keep the four strongest.
                        int lowest = 0;
                        // Finds the weakest of the four places, which the new weight takes only if
                        // it is larger. With (0.5, 0.2, 0.1, 0.2) stored, an incoming 0.15
                        // replaces the 0.1 in place 2, while 0.05 is dropped. Empty places hold 0,
                        // so they fill up first.
                        for (int q = 1; q < 4; ++q)
                            if (wt[q] < wt[lowest]) lowest = q;
                        if (vw.mWeight > wt[lowest]) {
                            wt[lowest] = vw.mWeight;
                            id[lowest] = static_cast<float>(it->second);
                        }
                    }
                }
                // Scales the kept weights to add up to 1: (0.5, 0.25, 0, 0) sums to 0.75 and
                // becomes about (0.667, 0.333, 0, 0). A vertex without weights stays at zero
                // instead of being divided by zero.
                for (auto& w : s.bone_weights) {
                    float sum = w.x + w.y + w.z + w.w;
                    w = sum > 0.0f ? w / sum : Vec4(0.0f);
                }
            }
            // Stays after the face loop so that positions and indices are both complete by now.
            if (s.normals.empty()) s.generate_normals();
            const aiMaterial* mat = am->mMaterialIndex < scene->mNumMaterials ? scene->mMaterials[am->mMaterialIndex] : nullptr;
            mesh->add_surface(std::move(s), convert_material(mat));
        }
        if (!skin->bone_names.empty()) mesh->cull_margin = 0.5f;  // posed limbs leave the rest box
        SkinnedModelMesh mm;
        mm.mesh = mesh;
        // The skin is left null when no surface has bones; instantiate_skinned_model() picks the
        // kind of mesh node by that.
        if (!skin->bone_names.empty()) mm.skin = skin;
        out.meshes.push_back(std::move(mm));
        return static_cast<int>(out.meshes.size()) - 1;
    }

    // Depth first, storing a node before its children, so a parent's index is always lower than
    // its child's. The root is given parent -1.
    void walk(const aiNode* node, int parent) {
        SkinnedModelNode n;
        n.name = node->mName.C_Str();
        n.parent = parent;
        n.local = to_transform(node->mTransformation);
        n.bone = bone_names.count(n.name) != 0;
        // The position is remembered as an index, not a reference, because the recursive calls
        // below grow out.nodes and may move its elements.
        int index = static_cast<int>(out.nodes.size());
        out.nodes.push_back(n);
        if (node->mNumMeshes > 0) out.nodes[static_cast<size_t>(index)].mesh = make_mesh(node);
        for (unsigned c = 0; c < node->mNumChildren; ++c) walk(node->mChildren[c], index);
    }

    // Turns key times from ticks into seconds: at 25 ticks per second a key at tick 50 lands at
    // 2.0 s. Position, rotation and scale keys keep separate time lists, as their counts may
    // differ, and each time is pushed together with its value so the two lists stay parallel.
    void animations() {
        for (unsigned i = 0; i < scene->mNumAnimations; ++i) {
            const aiAnimation* aa = scene->mAnimations[i];
            auto a = std::make_shared<Animation>();
            a->name = aa->mName.C_Str();
            // A file may leave the tick rate at 0; 25 is used then, which also avoids dividing by
            // zero.
            double tps = aa->mTicksPerSecond > 0.0 ? aa->mTicksPerSecond : 25.0;
            a->length = aa->mDuration / tps;
            for (unsigned c = 0; c < aa->mNumChannels; ++c) {
                const aiNodeAnim* ch = aa->mChannels[c];
                AnimationTrack t;
                // The track is tied to its target by node name, whether or not that node is
                // flagged as a bone.
                t.bone = ch->mNodeName.C_Str();
                for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
                    t.position_times.push_back(static_cast<float>(ch->mPositionKeys[k].mTime / tps));
                    const aiVector3D& v = ch->mPositionKeys[k].mValue;
                    t.positions.emplace_back(v.x, v.y, v.z);
                }
                for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
                    t.rotation_times.push_back(static_cast<float>(ch->mRotationKeys[k].mTime / tps));
                    const aiQuaternion& q = ch->mRotationKeys[k].mValue;
                    // The real part goes first, the same order as the identity rotation in
                    // BonePose.
                    t.rotations.emplace_back(q.w, q.x, q.y, q.z);
                }
                for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
                    t.scale_times.push_back(static_cast<float>(ch->mScalingKeys[k].mTime / tps));
                    const aiVector3D& v = ch->mScalingKeys[k].mValue;
                    t.scales.emplace_back(v.x, v.y, v.z);
                }
                a->tracks.push_back(std::move(t));
            }
            out.animations.push_back(std::move(a));
        }
    }
};

}  // namespace

// Linear search in walk order: when names repeat, the first one stored wins. Answers -1 when
// nothing matches.
int SkinnedModel::find_node(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// Climbs from the node to the root, putting each parent's transform in front: for root, arm, hand
// it goes hand, arm * hand, root * arm * hand. The root's own transform is included. An index
// outside the list leaves the default transform.
Transform3D SkinnedModel::node_global(int index) const {
    Transform3D t;
    for (int i = index; i >= 0 && i < static_cast<int>(nodes.size()); i = nodes[static_cast<size_t>(i)].parent)
        t = nodes[static_cast<size_t>(i)].local * t;
    return t;
}

// The pointer is borrowed from the model, so it must not be used after the model's last owner lets
// go. Null when no clip has the name.
const Animation* SkinnedModel::find_animation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

std::shared_ptr<const SkinnedModel> load_skinned_model_from_memory(const void* data, size_t size, const std::string& hint,
                                                        const std::string& name, std::string* error) {
    // The importer owns the scene and frees it on return, which is why Builder copies everything
    // it keeps.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(
        data, size, aiProcess_Triangulate | aiProcess_LimitBoneWeights | aiProcess_SortByPType, hint.c_str());
    // A scene marked incomplete is still accepted when it has animations, so a file holding only a
    // skeleton and clips can load. A scene without a root node is refused in either case.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE && scene->mNumAnimations == 0)) {
        if (error) *error = name + ": " + importer.GetErrorString();
        return nullptr;
    }
    auto out = std::make_shared<SkinnedModel>();
    out->path = name;
    Builder b{scene, *out, {}};
    b.collect_bones();
    b.walk(scene->mRootNode, -1);
    b.animations();
    return out;
}

std::shared_ptr<const SkinnedModel> load_skinned_model(const std::string& res_path, std::string* error) {
    auto bytes = res_read_bytes(res_path);
    if (!bytes || bytes->empty()) {
        if (error) *error = res_path + ": no existe o no se puede leer";
        return nullptr;
    }
    return load_skinned_model_from_memory(bytes->data(), bytes->size(), extension_of(res_path), res_path, error);
}

namespace {
std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
// Touch the map only while holding cache_mutex(). Both are function statics, so they are built on
// first use and don't depend on the order in which globals start up.
std::map<std::string, std::shared_ptr<const SkinnedModel>>& cache() {
    static std::map<std::string, std::shared_ptr<const SkinnedModel>> c;
    return c;
}
}  // namespace

std::shared_ptr<const SkinnedModel> SkinnedModelCache::get(const std::string& res_path, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(cache_mutex());
        auto it = cache().find(res_path);
        if (it != cache().end()) return it->second;
    }
    // Runs without the lock, so a slow load doesn't hold up callers asking for other paths.
    auto m = load_skinned_model(res_path, error);
    if (m) {
        std::lock_guard<std::mutex> lock(cache_mutex());
        cache()[res_path] = m;
    }
    return m;
}

// Drops the cache's own references only; a model still held elsewhere lives on until its last
// owner releases it.
void SkinnedModelCache::clear() {
    std::lock_guard<std::mutex> lock(cache_mutex());
    cache().clear();
}

std::unique_ptr<Node3D> instantiate_skinned_model(const SkinnedModel& model) {
    if (model.nodes.empty()) return std::make_unique<Node3D>("Model");
    const size_t n = model.nodes.size();
    // Two tables parallel to model.nodes: made holds the scene node of a plain entry and stays
    // null for a bone, while bone_index holds the skeleton index of a bone and stays -1 for a
    // plain node.
    std::vector<Node3D*> made(n, nullptr);
    std::vector<int> bone_index(n, -1);
    std::unique_ptr<Node3D> root;
    Skeleton3D* skeleton = nullptr;
    std::map<int, BoneAttachment3D*> holders;

    // Hangs a finished node where its model parent ended up: as the root when it has no parent, on
    // an attachment when the parent is a bone, or else under the parent's scene node. Ownership
    // moves into the tree and the raw pointer comes back.
    auto place = [&](int parent, std::unique_ptr<Node3D> node) -> Node3D* {
        if (parent < 0) {
            root = std::move(node);
            return root.get();
        }
        const SkinnedModelNode& p = model.nodes[static_cast<size_t>(parent)];
        if (p.bone && skeleton && bone_index[static_cast<size_t>(parent)] >= 0) {
            // A plain node hanging from a bone rides on it.
            auto& h = holders[parent];
            // The map entry starts out null, so the first child of a bone makes the attachment and
            // its later siblings share it.
            if (!h) h = skeleton->make_child<BoneAttachment3D>(p.name);
            return static_cast<Node3D*>(h->add_child(std::move(node)));
        }
        Node3D* host = made[static_cast<size_t>(parent)];
        return host ? static_cast<Node3D*>(host->add_child(std::move(node))) : nullptr;
    };

    for (size_t i = 0; i < n; ++i) {
        const SkinnedModelNode& mn = model.nodes[i];
        if (mn.bone) {
            int parent = mn.parent;
            bool parent_is_bone = parent >= 0 && model.nodes[static_cast<size_t>(parent)].bone;
            if (!skeleton) {
                // The bones' parent node is the armature: the skeleton stands there.
                auto sk = std::make_unique<Skeleton3D>("Skeleton3D");
                // The first bone reached has no bone above it, because parents come first, so its
                // parent is a plain node already in made or there is none. In the latter case the
                // skeleton goes under the root, made here if needed.
                Node3D* host = parent >= 0 ? made[static_cast<size_t>(parent)] : nullptr;
                if (!host) {
                    if (!root) root = std::make_unique<Node3D>("Model");
                    host = root.get();
                }
                skeleton = static_cast<Skeleton3D*>(host->add_child(std::move(sk)));
            }
            // The parent bone was added on an earlier turn, so its index is known; -1 makes this a
            // top bone of the skeleton.
            int pb = parent_is_bone ? bone_index[static_cast<size_t>(parent)] : -1;
            Transform3D rest = mn.local;
            // A bone whose parent is not the armature carries the nodes between them.
            if (!parent_is_bone && parent >= 0 && made[static_cast<size_t>(parent)] != skeleton->parent())
                rest = model.node_global(parent) * rest;
            bone_index[i] = skeleton->add_bone(mn.name, pb, BonePose::from_transform(rest));
            // A bone gets no scene node of its own, which leaves made[i] null.
            continue;
        }
        std::unique_ptr<Node3D> node;
        const SkinnedModelMesh* mm = mn.mesh >= 0 ? &model.meshes[static_cast<size_t>(mn.mesh)] : nullptr;
        if (mm && mm->skin) {
            auto sm = std::make_unique<SkinnedMeshInstance3D>(mm->mesh);
            sm->skin = mm->skin;
            node = std::move(sm);
        } else if (mm) {
            node = std::make_unique<MeshInstance3D>(mm->mesh);
        } else {
            node = std::make_unique<Node3D>();
        }
        node->set_name(mn.name);
        node->set_transform(mn.local);
        made[i] = place(mn.parent, std::move(node));
    }
    // Skinned meshes follow the skeleton, whatever node the file hung them on.
    if (skeleton)
        for (size_t i = 0; i < n; ++i) {
            // The cast gives null both for bones, whose entry is null, and for nodes of another
            // kind.
            auto* sm = dynamic_cast<SkinnedMeshInstance3D*>(made[i]);
            if (!sm || sm->parent() == skeleton) continue;
            Node* p = sm->parent();
            // The node's ownership is held in owned between the two parents, so sm stays valid.
            // Its transform is reset to put mesh space onto the skeleton's space; the placement
            // from the file is dropped.
            auto owned = p->remove_child(sm);
            sm->set_transform(Transform3D());
            skeleton->add_child(std::move(owned));
        }
    if (!root) root = std::make_unique<Node3D>("Model");
    return root;
}

}  // namespace eng
