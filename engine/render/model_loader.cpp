/*
 * Converts between Assimp scenes and Model trees, and turns a Model into scene nodes. Both load
 * functions import with the same flags and hand the scene to from_scene(), which builds the
 * materials first because surfaces pick them by index, then walks the nodes. Saving goes the other
 * way: SceneWriter collects meshes and materials while it builds the nodes, and an aiScene then
 * takes them over for export. Loading reports failure as null plus optional text, saving as a
 * non-empty string.
 */
#include "render/model_loader.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <map>

#include "os/files.h"
#include "render/material.h"
#include "render/mesh_instance.h"

namespace eng {

namespace {

// Sorting by primitive type leaves each mesh with one kind of face, so convert() can skip line and
// point meshes whole. Normals are generated just for meshes that come without them.
constexpr unsigned kImportFlags = aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                  aiProcess_JoinIdenticalVertices | aiProcess_SortByPType;
// Parts nested deeper than this are dropped (a hostile file cannot blow the stack).
constexpr int kMaxDepth = 64;

// Assimp names its rows a to d and its columns 1 to 4, while Mat3 is indexed by column here, so
// b[0] gathers a1, b1, c1. The translation is the fourth column.
Transform3D from_ai(const aiMatrix4x4& m) {
    Mat3 b;
    b[0] = Vec3(m.a1, m.b1, m.c1);
    b[1] = Vec3(m.a2, m.b2, m.c2);
    b[2] = Vec3(m.a3, m.b3, m.c3);
    return {b, Vec3(m.a4, m.b4, m.c4)};
}

// Inverse of from_ai(): the constructor takes its values row by row, so each basis column is
// spread over three rows.
aiMatrix4x4 to_ai(const Transform3D& t) {
    const Mat3& b = t.basis;
    return aiMatrix4x4(b[0].x, b[1].x, b[2].x, t.origin.x,  //
                       b[0].y, b[1].y, b[2].y, t.origin.y,  //
                       b[0].z, b[1].z, b[2].z, t.origin.z,  //
                       0, 0, 0, 1);
}

// A null source or a property that is not set leaves the StandardMaterial default in place.
std::shared_ptr<StandardMaterial> material_from(const aiMaterial* src) {
    auto m = std::make_shared<StandardMaterial>();
    if (!src) return m;
    aiColor4D c;
    if (src->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || src->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
        m->albedo_color = Color(c.r, c.g, c.b, c.a);
    float f = 0.0f;
    if (src->Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS) m->metallic = f;
    if (src->Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS) m->roughness = f;
    aiColor3D e;
    // Black emission counts as none, so emission stays disabled.
    if (src->Get(AI_MATKEY_COLOR_EMISSIVE, e) == AI_SUCCESS && (e.r > 0 || e.g > 0 || e.b > 0)) {
        m->emission_enabled = true;
        m->emission = Color(e.r, e.g, e.b);
    }
    // Alpha 0.5 turns transparency on; 0.9995 still counts as opaque, which absorbs rounding.
    if (m->albedo_color.a < 0.999f) m->transparent = true;
    return m;
}

SurfaceArrays arrays_from(const aiMesh* src) {
    SurfaceArrays s;
    s.positions.reserve(src->mNumVertices);
    for (unsigned i = 0; i < src->mNumVertices; ++i)
        s.positions.emplace_back(src->mVertices[i].x, src->mVertices[i].y, src->mVertices[i].z);
    if (src->mNormals)
        for (unsigned i = 0; i < src->mNumVertices; ++i)
            s.normals.emplace_back(src->mNormals[i].x, src->mNormals[i].y, src->mNormals[i].z);
    // Flips v, so 0.25 becomes 0.75.
    if (src->mTextureCoords[0])
        for (unsigned i = 0; i < src->mNumVertices; ++i)
            s.uvs.emplace_back(src->mTextureCoords[0][i].x, 1.0f - src->mTextureCoords[0][i].y);
    if (src->mColors[0])
        for (unsigned i = 0; i < src->mNumVertices; ++i)
            s.colors.emplace_back(src->mColors[0][i].r, src->mColors[0][i].g, src->mColors[0][i].b,
                                  src->mColors[0][i].a);
    for (unsigned f = 0; f < src->mNumFaces; ++f) {
        const aiFace& face = src->mFaces[f];
        if (face.mNumIndices != 3) continue;
        bool ok = true;
        // An index past the vertex count would read outside the arrays later, so the whole
        // triangle is dropped.
        for (unsigned k = 0; k < 3; ++k) ok = ok && face.mIndices[k] < src->mNumVertices;
        if (!ok) continue;
        s.indices.insert(s.indices.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
    }
    // Must follow the index loop, since the normals are computed from the triangles.
    if (s.normals.empty()) s.generate_normals();
    return s;
}

// Fills `out` in place from one node, then recurses into its children. Surfaces with the same
// material index share one material object through `mats`.
void convert(const aiScene* scene, const aiNode* node, ModelPart& out,
             std::vector<std::shared_ptr<StandardMaterial>>& mats, int depth) {
    out.name = node->mName.C_Str();
    out.transform = from_ai(node->mTransformation);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        unsigned mi = node->mMeshes[i];
        if (mi >= scene->mNumMeshes) continue;
        const aiMesh* src = scene->mMeshes[mi];
        if (!src || !(src->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        SurfaceArrays s = arrays_from(src);
        // Empty indices would mean consecutive triangles to SurfaceArrays, so a mesh whose faces
        // were all rejected has to be skipped here, not added.
        if (s.indices.empty()) continue;
        std::shared_ptr<StandardMaterial> mat =
            src->mMaterialIndex < mats.size() ? mats[src->mMaterialIndex] : std::make_shared<StandardMaterial>();
        if (!s.colors.empty() && mat) {
            // A part painted per vertex gets a material of its own that reads the colours.
            auto own = std::make_shared<StandardMaterial>(*mat);
            own->vertex_color_use_as_albedo = true;
            mat = own;
        }
        // Created on the first usable surface, so a part with nothing to draw keeps a null mesh
        // and add_parts() gives it a plain node.
        if (!out.mesh) out.mesh = std::make_shared<Mesh>();
        out.mesh->add_surface(std::move(s), mat);
    }
    // The root is depth 0, so a node at depth 64 still gets its name, transform and mesh but no
    // children.
    if (depth >= kMaxDepth) return;
    // Sized once before recursing, so the references passed down stay valid. A null child leaves a
    // default part in its slot.
    out.children.resize(node->mNumChildren);
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (node->mChildren[i]) convert(scene, node->mChildren[i], out.children[i], mats, depth + 1);
}

std::shared_ptr<const Model> from_scene(const aiScene* scene, std::string* error) {
    if (!scene || !scene->mRootNode) {
        if (error) *error = "no scene in the file";
        return nullptr;
    }
    std::vector<std::shared_ptr<StandardMaterial>> mats;
    // One entry per source material, even a null one, keeps positions equal to Assimp's material
    // indices.
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) mats.push_back(material_from(scene->mMaterials[i]));
    auto model = std::make_shared<Model>();
    convert(scene, scene->mRootNode, model->root, mats, 0);
    return model;
}

// ---- writing ----

struct SceneWriter {
    // Positions in these two vectors are the indices written into nodes and meshes.
    // save_model_glb() passes the pointers to the aiScene, whose destructor deletes them.
    std::vector<aiMesh*> meshes;
    std::vector<aiMaterial*> materials;
    std::map<const Material*, unsigned> material_index;

    // Returns the index for a material, creating the entry on first use. The key is the pointer,
    // so surfaces sharing a material share an entry, and all surfaces without one share the null
    // key.
    unsigned material_for(const std::shared_ptr<Material>& m) {
        auto it = material_index.find(m.get());
        if (it != material_index.end()) return it->second;
        auto* out = new aiMaterial();
        // Null or another kind of material fails the cast and is written with StandardMaterial's
        // defaults.
        auto* sm = dynamic_cast<const StandardMaterial*>(m.get());
        StandardMaterial plain;
        const StandardMaterial& src = sm ? *sm : plain;
        aiColor4D base(src.albedo_color.r, src.albedo_color.g, src.albedo_color.b, src.albedo_color.a);
        out->AddProperty(&base, 1, AI_MATKEY_BASE_COLOR);
        out->AddProperty(&base, 1, AI_MATKEY_COLOR_DIFFUSE);
        float metal = src.metallic, rough = src.roughness;
        out->AddProperty(&metal, 1, AI_MATKEY_METALLIC_FACTOR);
        out->AddProperty(&rough, 1, AI_MATKEY_ROUGHNESS_FACTOR);
        if (src.emission_enabled) {
            // Energy is folded into the colour: emission 0.4 at energy 2 is written as 0.8.
            aiColor3D e(src.emission.r * src.emission_energy, src.emission.g * src.emission_energy,
                        src.emission.b * src.emission_energy);
            out->AddProperty(&e, 1, AI_MATKEY_COLOR_EMISSIVE);
        }
        aiString name("material" + std::to_string(materials.size()));
        out->AddProperty(&name, AI_MATKEY_NAME);
        unsigned idx = static_cast<unsigned>(materials.size());
        materials.push_back(out);
        material_index[m.get()] = idx;
        return idx;
    }

    // Builds a mesh of positions, normals and triangles. The arrays come from new[] because aiMesh
    // frees them with delete[].
    aiMesh* mesh_from(const SurfaceArrays& s, unsigned material) {
        auto* out = new aiMesh();
        out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        out->mMaterialIndex = material;
        out->mNumVertices = static_cast<unsigned>(s.positions.size());
        out->mVertices = new aiVector3D[out->mNumVertices];
        for (unsigned i = 0; i < out->mNumVertices; ++i)
            out->mVertices[i] = aiVector3D(s.positions[i].x, s.positions[i].y, s.positions[i].z);
        // Written only when there is exactly one normal per position, as the copy loop indexes
        // both by vertex.
        if (s.normals.size() == s.positions.size()) {
            out->mNormals = new aiVector3D[out->mNumVertices];
            for (unsigned i = 0; i < out->mNumVertices; ++i)
                out->mNormals[i] = aiVector3D(s.normals[i].x, s.normals[i].y, s.normals[i].z);
        }
        std::vector<uint32_t> idx = s.indices;
        // Faces need explicit indices, so 6 unindexed positions become 0..5, two triangles.
        if (idx.empty())
            for (uint32_t i = 0; i < s.positions.size(); ++i) idx.push_back(i);
        // Integer division drops an incomplete last triangle: 7 indices give 2 faces.
        out->mNumFaces = static_cast<unsigned>(idx.size() / 3);
        out->mFaces = new aiFace[out->mNumFaces];
        for (unsigned f = 0; f < out->mNumFaces; ++f) {
            out->mFaces[f].mNumIndices = 3;
            out->mFaces[f].mIndices = new unsigned[3]{idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]};
        }
        return out;
    }

    // Builds the node subtree depth first, appending to `meshes` and `materials` on the way. A
    // mesh used by two parts is written once for each.
    aiNode* node_from(const ModelPart& part) {
        auto* n = new aiNode(part.name);
        n->mTransformation = to_ai(part.transform);
        if (part.mesh && part.mesh->surface_count() > 0) {
            n->mNumMeshes = static_cast<unsigned>(part.mesh->surface_count());
            n->mMeshes = new unsigned[n->mNumMeshes];
            for (size_t i = 0; i < part.mesh->surface_count(); ++i) {
                unsigned mat = material_for(part.mesh->surface_material(i));
                n->mMeshes[i] = static_cast<unsigned>(meshes.size());
                meshes.push_back(mesh_from(part.mesh->surface(i), mat));
            }
        }
        if (!part.children.empty()) {
            n->mNumChildren = static_cast<unsigned>(part.children.size());
            n->mChildren = new aiNode*[n->mNumChildren];
            for (size_t i = 0; i < part.children.size(); ++i) {
                n->mChildren[i] = node_from(part.children[i]);
                // Set by hand because the child array is filled directly; Assimp follows parent
                // links to work out global transforms.
                n->mChildren[i]->mParent = n;
            }
        }
        return n;
    }
};

// Adds the part and its descendants under `parent`. Instances share the model's meshes, so editing
// such a mesh shows in every instance.
void add_parts(Node3D& parent, const ModelPart& part) {
    std::unique_ptr<Node3D> n;
    if (part.mesh)
        n = std::make_unique<MeshInstance3D>(part.mesh);
    else
        n = std::make_unique<Node3D>();
    n->set_name(part.name);
    n->set_transform(part.transform);
    // The parent takes ownership here; the raw pointer is kept to attach the children.
    auto* raw = static_cast<Node3D*>(parent.add_child(std::move(n)));
    for (const auto& c : part.children) add_parts(*raw, c);
}

}  // namespace

std::shared_ptr<const Model> load_model_bytes(const std::vector<uint8_t>& bytes, std::string_view format_hint,
                                              std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "empty file";
        return nullptr;
    }
    // The importer owns the scene and frees it on return, so from_scene() has to copy out
    // everything the Model keeps.
    Assimp::Importer importer;
    const std::string hint(format_hint);
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportFlags, hint.c_str());
    if (!scene) {
        if (error) *error = importer.GetErrorString();
        return nullptr;
    }
    return from_scene(scene, error);
}

