/*
 * Checks voice chat from the microphone to the other player's ears. Stereo frames are reduced to
 * 16 kHz mono, encoded as one byte a sample and sent in packets of 640; received packets pass a
 * filter and are queued on the speaker's avatar. The codec and packing tests need no game, while
 * the talking and receiving tests use a listen host or a dedicated server with a bare client that
 * notes what it hears. The last tests cover the saved volume settings, in a user directory of
 * their own.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "audio/audio_player.h"
#include "audio/audio_stream.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "online/voice.h"
#include "os/files.h"
#include "os/safe_write.h"
#include "render/label3d.h"
#include "root/game_fixture.h"

using eng::Vec2;
using vq::voice;
using vqtest::Game;

namespace {

using Bytes = std::vector<uint8_t>;
using Sent = std::vector<std::pair<size_t, bool>>;  // packet sizes and their megaphone flags

void pause_io() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Steps a game until the condition holds: 2500 rounds of at least 2 ms, so no less than 5 s before
// it gives up. The condition is tested once more on return, so it may run again after being met.
template <class F>
bool frames_until(Game& g, F cond, int limit = 2500) {
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        pause_io();
    }
    return cond();
}

// A microphone that gives a fixed number of frames at every read once started.
struct FakeMic : voice::Input {
    int hz;
    size_t per_read;
    bool on = false;
    FakeMic(int r, size_t n) : hz(r), per_read(n) {}
    void start() override { on = true; }
    bool started() const override { return on; }
    size_t read(std::vector<Vec2>& out) override {
        // A read before start yields nothing, so sound that turns up shows the microphone was
        // really switched on.
        if (!on) return 0;
        out.insert(out.end(), per_read, Vec2(0.1f));
        return per_read;
    }
    int rate() const override { return hz; }
};

// A bare client of the game's own procedure table, noting the voice it hears.
struct RawClient {
    eng::Multiplayer link;
    Sent heard;
    RawClient() {
        for (auto& p : vq::net::procedures()) link.add_procedure(std::move(p));
        // The handler captures this object's address, so a RawClient must stay where it was built.
        link.set_handler("ev_voice", [this](int, const eng::VariantList& a) {
            heard.emplace_back(a[0].as_bytes().size(), a[1].as_bool());
        });
    }
    bool connect(Game& g, int port) {
        if (!link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
        return frames_until(g, [&] {
            link.poll();
            return link.status() == eng::LinkStatus::connected;
        });
    }
    // Polls after each game frame, so that packets sent during the frame are noted along the way.
    void frames(Game& g, int n) {
        for (int i = 0; i < n; ++i) {
            g.frames(1);
            pause_io();
            link.poll();
        }
    }
};

// A listen host with a client connected.
struct Hosted {
    Game g{{}};
    RawClient eva;
    voice* v = nullptr;
    Hosted() {
        g.m->net->PORT = vqtest::free_port();
        EXPECT_EQ(g.m->start_game("host", "", "Ana"), "");
        EXPECT_TRUE(eva.connect(g, g.m->net->PORT));
        v = g.m->voice.get();
    }
};

// A voice object on its own whose packets are noted.
struct Packer {
    voice v;
    Sent sent;
    std::vector<Bytes> data;
    Packer() {
        // The sink takes the place of sending, so packets can be inspected without a link. It
        // captures this object, which must therefore not be moved.
        v.sink = [this](const Bytes& d, bool global) {
            sent.emplace_back(d.size(), global);
            data.push_back(d);
        };
    }
    void feed(const std::vector<Vec2>& frames, size_t batch, int rate) {
        for (size_t at = 0; at < frames.size(); at += batch) {
            // The last batch may be shorter: 2000 frames in batches of 7 end with one of 5.
            const size_t n = std::min(batch, frames.size() - at);
            v.pack(std::span<const Vec2>(frames).subspan(at, n), rate);
        }
    }
};

const std::string NO_MIC = "No se encuentra el micrófono";

size_t no_mic_cards(const Game& g) {
    size_t n = 0;
    for (const auto& l : g.m->hud->lines) n += l.kind == "feed" && l.text == NO_MIC;
    return n;
}

}  // namespace

TEST(VoiceCodec, EncodesAndDecodesTheGoldenBytes) {
    struct Enc {
        float x;
        uint8_t byte;
    };
    // Silence is 0xFF, and a NaN counts as silence. Values beyond full scale clip: 2.0 gives the
    // same byte as 1.0. The top bit is clear for negative samples, as with 0x8F and 0x0F for 0.5
    // and -0.5.
    for (const Enc& c : {Enc{0.0f, 0xFF}, Enc{-0.00001f, 0xFF}, Enc{1.0f, 0x80}, Enc{2.0f, 0x80},
                         Enc{-1.0f, 0x00}, Enc{0.5f, 0x8F}, Enc{-0.5f, 0x0F}, Enc{0.25f, 0x9F},
                         Enc{NAN, 0xFF}})
        EXPECT_EQ(voice::encode(c.x), c.byte) << c.x;
    // The clip level and full scale are the same byte.
    EXPECT_EQ(voice::encode(32635.0f / 32767.0f), voice::encode(1.0f));

    struct Dec {
        uint8_t byte;
        int linear;
    };
    // The decoded value is the middle of a step and not the original: 0.5 encodes to 0x8F, which
    // comes back as 16764 / 32768, about 0.512.
    for (const Dec& c : {Dec{0xFF, 0}, Dec{0x7F, 0}, Dec{0x80, 32124}, Dec{0x00, -32124}, Dec{0x8F, 16764},
                         Dec{0xF0, 120}, Dec{0x70, -120}}) {
        const Bytes one{c.byte};
        const auto frames = voice::decode(one);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].x, c.linear / 32768.0f) << int(c.byte);
        // The sound is mono, so the one sample goes to both channels.
        EXPECT_EQ(frames[0].y, frames[0].x);
    }
    // Every byte decodes to a value that encodes back to itself, but for the two zeros.
    for (int b = 0; b < 256; ++b) {
        const Bytes one{static_cast<uint8_t>(b)};
        const uint8_t again = voice::encode(voice::decode(one)[0].x);
        // 0x7F is the negative zero. It decodes to 0, which encodes as 0xFF, so it is the one byte
        // that does not return to itself.
        EXPECT_EQ(again, b == 0x7F ? 0xFF : b) << b;
    }
}

TEST(VoicePacking, At48kHzEveryThirdFrameGoesOutInPacketsOf640) {
    Packer p;
    p.v.mic_gain = 2.0;
    // 100 ms in batches of one frame time.
    p.feed(std::vector<Vec2>(4800, Vec2(0.25f, 0.25f)), 800, 48000);
    // 48,000 / 16,000 = 3, so 4800 frames give 1600 samples: two packets of 640, and 320 left
    // waiting for more.
    EXPECT_EQ(p.sent, (Sent{{640, false}, {640, false}}));
    EXPECT_EQ(p.v.pending(), 320u);
    // The gain doubles the sample; the level moves 40 % of the way at every batch.
    EXPECT_EQ(p.data[0][0], voice::encode(0.5f));
    // Six batches leave 0.6 to the sixth power, about 0.047, of the distance to 0.5, so the level
    // ends near 0.477.
    EXPECT_NEAR(p.v.level, 0.5 * (1.0 - std::pow(0.6, 6)), 1e-6);
}

TEST(VoicePacking, At44100HzTheReadPositionCarriesAcrossBatches) {
    Packer p;
    // Frame k holds the value of the byte 255 - k, so the packet names the frames taken.
    std::vector<Vec2> frames;
    for (int k = 0; k < 2000; ++k) {
        // The bytes run from 255 down to 128 and so avoid 0x7F, the one that does not survive a
        // round trip. The test also relies on the default gain leaving samples unchanged.
        const Bytes one{static_cast<uint8_t>(255 - k % 128)};
        frames.push_back(voice::decode(one)[0]);
    }
    p.v.global = true;
    // Batches of 7 are no multiple of the 2.75625 frames between samples, so the position keeps
    // falling at a different place within the batch. Starting at zero for each batch would pick
    // the wrong frames.
    p.feed(frames, 7, 44100);
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_TRUE(p.sent[0].second);
    // Multiples of 2.75625 rounded down: the third sample lies at 5.51 and takes frame 5, the
    // sixth at 13.78 and takes frame 13.
    const std::vector<int> first{0, 2, 5, 8, 11, 13, 16, 19, 22, 24};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(p.data[0][i], 255 - first[i]) << i;
    // 2000 frames at 44,100 / 16,000 each: 726 samples.
    EXPECT_EQ(640 + p.v.pending(), 726u);
    // Sample 727 would lie at 726 x 2.75625 = 2001.04, so about 1.04 frames of the next batch are
    // still to be skipped. What is carried over stays below one step.
    EXPECT_LT(p.v.read_position(), 44100.0 / 16000.0);
    EXPECT_GE(p.v.read_position(), 0.0);
}

TEST(VoicePacking, TheTestToneIsOneFullPacketWithoutTheMegaphone) {
    Packer p;
    // The megaphone is switched on so that the false flag below shows the tone ignoring it.
    p.v.global = true;
    p.v.send_test_tone();
    ASSERT_EQ(p.sent, (Sent{{640, false}}));
    EXPECT_EQ(p.data[0][0], voice::encode(0.0f));
    // A quarter period of 440 Hz at 16 kHz lies between samples 9 and 10.
    EXPECT_EQ(p.data[0][9], voice::encode(0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * 9 / 16000.0))));
}

TEST(VoiceTalk, APressOf100msSendsTwoFullPacketsAndTheRestOnceOnRelease) {
    Hosted h;
    h.v->set_input(std::make_unique<FakeMic>(48000, 800));
    ASSERT_TRUE(h.v->ok);
    h.g.key(voice::KEY, true);
    // Six reads of 800 frames make 1600 samples, which is two full packets with 320 samples over
    // for the release to send.
    h.eva.frames(h.g, 6);
    EXPECT_TRUE(h.v->talking);
    h.g.key(voice::KEY, false);
    h.eva.frames(h.g, 1);
    EXPECT_FALSE(h.v->talking);
    ASSERT_TRUE(frames_until(h.g, [&] {
        h.eva.link.poll();
        return h.eva.heard.size() >= 3;
    }));
    // Thirty more frames give a stray or repeated packet time to arrive before the exact
    // comparison.
    h.eva.frames(h.g, 30);
    EXPECT_EQ(h.eva.heard, (Sent{{640, false}, {640, false}, {320, false}}));
    // The microphone stays on; what it gives while nobody talks is thrown away.
    EXPECT_TRUE(h.v->input()->started());
    EXPECT_EQ(h.v->pending(), 0u);
}

TEST(VoiceTalk, TheChatLineOpeningMidPressStopsTalkingAndSendsTheRestThen) {
    Hosted h;
    h.v->set_input(std::make_unique<FakeMic>(48000, 800));
    h.v->global = true;
    h.g.key(voice::KEY, true);
    h.eva.frames(h.g, 3);  // 800 samples: one packet and 160 more
    // An open chat line locks the talk key just as a release would, though the key is still down.
    // The 160 samples left must go out at that moment, with the megaphone flag the press had.
    h.g.m->chat_open = true;
    h.eva.frames(h.g, 1);
    EXPECT_FALSE(h.v->talking);
    // The held key must not start a new press while the chat line is open, or further packets
    // would follow.
    h.eva.frames(h.g, 5);  // still held, still locked
    ASSERT_TRUE(frames_until(h.g, [&] {
        h.eva.link.poll();
        return h.eva.heard.size() >= 2;
    }));
    h.eva.frames(h.g, 30);
    EXPECT_EQ(h.eva.heard, (Sent{{640, true}, {160, true}}));
}

TEST(VoiceTalk, AMicrophoneThatDeliversNothingSendsNothing) {
    Hosted h;
    // A microphone that is present but gives no frames differs from having none: talking still
    // begins, no empty packet is sent on release, and no card appears.
    h.v->set_input(std::make_unique<FakeMic>(48000, 0));
    h.g.key(voice::KEY, true);
    h.eva.frames(h.g, 10);
    EXPECT_TRUE(h.v->talking);
    h.g.key(voice::KEY, false);
    h.eva.frames(h.g, 40);
    EXPECT_FALSE(h.v->talking);
    EXPECT_TRUE(h.eva.heard.empty());
    EXPECT_EQ(no_mic_cards(h.g), 0u);
}

TEST(VoiceTalk, WithoutAMicrophoneOnlinePressesShowTheCardOnceEachAndOfflineNothing) {
    {
        Hosted h;
        h.v->set_input(nullptr);
        ASSERT_FALSE(h.v->ok);
        // The key is held for ten frames, yet the count may rise by one alone: the card belongs to
        // the press and not to the frame.
        for (int press = 1; press <= 2; ++press) {
            h.g.key(voice::KEY, true);
            h.eva.frames(h.g, 10);
            h.g.key(voice::KEY, false);
            h.eva.frames(h.g, 2);
            EXPECT_EQ(no_mic_cards(h.g), static_cast<size_t>(press));
        }
        for (const auto& l : h.g.m->hud->lines)
            if (l.text == NO_MIC) {
                EXPECT_EQ(l.color, (eng::Color{1.0f, 0.65f, 0.25f}));
            }
        h.eva.frames(h.g, 10);
        EXPECT_TRUE(h.eva.heard.empty());
    }
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    // A microphone that would work is fitted here, so not talking and not starting it can be put
    // down to the game being offline.
    g.m->voice->set_input(std::make_unique<FakeMic>(48000, 800));
    g.key(voice::KEY, true);
    g.frames(10);
    EXPECT_FALSE(g.m->voice->talking);
    EXPECT_FALSE(g.m->voice->input()->started());
    // Taken away with the key still held, the case in which an online game shows the card.
    g.m->voice->set_input(nullptr);
    g.frames(5);
    EXPECT_EQ(no_mic_cards(g), 0u);
}

TEST(VoiceReceive, AvatarsPlayAcceptedPacketsAndTheFilterDropsTheRest) {
    Hosted h;
    const int id = h.eva.link.id();
    h.v->voice_db = -6.0;
    vq::net& n = *h.g.m->net.get();
    int said = 0;
    // Sends one packet and returns how many the voice object counted as received: 1 if it passed
    // the filter, 0 if it was dropped.
    auto say = [&](size_t bytes, bool global) {
        const int64_t before = h.v->received;
        h.eva.link.call("ev_voice", {Bytes(bytes, 0xFF), global});
        // A new name follows in order: once it is in, the packet before it was handled.
        const std::string mark = fmt::format("Eva{}", ++said);
        h.eva.link.call("ev_hello", {mark});
        EXPECT_TRUE(frames_until(h.g, [&] { return n.names[id] == mark; }));
        return h.v->received - before;
    };
    auto avatar = [&]() -> vq::remote_player* {
        auto it = n.remotes.find(id);
        return it == n.remotes.end() ? nullptr : it->second.get();
    };

    // A plain packet: made the player and the icon, fades to 45 m at the voices' volume.
    EXPECT_EQ(say(640, false), 1);
    vq::remote_player* r = avatar();
    ASSERT_TRUE(r);
    eng::AudioPlayer3D* p = r->voice_player.get();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->position(), eng::Vec3(0.0f, 1.6f, 0.0f));
    EXPECT_EQ(p->unit_size(), 8.0f);
    EXPECT_TRUE(p->attenuation());
    EXPECT_EQ(p->max_distance(), 45.0f);
    EXPECT_EQ(p->volume_db(), -6.0f);
    ASSERT_TRUE(r->voice_playback);
    EXPECT_EQ(r->voice_playback->rate(), 16000);
    // 9600 frames at 16 kHz are 0.6 s of sound.
    EXPECT_EQ(r->voice_playback->capacity(), 9600);
    EXPECT_EQ(r->voice_playback->frames_queued(), 640);
    eng::Label3D* icon = r->speaker.get();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->text, "🔊");
    EXPECT_EQ(icon->position(), eng::Vec3(0.0f, 3.0f, 0.0f));
    EXPECT_TRUE(icon->no_depth_test);
    EXPECT_TRUE(icon->visible());
    EXPECT_EQ(icon->modulate, (eng::Color{0.5f, 1.0f, 0.6f}));

    // A megaphone from a player who is not an admin is plain speech.
    EXPECT_EQ(say(640, true), 1);
    EXPECT_TRUE(p->attenuation());
    EXPECT_EQ(p->volume_db(), -6.0f);
    // From an admin: everywhere, 4 dB louder, the icon gold.
    n.admins.insert(id);
    // The flag and size are the same as before; being in the admin list is what makes the
    // megaphone count.
    EXPECT_EQ(say(640, true), 1);
    EXPECT_FALSE(p->attenuation());
    EXPECT_EQ(p->max_distance(), 0.0f);
    // The 4 dB are added to the voices' volume: -6 + 4 = -2.
    EXPECT_EQ(p->volume_db(), -2.0f);
    EXPECT_EQ(icon->modulate, vq::ui::GOLD);
    // Three packets of 640 so far. The queue is not drained while the test runs, so the totals
    // below can be compared exactly.
    EXPECT_EQ(r->voice_playback->frames_queued(), 1920);

    // Above 4000 bytes and from a muted player: dropped.
    EXPECT_EQ(say(4001, false), 0);
    // The limit is inclusive: 4001 bytes are refused and 4000 accepted.
    EXPECT_EQ(say(4000, false), 1);
    n.muted.insert(id);
    EXPECT_EQ(say(640, false), 0);
    n.muted.clear();
    EXPECT_EQ(r->voice_playback->frames_queued(), 5920);

    // A packet that does not fit is dropped whole; the icon still lights.
    ASSERT_TRUE(frames_until(h.g, [&] { return !icon->visible(); }));
    // 5920 + 4000 = 9920 is over the capacity of 9600, so nothing is queued, though the packet
    // counts as received. The icon had gone dark first, so seeing it lit can be credited to this
    // packet.
    EXPECT_EQ(say(4000, false), 1);
    EXPECT_EQ(r->voice_playback->frames_queued(), 5920);
    EXPECT_TRUE(icon->visible());
    // 3680 frames fill the queue to exactly 9600, which still fits.
    EXPECT_EQ(say(3680, false), 1);
    EXPECT_EQ(r->voice_playback->frames_queued(), 9600);
}

TEST(VoiceReceive, ADedicatedServerRelaysVoiceAndPlaysNone) {
    const int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    RawClient ana, eva;
    ASSERT_TRUE(ana.connect(g, port));
    ASSERT_TRUE(eva.connect(g, port));
    ana.link.call("ev_voice", {Bytes(640, 0xFF), true});
    ASSERT_TRUE(frames_until(g, [&] {
        eva.link.poll();
        return !eva.heard.empty();
    }));
    // The server hands the megaphone flag on as it came, even though the sender was not made an
    // admin; the receiving game decides what it is worth.
    EXPECT_EQ(eva.heard, (Sent{{640, true}}));
    EXPECT_TRUE(g.m->net->remotes.empty());
}

// ---- settings ---------------------------------------------------------------------

namespace {
// Gives a test its own user directory, as saving and loading would otherwise touch the real
// settings of whoever runs it.
struct UserDir {
    std::string dir;
    UserDir() {
        // mkdtemp writes the chosen name over the X characters, so this must be an array that can
        // be changed and not a pointer to a literal.
        char tmpl[] = "/tmp/vq_voice_XXXXXX";
        dir = mkdtemp(tmpl);
        eng::set_user_data_dir(dir);
    }
    ~UserDir() {
        // The hook is shared by the whole process and is cleared here as well, so a test that ends
        // early cannot make later writes fail.
        eng::set_write_fault_hook(nullptr);
        eng::set_user_data_dir("");
        eng::remove_path(dir, true);
    }
    void write(const std::string& text) const { ASSERT_EQ(eng::write_file_safely(eng::user_path("voz.cfg"), text), ""); }
};
}  // namespace

TEST(VoiceSettings, ReadsTheTwoKeysHeldToTheSlidersAndDefaultsForTheRest) {
    UserDir d;
    struct Case {
        const char* text;  // nullptr: no file
        double gain, db;
    };
    // Numbers outside the sliders are held to their ends: 1000 becomes 3.0 and -99 becomes -20. A
    // quoted number, a word, a boolean or a list gives the default, as does a file whose section
    // line is broken. A key that is absent does not disturb the other one.
    for (const Case& c : {Case{nullptr, 1.0, 0.0}, Case{"[voz]\nmicro=1.5\nvolumen=-3.5\n", 1.5, -3.5},
                          Case{"[voz]\nmicro=1000\nvolumen=500\n", 3.0, 10.0},
                          Case{"[voz]\nmicro=0\nvolumen=-99\n", 0.2, -20.0},
                          Case{"[voz]\nmicro=\"2\"\nvolumen=alto\n", 1.0, 0.0},
                          Case{"[voz]\nmicro=true\nvolumen=[1]\n", 1.0, 0.0},
                          Case{"[otra]\nmicro=2\nvolumen=2\n", 1.0, 0.0},
                          Case{"[voz\nmicro=2\n\x01\xff garbage\n", 1.0, 0.0},
                          Case{"[voz]\nmicro=2.5\n", 2.5, 0.0}}) {
        if (c.text)
            d.write(c.text);
        else
            eng::remove_path(eng::user_path("voz.cfg"));
        voice v;
        // 9.0 is not an expected result in any case, so load has to set both values itself, even
        // when there is no file.
        v.mic_gain = 9.0;
        v.voice_db = 9.0;
        v.load();
        EXPECT_EQ(v.mic_gain, c.gain) << (c.text ? c.text : "(none)");
        EXPECT_EQ(v.voice_db, c.db) << (c.text ? c.text : "(none)");
    }
}

TEST(VoiceSettings, SaveWritesBothValuesAndAFailedWriteKeepsTheOldFile) {
    UserDir d;
    voice v;
    v.mic_gain = 2.5;
    v.voice_db = -4.5;
    v.save();
    voice w;
    w.load();
    EXPECT_EQ(w.mic_gain, 2.5);
    EXPECT_EQ(w.voice_db, -4.5);

    // The non-zero result makes the write step fail and lets the other steps through, so the save
    // breaks off partway.
    eng::set_write_fault_hook([](eng::WriteStep s, const std::string&) { return s == eng::WriteStep::write ? 28 : 0; });
    v.mic_gain = 0.5;
    v.save();
    eng::set_write_fault_hook(nullptr);
    // The file must still hold 2.5 from the first save, although the voice object that failed to
    // save now has 0.5.
    w.load();
    EXPECT_EQ(w.mic_gain, 2.5);
}
