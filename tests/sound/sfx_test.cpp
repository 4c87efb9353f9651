/*
 * Exercises the game's sound bank node against a real scene tree and an in-memory mix. Each
 * fixture test gets its own resource folder, and a test that needs recordings writes them there
 * before it makes the bank, because the bank looks for them as it is made. Time moves only through
 * frame(), so voice counts, song changes and freed players follow from the seconds a test feeds
 * in. Calls that fade or glide, such as engine and rain, move one step per call and need no frame.
 * The checks read the bank's tables and its players directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "sound/sfx.h"

using vq::sfx;
namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV file of `seconds` of a quiet tone, written by hand.
void write_wav(const fs::path& path, double seconds, int rate = 22050) {
    std::vector<int16_t> data(static_cast<size_t>(seconds * rate));
    // A sawtooth that climbs from -2500 to 2400 in 50 samples, so 441 Hz at the default rate. It
    // never gets near full scale.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i % 50) * 100 - 2500);
    auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream f(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header make the 36.
    u32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(f, 16);
    u16(f, 1);
    u16(f, 1);
    u32(f, static_cast<uint32_t>(rate));
    // Bytes per second: one channel of two bytes, so 44100 at the default rate.
    u32(f, static_cast<uint32_t>(rate * 2));
    u16(f, 2);
    u16(f, 16);
    f.write("data", 4);
    u32(f, bytes);
    f.write(reinterpret_cast<const char*>(data.data()), bytes);
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A sound bank in a tree, over a memory mix, with its own resource folder.
class SoundBank : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        res_ = fs::temp_directory_path() / ("vq_sfx_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(res_);
        fs::create_directories(res_ / "assets/sonidos");
        // The resource folder must be set before make_bank(), which reads the recordings from it.
        eng::set_res_dir(res_.string());
        eng::AudioOptions opt;
        opt.force_memory_mix = true;
        opt.mix_rate = 22050;
        server_ = std::make_unique<eng::AudioServer>(opt);
    }
    void TearDown() override {
        // The tree goes before the server, so that the players in it are destroyed while the mix
        // still exists.
        tree_.reset();
        server_.reset();
        eng::set_res_dir("");
        fs::remove_all(res_);
    }
    // Creates the folder whose name is the sound's name; every recording put in it belongs to that
    // sound.
    fs::path sounds(const std::string& name) {
        fs::path p = res_ / "assets/sonidos" / name;
        fs::create_directories(p);
        return p;
    }
    // The tree owns the bank and bank_ only points at it. Recordings written after this call are
    // not expected to be found.
    sfx* make_bank() {
        sfx::Options o;
        o.self_check = true;
        bank_ = tree_->root()->make_child<sfx>(o);
        return bank_;
    }
    // One frame: the mix advances, the bank runs, freed nodes go.
    void frame(double dt) {
        server_->update(dt);
        tree_->process_nodes(dt);
        tree_->end_of_frame();
    }
    // The sink writes into a local vector by reference, so the old sink has to be back in place
    // before this returns.
    std::vector<std::string> capture(const std::function<void()>& fn) {
        std::vector<std::string> lines;
        auto old = eng::set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
        fn();
        eng::set_log_sink(old);
        return lines;
    }

    fs::path res_;
    std::unique_ptr<eng::AudioServer> server_;
    std::unique_ptr<eng::SceneTree> tree_ = std::make_unique<eng::SceneTree>();
    sfx* bank_ = nullptr;
};

}  // namespace

TEST_F(SoundBank, QuietSoundsAreDroppedAtTheVoiceCapLoudOnesStillPlay) {
    sfx* b = make_bank();
    // No frame runs in this test, so no voice ends and the count only grows.
    for (int i = 0; i < sfx::VOICE_CAP; ++i) b->play("siren", -6.0);
    ASSERT_EQ(b->_voices, 28);
    struct Case {
        double db;
        int voices_after;
    };
    // The count carries over from row to row. At the cap, -12 and -10.5 dB are dropped, while
    // -10.0 itself already counts as loud and makes 29. The cap therefore limits quiet sounds only
    // and the count can pass it.
    const Case cases[] = {{-12.0, 28}, {-10.5, 28}, {-10.0, 29}, {-6.0, 30}};
    for (const Case& c : cases) {
        b->play("click", c.db);
        EXPECT_EQ(b->_voices, c.voices_after) << c.db;
    }
}

TEST_F(SoundBank, OneShotCountsItsVoiceDownAndFreesItselfWhenDone) {
    sfx* b = make_bank();
    // The one-shot player is a child of the bank, so an equal child count at the end shows that it
    // was freed and not just stopped.
    size_t before = b->child_count();
    b->play("alarm");  // a looping sound, rung once through: one second
    EXPECT_EQ(b->_voices, 1);
    frame(0.5);
    EXPECT_EQ(b->_voices, 1);
    // With the first half second this makes 1.3 s, clear of the one-second end whatever the
    // rounding of the steps.
    for (int i = 0; i < 8; ++i) frame(0.1);
    EXPECT_EQ(b->_voices, 0);
    EXPECT_EQ(b->child_count(), before);
    // An unknown name must not take a voice, since no player would ever end and give it back.
    b->play("no_such_sound");
    EXPECT_EQ(b->_voices, 0);
}

TEST_F(SoundBank, TimedPositionalSoundLoopsUntilItsTimeRunsOut) {
    sfx* b = make_bank();
    size_t before = tree_->root()->child_count();
    b->play_at("alarm", eng::Vec3(3, 0, 4), 30.0);
    ASSERT_EQ(tree_->root()->child_count(), before + 1);
    // Positional players hang from the root and not from the bank; the new one is the last child,
    // at the old count's index.
    auto* p = dynamic_cast<eng::AudioPlayer3D*>(tree_->root()->child(before));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->global_position(), eng::Vec3(3, 0, 4));
    EXPECT_FLOAT_EQ(p->unit_size(), 12.0f);
    EXPECT_FLOAT_EQ(p->max_distance(), 120.0f);
    // After 29 of the 30 seconds the one-second sound has gone round many times and must still
    // play. The next frame frees the player, so p must not be used after it.
    for (int i = 0; i < 29; ++i) frame(1.0);
    EXPECT_TRUE(p->is_playing());
    frame(1.0);
    EXPECT_EQ(tree_->root()->child_count(), before);
    // Once through when no time is given.
    b->play_at("alarm", eng::Vec3(0), 0.0);
    // 1.2 s, just past a single pass of the one-second sound.
    for (int i = 0; i < 12; ++i) frame(0.1);
    EXPECT_EQ(tree_->root()->child_count(), before);
}

TEST(EngineSound, TargetsFollowTheGears) {
    struct Case {
        double speed;
        int gear;
        double rpm;
        double pitch;
        float db;
    };
    // Every row fits pitch = 0.62 + 0.06 * gear + 0.95 * rpm and volume = -17 + 7 * rpm. Speed 51
    // in gear 5 at half rpm gives 0.62 + 0.30 + 0.475 = 1.395 and -13.5 dB. Speed 7 is still the
    // top of gear 0 and anything above it starts gear 1; reversing counts by its absolute speed.
    const Case cases[] = {
        {0.0, 0, 0.0, 0.62, -17.0f},     {7.0, 0, 1.0, 1.57, -10.0f},  {-7.0, 0, 1.0, 1.57, -10.0f},
        {7.0001, 1, 0.0, 0.68, -17.0f},  {14.0, 1, 1.0, 1.63, -10.0f}, {42.0, 4, 1.0, 1.81, -10.0f},
        {70.0, 5, 1.0, 1.87, -10.0f},    {51.0, 5, 0.5, 1.395, -13.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        sfx::EngineTarget t = sfx::engine_target(c.speed);
        EXPECT_EQ(t.gear, c.gear);
        EXPECT_NEAR(t.rpm, c.rpm, 1e-3);
        EXPECT_NEAR(t.pitch, c.pitch, 1e-3);
        EXPECT_NEAR(t.volume_db, c.db, 1e-2);
    }
}

TEST_F(SoundBank, EnginePitchMovesAQuarterOfTheWayEachCall) {
    sfx* b = make_bank();
    eng::AudioPlayer* e = b->engine_player();
    EXPECT_FALSE(e->is_playing());
    b->engine(7.0);
    EXPECT_TRUE(e->is_playing());
    // The target is 1.57 and the player starts at 1.0, so one call covers a quarter of 0.57 and
    // lands on 1.1425. Volume is not smoothed and reaches its target at once.
    EXPECT_NEAR(e->pitch_scale(), 1.0 + 0.25 * 0.57, 1e-4);
    EXPECT_NEAR(e->volume_db(), -10.0, 1e-4);
    // Each call leaves three quarters of the gap, so after 60 more nothing measurable remains.
    for (int i = 0; i < 60; ++i) b->engine(7.0);
    EXPECT_NEAR(e->pitch_scale(), 1.57, 1e-3);
    b->engine(7.5);  // shifted up: the pitch drops toward the next gear's low end
    EXPECT_LT(e->pitch_scale(), 1.57f);
    b->engine(std::nullopt);
    EXPECT_FALSE(e->is_playing());
}

TEST_F(SoundBank, BrokenOrMissingRecordingIsSkippedAndTheSynthesizedSoundPlays) {
    fs::path hit = sounds("hit");
    write_text(hit / "a_roto.wav", "not a sound");
    // A companion whose sound file is absent: it has to be reported under the name without
    // ".import".
    write_text(hit / "b_falta.ogg.import", "[remap]");
    // Neither a sound nor a companion, so it is passed over without a log line.
    write_text(hit / "notas.txt", "x");
    fs::path door = sounds("door");
    write_wav(door / "puerta.wav", 0.2);
    write_wav(door / "puerta.wav.import", 0.2);  // companion name of the same file
    std::vector<std::string> lines = capture([&] { make_bank(); });
    // One line from each bad file, then the count.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("a_roto.wav"), std::string::npos);
    EXPECT_NE(lines[1].find("b_falta.ogg"), std::string::npos);
    EXPECT_EQ(lines.back(), "[sonidos] grabados: 1 tipos, 1 archivos");
    // A kind with no usable file gets no entry at all. count() is asked first because operator[]
    // would insert an empty one.
    EXPECT_EQ(bank_->real.count("hit"), 0u);
    ASSERT_EQ(bank_->real.count("door"), 1u);
    EXPECT_EQ(bank_->real["door"].size(), 1u);
    // The recording plays; the table of streams keeps the synthesized one.
    EXPECT_EQ(bank_->_pick("door"), bank_->real["door"][0]);
    EXPECT_NE(bank_->streams["door"], bank_->real["door"][0]);
    // Without this check the comparison below would also pass on two null streams.
    ASSERT_TRUE(bank_->_pick("hit"));
    EXPECT_EQ(bank_->_pick("hit"), bank_->streams["hit"]);
    bank_->play("hit");
    EXPECT_EQ(bank_->_voices, 1);
}

TEST_F(SoundBank, RecordedLoopsFollowTheLoopList) {
    write_wav(sounds("siren2") / "s.wav", 0.2);
    write_wav(sounds("glass") / "g.wav", 0.2);
    make_bank();
    ASSERT_TRUE(bank_->has("siren2"));
    // Both files hold the same samples, so the loop flag can only come from the sound's name.
    EXPECT_TRUE(bank_->real["siren2"][0]->loop());
    EXPECT_FALSE(bank_->real["glass"][0]->loop());
    EXPECT_FALSE(bank_->has("explosion"));
    // No recording was written for this one, so has() also answers for synthesized sounds.
    EXPECT_TRUE(bank_->has("checkpoint"));
}

TEST_F(SoundBank, EmitterOfAnUnknownNameIsSilent) {
    sfx* b = make_bank();
    auto* car = tree_->root()->make_child<eng::Node3D>("car");
    eng::AudioPlayer3D* siren = b->make_3d("siren", car, -8.0);
    ASSERT_NE(siren, nullptr);
    EXPECT_EQ(siren->parent(), car);
    EXPECT_TRUE(siren->is_playing());
    EXPECT_TRUE(siren->stream()->loop());
    EXPECT_FLOAT_EQ(siren->unit_size(), 14.0f);
    EXPECT_FLOAT_EQ(siren->max_distance(), 160.0f);
    // "siren2" has no synthesized version and no recording here. The caller still gets a node it
    // can use without a null check.
    eng::AudioPlayer3D* none = b->make_3d("siren2", car);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->is_playing());
}

TEST_F(SoundBank, ComposedStationStartsWhenItsLoopArrives) {
    sfx* b = make_bank();
    // The station is chosen before its loop exists; the bank remembers the choice and starts it
    // once the loop is in the table.
    b->radio(2);
    EXPECT_EQ(b->radio_cur, 2);
    b->wait_composer();
    EXPECT_FALSE(b->composing());
    // The test runs a frame after the wait, and only then expects the loops in the streams table
    // and the player running.
    frame(0.016);
    ASSERT_TRUE(b->streams.count("radio1") && b->streams.count("radio2") && b->streams.count("radio3"));
    EXPECT_TRUE(b->radio_player->is_playing());
    EXPECT_EQ(b->radio_player->stream(), b->streams["radio2"]);
    b->radio(0);
    EXPECT_FALSE(b->radio_player->is_playing());
    b->radio(3);
    EXPECT_EQ(b->radio_player->stream(), b->streams["radio3"]);
}

TEST_F(SoundBank, RecordedStationsPlayTheirSongsInOrderAndComposeNothing) {
    for (int s = 1; s <= 3; ++s)
        for (int k = 0; k < 3; ++k)
            write_wav(sounds("radio" + std::to_string(s)) / ("cancion" + std::to_string(k) + ".wav"), 0.5);
    sfx* b = make_bank();
    b->wait_composer();
    frame(0.016);
    for (int s = 1; s <= 3; ++s) {
        const std::string key = "radio" + std::to_string(s);
        EXPECT_EQ(b->streams[key], b->real[key][0]) << key;
    }
    b->radio(1);
    ASSERT_TRUE(b->radio_player->is_playing());
    // The starting song is read and not assumed, so the later checks count from it modulo 3.
    int first = b->radio_order["radio1"];
    EXPECT_EQ(b->radio_player->stream(), b->real["radio1"][static_cast<size_t>(first)]);
    b->radio(1);  // the same station: the song goes on
    EXPECT_EQ(b->radio_order["radio1"], first);
    b->radio(0);
    b->radio(1);  // back again: the next song
    EXPECT_EQ(b->radio_order["radio1"], (first + 1) % 3);
    // A song that ends starts the next.
    for (int i = 0; i < 7; ++i) frame(0.1);
    // 0.7 s is past one 0.5 s song but short of the end of a second, so the order has moved on
    // exactly once.
    EXPECT_EQ(b->radio_order["radio1"], (first + 2) % 3);
    EXPECT_TRUE(b->radio_player->is_playing());
}

TEST_F(SoundBank, RainFadesInAndOutOnlyWithARecording) {
    sfx* dry = make_bank();
    dry->rain(true);
    EXPECT_FALSE(dry->rain_player()->is_playing());
    // The first bank has to be gone before the second is made, because recordings are looked up
    // only at creation.
    dry->queue_free();
    tree_->end_of_frame();

    write_wav(sounds("amb_lluvia") / "lluvia.wav", 0.5);
    sfx* b = make_bank();
    eng::AudioPlayer* r = b->rain_player();
    b->rain(true);
    EXPECT_TRUE(r->is_playing());
    // The levels fit a step of 0.6 dB per call, starting from -80.
    EXPECT_NEAR(r->volume_db(), -79.4, 1e-3);
    // At that step the 68 dB up to -12 take about 114 calls; the rest show that the volume stops
    // there.
    for (int i = 0; i < 200; ++i) b->rain(true);
    EXPECT_NEAR(r->volume_db(), -12.0, 0.5);
    // 60 calls take off about 36 dB, so the rain is still fading. The next 60 go past the 114 or
    // so it needs, and only then does the player stop.
    for (int i = 0; i < 60; ++i) b->rain(false);
    EXPECT_TRUE(r->is_playing());
    for (int i = 0; i < 60; ++i) b->rain(false);
    EXPECT_FALSE(r->is_playing());
}

TEST_F(SoundBank, AmbienceSwitchesOnlyWhenDayOrNightChanges) {
    sfx* b = make_bank();
    eng::AudioPlayer* a = b->ambience_player();
    b->ambience(false);
    EXPECT_TRUE(a->is_playing());
    EXPECT_EQ(a->stream(), b->streams["amb_dia"]);
    EXPECT_FLOAT_EQ(a->volume_db(), -14.0f);
    frame(1.0);
    double pos = a->playback_position();
    EXPECT_GT(pos, 0.5);
    b->ambience(false);
    // No frame has run since pos was read, so a restart would show up as a jump back to zero.
    EXPECT_DOUBLE_EQ(a->playback_position(), pos);
    b->ambience(true);
    EXPECT_EQ(a->stream(), b->streams["amb_noche"]);
    EXPECT_FLOAT_EQ(a->volume_db(), -16.0f);
}

TEST_F(SoundBank, OneRecordedStationStillComposesAllThreeAndKeepsItsSongs) {
    write_wav(sounds("radio3") / "club.wav", 0.5);
    sfx* b = make_bank();
    b->radio(3);
    // A recorded station needs no composer and plays before the wait.
    ASSERT_TRUE(b->radio_player->is_playing());
    b->wait_composer();
    frame(0.016);
    EXPECT_TRUE(b->streams.count("radio1") && b->streams.count("radio2"));
    // The table holds the composed loop, while the player keeps to the recorded song after the
    // loops arrive.
    EXPECT_NE(b->streams["radio3"], b->real["radio3"][0]);
    EXPECT_EQ(b->radio_player->stream(), b->real["radio3"][0]);
}

TEST_F(SoundBank, LeavingTheGameWaitsForTheComposer) {
    sfx* b = make_bank();
    // Nothing here calls wait_composer(), so the removal itself has to wait. Holding the returned
    // pointer keeps the bank alive for the check below.
    std::unique_ptr<eng::Node> gone = tree_->root()->remove_child(b);
    EXPECT_FALSE(b->composing());
}
