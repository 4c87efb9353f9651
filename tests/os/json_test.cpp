#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "os/json.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"

using eng::Json;

TEST(Json, BrokenOrEmptyTextGivesNothingAndOneConsoleLine) {
    for (const char* text : {"", "   ", "{", "{\"a\": }", "nul", "[1, 2", "{\"a\":1} trailing", "\xff\xfe"}) {
        vqtest::LogCapture log;
        EXPECT_FALSE(eng::json_parse(text, "prueba").has_value()) << text;
        EXPECT_EQ(log.lines.size(), 1u) << text;
    }
}

TEST(Json, ObjectParseRefusesOtherValues) {
    vqtest::LogCapture log;
    EXPECT_FALSE(eng::json_parse_object("[1,2]").has_value());
    EXPECT_FALSE(eng::json_parse_object("3").has_value());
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
    const Case ints[] = {{"i", 7},        {"whole", 3},  {"half", -1}, {"text", -1}, {"flag", -1}, {"neg", -2},
                         {"big", -1},     {"huge", -1},  {"arr", -1},  {"obj", -1},  {"nul", -1},  {"missing", -1}};
    for (const auto& c : ints) EXPECT_EQ(eng::json_int(j, c.key, -1), c.want) << c.key;

    EXPECT_DOUBLE_EQ(eng::json_real(j, "i", -1), 7.0);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "half", -1), 3.5);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "text", -1), -1.0);
    EXPECT_DOUBLE_EQ(eng::json_real(j, "flag", -1), -1.0);

    EXPECT_TRUE(eng::json_bool(j, "flag", false));
    EXPECT_TRUE(eng::json_bool(j, "i", true));  // a number is not a flag
    EXPECT_FALSE(eng::json_bool(j, "i", false));

    EXPECT_EQ(eng::json_str(j, "text", "x"), "3");
    EXPECT_EQ(eng::json_str(j, "i", "x"), "x");
    EXPECT_EQ(eng::json_str(j, "nul", "x"), "x");

    EXPECT_EQ(eng::json_arr(j, "arr").size(), 1u);
    EXPECT_TRUE(eng::json_arr(j, "obj").is_array());
    EXPECT_TRUE(eng::json_arr(j, "obj").empty());
    EXPECT_EQ(eng::json_int(eng::json_obj(j, "obj"), "k"), 1);
    EXPECT_TRUE(eng::json_obj(j, "arr").is_object());
}

TEST(Json, GettersOnANonObjectGiveDefaults) {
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
    EXPECT_FALSE(eng::json_read_file(dir / "missing.json", true).has_value());
    EXPECT_EQ(log.lines.size(), 1u);

    ASSERT_EQ(eng::write_file_safely(dir / "broken.json", "{\"money\": 12"), "");
    EXPECT_FALSE(eng::json_read_file(dir / "broken.json").has_value());
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_FALSE(eng::json_read_file(dir.path()).has_value());  // a folder is not a file
}

TEST(Json, DumpingInvalidUtf8NeverThrows) {
    Json j = {{"name", std::string("bad \xc3\x28 text")}};
    std::string out;
    EXPECT_NO_THROW(out = eng::json_dump(j));
    EXPECT_TRUE(eng::json_parse(out).has_value());
}

TEST(Json, DeeplyNestedInputDoesNotCrash) {
    std::string deep(100000, '[');
    vqtest::LogCapture log;
    EXPECT_FALSE(eng::json_parse(deep).has_value());
    std::string closed = deep + std::string(100000, ']');
    EXPECT_TRUE(eng::json_parse(closed).has_value());
}
