/*
 * Feeds open_with_system a list of targets with the real opener replaced by a recorder, and checks
 * that only web addresses and existing folders get through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/scratch_dir.h"
#include "os/system_open.h"

TEST(SystemOpen, OnlyWebAddressesAndExistingFoldersReachTheOpener) {
    vqtest::ScratchDir dir;
    std::vector<std::string> opened;
    // The recorder returns an empty string, which means success, so an error in the loop below
    // comes from the check on the target.
    eng::set_system_opener([&](const std::string& t) {
        opened.push_back(t);
        return std::string();
    });
    struct Case {
        std::string target;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.invalid/descargas", true},
        {"http://example.invalid", true},
        {dir.path(), true},
        {dir / "missing", false},
        {"--help", false},
        {"relative/folder", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://a.invalid/\nrm -rf /", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string err = eng::open_with_system(c.target);
        EXPECT_EQ(err.empty(), c.accepted) << c.target;
    }
    // The recorder holds a reference to the local list and must be removed before the test
    // returns.
    eng::set_system_opener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/descargas", "http://example.invalid", dir.path()}));
}
