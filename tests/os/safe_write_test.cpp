/*
 * Runs the safe file writer against real files in a scratch folder and checks that a target holds
 * either its old contents or the complete new ones. The writer reports success as an empty string,
 * and it goes through a companion file that must be gone once a write ends, whether it worked or
 * not. FaultAt makes a chosen step fail through a process-wide hook, which is how the failure
 * paths are reached. The last test drives the two halves, filling the companion and moving it over
 * the target, separately.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "os/files.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"

namespace {

// Removes the hook even when an assertion returns early.
struct FaultAt {
    // The hook is asked before the outcome of each step: a nonzero errno makes that step fail and
    // 0 lets it go on. Both values are captured by copy, so the hook doesn't depend on the
    // constructor's arguments.
    explicit FaultAt(eng::WriteStep at, int err = EIO) {
        eng::set_write_fault_hook([at, err](eng::WriteStep step, const std::string&) { return step == at ? err : 0; });
    }
    ~FaultAt() { eng::set_write_fault_hook(nullptr); }
};

}  // namespace

TEST(SafeWrite, ReplacesTheFileAndLeavesNoTemporary) {
    vqtest::ScratchDir dir;
    std::string path = dir / "partida.json";
    ASSERT_EQ(eng::write_file_safely(path, "old"), "");
    ASSERT_EQ(eng::write_file_safely(path, "new contents"), "");
    EXPECT_EQ(eng::read_file_text(path).value_or(""), "new contents");
    EXPECT_FALSE(eng::path_exists(eng::safe_write_temp_path(path)));
    EXPECT_EQ(eng::list_dir(dir.path()), (std::vector<std::string>{"partida.json"}));
}

TEST(SafeWrite, EmptyDataWritesAnEmptyFile) {
    vqtest::ScratchDir dir;
    ASSERT_EQ(eng::write_file_safely(dir / "vacio.txt", ""), "");
    EXPECT_EQ(eng::file_size(dir / "vacio.txt"), 0);
}

TEST(SafeWrite, AFailedStepKeepsTheOldFileAndRemovesTheTemporary) {
    const eng::WriteStep steps[] = {eng::WriteStep::open, eng::WriteStep::write, eng::WriteStep::fsync,
                                    eng::WriteStep::rename};
    for (auto step : steps) {
        vqtest::ScratchDir dir;
        std::string path = dir / "partida.json";
        // This write must come before FaultAt is built, because the hook would make it fail as
        // well.
        ASSERT_EQ(eng::write_file_safely(path, "precious"), "");
        {
            // The inner block limits the fault to one write. A full disk (ENOSPC) stands for the
            // write step and a plain I/O error for the others.
            FaultAt fault(step, step == eng::WriteStep::write ? ENOSPC : EIO);
            EXPECT_NE(eng::write_file_safely(path, "half-written garbage"), "") << static_cast<int>(step);
        }
        EXPECT_EQ(eng::read_file_text(path).value_or(""), "precious") << static_cast<int>(step);
        EXPECT_FALSE(eng::path_exists(eng::safe_write_temp_path(path))) << static_cast<int>(step);
        EXPECT_EQ(eng::list_dir(dir.path()), (std::vector<std::string>{"partida.json"}));
    }
}

TEST(SafeWrite, AFailedFirstWriteLeavesNothingBehind) {
    vqtest::ScratchDir dir;
    FaultAt fault(eng::WriteStep::rename);
    EXPECT_NE(eng::write_file_safely(dir / "nuevo.json", "{}"), "");
    EXPECT_TRUE(eng::list_dir(dir.path()).empty());
}

TEST(SafeWrite, AStaleTemporaryIsOverwrittenNotAppended) {
    vqtest::ScratchDir dir;
    std::string path = dir / "partida.json";
    // The stale text has 23 characters and the new one 5, so a companion opened without truncating
    // would leave an old tail that the comparison below catches.
    ASSERT_EQ(eng::write_file_safely(eng::safe_write_temp_path(path), "stale stale stale stale"), "");
    ASSERT_EQ(eng::write_file_safely(path, "fresh"), "");
    EXPECT_EQ(eng::read_file_text(path).value_or(""), "fresh");
    EXPECT_FALSE(eng::path_exists(eng::safe_write_temp_path(path)));
}

TEST(SafeWrite, MissingFolderIsAnErrorNotACrash) {
    vqtest::ScratchDir dir;
    EXPECT_NE(eng::write_file_safely(dir / "no/such/folder/file.txt", "x"), "");
}

TEST(SafeWrite, PrivateFilesAreReadableByTheOwnerOnly) {
    vqtest::ScratchDir dir;
    std::string path = dir / "admin_clave.txt";
    ASSERT_EQ(eng::write_file_safely(path, "key", true), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SafeWrite, InTwoStepsTheTargetChangesOnlyWhenTheCompanionIsMovedOverIt) {
    vqtest::ScratchDir dir;
    std::string path = dir / "partida.json";
    ASSERT_EQ(eng::write_file_safely(path, "old"), "");
    ASSERT_EQ(eng::write_temp_safely(path, "new"), "");
    EXPECT_EQ(eng::read_file_text(path).value_or(""), "old");
    EXPECT_EQ(eng::read_file_text(eng::safe_write_temp_path(path)).value_or(""), "new");
    ASSERT_EQ(eng::replace_with_temp(path), "");
    EXPECT_EQ(eng::read_file_text(path).value_or(""), "new");
    EXPECT_EQ(eng::list_dir(dir.path()), (std::vector<std::string>{"partida.json"}));

    // Moving a companion that is not there fails and leaves the target alone.
    EXPECT_NE(eng::replace_with_temp(path), "");
    // The failed move comes after a good one, so the target must still hold the text from that
    // first move.
    EXPECT_EQ(eng::read_file_text(path).value_or(""), "new");
}
