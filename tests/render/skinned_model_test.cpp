/*
 * Loads the humanoid model and its clips from the assets folder and checks that they fit together.
 * The body must be fully skinned and stand upright, and the clip tracks must name bones that its
 * skin has. The loading tests cover a missing path, garbage bytes and the cache, which hands out
 * one shared model. The last test instantiates the model and looks at the skeleton, the rest pose
 * and the sharing of meshes between instances.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "render/animation_player.h"
#include "render/skinned_model.h"
#include "render/skinned_mesh.h"

using namespace eng;

namespace {

const char* kDir = "assets/personajes/";

// Answers null after recording the loader's reason as a failure. EXPECT does not stop the test, so
// callers assert on the result before they use it.
std::shared_ptr<const SkinnedModel> load(const std::string& name) {
    std::string err;
    auto m = load_skinned_model(std::string(kDir) + name, &err);
    EXPECT_TRUE(m) << err;
    return m;
}

}  // namespace

TEST(GeneratedHumanoid, ModelReimportsWithArmatureBonesAndSkinnedBody) {
    auto m = load("characterMedium.glb");
    ASSERT_TRUE(m);
    EXPECT_GE(m->find_node("Root"), 0);
    ASSERT_FALSE(m->meshes.empty());
    const SkinnedModelMesh& body = m->meshes.front();
    ASSERT_TRUE(body.skin);
    const auto& names = body.skin->bone_names;
    for (const char* bone : {"Head", "UpperChest", "Hips"})
        EXPECT_NE(std::find(names.begin(), names.end(), bone), names.end()) << bone;
    // Every vertex follows a bone, and the body's rest box is a standing person facing +z.
    const SurfaceArrays& s = body.mesh->surface(0);
    ASSERT_EQ(s.bone_weights.size(), s.positions.size());
    // Weights that do not add up to 1 would shrink or stretch the vertex when the bone matrices
    // are blended.
    for (const Vec4& w : s.bone_weights) ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-4f);
    // The mesh's box is in its own space. Taking it through the Root node's global transform
    // brings in any turn or scale held there, so height and floor are measured as the model
    // stands.
    AABB box = body.mesh->aabb().transformed(m->node_global(m->find_node("Root")));
    EXPECT_NEAR(box.size.y, 1.8f, 0.02f);
    EXPECT_NEAR(box.position.y, 0.0f, 0.01f);
    EXPECT_GT(box.end().z, 0.2f);  // the face and toes lead
    // At a height of 1.8, a width under 0.8 means that the arms are not stretched out sideways at
    // rest.
    EXPECT_LT(box.size.x, 0.8f);
    ASSERT_FALSE(s.uvs.empty());
    for (const Vec2& uv : s.uvs) {
        ASSERT_GE(uv.x, 0.0f);
        ASSERT_LE(uv.y, 1.0f);
    }
}

TEST(GeneratedHumanoid, EachClipFileHoldsItsNamedClipOnTheSameBones) {
    auto model = load("characterMedium.glb");
    ASSERT_TRUE(model);
    const auto& bones = model->meshes.front().skin->bone_names;
    struct Case {
        const char* file;
        const char* clip;
    };
    // A clip is looked up by its full name, including the Root| prefix.
    for (Case c : {Case{"idle.glb", "Root|Idle"}, Case{"run.glb", "Root|Run"}, Case{"jump.glb", "Root|Jump"}}) {
        auto m = load(c.file);
        ASSERT_TRUE(m) << c.file;
        const Animation* a = m->find_animation(c.clip);
        ASSERT_NE(a, nullptr) << c.file;
        EXPECT_GT(a->length, 0.3) << c.file;
        EXPECT_LT(a->length, 3.0) << c.file;
        ASSERT_FALSE(a->tracks.empty());
        // Tracks refer to bones by name and come from a different file than the body, so a name
        // missing from the body's skin would have nothing there to move.
        for (const auto& t : a->tracks)
            EXPECT_NE(std::find(bones.begin(), bones.end(), t.bone), bones.end()) << c.file << " " << t.bone;
    }
}

TEST(SkinnedModelLoading, MissingFileAnswersAnErrorNamingIt) {
    std::string err;
    EXPECT_FALSE(load_skinned_model("assets/personajes/no_such_file.glb", &err));
    EXPECT_NE(err.find("no_such_file.glb"), std::string::npos);
    // The cache must answer null for a failed load too, not an empty model.
    EXPECT_FALSE(SkinnedModelCache::get("assets/personajes/no_such_file.glb", &err));
}

TEST(SkinnedModelLoading, GarbageBytesAnswerAnError) {
    std::string junk(300, 'x');
    std::string err;
    EXPECT_FALSE(load_skinned_model_from_memory(junk.data(), junk.size(), "glb", "junk.glb", &err));
    EXPECT_FALSE(err.empty());
}

TEST(SkinnedModelLoading, CacheAnswersOneSharedLoad) {
    std::string err;
    auto a = SkinnedModelCache::get("assets/personajes/characterMedium.glb", &err);
    auto b = SkinnedModelCache::get("assets/personajes/characterMedium.glb", &err);
    // Without this, two failed loads would pass the next check, since null equals null.
    ASSERT_TRUE(a) << err;
    EXPECT_EQ(a.get(), b.get());
}

TEST(SkinnedModelLoading, InstanceHasSkeletonUnderArmatureAndSkinnedBody) {
    auto m = load("characterMedium.glb");
    ASSERT_TRUE(m);
    auto inst = instantiate_skinned_model(*m);
    // The pointers found here belong to the instance and are valid only while inst lives.
    auto* sk = inst->find_child_of_type<Skeleton3D>();
    ASSERT_NE(sk, nullptr);
    ASSERT_NE(sk->parent(), nullptr);
    EXPECT_EQ(sk->parent()->name(), "Root");
    EXPECT_GE(sk->find_bone("Head"), 0);
    auto* body = inst->find_child_of_type<SkinnedMeshInstance3D>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->skinned());
    // At rest, the bones undo their bind placement exactly.
    for (const Mat4& b : body->bone_matrices())
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(b[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
    // Two instances share the meshes.
    auto other = instantiate_skinned_model(*m);
    // Comparing addresses shows that the second instance points at the same mesh rather than an
    // equal copy.
    EXPECT_EQ(other->find_child_of_type<SkinnedMeshInstance3D>()->mesh.get(), body->mesh.get());
}
