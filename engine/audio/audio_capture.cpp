/*
 * Records the default microphone through OpenAL into a buffer that the device fills on its own,
 * and hands it out as float stereo frames. The order is open, start, then read as often as sound
 * is wanted; with no device open, start, stop and read do nothing.
 */
#include "audio/audio_capture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

#include "audio/audio_server.h"
#include "os/log.h"

namespace eng {

struct CaptureDevice {
    ALCdevice* device = nullptr;
    int channels = 2;
};

AudioCapture::AudioCapture() = default;

AudioCapture::~AudioCapture() { close(); }

bool AudioCapture::open(int rate, double buffer_seconds) {
    close();
    if (rate <= 0) rate = AudioServer::current() ? AudioServer::current()->mix_rate() : 44100;
    rate = std::clamp(rate, 8000, 192000);
    buffer_seconds = std::clamp(buffer_seconds, 0.05, 10.0);
    // Capacity of the device's buffer: 44100 Hz for 0.5 s gives 22050 frames, so reads further
    // apart than that lose sound.
    auto frames = static_cast<ALCsizei>(rate * buffer_seconds);
    auto dev = std::make_unique<CaptureDevice>();
    dev->device = alcCaptureOpenDevice(nullptr, ALCuint(rate), AL_FORMAT_STEREO16, frames);
    if (!dev->device) {
        // Some microphones only give one channel.
        dev->device = alcCaptureOpenDevice(nullptr, ALCuint(rate), AL_FORMAT_MONO16, frames);
        dev->channels = 1;
    }
    if (!dev->device) {
        print_line("[sonido] no se encuentra el micrófono");
        return false;
    }
    // Set only on success; after a failure the earlier device is already closed and rate_ keeps
    // its old value.
    dev_ = std::move(dev);
    rate_ = rate;
    return true;
}

void AudioCapture::close() {
    if (!dev_) return;
    // Clears capturing_ while the device still exists; left true, it would make start() return
    // early after the next open().
    stop();
    alcCaptureCloseDevice(dev_->device);
    dev_.reset();
}

bool AudioCapture::is_open() const { return dev_ != nullptr; }

void AudioCapture::start() {
    if (!dev_ || capturing_) return;
    alcCaptureStart(dev_->device);
    capturing_ = true;
}

void AudioCapture::stop() {
    if (!dev_ || !capturing_) return;
    alcCaptureStop(dev_->device);
    capturing_ = false;
}

int AudioCapture::frames_available() const {
    if (!dev_) return 0;
    ALCint n = 0;
    alcGetIntegerv(dev_->device, ALC_CAPTURE_SAMPLES, 1, &n);
    return std::max(n, 0);
}

size_t AudioCapture::read(std::vector<Vec2>& out) {
    int n = frames_available();
    if (n <= 0) return 0;
    std::vector<int16_t> pcm(size_t(n) * dev_->channels);
    alcCaptureSamples(dev_->device, pcm.data(), n);
    out.reserve(out.size() + size_t(n));
    // Maps -32768 to -1.0 and 32767 to just below 1.0.
    constexpr float k = 1.0f / 32768.0f;
    for (int i = 0; i < n; ++i) {
        if (dev_->channels == 2)
            out.emplace_back(pcm[size_t(i) * 2] * k, pcm[size_t(i) * 2 + 1] * k);
        else
            out.emplace_back(pcm[size_t(i)] * k, pcm[size_t(i)] * k);
    }
    return size_t(n);
}

}  // namespace eng
