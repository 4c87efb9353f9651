/*
 * Checks how command-line switches are parsed and converted, and how feature tags and headless
 * mode are decided. Most switch tests build their own Switches object, but set_switches, the
 * feature tags, the headless override and the environment variables belong to the whole process.
 * Tests that change those put them back at the end, so that later tests start from a known state.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/switches.h"

using eng::Switches;

TEST(Switches, ValuesFlagsAndTheLastOccurrenceWins) {
    Switches s({"--servidor", "--nombre=Ana", "--puerto=4000", "--nombre=Luis", "suelto", "--unir=", "-x"});
    EXPECT_TRUE(s.has("servidor"));
    EXPECT_TRUE(s.has("--servidor"));
    EXPECT_TRUE(s.has("nombre"));
    EXPECT_TRUE(s.has("unir"));
    EXPECT_FALSE(s.has("prueba"));
    EXPECT_FALSE(s.has("suelto"));  // not a switch
    // A repeated switch keeps every value in order for values(), while value() gives the last one.
    EXPECT_EQ(s.value("nombre").value_or("?"), "Luis");
    EXPECT_EQ(s.values("nombre"), (std::vector<std::string>{"Ana", "Luis"}));
    EXPECT_EQ(s.value("unir").value_or("?"), "");
    // A bare flag and one with nothing after the equals sign both give an empty value, which
    // differs from an absent switch, where value() holds nothing.
    EXPECT_EQ(s.value("servidor").value_or("?"), "");
    EXPECT_FALSE(s.value("hora").has_value());
    EXPECT_EQ(s.value_or("hora", "8"), "8");
    EXPECT_EQ(s.integer("puerto", 30120), 4000);
    EXPECT_EQ(s.integer("missing", 30120), 30120);
    EXPECT_TRUE(s.any_begins_with("--nom"));
    EXPECT_FALSE(s.any_begins_with("--prueba"));
}

TEST(Switches, ValueWithAnEqualsSignKeepsTheRest) {
    Switches s({"--version-url=https://example.invalid/v.json?a=b"});
    // The split happens at the first equals sign only, so the one inside the query stays in the
    // value.
    EXPECT_EQ(s.value("version-url").value_or(""), "https://example.invalid/v.json?a=b");
}

TEST(Switches, NonNumbersReadAsZero) {
    struct Case {
        const char* text;
        double real;
        int64_t integer;
    };
    // The whole text must be a finite number, so "12x", " 5" and "nan" give 0. Integers are cut
    // toward zero (-7.5 gives -7, not -8), and 1e30 is clamped to INT64_MAX.
    const Case cases[] = {
        {"abc", 0, 0},      {"", 0, 0},        {"12x", 0, 0},     {"7.5", 7.5, 7},  {"-7.5", -7.5, -7},
        {"+3", 3, 3},       {"1e3", 1000, 1000}, {"nan", 0, 0},     {"inf", 0, 0},    {" 5", 0, 0},
        {"0x10", 0, 0},     {"18", 18, 18},    {"9223372036854775807", 9223372036854775807.0, INT64_MAX},
        {"1e30", 1e30, INT64_MAX},
    };
    for (const auto& c : cases) {
        Switches s({std::string("--hora=") + c.text});
        // The default of -1 differs from 0, which shows that a switch with unreadable text gives 0
        // and not the default.
        EXPECT_DOUBLE_EQ(s.real("hora", -1), c.real) << c.text;
        EXPECT_EQ(s.integer("hora", -1), c.integer) << c.text;
    }
}

TEST(Switches, UnknownSwitchesAreIgnored) {
    eng::set_switches({"--lo-que-sea=1", "--otro", "--puerto=31000"});
    EXPECT_EQ(eng::switches().integer("puerto", 30120), 31000);
    EXPECT_FALSE(eng::switches().has("prueba"));
    eng::set_switches(std::vector<std::string>{});
    EXPECT_TRUE(eng::switches().args().empty());
}

TEST(Switches, SetFromArgvSkipsTheProgramName) {
    char prog[] = "vorsa", a[] = "--prueba", b[] = "--solo=3";
    char* argv[] = {prog, a, b, nullptr};
    // The count of 3 includes the program name, so two arguments remain.
    eng::set_switches(3, argv);
    EXPECT_EQ(eng::switches().args(), (std::vector<std::string>{"--prueba", "--solo=3"}));
    EXPECT_EQ(eng::switches().integer("solo"), 3);
    eng::set_switches(std::vector<std::string>{});
}

TEST(Platform, FeatureTagsAreOffOnTheDesktopUntilATestSetsThem) {
    eng::reset_features();
    EXPECT_FALSE(eng::has_feature("mobile"));
    EXPECT_FALSE(eng::has_feature("editor"));
    eng::set_feature("mobile", true);
    EXPECT_TRUE(eng::has_feature("mobile"));
    eng::set_feature("mobile", false);
    EXPECT_FALSE(eng::has_feature("mobile"));
    eng::reset_features();
}

TEST(Platform, HeadlessFollowsTheDisplayAndTheVideoDriver) {
    struct Env {
        const char* name;
        const char* saved;
    };
    Env env[] = {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
    std::string keep[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(env[i].name);
        had[i] = v != nullptr;
        // The text is copied because the pointer from getenv may become invalid once setenv or
        // unsetenv changes the variable.
        if (v) keep[i] = v;
    }
    auto put = [](const char* name, const char* v) {
        if (v)
            setenv(name, v, 1);
        else
            unsetenv(name);
    };
    struct Case {
        const char* display;
        const char* wayland;
        const char* driver;
        bool headless;
    };
    // Without a display the process is headless, and an empty variable counts as unset. The
    // "offscreen" and "dummy" drivers make it headless even with a display, but "x11" does not.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},   {":0", nullptr, nullptr, false},   {nullptr, "wayland-0", nullptr, false},
        {":0", nullptr, "offscreen", true},  {":0", nullptr, "dummy", true},    {":0", nullptr, "x11", false},
        {"", "", nullptr, true},
    };
    for (const auto& c : cases) {
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        put("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(eng::is_headless(), c.headless)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.driver ? c.driver : "-");
    }
    // The last case left an environment that reads as headless, so a false here can only come from
    // the override.
    eng::set_headless_override(false);
    EXPECT_FALSE(eng::is_headless());
    eng::set_headless_override(std::nullopt);
    // Variables that were unset at the start are removed again rather than left empty.
    for (int i = 0; i < 3; ++i) put(env[i].name, had[i] ? keep[i].c_str() : nullptr);
}
