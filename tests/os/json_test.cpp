/*
 * Checks the JSON layer from text to disk: parsing with a nesting cap, typed getters, file loads
 * that report a state, and updates that rewrite a file. Bad input is expected to come back as an
 * empty optional, a default or a state, so callers need no exception handling for it. The file
 * tests also follow damaged data to its end, where the old bytes are moved aside before new ones
 * take the path. LogCapture collects the console lines, which lets the tests tell a reported
 * failure from a silent one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "os/json.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"

using eng::Json;

TEST(Json, BrokenOrEmptyTextGivesNothingAndOneConsoleLine) {
    for (const char* text : {"", "   ", "{", "{\"a\": }", "nul", "[1, 2", "{\"a\":1} trailing", "\xff\xfe"}) {
        // A new capture for each text, so a count of 1 means this one failure was reported exactly
        // once.
        vqtest::LogCapture log;
        EXPECT_FALSE(eng::json_parse(text, "prueba").has_value()) << text;
        EXPECT_EQ(log.lines.size(), 1u) << text;
    }
}

TEST(Json, ObjectParseRefusesOtherValues) {
    vqtest::LogCapture log;
    EXPECT_FALSE(eng::json_parse_object("[1,2]").has_value());
    EXPECT_FALSE(eng::json_parse_object("3").has_value());
    // One line for each refusal: valid JSON of the wrong kind is reported just as broken text is.
    EXPECT_EQ(log.lines.size(), 2u);
    auto ok = eng::json_parse_object(R"({"money": 5})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(eng::json_int(*ok, "money"), 5);
}

TEST(Json, GettersDefaultOnMissingOrWronglyTypedKeys) {
    Json j = Json::parse(R"({"i": 7, "whole": 3.0, "half": 3.5, "text": "3", "flag": true,
        "neg": -2, "big": 1e300, "huge": 18446744073709551615, "arr": [1], "obj": {"k": 1}, "nul": null})");
    struct Case {
        const char* key;
        int64_t want;
    };
    // No key stores -1, so that result proves the default was taken. 3.0 converts because it is
    // whole, while 3.5 is refused and not truncated. 1e300 and 18446744073709551615 (2^64 - 1) do
    // not fit int64_t and must not wrap.
    const Case ints[] = {{"i", 7},        {"whole", 3},  {"half", -1}, {"text", -1}, {"flag", -1}, {"neg", -2},
                         {"big", -1},     {"huge", -1},  {"arr", -1},  {"obj", -1},  {"nul", -1},  {"missing", -1}};
    for (const auto& c : ints) EXPECT_EQ(eng::json_int(j, c.key, -1), c.want) << c.key;

    // The real getter takes integers as well, 7 becoming 7.0, but neither text nor flags.
    EXPECT_DOUBLE_EQ(eng::json_real(j, "i", -1), 7.0);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "half", -1), 3.5);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "text", -1), -1.0);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "flag", -1), -1.0);

    EXPECT_TRUE(eng::json_bool(j, "flag", false));
    EXPECT_TRUE(eng::json_bool(j, "i", true));  // a number is not a flag
    // The second default matters: with true alone, converting 7 to true would also pass.
    EXPECT_FALSE(eng::json_bool(j, "i", false));

    EXPECT_EQ(eng::json_str(j, "text", "x"), "3");
    EXPECT_EQ(eng::json_str(j, "i", "x"), "x");
    EXPECT_EQ(eng::json_str(j, "nul", "x"), "x");

    EXPECT_EQ(eng::json_arr(j, "arr").size(), 1u);
    // A value of the wrong type gives an empty container of the kind asked for, so a caller can
    // loop or look up keys without checking first.
    EXPECT_TRUE(eng::json_arr(j, "obj").is_array());
    EXPECT_TRUE(eng::json_arr(j, "obj").empty());
    EXPECT_EQ(eng::json_int(eng::json_obj(j, "obj"), "k"), 1);
    EXPECT_TRUE(eng::json_obj(j, "arr").is_object());
}

TEST(Json, GettersOnANonObjectGiveDefaults) {
    // The last value is a string equal to the key, which must not count as having that key.
    for (const Json& j : {Json(), Json(5), Json::array({1, 2}), Json("money")}) {
        EXPECT_EQ(eng::json_int(j, "money", 9), 9);
        EXPECT_EQ(eng::json_str(j, "money", "d"), "d");
        EXPECT_TRUE(eng::json_obj(j, "money").empty());
    }
}

TEST(Json, ClampedReadsStayInsideTheirBounds) {
    Json j = {{"low", -50}, {"high", 1000}, {"mid", 5}, {"r", 2.5}};
    EXPECT_EQ(eng::json_int_in(j, "low", 0, 0, 10), 0);
    EXPECT_EQ(eng::json_int_in(j, "high", 0, 0, 10), 10);
    EXPECT_EQ(eng::json_int_in(j, "mid", 0, 0, 10), 5);
    EXPECT_EQ(eng::json_int_in(j, "missing", 99, 0, 10), 10);  // a default outside is clamped too
    EXPECT_DOUBLE_EQ(eng::json_real_in(j, "r", 0, 0, 1), 1.0);
    // NaN compares false with both bounds, so plain less-than and greater-than tests would let it
    // through; here it becomes the lower bound.
    EXPECT_DOUBLE_EQ(eng::clamp_real(std::nan(""), 0.2, 3.0), 0.2);
    EXPECT_DOUBLE_EQ(eng::clamp_real(-std::numeric_limits<double>::infinity(), 0.2, 3.0), 0.2);
}

TEST(Json, FileRoundTripAndMissingOrBrokenFilesGiveNothing) {
    vqtest::ScratchDir dir;
    std::string path = dir / "ajustes.json";
    Json j = {{"name", "Señor Ñandú"}, {"sens", 1.25}, {"skin", 2}};
    EXPECT_EQ(eng::json_write_file(path, j), "");
    auto back = eng::json_read_file(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, j);

    vqtest::LogCapture log;
    EXPECT_FALSE(eng::json_read_file(dir / "missing.json").has_value());
    EXPECT_EQ(log.lines.size(), 1u);
    // The extra true silences the report for a missing file, so the count stays at 1.
    EXPECT_FALSE(eng::json_read_file(dir / "missing.json", true).has_value());
    EXPECT_EQ(log.lines.size(), 1u);

    ASSERT_EQ(eng::write_file_safely(dir / "broken.json", "{\"money\": 12"), "");
    EXPECT_FALSE(eng::json_read_file(dir / "broken.json").has_value());
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_FALSE(eng::json_read_file(dir.path()).has_value());  // a folder is not a file
}

TEST(Json, DumpingInvalidUtf8NeverThrows) {
    // 0xC3 opens a two-byte character and 0x28 cannot continue it. The dump must still produce
    // text that parses again.
    Json j = {{"name", std::string("bad \xc3\x28 text")}};
    std::string out;
    EXPECT_NO_THROW(out = eng::json_dump(j));
    EXPECT_TRUE(eng::json_parse(out).has_value());
}

TEST(Json, DeeplyNestedInputDoesNotCrash) {
    // Unclosed, this is malformed as well as deep. The closed form below is balanced, so only its
    // depth can get it refused.
    std::string deep(100000, '[');
    vqtest::LogCapture log;
    EXPECT_FALSE(eng::json_parse(deep).has_value());
    // Closed, it is still refused: no tree deeper than the cap is ever built.
    std::string closed = deep + std::string(100000, ']');
    EXPECT_FALSE(eng::json_parse(closed).has_value());
}

TEST(Json, NestingIsCappedAtSixtyFourLevelsWhileParsing) {
    // The inner 1 does not count as a level: nest(2, false) is [[1]] and nest(2, true) is
    // {"a":{"a":1}}.
    auto nest = [](int levels, bool objects) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += objects ? "{\"a\":" : "[";
        s += "1";
        for (int i = 0; i < levels; ++i) s += objects ? "}" : "]";
        return s;
    };
    for (bool objects : {false, true}) {
        std::string why;
        EXPECT_TRUE(eng::json_try_parse(nest(eng::JSON_DEPTH_CAP, objects), &why).has_value()) << why;
        EXPECT_FALSE(eng::json_try_parse(nest(eng::JSON_DEPTH_CAP + 1, objects), &why).has_value());
        // The error text must name the limit, so this literal has to change together with
        // JSON_DEPTH_CAP.
        EXPECT_NE(why.find("64"), std::string::npos) << why;
        EXPECT_FALSE(eng::json_try_parse_ordered(nest(100000, objects)).has_value());
    }
}

TEST(Json, TheBoundedReaderTellsMissingNotAFileDamagedAndGood) {
    vqtest::ScratchDir dir;
    // ASSERT_EQ needs a function returning void, which this lambda is. A failed write returns from
    // put only; the test carries on with the failure recorded.
    auto put = [&](const std::string& name, const std::string& text) {
        ASSERT_EQ(eng::write_file_safely(dir / name, text), "");
    };
    put("bien.json", R"({"a": 1})");
    put("roto.json", "{\"a\": ");
    put("lista.json", "[1]");
    // 2009 bytes of valid JSON: too large for the limit of 1000 in the loop, accepted under the
    // 3000 tried at the end.
    put("grande.json", "{\"a\": \"" + std::string(2000, 'x') + "\"}");
    put("hondo.json", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    put("utf8.json", "{\"a\": \"\xc3\x28\"}");
    std::filesystem::create_directories(dir / "carpeta.json");
    // A plain open for reading waits on a pipe that has no writer, so the loader has to recognise
    // the pipe without blocking.
    ASSERT_EQ(::mkfifo((dir / "tubo.json").c_str(), 0600), 0);
    struct Case {
        const char* name;
        eng::FileState state;
    } cases[] = {
        {"bien.json", eng::FileState::ok},          {"nada.json", eng::FileState::missing},
        {"roto.json", eng::FileState::damaged},     {"lista.json", eng::FileState::damaged},
        {"grande.json", eng::FileState::damaged},   {"hondo.json", eng::FileState::damaged},
        {"utf8.json", eng::FileState::damaged},     {"carpeta.json", eng::FileState::not_a_file},
        {"tubo.json", eng::FileState::not_a_file},
    };
    for (const auto& c : cases) {
        auto f = eng::json_load(dir / c.name, 1000);
        EXPECT_EQ(f.state, c.state) << c.name;
        // Holds for every state in the table, so a caller can read keys from value even after a
        // failed load.
        EXPECT_TRUE(f.value.is_object()) << c.name;
        // The explanation goes with damaged and not_a_file; a missing file carries none.
        EXPECT_EQ(f.why.empty(), c.state == eng::FileState::ok || c.state == eng::FileState::missing) << c.name;
    }
    EXPECT_EQ(eng::json_load(dir / "bien.json", 1000).value, Json({{"a", 1}}));
    EXPECT_EQ(eng::json_load(dir / "grande.json", 3000).state, eng::FileState::ok);
}

TEST(Json, SettingAsideNeverReplacesAnEarlierCopy) {
    vqtest::ScratchDir dir;
    const std::string path = dir / "ajustes.json";
    for (const char* text : {"uno", "dos", "tres"}) {
        ASSERT_EQ(eng::write_file_safely(path, text), "");
        std::string to;
        // The call reports the path it chose, which depends on the copies already there: the first
        // has no number, the next gets 2, then 3.
        EXPECT_EQ(eng::set_aside_damaged(path, &to), "");
        EXPECT_FALSE(eng::path_exists(path));
        EXPECT_EQ(eng::read_file_text(to), text);
    }
    EXPECT_EQ(eng::read_file_text(path + ".dañada"), "uno");
    EXPECT_EQ(eng::read_file_text(path + ".dañada2"), "dos");
    EXPECT_EQ(eng::read_file_text(path + ".dañada3"), "tres");
}

TEST(Json, UpdatingAFileKeepsItsOtherKeysAndSetsADamagedOneAsideFirst) {
    vqtest::ScratchDir dir;
    const std::string path = dir / "ajustes.json";
    // Works on ordered JSON, so existing keys keep their place in the file and a new one goes
    // last.
    auto set_skin = [](eng::OrderedJson& j) { j["skin"] = "x"; };
    ASSERT_EQ(eng::write_file_safely(path, R"({"name":"Ana","otra":[1]})"), "");
    EXPECT_EQ(eng::json_update_file(path, set_skin), "");
    EXPECT_EQ(eng::read_file_text(path), "{\n \"name\": \"Ana\",\n \"otra\": [\n  1\n ],\n \"skin\": \"x\"\n}");

    // Balanced but far beyond the nesting cap, so it counts as damaged: the update sets it aside
    // and starts again from an empty object.
    const std::string deep = "{\"name\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    ASSERT_EQ(eng::write_file_safely(path, deep), "");
    vqtest::LogCapture log;
    EXPECT_EQ(eng::json_update_file(path, set_skin), "");
    EXPECT_EQ(eng::read_file_text(path + ".dañada"), deep);
    // Only skin is left, because the old content now lives in the copy. A failed read would give
    // null, which does not match.
    EXPECT_EQ(eng::json_read_file(path).value_or(nullptr), Json({{"skin", "x"}}));
    EXPECT_EQ(log.lines.size(), 1u);

    // A folder in its place is left alone.
    eng::remove_path(path);
    std::filesystem::create_directories(path);
    // A folder is an error and not damage, so it is neither set aside nor replaced.
    EXPECT_NE(eng::json_update_file(path, set_skin), "");
    EXPECT_TRUE(eng::is_dir(path));
}

TEST(Json, TextIsCutAtWholeCharacters) {
    // The limit counts characters, not bytes: "Señ" fits in 3 although UTF-8 stores it in 4 bytes.
    struct Case {
        const char* text;
        size_t max;
        const char* want;
    } cases[] = {{"Señor", 3, "Señ"}, {"Señor", 2, "Se"}, {"Señor", 10, "Señor"}, {"ñ", 0, ""}, {"", 5, ""}};
    for (const auto& c : cases) EXPECT_EQ(eng::cut_text(c.text, c.max), c.want) << c.text << " " << c.max;
}
