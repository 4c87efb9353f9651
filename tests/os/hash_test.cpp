/*
 * Checks the SHA-256 of files and of strings against known digests and against each other, then
 * the shape and variety of the secure random hex.
 */
#include <gtest/gtest.h>

#include <set>

#include "os/hash.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"

TEST(Hash, Sha256OfKnownContents) {
    vqtest::ScratchDir dir;
    ASSERT_EQ(eng::write_file_safely(dir / "abc.txt", "abc"), "");
    EXPECT_EQ(eng::sha256_file_hex(dir / "abc.txt"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An empty file has a digest of its own, which keeps it apart from the empty string returned
    // for a path that cannot be hashed.
    ASSERT_EQ(eng::write_file_safely(dir / "empty.txt", ""), "");
    EXPECT_EQ(eng::sha256_file_hex(dir / "empty.txt"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(eng::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hash, Sha256OfAFileLargerThanOneReadBuffer) {
    vqtest::ScratchDir dir;
    std::string big(200000, 'a');
    ASSERT_EQ(eng::write_file_safely(dir / "big.bin", big), "");
    // The in-memory hash is the reference, so a chunk lost or repeated between reads would make
    // the two differ.
    EXPECT_EQ(eng::sha256_file_hex(dir / "big.bin"), eng::sha256_hex(big));
}

TEST(Hash, Sha256OfAMissingFileOrAFolderIsEmpty) {
    vqtest::ScratchDir dir;
    EXPECT_EQ(eng::sha256_file_hex(dir / "missing.pck"), "");
    EXPECT_EQ(eng::sha256_file_hex(dir.path()), "");
}

TEST(Hash, SecureRandomHexHasTwoLowerCaseDigitsPerByteAndVaries) {
    std::string key = eng::secure_random_hex(18);
    ASSERT_EQ(key.size(), 36u);
    for (char c : key) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) seen.insert(eng::secure_random_hex(18));
    // A set drops duplicates, so eight entries mean no value came twice; with 144 random bits in
    // each, a repeat by chance is negligible.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(eng::secure_random_hex(0), "");
}
