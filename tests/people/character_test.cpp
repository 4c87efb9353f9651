/*
 * Checks the character body without a renderer: looks and accessories, animation clips, skins,
 * scaling to a fixed height, the flinch and the loading errors. The Bodies fixture owns a scene
 * tree and a main loop, and tests advance time by stepping frames of a sixtieth of a second.
 * Stepping matters because accessory changes and freed nodes take effect in a later frame, not at
 * the call. Models, caches, mounted packs and the resource folder are shared by the process, so
 * tests that change them restore them.
 */
#include "people/character.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../os/scratch_dir.h"
#include "os/files.h"

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "render/animation_player.h"
#include "render/mesh_instance.h"
#include "render/skinned_mesh.h"
#include "render/skinned_model.h"

using vq::character;

namespace {

// The loop is built on the tree, so the tree has to be declared first: members are constructed in
// order and destroyed in reverse.
class Bodies : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(character::preload(), ""); }
    // Drops a model set with use_model, so it can't reach the next test.
    void TearDown() override { character::use_model(nullptr); }

    // The skin is set before add_child, because entering the tree creates the body. The tree owns
    // the node, and the returned pointer is valid until the body is freed.
    character* spawn(const std::string& skin = "criminalMaleA") {
        auto c = std::make_unique<character>();
        c->skin = skin;
        return static_cast<character*>(tree.root()->add_child(std::move(c)));
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) loop.step(1.0 / 60.0);
    }
    // Returns the ids rather than the nodes, and also fails the test if an entry points to a node
    // that is gone.
    static std::set<std::string> worn(const character& c) {
        std::set<std::string> s;
        for (const auto& [id, node] : c.acc_nodes) {
            EXPECT_TRUE(node.get()) << id;
            s.insert(id);
        }
        return s;
    }
    // Attachments alive under the skeleton (freed ones are gone after the frame).
    static size_t attachments(const character& c) {
        // Counts the real nodes under the skeleton, so a replaced accessory that was never freed
        // shows up even when acc_nodes looks right. The body must have a skeleton.
        auto* sk = c.model()->find_child_of_type<eng::Skeleton3D>();
        size_t n = 0;
        for (const auto& ch : sk->children())
            if (dynamic_cast<eng::BoneAttachment3D*>(ch.get()) && !ch->is_queued_for_deletion()) ++n;
        return n;
    }
    // Height and lowest point of the body mesh in the body's own space.
    static eng::AABB body_box(const character& c) {
        eng::Transform3D t;
        // Walks from the mesh up to the body and puts each parent's transform on the left. It
        // stops before the body itself, so where the body stands doesn't affect the box.
        for (const eng::Node* n = c.body_mesh(); n && n != &c; n = n->parent())
            if (auto* n3 = dynamic_cast<const eng::Node3D*>(n)) t = n3->transform() * t;
        return c.body_mesh()->mesh->aabb().transformed(t);
    }

    eng::SceneTree tree;
    eng::MainLoop loop{tree};
};

}  // namespace

TEST_F(Bodies, LookCodesSetTheSkinOnlyWhenKnownAndAlwaysReplaceAccessories) {
    struct Case {
        const char* code;
        const char* skin;
        std::set<std::string> accs;
    };
    // An empty or unknown skin keeps the one from spawn, "criminalMaleA". The accessory part
    // always replaces the old list, so an empty code also takes off the chain worn before.
    const Case cases[] = {
        {"skaterMaleA|", "skaterMaleA", {}},
        {"|gorra,gafas", "criminalMaleA", {"gorra", "gafas"}},
        {"", "criminalMaleA", {}},
        {"bad|mochila", "criminalMaleA", {"mochila"}},
    };
    for (const Case& k : cases) {
        character* c = spawn();
        frames();
        c->set_accessories({"cadena"});
        frames(2);
        ASSERT_EQ(worn(*c), std::set<std::string>{"cadena"}) << k.code;
        c->apply_look(k.code);
        EXPECT_EQ(c->skin, k.skin) << k.code;
        EXPECT_EQ(worn(*c), std::set<std::string>{"cadena"}) << "accessories change a frame later: " << k.code;
        frames();
        EXPECT_EQ(worn(*c), k.accs) << k.code;
        // One more frame lets the replaced attachment be freed before the nodes are counted.
        frames();
        EXPECT_EQ(attachments(*c), k.accs.size()) << k.code;
        c->queue_free();
        frames();
    }
}

