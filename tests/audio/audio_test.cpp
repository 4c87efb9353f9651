/*
 * Plays generated sounds through an AudioServer that mixes into memory, and judges the result by
 * the levels of the mix, so no sound device is needed. Sines reach the players as samples, as
 * files written with libsndfile or as packets pushed into a generator. Players start on the server
 * that is current at that moment, so one must exist before play is called. Playback moves on only
 * when a test calls update, mostly through Audio::run, which makes durations independent of the
 * real clock.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/scene_tree.h"
#include "os/log.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Builds interleaved 16-bit samples, where n counts frames and not values: 0.5 s at 22050 Hz is
// 11025 frames, or 22050 values in stereo. With amp at 0.5 the peak is about 16383, half of full
// scale.
std::vector<int16_t> sine(double freq, double seconds, int rate, int channels = 1, double amp = 0.5) {
    size_t n = size_t(seconds * rate);
    std::vector<int16_t> out;
    out.reserve(n * channels);
    for (size_t i = 0; i < n; ++i) {
        auto v = int16_t(amp * 32767.0 * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
        // Each channel gets the same value, so a stereo sine can be compared directly with a mono
        // one.
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

// The looped lengths used here hold whole periods of 440 Hz (440 in 1 s, 88 in 0.2 s), so the loop
// joins without a jump that would disturb the levels.
std::shared_ptr<AudioSample> tone(double seconds, bool loop = false) {
    return AudioSample::make(sine(440.0, seconds, 22050), 1, 22050, loop);
}

// Collects console lines while alive.
struct LineCatcher {
    std::vector<std::string> lines;
    LineCatcher() {
        // The sink holds a pointer to this object, so the catcher must stay where it was built.
        set_log_sink([this](std::string_view l, bool) { lines.emplace_back(l); });
    }
    // Clears the sink before `lines` is destroyed. It does not put an earlier sink back, so
    // catchers must not be nested.
    ~LineCatcher() { set_log_sink(nullptr); }
};

struct TempDir {
    fs::path path;
    TempDir() {
        // The test's name is part of the folder name, so tests of one run do not share files.
        path = fs::temp_directory_path() / ("vq_audio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        fs::remove_all(path, ec);
    }
};

// Writes a sine with libsndfile; false when this build cannot write the format.
bool write_sound(const fs::path& p, int format, double seconds) {
    // When opening for writing, libsndfile takes the rate, channels and format from this struct,
    // so they are filled in before sf_open.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    auto pcm = sine(440.0, seconds, 22050);
    // This call counts frames. The sine is mono, so the number of values is the number of frames.
    sf_writef_short(f, pcm.data(), sf_count_t(pcm.size()));
    sf_close(f);
    return true;
}

class Audio : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so volumes, buses, pitch and listener set in
    // one test do not reach the next.
    AudioServer server{AudioOptions{.force_memory_mix = true, .mix_rate = 44100, .sources = 64}};

    // Mixes `seconds` in frame-sized steps and returns the levels of the last step.
    MixLevels run(double seconds, double step = 1.0 / 30.0) {
        // Only whole steps are made, so the time mixed can pass `seconds`: run(0.05) makes two
        // steps of 1/30 s, about 0.067 s. Tests leave room for this. The steps before the last
        // also give a changed volume or position time to settle before it is measured.
        for (double t = 0; t < seconds; t += step) server.update(step);
        return server.mix_levels();
    }
};

}  // namespace

TEST_F(Audio, MixesIntoMemoryWithoutASoundDevice) {
    ASSERT_TRUE(server.ok());
    EXPECT_TRUE(server.is_memory_mix());
    EXPECT_EQ(server.mix_rate(), 44100);
    EXPECT_EQ(server.sources_total(), 64);
    EXPECT_EQ(AudioServer::current(), &server);
}

TEST_F(Audio, PositionalSoundIsLouderInTheNearEar) {
    struct Case {
        Vec3 at;
        float listener_yaw;  // radians
        bool right_louder;
    };
    const Case cases[] = {
        {{4, 0, 0}, 0.0f, true},
        {{-4, 0, 0}, 0.0f, false},
        // The listener turned round: the same sound is now on the other side.
        {{4, 0, 0}, float(std::numbers::pi), false},
    };
    for (const Case& c : cases) {
        // The listener sits at the origin looking along -Z, with +X on its right. A yaw of pi
        // turns its right side to -X.
        server.set_listener(Transform3D(basis_from_euler(Vec3(0, c.listener_yaw, 0)), Vec3(0)));
        AudioPlayer3D p;
        p.set_stream(tone(1.0, true));
        p.set_unit_size(2.0f);
        p.set_max_distance(50.0f);
        p.set_position(c.at);
        ASSERT_TRUE(p.play());
        MixLevels m = run(0.2);
        if (c.right_louder)
            EXPECT_GT(m.right_rms, m.left_rms * 1.5f) << c.at.x;
        else
            EXPECT_GT(m.left_rms, m.right_rms * 1.5f) << c.at.x;
        // Being louder on one side is not enough; the sound must also be clearly audible.
        EXPECT_GT(std::max(m.left_rms, m.right_rms), 0.01f);
    }
}

TEST_F(Audio, NothingIsHeardBeyondTheMaximumDistance) {
    Node3D carrier;
    // The player hangs below the carrier and has no position of its own, so its distance comes
    // from the parent's movement.
    auto* p = carrier.make_child<AudioPlayer3D>();
    p->set_stream(tone(1.0, true));
    p->set_unit_size(5.0f);
    p->set_max_distance(50.0f);
    carrier.set_position(Vec3(0, 0, -40));
    ASSERT_TRUE(p->play());
    MixLevels near = run(0.2);
    EXPECT_GT(near.left_rms + near.right_rms, 0.005f);
    // The carrier drives on past the cut-off: silence, though the sound keeps playing.
    carrier.set_position(Vec3(0, 0, -51));
    MixLevels far = run(0.2);
    EXPECT_EQ(far.left_peak, 0.0f);
    EXPECT_EQ(far.right_peak, 0.0f);
    EXPECT_TRUE(p->is_playing());
    carrier.set_position(Vec3(0, 0, -10));
    MixLevels back = run(0.2);
    // At 10 the sound must be louder than it was at 40, which shows that it recovers after having
    // been cut off.
    EXPECT_GT(back.left_rms + back.right_rms, near.left_rms + near.right_rms);
}

TEST_F(Audio, DistanceFadesMonoAndStereoAlikeUnlessAttenuationIsOff) {
    for (int channels : {1, 2}) {
        AudioPlayer3D p;
        p.set_stream(AudioSample::make(sine(440.0, 1.0, 22050, channels), channels, 22050, true));
        p.set_unit_size(1.0f);
        p.set_position(Vec3(0, 0, -1));
        ASSERT_TRUE(p.play());
        float at_unit = run(0.2).left_rms;
        p.set_position(Vec3(0, 0, -20));
        float far_on = run(0.2).left_rms;
        p.set_attenuation(false);
        float far_off = run(0.2).left_rms;
        // Level falls as unit size over distance: with a unit size of 1, going from 1 to 20 leaves
        // 1/20, or 0.05 of the level.
        EXPECT_NEAR(far_on / at_unit, 1.0f / 20.0f, 0.01f) << channels;
        // The player is still at distance 20 here; only the attenuation was switched off, and the
        // level returns to that at distance 1.
        EXPECT_NEAR(far_off, at_unit, at_unit * 0.05f) << channels;
    }
}

TEST_F(Audio, DistanceLowpassMuffleFarSounds) {
    // A 9000 Hz tone lies far above the 2500 Hz set below, so the lowpass takes out much of it.
    auto hiss = AudioSample::make(sine(9000.0, 1.0, 44100), 1, 44100, true);
    AudioPlayer3D plain, muffled;
    for (AudioPlayer3D* p : {&plain, &muffled}) {
        p->set_stream(hiss);
        p->set_unit_size(5.0f);
        p->set_position(Vec3(0, 0, -40));
    }
    muffled.set_distance_lowpass(2500.0f);
    ASSERT_TRUE(plain.play());
    float clear = run(0.2).left_rms;
    // Only one of the two players may sound at a time, since the levels are those of the whole
    // mix.
    plain.stop();
    ASSERT_TRUE(muffled.play());
    float dull = run(0.2).left_rms;
    EXPECT_LT(dull, clear * 0.5f);
    // Within the unit size nothing is muffled.
    muffled.set_position(Vec3(0, 0, -2));
    plain.set_position(Vec3(0, 0, -2));
    float near_dull = run(0.2).left_rms;
    muffled.stop();
    ASSERT_TRUE(plain.play());
    EXPECT_NEAR(near_dull, run(0.2).left_rms, near_dull * 0.05f);
}

TEST_F(Audio, ListenerFollowsANode) {
    Node3D camera;
    server.follow_listener(&camera);
    AudioPlayer3D p;
    p.set_stream(tone(1.0, true));
    p.set_position(Vec3(0, 0, -5));
    ASSERT_TRUE(p.play());
    // The camera moves after play has begun, so the listener must be read again during update. The
    // sound at (0, 0, -5) is then 5 units along +X from it.
    camera.set_position(Vec3(-5, 0, -5));  // the sound is now straight to the right
    MixLevels m = run(0.2);
    EXPECT_EQ(server.listener().origin, Vec3(-5, 0, -5));
    EXPECT_GT(m.right_rms, m.left_rms * 1.5f);
}

TEST_F(Audio, OneShotEndsAndFiresItsCallbackOnce) {
    // The player lives in a tree because set_free_when_done leaves it to be deleted by the tree at
    // the end of a frame.
    SceneTree tree;
    auto* p = tree.root()->make_child<AudioPlayer>();
    Weak<AudioPlayer> weak(p);
    int calls = 0;
    p->set_stream(tone(0.25));
    p->set_on_finished([&] { ++calls; });
    p->set_free_when_done(true);
    ASSERT_TRUE(p->play());
    EXPECT_EQ(server.sources_in_use(), 1);
    run(0.1);
    EXPECT_TRUE(p->is_playing());
    EXPECT_EQ(calls, 0);
    // Together with the first 0.1 s this passes the 0.25 s length, so the end falls inside this
    // run.
    run(0.4);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(p->is_playing());
    EXPECT_EQ(server.sources_in_use(), 0);
    tree.end_of_frame();
    // The raw pointer p must not be used from here on; the weak reference shows that the player is
    // gone.
    EXPECT_FALSE(weak);
    // Further updates must not call the callback a second time.
    run(0.2);
    EXPECT_EQ(calls, 1);
}

TEST_F(Audio, StartingPastTheEndFinishesAtTheNextUpdate) {
    TempDir dir;
    ASSERT_TRUE(write_sound(dir.path / "corto.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.3));
    // The same rule is checked for a sample in memory and for a streamed file.
    const std::shared_ptr<AudioStream> streams[] = {tone(0.3), AudioFileStream::open((dir.path / "corto.wav").string())};
    for (const auto& s : streams) {
        AudioPlayer p;
        int calls = 0;
        p.set_stream(s);
        p.set_on_finished([&] { ++calls; });
        // An offset of 5 s into a 0.3 s sound is not refused: play succeeds, and the following
        // update reports the end without any sound.
        ASSERT_TRUE(p.play(5.0));
        server.update(1.0 / 60.0);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(p.is_playing());
        EXPECT_EQ(server.mix_levels().left_peak, 0.0f);
    }
}

TEST_F(Audio, StoppingDoesNotFireTheFinishedCallback) {
    AudioPlayer p;
    int calls = 0;
    p.set_stream(tone(0.2));
    p.set_on_finished([&] { ++calls; });
    ASSERT_TRUE(p.play());
    run(0.05);
    p.stop();
    // This runs past the 0.2 s length, when the callback would have come had the player not been
    // stopped.
    run(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.sources_in_use(), 0);
}

TEST_F(Audio, LoopingSampleKeepsPlayingUnlessPlayedOnce) {
    AudioPlayer looping, once;
    // Both players share one sample with its loop flag set. set_play_once overrides the flag for
    // one player and leaves the other looping.
    auto s = tone(0.2, true);
    looping.set_stream(s);
    once.set_stream(s);
    once.set_play_once(true);
    ASSERT_TRUE(looping.play());
    ASSERT_TRUE(once.play());
    run(0.6);
    EXPECT_TRUE(looping.is_playing());
    EXPECT_FALSE(once.is_playing());
}

TEST_F(Audio, LoopPointsRepeatOnlyTheInnerPart) {
    // Loud first half, silent second half; looping over the second half stays silent.
    auto pcm = sine(440.0, 0.2, 22050);
    std::fill(pcm.begin() + pcm.size() / 2, pcm.end(), 0);
    auto s = AudioSample::make(pcm, 1, 22050);
    // The sample was made without looping; giving it a loop start also turns looping on. Of 4410
    // frames the first 2205 are heard once, and after that only the silent rest repeats.
    s->set_loop_points(int64_t(pcm.size() / 2));
    EXPECT_TRUE(s->loop());
    AudioPlayer p;
    p.set_stream(s);
    ASSERT_TRUE(p.play());
    run(0.5);
    EXPECT_TRUE(p.is_playing());
    EXPECT_EQ(server.mix_levels().left_peak, 0.0f);
}

TEST_F(Audio, VolumeBusesAndMasterScaleTheMix) {
    server.add_bus("Efectos");
    AudioPlayer p;
    p.set_stream(tone(1.0, true));
    p.set_bus("Efectos");
    ASSERT_TRUE(p.play());
    float full = run(0.2).left_rms;
    ASSERT_GT(full, 0.01f);
    p.set_volume_db(-20.0f);
    // -20 dB is a factor of 10^(-20/20) = 0.1.
    EXPECT_NEAR(run(0.1).left_rms / full, 0.1f, 0.01f);
    p.set_volume_db(6.0f);
    // 6 dB is a factor of about 1.995, so gains above 1 are not cut back to 1.
    EXPECT_NEAR(run(0.1).left_rms / full, 2.0f, 0.05f);
    p.set_volume_db(0.0f);
    server.set_bus_volume_db("Efectos", -6.0f);
    server.set_master_volume_db(-14.0f);
    // Bus and master add up in decibels: -6 and -14 make -20, again a factor of 0.1.
    EXPECT_NEAR(run(0.1).left_rms / full, 0.1f, 0.01f);
    server.set_bus_mute("Efectos", true);
    EXPECT_EQ(run(0.1).left_peak, 0.0f);
}

TEST_F(Audio, GlobalPitchSpeedsPlaybackUp) {
    AudioPlayer p;
    p.set_stream(tone(0.4));
    server.set_global_pitch(2.0f);
    ASSERT_TRUE(p.play());
    // At double speed the 0.4 s tone lasts 0.2 s, so it is over within this run.
    run(0.3);
    EXPECT_FALSE(p.is_playing());
}

TEST_F(Audio, RequestsBeyondTheSourcePoolAreRefused) {
    // Being built after the fixture's server, this one is current, and the players below take
    // their sources from its pool of 3.
    AudioServer small{AudioOptions{.force_memory_mix = true, .sources = 3}};
    ASSERT_EQ(small.sources_total(), 3);
    auto s = tone(1.0, true);
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(std::make_unique<AudioPlayer>());
        players.back()->set_stream(s);
    }
    EXPECT_TRUE(players[0]->play());
    EXPECT_TRUE(players[1]->play());
    EXPECT_TRUE(players[2]->play());
    // A full pool refuses the new request and does not take a source from a player that is already
    // sounding.
    EXPECT_FALSE(players[3]->play());
    EXPECT_FALSE(players[3]->is_playing());
    players[1].reset();  // a freed player gives its source back
    EXPECT_TRUE(players[3]->play());
    small.update(0.1);
    EXPECT_EQ(small.sources_in_use(), 3);
}

TEST_F(Audio, FilesDecodeAndPlayToTheirEnd) {
    TempDir dir;
    struct Case {
        const char* name;
        int format;
    };
    const Case cases[] = {
        {"tono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"tono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"tono.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const Case& c : cases) {
        fs::path file = dir.path / c.name;
        ASSERT_TRUE(write_sound(file, c.format, 0.5)) << c.name;
        auto s = AudioFileStream::open(file.string());
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->kind(), AudioStream::Kind::file);
        // The tolerance leaves room for the padding that lossy formats can add around the sound.
        EXPECT_NEAR(s->length(), 0.5, 0.1) << c.name;
        AudioPlayer p;
        bool ended = false;
        p.set_stream(s);
        p.set_on_finished([&] { ended = true; });
        ASSERT_TRUE(p.play());
        MixLevels m = run(0.2);
        EXPECT_GT(m.left_rms, 0.01f) << c.name;
        // Together with the 0.2 s above this makes 0.8 s, past the end of a 0.5 s file.
        run(0.6);
        EXPECT_TRUE(ended) << c.name;
        // Looping, it outlasts its length; from an offset near the end it ends sooner.
        s->set_loop(true);
        ASSERT_TRUE(p.play());
        // 1.2 s is more than two lengths of the file, so only looping can keep it playing.
        run(1.2);
        EXPECT_TRUE(p.is_playing()) << c.name;
        s->set_loop(false);
        ended = false;
        // Starting at 0.4 s leaves about 0.1 s to play, well within the 0.25 s that follow.
        ASSERT_TRUE(p.play(0.4));
        run(0.25);
        EXPECT_TRUE(ended) << c.name;
    }
}

TEST_F(Audio, ShortFilesLoadIntoMemoryAndLongOnesStream) {
    TempDir dir;
    fs::path file = dir.path / "efecto.ogg";
    ASSERT_TRUE(write_sound(file, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5));
    auto in_memory = load_audio(file.string());
    // The second argument is the longest length, in seconds, that is loaded into memory. At 0.2
    // the same 0.5 s file is streamed instead.
    auto streamed = load_audio(file.string(), 0.2);
    ASSERT_TRUE(in_memory && streamed);
    EXPECT_EQ(in_memory->kind(), AudioStream::Kind::sample);
    EXPECT_EQ(streamed->kind(), AudioStream::Kind::file);
    EXPECT_NEAR(in_memory->length(), streamed->length(), 0.01);
    // Both sound the same.
    AudioPlayer a;
    a.set_stream(in_memory);
    ASSERT_TRUE(a.play());
    float memory_level = run(0.2).left_rms;
    a.set_stream(streamed);
    ASSERT_TRUE(a.play());
    EXPECT_NEAR(run(0.2).left_rms, memory_level, memory_level * 0.1f);
}

TEST_F(Audio, MissingOrBrokenFileGivesOneLineAndNoStream) {
    TempDir dir;
    std::ofstream(dir.path / "roto.wav") << "RIFF esto no es sonido";
    // Opening and closing the stream without writing leaves an empty file.
    std::ofstream(dir.path / "vacio.ogg");
    const fs::path cases[] = {dir.path / "no_existe.wav", dir.path / "roto.wav", dir.path / "vacio.ogg"};
    for (const fs::path& f : cases) {
        // A new catcher for each file starts its count at zero, so exactly one line has to come
        // from each failure.
        LineCatcher log;
        EXPECT_EQ(load_audio(f.string()), nullptr) << f;
        ASSERT_EQ(log.lines.size(), 1u) << f;
        EXPECT_EQ(log.lines[0].rfind("[sonido] ", 0), 0u) << log.lines[0];
    }
}

TEST_F(Audio, GeneratorIsDrainedByItsPlayerAndRefusesWhatDoesNotFit) {
    auto gen = AudioGenerator::make(16000, 0.6);
    ASSERT_TRUE(gen);
    // The capacity is rate times seconds: 16000 * 0.6 = 9600 frames, which the 15 packets of 640
    // below fill exactly.
    EXPECT_EQ(gen->frames_free(), 9600);
    std::vector<float> chunk(640);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 440.0 * i / 16000.0));
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(gen->push_mono(chunk));
    EXPECT_EQ(gen->frames_free(), 0);
    EXPECT_FALSE(gen->push_mono(chunk));  // a packet that does not fit is dropped whole
    EXPECT_EQ(gen->frames_queued(), 9600);

    AudioPlayer3D p;
    p.set_stream(gen);
    p.set_position(Vec3(0, 0, -1));
    ASSERT_TRUE(p.play());
    MixLevels m = run(0.2);
    EXPECT_GT(m.left_rms, 0.01f);
    EXPECT_GT(gen->frames_free(), 0);
    // With the 0.2 s before it, this is twice the 0.6 s that was queued, so the queue runs dry.
    run(1.0);
    EXPECT_EQ(gen->frames_queued(), 0);
    // Starved, it stays on and goes silent; new frames are heard again.
    EXPECT_TRUE(p.is_playing());
    EXPECT_EQ(run(0.2).left_peak, 0.0f);
    ASSERT_TRUE(gen->push_mono(chunk));
    // Two packets hold 80 ms, more than the single 1/60 s update below takes out, so the level is
    // not measured on an empty queue.
    ASSERT_TRUE(gen->push_mono(chunk));
    server.update(1.0 / 60.0);
    EXPECT_GT(server.mix_levels().left_peak, 0.01f);
}

TEST_F(Audio, AnInnerServerHandsBackToTheOuterOne) {
    AudioPlayer outer_player;
    outer_player.set_stream(tone(1.0, true));
    ASSERT_TRUE(outer_player.play());
    {
        AudioServer inner{AudioOptions{.force_memory_mix = true}};
        // The newest server becomes the current one while the outer server still exists.
        EXPECT_EQ(AudioServer::current(), &inner);
        AudioPlayer p;
        p.set_stream(tone(1.0, true));
        ASSERT_TRUE(p.play());
        inner.update(0.1);
        // Stopping must reach the server the player started on, not the current one; otherwise it
        // could silence a voice of the inner server.
        outer_player.stop();  // its voice lives on the outer server
        EXPECT_TRUE(p.is_playing());
        EXPECT_GT(inner.mix_levels().left_rms, 0.01f);
    }
    EXPECT_EQ(AudioServer::current(), &server);
    // With the inner server gone, the same player can start again on the outer one.
    ASSERT_TRUE(outer_player.play());
    EXPECT_GT(run(0.1).left_rms, 0.01f);
}

TEST(AudioCaptureTest, CaptureWithoutAMicrophoneReportsItAndDoesNotCrash) {
    AudioServer server{AudioOptions{.force_memory_mix = true, .mix_rate = 48000}};
    LineCatcher log;
    AudioCapture mic;
    // Whether a microphone exists depends on the machine, so both outcomes are accepted and each
    // has its own checks.
    bool opened = mic.open();
    if (!opened) {
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("[sonido] ", 0), 0u);
        EXPECT_FALSE(mic.is_open());
    } else {
        EXPECT_EQ(mic.rate(), 48000);  // frames come at the output mix rate
    }
    // The calls from here to close are made even when opening failed: starting, reading and
    // stopping a closed capture must do nothing, and a read returns 0 and adds no frames.
    mic.start();
    std::vector<Vec2> frames;
    if (!opened) {
        EXPECT_EQ(mic.frames_available(), 0);
        EXPECT_EQ(mic.read(frames), 0u);
        EXPECT_TRUE(frames.empty());
    }
    mic.stop();
    mic.close();
}

TEST(AudioPlayerTest, PlayWithoutAServerIsRefused) {
    // This test does not use the fixture, so no server exists. It would also fail here if an
    // earlier test had left one current.
    ASSERT_EQ(AudioServer::current(), nullptr);
    AudioPlayer p;
    // A sample can be made without a server; only play needs one, and it answers false.
    p.set_stream(AudioSample::make(std::vector<int16_t>(100, 0), 1, 22050));
    EXPECT_FALSE(p.play());
    EXPECT_FALSE(p.is_playing());
}
