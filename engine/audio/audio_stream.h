#pragma once
// Sound data that players play: 16-bit samples held in memory, files decoded
// while they play, and generators fed in real time. Streams are shared
// (std::shared_ptr) so one sound can play on many players at once; a
// generator feeds one player.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/math.h"

namespace eng {

float db_to_linear(float db);
// -80 dB for silence.
float linear_to_db(float linear);

class AudioStream {
public:
    enum class Kind { sample, file, generator };

    virtual ~AudioStream() = default;
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    Kind kind() const { return kind_; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // Whether playback jumps back instead of ending (generators never end).
    // A change takes effect at the next play().
    bool loop() const { return loop_; }
    void set_loop(bool on) { loop_ = on; }
    // Seconds of sound; 0 for a generator.
    virtual double length() const = 0;

protected:
    AudioStream(Kind k, int channels, int rate) : kind_(k), channels_(channels), rate_(rate) {}

private:
    Kind kind_;
    int channels_;
    int rate_;
    bool loop_ = false;
};

// Interleaved signed 16-bit frames in memory, mono or stereo, with a forward
// loop between two frame indices. May be made on any thread (it touches the
// sound device only when first played, on the main thread).
class AudioSample : public AudioStream {
public:
    // nullptr when channels is not 1 or 2, the rate is not positive or the
    // data is not a whole number of frames.
    static std::shared_ptr<AudioSample> make(std::vector<int16_t> data, int channels, int rate,
                                             bool loop = false);
    ~AudioSample() override;

    const std::vector<int16_t>& data() const { return data_; }
    int64_t frame_count() const { return static_cast<int64_t>(data_.size()) / channels(); }
    double length() const override { return double(frame_count()) / rate(); }

    // Loop region [begin, end) in frames; end -1 means the end. Turns
    // looping on. Out-of-range values are clamped. Set it before the first play.
    void set_loop_points(int64_t begin, int64_t end = -1);
    int64_t loop_begin() const { return loop_begin_; }
    int64_t loop_end() const { return loop_end_ < 0 ? frame_count() : loop_end_; }

private:
    AudioSample(std::vector<int16_t> data, int channels, int rate);
    friend class AudioServer;
    std::vector<int16_t> data_;
    int64_t loop_begin_ = 0;
    int64_t loop_end_ = -1;
    // Uploaded copy on the sound device (created on first play).
    mutable uint32_t device_buffer_ = 0;
    mutable uint64_t device_epoch_ = 0;
};

// A WAV, Ogg or MP3 file, decoded bit by bit while it plays.
class AudioFileStream : public AudioStream {
public:
    // nullptr and one console line ("[sonido] ...") when the file is missing
    // or holds no sound we can decode.
    static std::shared_ptr<AudioFileStream> open(const std::string& path);

    const std::string& path() const { return path_; }
    int64_t frame_count() const { return frames_; }
    double length() const override { return double(frames_) / rate(); }

private:
    AudioFileStream(std::string path, int channels, int rate, int64_t frames);
    std::string path_;
    int64_t frames_;
};

// Sound made while it plays (voices, live tones): the game pushes frames and
// the player drains them. It holds at most buffer_seconds of sound; a push
// that does not fit is refused whole. Silence while empty; it never ends.
class AudioGenerator : public AudioStream {
public:
    // channels 1 (positional) or 2. nullptr on bad arguments.
    static std::shared_ptr<AudioGenerator> make(int rate, double buffer_seconds, int channels = 1);

    double length() const override { return 0.0; }
    int capacity() const { return capacity_; }
    int frames_free() const { return capacity_ - frames_queued(); }
    int frames_queued() const { return static_cast<int>(queue_.size()) / channels(); }

    // Stereo frames; a mono generator keeps their mean. Values -1..1.
    bool push_frames(std::span<const Vec2> frames);
    // Mono values -1..1 (copied to both channels of a stereo generator).
    bool push_mono(std::span<const float> values);
    void clear() { queue_.clear(); }

    // Takes up to max_frames frames (interleaved) for playback.
    size_t pull(std::vector<int16_t>& out, size_t max_frames);

private:
    AudioGenerator(int rate, int channels, int capacity);
    int capacity_;
    std::deque<int16_t> queue_;
};

// Loads a WAV, Ogg or MP3 file: one up to memory_seconds long is decoded
// into an AudioSample (short effects play many times at once), a longer one
// streams from disk. nullptr and one console line ("[sonido] ...") when the
// file is missing or holds no sound we can decode.
std::shared_ptr<AudioStream> load_audio(const std::string& path, double memory_seconds = 8.0);

}  // namespace eng