TEST_F(Bodies, TheLastAccessoryListOfAFrameWins) {
    character* c = spawn();
    frames();
    c->set_accessories({"gorra"});
    // Both calls fall in the same frame, so the cap from the first must never show up beside the
    // second list.
    c->set_accessories({"gafas", "mochila"});
    frames();
    EXPECT_EQ(worn(*c), (std::set<std::string>{"gafas", "mochila"}));
    frames();
    EXPECT_EQ(attachments(*c), 2u);
}

TEST_F(Bodies, UnknownAndRepeatedAccessoryIdsAreSkipped) {
    character* c = spawn();
    frames();
    // "nope" matches no accessory and the second "gorra" is a repeat, so one node is expected out
    // of three ids.
    c->set_accessories({"gorra", "nope", "gorra"});
    frames(2);
    EXPECT_EQ(worn(*c), std::set<std::string>{"gorra"});
    EXPECT_EQ(attachments(*c), 1u);
}

TEST_F(Bodies, AccessoriesGivenBeforeEnteringWaitForCreationAndOneFrame) {
    auto owned = std::make_unique<character>();
    owned->apply_look("cyborgFemaleA|corona");
    EXPECT_EQ(owned->skin, "cyborgFemaleA");
    auto* c = static_cast<character*>(tree.root()->add_child(std::move(owned)));
    // The body exists as soon as add_child returns, but its accessories still wait for a frame.
    EXPECT_TRUE(c->created());
    EXPECT_TRUE(c->acc_nodes.empty());
    frames(2);
    EXPECT_EQ(worn(*c), std::set<std::string>{"corona"});
}

