#pragma once
// Microphone input: stereo frames at the output mix rate of the audio server.
// Without a microphone open() reports it and returns false; nothing breaks.
#include <memory>
#include <vector>

#include "core/math.h"

namespace eng {

struct CaptureDevice;

class AudioCapture {
public:
    AudioCapture();
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Opens the default microphone at `rate` (0: the current server's mix
    // rate, else 44100), keeping `buffer_seconds` of frames. False with one
    // console line when there is no microphone.
    bool open(int rate = 0, double buffer_seconds = 0.5);
    void close();
    bool is_open() const;
    int rate() const { return rate_; }

    void start();
    void stop();
    bool is_capturing() const { return capturing_; }

    // Frames waiting to be read.
    int frames_available() const;
    // Appends every waiting frame (values -1..1) to out; returns how many.
    size_t read(std::vector<Vec2>& out);

private:
    std::unique_ptr<CaptureDevice> dev_;
    int rate_ = 0;
    bool capturing_ = false;
};

}  // namespace eng
