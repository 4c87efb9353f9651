/*
 * Checks the binary message format and the Variant values it carries, with no network involved.
 * Most tests encode a message, sometimes damage the bytes, and decode it again. An empty string
 * from decode() or split_bundle() means success and any other text is the reason for refusal. The
 * damaged inputs are made by patching fixed positions, so they depend on the exact layout of an
 * encoded call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "net/wire.h"

using eng::Bytes;
using eng::Variant;
using eng::VariantList;
using eng::VariantMap;
namespace wire = eng::wire;

namespace {
// Covers each kind of value, including null, an empty list, an integer beyond 32 bits and text
// outside ASCII, with a map that nests further kinds.
Variant every_kind() {
    VariantMap m{{"a", 1}, {"b", VariantList{2.5, "x", glm::vec3(1, 2, 3)}}, {"c", Bytes{0, 255, 7}}};
    return VariantList{Variant(), -123456789012345LL, 0.25, true, false, "ñandú ★", glm::vec3(-1.5f, 0, 9),
                       Bytes{1, 2, 3}, VariantList{}, m};
}
}  // namespace

TEST(Wire, CallRoundTripsEveryArgumentType) {
    wire::Call c;
    c.channel = 2;
    c.delivery = 2;
    c.sender = 7;
    c.target = 3;
    c.name = "ev_voice";
    c.args = every_kind().as_list();
    wire::Message m;
    ASSERT_EQ(wire::decode(wire::encode_call(c), m), "");
    auto* got = std::get_if<wire::Call>(&m);
    // Ends the test here if another message kind came out, since the lines below use the pointer.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->channel, 2);
    EXPECT_EQ(got->delivery, 2);
    EXPECT_EQ(got->sender, 7u);
    EXPECT_EQ(got->target, 3u);
    EXPECT_EQ(got->name, "ev_voice");
    EXPECT_EQ(Variant(got->args), every_kind());
}

TEST(Wire, IntegersKeepTheirExtremes) {
    // The smallest value has no positive counterpart in 64 bits, so it catches an encoding that
    // simply negates.
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(1), std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max()}) {
        wire::Call c;
        c.name = "n";
        c.args = {v};
        wire::Message m;
        ASSERT_EQ(wire::decode(wire::encode_call(c), m), "");
        EXPECT_EQ(std::get<wire::Call>(m).args[0].as_int(), v);
    }
}

TEST(Wire, RealsKeepEveryBitWhetherOrNotAFloatHoldsThem) {
    // Mixes values a float holds exactly, such as 0.25, with ones it would round (1/3), overflow
    // (1e300) or turn into zero (5e-324).
    for (double d : {0.0, -0.0, 0.25, 1.0 / 3.0, 1e300, -7.1, double(3.14159f), 5e-324}) {
        wire::Call c;
        c.name = "r";
        c.args = {d};
        wire::Message m;
        ASSERT_EQ(wire::decode(wire::encode_call(c), m), "");
        double got = std::get<wire::Call>(m).args[0].as_real();
        // Compared as bytes because == treats 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0) << d;
    }
}

TEST(Wire, StampingReplacesTheSender) {
    wire::Call c;
    c.name = "st";
    c.sender = 1;
    Bytes b = wire::encode_call(c);
    // Rewrites the sender inside the encoded bytes, without decoding the message and encoding it
    // again.
    wire::stamp_sender(b, 42);
    wire::Message m;
    ASSERT_EQ(wire::decode(b, m), "");
    EXPECT_EQ(std::get<wire::Call>(m).sender, 42u);
}

TEST(Wire, MalformedMessagesAreRefusedNotTrusted) {
    wire::Call good;
    good.name = "ev_chat";
    good.args = {"hola"};
    Bytes base = wire::encode_call(good);

    // The encoder writes NaN and infinity without complaint, so refusing them is the decoder's
    // job.
    auto with_real = [](double d) {
        wire::Call c;
        c.name = "x";
        c.args = {d};
        return wire::encode_call(c);
    };
    Bytes deep;
    {
        wire::Call c;
        c.name = "x";
        Variant v = 1;
        // Wraps the value in 40 lists, one inside the other. The decoder must stop at a depth
        // limit instead of following whatever nesting a message asks for.
        for (int i = 0; i < 40; ++i) v = VariantList{v};
        c.args = {v};
        deep = wire::encode_call(c);
    }
    Bytes bad_utf8 = base;
    // The message ends with the argument: a tag byte, a length byte and the four letters of
    // "hola". The last byte is therefore text, the length sits 5 from the end and the tag 6 from
    // the end.
    bad_utf8[bad_utf8.size() - 1] = 0xff;
    Bytes trailing = base;
    trailing.push_back(0);
    Bytes huge_len = base;
    huge_len.resize(huge_len.size() - 5);  // drop "hola" and its length byte
    // Puts a very large length where the 4 was, with no text behind it, so the decoder must
    // compare it with what is left before reading.
    huge_len.push_back(0xff);
    huge_len.push_back(0xff);
    huge_len.push_back(0xff);
    huge_len.push_back(0x7f);
    Bytes bad_kind = base;
    // Byte 0 holds the message kind, and byte 2, changed below, holds the delivery mode.
    bad_kind[0] = 0x7e;
    Bytes bad_mode = base;
    bad_mode[2] = 9;
    Bytes bad_tag = base;
    bad_tag[bad_tag.size() - 6] = 0x55;

    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"cut header", Bytes(base.begin(), base.begin() + 5)},
        {"cut argument", Bytes(base.begin(), base.end() - 2)},
        {"trailing bytes", trailing},
        {"length past the end", huge_len},
        {"unknown kind", bad_kind},
        {"unknown delivery", bad_mode},
        {"unknown value tag", bad_tag},
        {"invalid utf-8", bad_utf8},
        {"nan", with_real(std::nan(""))},
        {"infinity", with_real(std::numeric_limits<double>::infinity())},
        {"too deep", deep},
    };
    for (const Case& c : cases) {
        wire::Message m;
        EXPECT_NE(wire::decode(c.data, m), "") << c.what;
    }
}

TEST(Wire, Utf8CheckRefusesOverlongAndSurrogates) {
    EXPECT_TRUE(wire::valid_utf8("Conexión recuperada ● ★"));
    EXPECT_FALSE(wire::valid_utf8("\xc0\xaf"));          // overlong "/"
    // Its bits spell U+D800, the first surrogate, which UTF-8 does not allow. The next one spells
    // U+110000, one past the last code point.
    EXPECT_FALSE(wire::valid_utf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(wire::valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(wire::valid_utf8("\xe2\x82"));          // cut
}

TEST(Variant, JsonRoundTripIsExact) {
    Variant v = every_kind();
    std::string text = v.to_json().dump();
    // JSON has no vector or bytes type, so to_json() must write them in a form that from_json()
    // can tell from plain lists.
    EXPECT_EQ(Variant::from_json(nlohmann::json::parse(text)), v);
}

TEST(Variant, TypedReadsFallBackOnOtherTypes) {
    Variant t = "texto";
    // The argument is the fallback, returned because text is not read as a number.
    EXPECT_EQ(t.as_int(5), 5);
    EXPECT_EQ(Variant(3).as_real(), 3.0);  // whole numbers read as reals
    EXPECT_TRUE(Variant(2.5).as_text().empty());
    EXPECT_TRUE(Variant().as_list().empty());
    // The check must look inside lists, as the NaN is an element and not the value itself.
    EXPECT_FALSE(Variant(VariantList{1.0, std::nan("")}).all_finite());
    EXPECT_TRUE(Variant(VariantList{1.0, glm::vec3(1)}).all_finite());
}

TEST(Wire, BundleSplitsBackIntoItsMessagesAndRefusesNesting) {
    wire::Call c;
    c.name = "st";
    c.args = {glm::vec3(1, 2, 3)};
    Bytes a = wire::encode_call(c);
    Bytes b = wire::encode_peer({false, 9});
    Bytes bundle = wire::encode_bundle({a, b});
    // Spans own no bytes, so the bundle has to outlive the parts split from it.
    std::vector<std::span<const uint8_t>> parts;
    ASSERT_EQ(wire::split_bundle(bundle, parts), "");
    ASSERT_EQ(parts.size(), 2u);
    // The four-iterator form also compares lengths, so a part that is cut short or too long fails.
    EXPECT_TRUE(std::equal(parts[0].begin(), parts[0].end(), a.begin(), a.end()));
    EXPECT_TRUE(std::equal(parts[1].begin(), parts[1].end(), b.begin(), b.end()));
    Bytes nested = wire::encode_bundle({bundle});
    EXPECT_NE(wire::split_bundle(nested, parts), "");
    // One byte short, so the last message no longer has its full length.
    Bytes cut(bundle.begin(), bundle.end() - 1);
    EXPECT_NE(wire::split_bundle(cut, parts), "");
    EXPECT_NE(wire::split_bundle(Bytes{wire::kind_bundle, 0}, parts), "");
    // A bundle is never a message on its own.
    wire::Message m;
    EXPECT_NE(wire::decode(bundle, m), "");
}