TEST_F(Bodies, BodyFreedBeforeItsAccessoryFrameIsHarmless) {
    character* c = spawn();
    frames();
    c->set_accessories({"gorra", "gafas"});
    // The accessory change is still waiting when the body is freed, so the deferred work has to
    // cope with a body that is gone.
    c->queue_free();
    frames(3);
    // Never entered at all.
    {
        character loose;
        loose.set_accessories({"gorra"});
    }
    character* d = spawn();
    // Here no frame passes between entering, asking for an accessory and being freed.
    d->set_accessories({"mochila"});
    d->queue_free();
    frames(3);
    EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST_F(Bodies, AccessoryPartsSitAtTheirBodySpacePlaces) {
    character* c = spawn();
    // A position away from the origin would expose accessory places computed in world space
    // instead of body space.
    c->set_position({3, 0, -2});
    c->acc_color = eng::Color(0.8f, 0.1f, 0.1f);
    frames();
    c->set_accessories({"gorra", "mochila"});
    frames();
    auto* cap = c->acc_nodes.at("gorra").get();
    ASSERT_NE(cap, nullptr);
    auto* crown = dynamic_cast<eng::MeshInstance3D*>(cap->find_child("holder")->child(0));
    ASSERT_NE(crown, nullptr);
    // Subtracting the body's position gives the offset in body space, as the body isn't rotated.
    eng::Vec3 at = crown->global_transform().origin - c->global_position();
    EXPECT_NEAR(at.y, 1.62f, 0.03f);
    EXPECT_NEAR(at.z, -0.01f, 0.03f);
    auto* m = dynamic_cast<eng::StandardMaterial*>(crown->material_override.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->albedo_color, eng::Color(0.8f, 0.1f, 0.1f));
    auto* pack = dynamic_cast<eng::MeshInstance3D*>(c->acc_nodes.at("mochila")->find_child("holder")->child(0));
    auto* pm = dynamic_cast<eng::StandardMaterial*>(pack->material_override.get());
    // The backpack keeps its own colour, while the cap above takes acc_color.
    EXPECT_EQ(pm->albedo_color, eng::Color(0.2f, 0.28f, 0.45f));
}

TEST_F(Bodies, ThePlayedClipRestartsOnlyWhenItsNameChanges) {
    character* c = spawn();
    EXPECT_EQ(c->current, "idle");
    auto* a = c->anim.get();
    ASSERT_NE(a, nullptr);
    c->play("run", 0.7f);
    frames(20);
    double pos = a->position();
    c->play("run", 1.2f);
    EXPECT_EQ(c->current, "run");
    // Playing the same clip again changes the speed but must not rewind it or start a blend.
    EXPECT_DOUBLE_EQ(a->position(), pos);
    EXPECT_NEAR(a->speed_scale, 1.2, 1e-6);
    EXPECT_FALSE(a->is_blending());

    c->play("idle", 0.0f);
    frames(20);  // the blend is frozen with the clock
    auto* sk = c->model()->find_child_of_type<eng::Skeleton3D>();
    int head = sk->find_bone("Head");
    // At speed 0 the pose may not move at all, so the two rotations are compared exactly after 30
    // more frames.
    eng::Quat before = sk->bone_pose(head).rotation;
    frames(30);
    EXPECT_EQ(sk->bone_pose(head).rotation, before);
}

TEST_F(Bodies, JumpPlaysOnceAndHoldsItsEnd) {
    character* c = spawn();
    c->play("jump", 1.6f);
    // 120 frames are two seconds, long enough for the clip to end at speed 1.6. The name stays
    // "jump" after it stops.
    frames(120);
    EXPECT_FALSE(c->anim->is_playing());
    EXPECT_EQ(c->current, "jump");
}

TEST_F(Bodies, SkinsSwapTheTextureAndAMissingOneLeavesTheTint) {
    character* c = spawn("skaterFemaleA");
    ASSERT_TRUE(c->skin_mat);
    auto first = c->skin_mat->albedo_texture;
    ASSERT_TRUE(first);
    EXPECT_EQ(c->skin_mat->albedo_color, eng::Color(0.95f, 0.95f, 0.95f));
    c->set_skin("cyborgFemaleA");
    ASSERT_TRUE(c->skin_mat->albedo_texture);
    EXPECT_NE(c->skin_mat->albedo_texture, first);
    c->set_skin("noSuchSkin");
    EXPECT_FALSE(c->skin_mat->albedo_texture);
    // The body keeps the same material when the texture is missing, so it is still drawn with the
    // tint alone.
    EXPECT_EQ(c->body_mesh()->material_override, c->skin_mat);
}

TEST_F(Bodies, OnlyTheGamesLooksLoadATexture) {
    // A pack that brings a picture under another look's name.
    vqtest::ScratchDir scratch;
    const std::string dir = scratch.path() + "/pack/assets/personajes/";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(VQ_BUILD_RES_DIR) + "/assets/personajes/skaterMaleA.png",
                               dir + "robotX.png");
    ASSERT_EQ(eng::mount_pack(scratch.path() + "/pack"), "");
    // Proves that the picture can be found, so the missing texture below is due to the unknown
    // look name and not to a missing file.
    ASSERT_TRUE(eng::res_exists("assets/personajes/robotX.png"));
    character* c = spawn("robotX");
    ASSERT_TRUE(c->skin_mat);
    EXPECT_FALSE(c->skin_mat->albedo_texture);
    c->set_skin("skaterMaleA");
    EXPECT_TRUE(c->skin_mat->albedo_texture);
    // Switching back from a known look must also clear the texture that look had loaded.
    c->set_skin("robotX");
    EXPECT_FALSE(c->skin_mat->albedo_texture);
    // The pack is unmounted while its folder still exists, since the scratch folder is deleted
    // when the test returns.
    EXPECT_EQ(eng::unmount_pack(scratch.path() + "/pack"), "");
}

TEST_F(Bodies, TheGeneratedBodyStandsOnItsOriginAt1_8m) {
    character* c = spawn();
    eng::AABB b = body_box(*c);
    EXPECT_NEAR(b.size.y, character::HEIGHT, 1e-3f);
    EXPECT_NEAR(b.position.y, 0.0f, 1e-3f);
    EXPECT_NE(c->find_child("BlobShadow"), nullptr);
}

