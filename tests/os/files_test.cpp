/*
 * Exercises the file helpers against real folders: the user data folder, plain directory work, and
 * resource reads that go through a folder and a pack mounted over it. Tests that write do so under
 * a ScratchDir, and the resource tests that need known files add a ResFolder, which points the
 * shared resource setting at its own tree. That setting and the mounted pack are not held by an
 * object the calls receive, so ResFolder resets the one and the pack test unmounts the other.
 * Calls that change the disk answer with an error text, empty on success, while reading an absent
 * file gives an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"
#include "support/zip_pack.h"

namespace {

using testing_support::make_pack;

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the file can be read once put returns. An ofstream creates no folders, so the parent must exist
// first.
void put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A resource folder of our own for the test; the default comes back afterwards.
struct ResFolder {
    explicit ResFolder(const vqtest::ScratchDir& dir) : root(dir / "res") {
        eng::make_dirs(root + "/scripts");
        eng::make_dirs(root + "/assets/sonidos/cash");
        put(root + "/scripts/water.glsl", "base water");
        put(root + "/scripts/sky.glsl", "base sky");
        // Written in reverse name order, so the sorted listing expected later cannot come from
        // creation order.
        put(root + "/assets/sonidos/cash/b.wav", "wav b");
        put(root + "/assets/sonidos/cash/a.ogg", "ogg a");
        eng::set_res_dir(root);
    }
    ~ResFolder() { eng::set_res_dir(""); }
    std::string root;
};

}  // namespace

TEST(UserData, FolderIsCreatedOnDemandAndCanBeRedirected) {
    vqtest::ScratchDir dir;
    std::string target = dir / "deep/user folder";
    eng::set_user_data_dir(target);
    // Must stay ahead of the user_data_dir call: setting the path creates nothing, asking for it
    // does.
    EXPECT_FALSE(eng::path_exists(target));
    EXPECT_EQ(eng::user_data_dir(), target);
    EXPECT_TRUE(eng::is_dir(target));
    EXPECT_EQ(eng::user_path("rozud_urorev.json"), target + "/rozud_urorev.json");
}

TEST(UserData, DefaultFolderFollowsXdgDataHome) {
    vqtest::ScratchDir dir;
    eng::set_user_data_dir("");
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv runs, because changing the environment may invalidate the pointer
    // getenv returned. Afterwards old only tells an unset variable from one that had a value to
    // restore.
    std::string keep = old ? old : "";
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(eng::user_data_dir(), dir / "xdg/vorsa_quelmo");
    EXPECT_TRUE(eng::is_dir(dir / "xdg/vorsa_quelmo"));
    if (old)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Directories, ListMakeMoveRemoveAndSizes) {
    vqtest::ScratchDir dir;
    std::string base = dir / "d";
    EXPECT_EQ(eng::make_dirs(base + "/a/b/c"), "");
    EXPECT_EQ(eng::make_dirs(base + "/a/b/c"), "");  // again: fine
    ASSERT_EQ(eng::write_file_safely(base + "/z.txt", "12345"), "");
    ASSERT_EQ(eng::write_file_safely(base + "/B.txt", ""), "");
    ASSERT_EQ(eng::write_file_safely(base + "/m.txt", "x"), "");
    // Names sort by byte value, so B (0x42) comes before a (0x61), with files and folders mixed.
    // The exact match also shows that write_file_safely leaves no extra file beside its targets.
    EXPECT_EQ(eng::list_dir(base), (std::vector<std::string>{"B.txt", "a", "m.txt", "z.txt"}));
    EXPECT_TRUE(eng::list_dir(dir / "missing").empty());

    EXPECT_EQ(eng::file_size(base + "/z.txt"), 5);
    // Zero is a real size; -1 stands for a path without one, either missing or a folder.
    EXPECT_EQ(eng::file_size(base + "/B.txt"), 0);
    EXPECT_EQ(eng::file_size(base + "/missing"), -1);
    EXPECT_EQ(eng::file_size(base + "/a"), -1);

    EXPECT_EQ(eng::move_path(base + "/z.txt", base + "/a/moved.txt"), "");
    EXPECT_FALSE(eng::path_exists(base + "/z.txt"));
    EXPECT_EQ(eng::read_file_text(base + "/a/moved.txt").value_or(""), "12345");
    EXPECT_EQ(eng::move_path(base + "/m.txt", base + "/a/moved.txt"), "");  // replaces
    EXPECT_EQ(eng::read_file_text(base + "/a/moved.txt").value_or(""), "x");
    EXPECT_NE(eng::move_path(base + "/nothing", base + "/x"), "");

    EXPECT_NE(eng::remove_path(base + "/a"), "");  // not empty
    EXPECT_TRUE(eng::is_dir(base + "/a"));
    // The second argument lets a folder go together with its contents; without it the call above
    // fails and leaves the folder in place.
    EXPECT_EQ(eng::remove_path(base + "/a", true), "");
    EXPECT_FALSE(eng::path_exists(base + "/a"));
    EXPECT_EQ(eng::remove_path(base + "/B.txt"), "");
    EXPECT_EQ(eng::remove_path(base + "/B.txt"), "");  // already gone: no error
    EXPECT_FALSE(eng::read_file_text(base + "/B.txt").has_value());
}

TEST(Resources, TheBuildResourceFolderIsFoundByDefault) {
    // There is no ResFolder here, so this reads the default and relies on earlier tests having put
    // it back.
    std::string dir = eng::res_dir();
    EXPECT_TRUE(eng::is_dir(dir)) << dir;
}

TEST(Resources, ReadListAndRealPathsFromTheFolder) {
    vqtest::ScratchDir dir;
    // Declared after dir, so it is destroyed first and the setting stops naming the scratch tree
    // before dir itself goes.
    ResFolder res(dir);
    EXPECT_EQ(eng::res_read_text("scripts/water.glsl").value_or(""), "base water");
    // A leading slash means the root of the resource tree, not of the disk.
    EXPECT_EQ(eng::res_read_text("/scripts/sky.glsl").value_or(""), "base sky");
    // "base sky" is 8 bytes and the fallback vector has 0, so a failed read cannot pass.
    EXPECT_EQ(eng::res_read_bytes("scripts/sky.glsl").value_or(std::vector<uint8_t>{}).size(), 8u);
    EXPECT_TRUE(eng::res_exists("scripts/water.glsl"));
    EXPECT_TRUE(eng::res_is_dir("assets/sonidos"));
    EXPECT_FALSE(eng::res_is_dir("scripts/water.glsl"));
    EXPECT_FALSE(eng::res_exists("scripts/none.glsl"));
    EXPECT_FALSE(eng::res_read_text("scripts/none.glsl").has_value());
    EXPECT_EQ(eng::res_list("assets/sonidos/cash"), (std::vector<std::string>{"a.ogg", "b.wav"}));
    EXPECT_EQ(eng::res_real_path("scripts/water.glsl"), res.root + "/scripts/water.glsl");
    EXPECT_EQ(eng::res_real_path("scripts/none.glsl"), "");
}

TEST(Resources, LinkedFilesInTheFolderAreRead) {
    vqtest::ScratchDir dir;
    ResFolder res(dir);
    ASSERT_EQ(eng::write_file_safely(dir / "generated.glb", "model"), "");
    // The target lies outside the resource folder and is still read: a link placed inside is
    // followed, unlike a path that climbs out with "..".
    std::filesystem::create_symlink(dir / "generated.glb", res.root + "/scripts/linked.glb");
    EXPECT_EQ(eng::res_read_text("scripts/linked.glb").value_or(""), "model");
}

TEST(Resources, PathsLeavingTheFolderAreRefused) {
    vqtest::ScratchDir dir;
    ResFolder res(dir);
    // The file really exists, so the failures below come from refusing the path and not from a
    // missing file.
    ASSERT_EQ(eng::write_file_safely(dir / "secret.txt", "no"), "");
    EXPECT_FALSE(eng::res_read_text("../secret.txt").has_value());
    // From res this enters scripts and climbs twice, landing on dir/secret.txt, so checking only
    // the first component would not catch it.
    EXPECT_FALSE(eng::res_read_text("scripts/../../secret.txt").has_value());
    EXPECT_FALSE(eng::res_exists("../secret.txt"));
    EXPECT_EQ(eng::res_real_path("../secret.txt"), "");
}

TEST(Resources, AMountedPackShadowsTheShippedFiles) {
    vqtest::ScratchDir dir;
    ResFolder res(dir);
    std::string pack = dir / "parche.pck";
    // One entry replaces a shipped file and the other adds a new one, so the listing below has to
    // merge both sources.
    ASSERT_EQ(eng::write_file_safely(pack, make_pack({{"scripts/water.glsl", "patched water"},
                                                      {"assets/sonidos/cash/c.wav", "new sound"}})),
              "");
    ASSERT_EQ(eng::mount_pack(pack), "");
    EXPECT_EQ(eng::res_read_text("scripts/water.glsl").value_or(""), "patched water");
    EXPECT_EQ(eng::res_read_text("scripts/sky.glsl").value_or(""), "base sky");
    EXPECT_EQ(eng::res_list("assets/sonidos/cash"), (std::vector<std::string>{"a.ogg", "b.wav", "c.wav"}));
    // Only inside the pack: no real path for libraries to open.
    EXPECT_EQ(eng::res_real_path("scripts/water.glsl"), "");
    EXPECT_EQ(eng::res_real_path("scripts/sky.glsl"), res.root + "/scripts/sky.glsl");
    // Mounting did not alter the folder, so removing the pack brings the shipped text back.
    EXPECT_EQ(eng::unmount_pack(pack), "");
    EXPECT_EQ(eng::res_read_text("scripts/water.glsl").value_or(""), "base water");
}

TEST(Resources, ABrokenOrMissingPackIsAnErrorText) {
    vqtest::ScratchDir dir;
    ResFolder res(dir);
    EXPECT_NE(eng::mount_pack(dir / "missing.pck"), "");
    ASSERT_EQ(eng::write_file_safely(dir / "broken.pck", "this is not an archive at all"), "");
    EXPECT_NE(eng::mount_pack(dir / "broken.pck"), "");
    // The two failed mounts must leave the folder readable as before.
    EXPECT_EQ(eng::res_read_text("scripts/water.glsl").value_or(""), "base water");
}
