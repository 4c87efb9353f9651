/*
 * Plays hand-made clips on a skeleton with one bone and checks the resulting pose, then the nodes
 * that depend on it. The clock is driven by advance() with chosen times, so no result depends on
 * real time. The player writes bone poses into the skeleton; the bone attachment and the skinned
 * mesh follow them from there. The last test calls the key sampling directly, with times outside
 * the keys and keys out of order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/scene_tree.h"
#include "render/animation_player.h"
#include "render/skinned_mesh.h"

using namespace eng;

namespace {

// One bone turning about y from 0 to 1 rad over one second.
std::shared_ptr<AnimationLibrary> library() {
    auto lib = std::make_shared<AnimationLibrary>();
    // The two clips share their keys and differ only in name and looping.
    for (bool loop : {true, false}) {
        auto a = std::make_shared<Animation>();
        a->name = loop ? "turn" : "once";
        a->length = 1.0;
        a->loop = loop;
        AnimationTrack t;
        t.bone = "Arm";
        t.rotation_times = {0.0f, 1.0f};
        t.rotations = {Quat(1, 0, 0, 0), glm::angleAxis(1.0f, Vec3(0, 1, 0))};
        a->tracks.push_back(t);
        lib->clips[a->name] = a;
    }
    auto still = std::make_shared<Animation>();
    still->name = "still";
    still->length = 1.0;
    still->loop = true;
    AnimationTrack t;
    t.bone = "Arm";
    // One key holds for the whole clip. This clip has no rotation keys and the other two no
    // position keys, so a change between them shows what a missing channel falls back to.
    t.position_times = {0.0f};
    t.positions = {Vec3(0, 2, 0)};
    still->tracks.push_back(t);
    lib->clips["still"] = still;
    return lib;
}

// Gives the size of the turn, not its axis or sign.
float angle_of(const Skeleton3D& s) { return glm::angle(s.bone_pose(0).rotation); }

// The tree owns the nodes; the raw pointers live as long as it does. Arm is the first bone added,
// hence index 0 in the checks.
struct Rig {
    SceneTree tree;
    Skeleton3D* skel;
    AnimationPlayer* player;
    BoneAttachment3D* hat;
    Rig() {
        skel = tree.root()->make_child<Skeleton3D>();
        skel->add_bone("Arm", -1, {});
        hat = skel->make_child<BoneAttachment3D>("Arm");
        player = tree.root()->make_child<AnimationPlayer>();
        player->set_skeleton(skel);
        player->set_library(library());
    }
};

}  // namespace

TEST(AnimationPlayer, LoopingClipWrapsAndPlayOnceHoldsItsLastPose) {
    Rig r;
    ASSERT_TRUE(r.player->play("turn", 0.0));
    // One whole length of the clip drops out: 1.25 - 1.0 = 0.25.
    r.player->advance(1.25);
    EXPECT_NEAR(r.player->position(), 0.25, 1e-6);
    EXPECT_NEAR(angle_of(*r.skel), 0.25f, 1e-3f);
    EXPECT_TRUE(r.player->is_playing());

    ASSERT_TRUE(r.player->play("once", 0.0));
    r.player->advance(3.0);
    EXPECT_FALSE(r.player->is_playing());
    EXPECT_NEAR(angle_of(*r.skel), 1.0f, 1e-3f);
}

TEST(AnimationPlayer, SpeedScalesTheClockAndZeroFreezes) {
    Rig r;
    r.player->play("turn", 0.0);
    r.player->speed_scale = 0.5;
    // 0.5 s at half speed moves the clock by 0.25 s.
    r.player->advance(0.5);
    EXPECT_NEAR(r.player->position(), 0.25, 1e-6);
    r.player->speed_scale = 0.0;
    r.player->advance(10.0);
    EXPECT_NEAR(angle_of(*r.skel), 0.25f, 1e-3f);
}

TEST(AnimationPlayer, NewClipBlendsFromThePreviousPoseOverTheBlendTime) {
    Rig r;
    r.player->play("still", 0.0);
    r.player->advance(0.1);
    EXPECT_NEAR(r.skel->bone_pose(0).position.y, 2.0f, 1e-4f);
    r.player->play("turn");  // default 0.15 s
    EXPECT_TRUE(r.player->is_blending());
    r.player->advance(0.075);
    // Half way: the position is half way back to rest.
    EXPECT_NEAR(r.skel->bone_pose(0).position.y, 1.0f, 1e-3f);
    // 0.075 + 0.1 passes 0.15, so the blend is over and only the rest position is left.
    r.player->advance(0.1);
    EXPECT_FALSE(r.player->is_blending());
    EXPECT_NEAR(r.skel->bone_pose(0).position.y, 0.0f, 1e-4f);
}

TEST(AnimationPlayer, UnknownClipChangesNothing) {
    Rig r;
    r.player->play("turn", 0.0);
    EXPECT_FALSE(r.player->play("nope"));
    EXPECT_EQ(r.player->current_animation(), "turn");
}

TEST(BoneAttachment, FollowsItsBoneAsThePoseChanges) {
    Rig r;
    r.player->play("still", 0.0);
    // No advance() comes between: play() without a blend already poses the bone, and the
    // attachment follows.
    EXPECT_NEAR(r.hat->position().y, 2.0f, 1e-4f);
    r.player->play("turn", 0.0);
    r.player->advance(0.5);
    Vec3 fwd = r.hat->transform().xform_dir(Vec3(0, 0, 1));
    // A turn by t about y takes +z to (sin t, 0, cos t), so this gives the signed angle.
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z), 0.5f, 1e-3f);
}

TEST(SkinnedMesh, BoneMatricesFollowThePoseRelativeToTheBindPlacement) {
    SceneTree tree;
    auto* skel = tree.root()->make_child<Skeleton3D>();
    BonePose rest;
    rest.position = Vec3(0, 1, 0);
    skel->add_bone("B", -1, rest);
    auto skin = std::make_shared<Skin>();
    skin->bone_names = {"B", "Missing"};
    // The inverse bind undoes the rest height of 1, so a bone raised to 3 yields 3 - 1 = 2.
    skin->inverse_bind = {glm::inverse(rest.transform().mat4()), Mat4(1.0f)};
    auto* mesh = skel->make_child<SkinnedMeshInstance3D>(Mesh::box(Vec3(1)));
    mesh->skin = skin;
    ASSERT_TRUE(mesh->skinned());
    BonePose moved = rest;
    moved.position = Vec3(0, 3, 0);
    skel->set_bone_pose(0, moved);
    const auto& m = mesh->bone_matrices();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NEAR(m[0][3].y, 2.0f, 1e-5f);  // moved 2 m up from the bind placement
    EXPECT_EQ(m[1], Mat4(1.0f));          // a bone the skeleton lacks stays put
}

TEST(AnimationSampling, StaysInsideItsKeysForAnyTime) {
    AnimationTrack t;
    // 0.7 s is not exact in a float: a double time at the clip's end lands between
    // the float last key and the next float up.
    t.position_times = {0.0f, 0.35f, 0.7f};
    t.positions = {Vec3(0), Vec3(1, 0, 0), Vec3(2, 0, 0)};
    BonePose rest;
    struct Case {
        double time;
        float x;
    };
    // Times past either end hold the nearest key, NaN answers 0, and 0.175 is half way to the key
    // at 0.35.
    const Case cases[] = {{0.7, 2.0f}, {0.70000001, 2.0f}, {5.0, 2.0f}, {-1.0, 0.0f}, {0.175, 0.5f},
                          {std::nan(""), 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(Animation::sample(t, c.time, rest).position.x, c.x, 1e-4f) << c.time;

    // Keys out of order (a damaged file) still answer one of its values.
    t.position_times = {0.5f, 0.1f, 0.3f};
    for (double time : {0.0, 0.2, 0.4, 0.6}) {
        // A blend weight outside 0 to 1 would show as an x beyond the keys' own values.
        float x = Animation::sample(t, time, rest).position.x;
        EXPECT_TRUE(x >= 0.0f && x <= 2.0f) << time;
    }
}