std::shared_ptr<const Model> load_model(std::string_view res_path, std::string* error) {
    // A real file lets the importer follow side files (a text glTF's buffers);
    // a file inside a pack is read as bytes.
    const std::string real = res_real_path(res_path);
    if (!real.empty()) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(real, kImportFlags);
        if (!scene) {
            if (error) *error = importer.GetErrorString();
            return nullptr;
        }
        return from_scene(scene, error);
    }
    auto bytes = res_read_bytes(res_path);
    if (!bytes) {
        if (error) *error = "missing file";
        return nullptr;
    }
    const std::string path(res_path);
    // The extension becomes the format hint, as bytes carry no file name: "a.b.glb" gives "glb",
    // no dot gives an empty hint.
    const auto dot = path.find_last_of('.');
    return load_model_bytes(*bytes, dot == std::string::npos ? "" : path.substr(dot + 1), error);
}

// Returns an empty string on success, otherwise the exporter's error text.
std::string save_model_glb(const Model& model, const std::string& path) {
    SceneWriter w;
    auto scene = std::make_unique<aiScene>();
    // Has to run first, since it fills the writer's mesh and material lists read below.
    scene->mRootNode = w.node_from(model.root);
    // A model without surfaces still gets one default material, so the scene's material list is
    // never empty.
    if (w.materials.empty()) w.material_for(nullptr);
    scene->mNumMaterials = static_cast<unsigned>(w.materials.size());
    scene->mMaterials = new aiMaterial*[scene->mNumMaterials];
    for (size_t i = 0; i < w.materials.size(); ++i) scene->mMaterials[i] = w.materials[i];
    scene->mNumMeshes = static_cast<unsigned>(w.meshes.size());
    if (!w.meshes.empty()) {
        scene->mMeshes = new aiMesh*[scene->mNumMeshes];
        for (size_t i = 0; i < w.meshes.size(); ++i) scene->mMeshes[i] = w.meshes[i];
    }
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), "glb2", path) != AI_SUCCESS) return exporter.GetErrorString();
    return {};
}

// The root is a plain Node3D even when the root part has a mesh; that mesh goes into a child
// without a transform of its own, so the root's transform applies to it once.
std::unique_ptr<Node3D> instantiate_model(const Model& model) {
    auto root = std::make_unique<Node3D>(model.root.name.empty() ? std::string("Model") : model.root.name);
    root->set_transform(model.root.transform);
    if (model.root.mesh) {
        auto* mi = root->make_child<MeshInstance3D>(model.root.mesh);
        mi->set_name(model.root.name);
    }
    for (const auto& c : model.root.children) add_parts(*root, c);
    return root;
}

}  // namespace eng
