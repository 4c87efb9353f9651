/*
 * Builds the three kinds of sound behind factories that answer bad input with nullptr, so a stream
 * that exists has one or two channels and a positive rate. load_audio() goes through
 * AudioFileStream::open() first and uses the length found there to choose between streaming the
 * file and decoding it whole. Generators work as a queue: pushes convert floats to 16-bit values
 * at the back, and pull() takes whole frames from the front.
 */
#include "audio/audio_stream.h"

#include <algorithm>
#include <cmath>

#include <sndfile.h>

#include "os/log.h"

namespace eng {

void release_device_buffer(uint32_t buffer, uint64_t epoch);  // audio_server.cpp

float db_to_linear(float db) { return std::pow(10.0f, db / 20.0f); }

float linear_to_db(float linear) {
    // The cut-off meets the formula, since 20 * log10(0.0001) is -80, and keeps zero and negative
    // input away from the logarithm.
    if (linear <= 0.0001f) return -80.0f;
    return 20.0f * std::log10(linear);
}

// ---- AudioSample -------------------------------------------------------------

AudioSample::AudioSample(std::vector<int16_t> data, int channels, int rate)
    : AudioStream(Kind::sample, channels, rate), data_(std::move(data)) {}

AudioSample::~AudioSample() {
    if (device_buffer_ != 0) release_device_buffer(device_buffer_, device_epoch_);
}

std::shared_ptr<AudioSample> AudioSample::make(std::vector<int16_t> data, int channels, int rate, bool loop) {
    if (channels != 1 && channels != 2) return nullptr;
    if (rate <= 0 || data.size() % size_t(channels) != 0) return nullptr;
    std::shared_ptr<AudioSample> s(new AudioSample(std::move(data), channels, rate));
    s->set_loop(loop);
    return s;
}

void AudioSample::set_loop_points(int64_t begin, int64_t end) {
    int64_t n = frame_count();
    if (end < 0 || end > n) end = n;
    // Keeps begin below end whenever end is above zero: with 100 frames, begin 150 and end -1
    // become 99 and 100. The inner max stops the upper bound from going below the lower one when
    // end is 0, which std::clamp doesn't allow.
    begin = std::clamp<int64_t>(begin, 0, std::max<int64_t>(end - 1, 0));
    loop_begin_ = begin;
    loop_end_ = end;
    set_loop(true);
}

// ---- AudioFileStream ---------------------------------------------------------

AudioFileStream::AudioFileStream(std::string path, int channels, int rate, int64_t frames)
    : AudioStream(Kind::file, channels, rate), path_(std::move(path)), frames_(frames) {}

std::shared_ptr<AudioFileStream> AudioFileStream::open(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        printf_line("[sonido] no se puede cargar {}: {}", path, sf_strerror(nullptr));
        return nullptr;
    }
    // Decode one block now so a file that opens but holds garbage is caught here.
    short probe[256];
    // The count is in frames, so stereo asks for 128 and fills the 256 shorts exactly.
    sf_count_t got = info.channels > 0 ? sf_readf_short(f, probe, 256 / std::max(info.channels, 1)) : 0;
    sf_close(f);
    if (info.frames <= 0 || got <= 0 || info.samplerate <= 0 || info.channels < 1 || info.channels > 2) {
        printf_line("[sonido] no se puede cargar {}: no contiene sonido válido", path);
        return nullptr;
    }
    return std::shared_ptr<AudioFileStream>(
        new AudioFileStream(path, info.channels, info.samplerate, static_cast<int64_t>(info.frames)));
}

std::shared_ptr<AudioStream> load_audio(const std::string& path, double memory_seconds) {
    auto file = AudioFileStream::open(path);
    // A failed open also leaves here, as a null pointer with its console line already printed.
    if (!file || file->length() > memory_seconds) return file;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        printf_line("[sonido] no se puede cargar {}: {}", path, sf_strerror(nullptr));
        return nullptr;
    }
    std::vector<int16_t> pcm(size_t(file->frame_count()) * size_t(file->channels()));
    sf_count_t got = sf_readf_short(f, pcm.data(), file->frame_count());
    sf_close(f);
    if (got <= 0) {
        printf_line("[sonido] no se puede cargar {}: no contiene sonido válido", path);
        return nullptr;
    }
    // Fewer frames may decode than the file declared; trimming keeps the unread zeros from playing
    // as silence. With 1000 stereo frames declared and 900 read, 1800 values stay.
    pcm.resize(size_t(got) * size_t(file->channels()));
    return AudioSample::make(std::move(pcm), file->channels(), file->rate());
}

// ---- AudioGenerator ----------------------------------------------------------

AudioGenerator::AudioGenerator(int rate, int channels, int capacity)
    : AudioStream(Kind::generator, channels, rate), capacity_(capacity) {}

std::shared_ptr<AudioGenerator> AudioGenerator::make(int rate, double buffer_seconds, int channels) {
    // The negated comparison turns away NaN as well as zero and negative lengths.
    if (rate <= 0 || (channels != 1 && channels != 2) || !(buffer_seconds > 0.0) || buffer_seconds > 60.0)
        return nullptr;
    // A tiny buffer still holds one frame: 8000 Hz for 0.0001 s gives 0.8, which truncates to 0
    // and is raised to 1.
    int cap = std::max(1, static_cast<int>(rate * buffer_seconds));
    return std::shared_ptr<AudioGenerator>(new AudioGenerator(rate, channels, cap));
}

namespace {
int16_t to16(float v) {
    if (!(v == v)) v = 0.0f;  // NaN from a peer must not become noise
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(v * 32767.0f);
}
}  // namespace

bool AudioGenerator::push_frames(std::span<const Vec2> frames) {
    // Tested before anything is queued, so a refused push leaves the queue as it was.
    if (frames.size() > size_t(frames_free())) return false;
    for (const Vec2& f : frames) {
        if (channels() == 1) {
            queue_.push_back(to16((f.x + f.y) * 0.5f));
        } else {
            queue_.push_back(to16(f.x));
            queue_.push_back(to16(f.y));
        }
    }
    return true;
}

bool AudioGenerator::push_mono(std::span<const float> values) {
    if (values.size() > size_t(frames_free())) return false;
    for (float v : values) {
        int16_t s = to16(v);
        queue_.push_back(s);
        if (channels() == 2) queue_.push_back(s);
    }
    return true;
}

size_t AudioGenerator::pull(std::vector<int16_t>& out, size_t max_frames) {
    size_t frames = std::min(max_frames, size_t(frames_queued()));
    size_t n = frames * size_t(channels());
    // Adds to what out already holds. A stereo request for 4 frames with 10 queued moves 8 values;
    // an empty queue moves none and returns 0.
    out.insert(out.end(), queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return frames;
}

}  // namespace eng
