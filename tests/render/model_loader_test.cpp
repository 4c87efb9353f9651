/*
 * Writes a small model tree to a GLB file, loads its bytes back and instantiates them, then checks
 * that names, nesting, placement, size and colour survived. The second test gives the loaders a
 * path that does not exist, damaged bytes and no bytes, and expects no model.
 */
#include "render/model_loader.h"

#include <gtest/gtest.h>

#include "../os/scratch_dir.h"
#include "render/material.h"
#include "render/mesh_instance.h"

using namespace eng;

TEST(ModelFiles, WrittenModelReadsBackWithItsPartsPlacesAndColours) {
    vqtest::ScratchDir dir;
    Model m;
    m.root.name = "coche";
    ModelPart group;
    group.name = "wheels";
    group.transform.origin = {0, 0.5f, 0};
    ModelPart wheel;
    wheel.name = "wheel_front";
    wheel.transform.origin = {1, 0, 2};
    wheel.mesh = std::make_shared<Mesh>(Mesh::box({0.4f, 0.8f, 0.8f})->surface(0),
                                        std::make_shared<StandardMaterial>(Color(0.2f, 0.4f, 0.6f)));
    // push_back copies the part, so each one must be complete before it joins its parent: wheel
    // into group, then group into root.
    group.children.push_back(wheel);
    m.root.children.push_back(group);
    ASSERT_EQ(save_model_glb(m, dir / "m.glb"), "");

    auto bytes = read_file_bytes(dir / "m.glb");
    ASSERT_TRUE(bytes);
    std::string err;
    auto back = load_model_bytes(*bytes, "glb", &err);
    ASSERT_TRUE(back) << err;
    auto nodes = instantiate_model(*back);
    auto* w = dynamic_cast<MeshInstance3D*>(nodes->find_child("wheel_front"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parent()->name(), "wheels");
    // Undoing the root's own transform gives the position in model space, where the two offsets
    // add up: (0, 0.5, 0) + (1, 0, 2) = (1, 0.5, 2).
    const Vec3 at = nodes->global_transform().affine_inverse().xform(w->global_position());
    EXPECT_NEAR(at.x, 1.0f, 1e-4f);
    EXPECT_NEAR(at.y, 0.5f, 1e-4f);
    EXPECT_NEAR(at.z, 2.0f, 1e-4f);
    EXPECT_NEAR(w->mesh->aabb().size.y, 0.8f, 1e-4f);
    auto mat = std::dynamic_pointer_cast<StandardMaterial>(w->mesh->surface_material(0));
    ASSERT_TRUE(mat);
    EXPECT_NEAR(mat->albedo_color.b, 0.6f, 1e-3f);
}

TEST(ModelFiles, MissingOrBrokenFilesGiveAReasonNotAModel) {
    std::string err;
    EXPECT_FALSE(load_model("assets/no/such.glb", &err));
    EXPECT_FALSE(err.empty());
    err.clear();
    // Opens like a GLB header but ends after 11 bytes, one short of the 12 that the header takes.
    const std::vector<uint8_t> junk{'g', 'l', 'T', 'F', 2, 0, 0, 0, 1, 2, 3};
    EXPECT_FALSE(load_model_bytes(junk, "glb", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(load_model_bytes({}, "glb", &err));
}