TEST_F(Bodies, AModelOfAnySizeEnds1_8mTallWithItsFeetAtTheOrigin) {
    struct Case {
        float root_scale;
        eng::Vec3 box;
        float lift;
    };
    // Root scale times box height gives 1.7, 6 and 0.002, so the body must be scaled by about
    // 1.06, 0.3 and 900 to reach 1.8. The lifts put the lowest point off the origin, which has to
    // be corrected too.
    for (Case k : {Case{100.0f, {0.5f, 0.017f, 0.3f}, 0.004f}, Case{1.0f, {2.0f, 6.0f, 1.0f}, -2.0f},
                   Case{0.5f, {1.0f, 0.004f, 1.0f}, 0.0f}}) {
        // A plain mesh under a scaled "Root", lifted off its origin: no skeleton at all.
        auto model = std::make_shared<eng::SkinnedModel>();
        eng::SkinnedModelNode root;
        root.name = "Root";
        root.local.basis = eng::Mat3(k.root_scale);
        eng::SkinnedModelNode body;
        body.name = "Body";
        body.parent = 0;
        body.mesh = 0;
        eng::SurfaceArrays box = eng::Mesh::box(k.box)->surface(0);
        for (auto& p : box.positions) p.y += k.lift;
        // The second member is null because this mesh has no skin, so the body must be measured
        // without bones.
        model->meshes.push_back({eng::Mesh::from_arrays(box), nullptr});
        model->nodes = {root, body};
        character::use_model(model);
        character* c = spawn();
        eng::AABB b = body_box(*c);
        EXPECT_NEAR(b.size.y, 1.8f, 1e-3f) << k.root_scale;
        EXPECT_NEAR(b.position.y, 0.0f, 1e-3f) << k.root_scale;
        // Without a skeleton the body takes no accessories.
        c->set_accessories({"gorra"});
        frames(2);
        EXPECT_TRUE(c->acc_nodes.empty());
        c->queue_free();
        frames();
    }
}

TEST_F(Bodies, FlinchTiltsAwayFromTheBlowAndComesBack) {
    character* c = spawn();
    c->set_position({1, 0, 1});
    // The argument points toward the blow, and the body moves the opposite way: z goes from 1 to
    // 0.75 while it tilts by -0.35 about x.
    c->flinch({0, 0, 1});
    frames(4);  // 0.066 s: the first step is over
    EXPECT_NEAR(c->rotation().x, -0.35f, 0.05f);
    EXPECT_NEAR(c->position().z, 0.75f, 0.02f);
    EXPECT_NEAR(c->position().y, 0.0f, 1e-5f);
    // Another half second brings back both the tilt and the position the body had before the blow,
    // not the origin.
    frames(30);
    EXPECT_NEAR(c->rotation().x, 0.0f, 1e-4f);
    EXPECT_NEAR(c->position().z, 1.0f, 1e-4f);
}

TEST(CharacterAssets, AMissingModelOrClipFileIsNamedInThePreloadError) {
    vqtest::ScratchDir scratch;
    const std::string dir = scratch.path() + "/res/assets/personajes/";
    std::filesystem::create_directories(dir);
    eng::set_res_dir(scratch.path() + "/res");
    // The resource folder is switched first and the caches cleared after it, otherwise a model
    // loaded by an earlier test could hide the missing file.
    character::_clear_caches();
    EXPECT_NE(character::preload().find("assets/personajes/characterMedium.glb"), std::string::npos);
    // A body made anyway stays empty and takes accessories without harm.
    {
        eng::SceneTree tree;
        eng::MainLoop loop(tree);
        auto* c = static_cast<character*>(tree.root()->add_child(std::make_unique<character>()));
        c->play("run");
        c->apply_look("skaterMaleA|gorra");
        loop.step(1.0 / 60.0);
        loop.step(1.0 / 60.0);
        EXPECT_TRUE(c->acc_nodes.empty());
        EXPECT_EQ(c->model(), nullptr);
    }
    // With the model in place the first missing clip is named.
    std::filesystem::copy_file(std::string(VQ_BUILD_RES_DIR) + "/assets/personajes/characterMedium.glb",
                               dir + "characterMedium.glb");
    // Only the model and the idle clip are copied, so the run clip is the first one that can't be
    // found.
    std::filesystem::copy_file(std::string(VQ_BUILD_RES_DIR) + "/assets/personajes/idle.glb", dir + "idle.glb");
    character::_clear_caches();
    EXPECT_NE(character::preload().find("assets/personajes/run.glb"), std::string::npos);
    eng::set_res_dir("");
    character::_clear_caches();
    // With the folder and caches put back, a clean preload shows that the failed attempts left
    // nothing behind for later tests.
    EXPECT_EQ(character::preload(), "");
}
