#pragma once
// Push-to-talk voice chat: while N is held online the microphone goes out in
// packets of 16 kHz mono mu-law, one byte per sample; the avatars play what
// the others send.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/input_event.h"
#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class AudioCapture;
}  // namespace eng

namespace vq {

class main;

class voice : public eng::Node3D {
public:
    static constexpr int RATE = 16000;
    static constexpr int PACKET = 640;
    static constexpr eng::KeyCode KEY = 'n';
    // A receiver drops any bigger packet.
    static constexpr size_t MAX_PACKET = 4000;
    static constexpr int BIAS = 132;
    static constexpr int CLIP = 32635;
    static constexpr double KEEP_SECONDS = 0.5;
    static constexpr const char* FILE_NAME = "voz.cfg";
    // The phone's slider ranges; the file is held to them.
    static constexpr double GAIN_MIN = 0.2, GAIN_MAX = 3.0;
    static constexpr double DB_MIN = -20.0, DB_MAX = 10.0;

    // Where captured frames come from: the microphone, or frames a test feeds.
    struct Input {
        virtual ~Input() = default;
        virtual void start() = 0;
        virtual bool started() const = 0;
        // Appends every waiting stereo frame; answers how many.
        virtual size_t read(std::vector<eng::Vec2>& out) = 0;
        // Frames a second.
        virtual int rate() const = 0;
    };

    voice();
    ~voice() override;

    vq::main* main = nullptr;

    bool ok = false;
    bool talking = false;
    bool global = false;
    double level = 0.0;
    double mic_gain = 1.0;
    double voice_db = 0.0;
    int64_t received = 0;

    // Where full and last packets go instead of the network when set (tests, benchmark).
    std::function<void(const std::vector<uint8_t>&, bool)> sink;

    // The mu-law byte of x in -1..1.
    static uint8_t encode(float x);
    // One stereo frame per byte, the value on both channels.
    static std::vector<eng::Vec2> decode(std::span<const uint8_t> data);
    // The same, appended to out (no allocation once out has room).
    static void decode(std::span<const uint8_t> data, std::vector<eng::Vec2>& out);

    // One packet of a 440 Hz tone at 0.3, megaphone off.
    void send_test_tone();
    // Writes both settings to "voz.cfg"; a failed write is ignored.
    void save();
    // Reads "voz.cfg": defaults for a missing file or key, values held to the sliders' ranges.
    void load();

    // One batch of stereo frames captured at mix_rate frames a second.
    void pack(std::span<const eng::Vec2> frames, int mix_rate);
    // Stands in for the microphone; nullptr takes it away (then `ok` is false).
    void set_input(std::unique_ptr<Input> in);
    const Input* input() const { return input_.get(); }
    // Samples in the packet being filled.
    size_t pending() const { return packet_.size(); }
    double read_position() const { return read_pos_; }

    void _ready() override;
    void _process(double delta) override;

private:
    void _send();

    std::unique_ptr<Input> input_;
    std::vector<uint8_t> packet_;
    std::vector<eng::Vec2> frames_;  // the batch read this frame, reused
    double read_pos_ = 0.0;
};

}  // namespace vq
