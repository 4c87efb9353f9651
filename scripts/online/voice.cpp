/*
 * Turns microphone frames into mu-law packets while the talk key is held, and such bytes back into
 * stereo frames. While main, its net and the tree are there, _process reads the waiting frames,
 * pack thins them to 16 kHz and encodes them, and _send hands a full packet, or the rest on
 * release, to the sink or else the network. packet_ and read_pos_ carry over between batches, so
 * batches of uneven length join up.
 */
#include "online/voice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/audio_capture.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/files.h"
#include "os/json.h"
#include "os/settings_file.h"
#include "os/switches.h"
#include "root/main.h"

namespace vq {

namespace {
constexpr eng::Color ORANGE{1.0f, 0.65f, 0.25f};
constexpr double TONE_HZ = 440.0;
constexpr float TONE_AMPLITUDE = 0.3f;
constexpr double LEVEL_EASE = 0.4;

// The bias of 132 sets bit 7 or a higher one, so the search for the top bit ends on a valid
// exponent; the clip at 32635 keeps the sum within 15 bits. For 1000 the sum is 1132, its top bit
// 1024 gives exponent 3, the mantissa is 1 and the inverted byte 0xCE.
uint8_t mulaw(int s) {
    int sign = 0;
    if (s < 0) {
        sign = 0x80;
        s = -s;
    }
    s = std::min(s, voice::CLIP) + voice::BIAS;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa) & 0xFF);
}

// Undoes mulaw up to rounding: 0xCE inverts to 0x31, and ((8 + 132) << 3) - 132 gives 988 for the
// original 1000.
float linear(uint8_t byte) {
    const int u = ~byte & 0xFF;
    const int exponent = (u >> 4) & 0x07;
    const int v = ((((u & 0x0F) << 3) + voice::BIAS) << exponent) - voice::BIAS;
    return static_cast<float>(u & 0x80 ? -v : v) / 32768.0f;
}

struct Tables {
    std::array<uint8_t, 65536> enc{};  // by sample + 32768
    std::array<float, 256> dec{};
};

const Tables& tables() {
    static const Tables t = [] {
        Tables out;
        for (int s = -32768; s <= 32767; ++s) out.enc[static_cast<size_t>(s + 32768)] = mulaw(s);
        for (int b = 0; b < 256; ++b) out.dec[static_cast<size_t>(b)] = linear(static_cast<uint8_t>(b));
        return out;
    }();
    return t;
}

class Microphone : public voice::Input {
public:
    bool open() { return cap_.open(0, voice::KEEP_SECONDS); }
    void start() override { cap_.start(); }
    bool started() const override { return cap_.is_capturing(); }
    size_t read(std::vector<eng::Vec2>& out) override { return cap_.read(out); }
    int rate() const override { return cap_.rate(); }

private:
    eng::AudioCapture cap_;
};
}  // namespace

voice::voice() : eng::Node3D("Voice") { packet_.reserve(PACKET); }
voice::~voice() = default;

uint8_t voice::encode(float x) {
    // NaN has to go first: clamp would let it through, and casting it to an index is undefined.
    double v = std::isnan(x) ? 0.0 : std::trunc(static_cast<double>(x) * 32767.0);
    v = std::clamp(v, -32768.0, 32767.0);
    return tables().enc[static_cast<size_t>(static_cast<int>(v) + 32768)];
}

void voice::decode(std::span<const uint8_t> data, std::vector<eng::Vec2>& out) {
    const auto& dec = tables().dec;
    for (uint8_t b : data) {
        const float v = dec[b];
        out.emplace_back(v, v);
    }
}

std::vector<eng::Vec2> voice::decode(std::span<const uint8_t> data) {
    std::vector<eng::Vec2> out;
    out.reserve(data.size());
    decode(data, out);
    return out;
}

void voice::_ready() {
    tables();
    load();
    // Headless there is nobody to speak; without a microphone `ok` stays false.
    if (eng::is_headless()) return;
    auto mic = std::make_unique<Microphone>();
    if (mic->open()) set_input(std::move(mic));
}

void voice::set_input(std::unique_ptr<Input> in) {
    input_ = std::move(in);
    ok = input_ != nullptr;
}

void voice::load() {
    mic_gain = 1.0;
    voice_db = 0.0;
    eng::SettingsFile f;
    if (!f.load(eng::user_path(FILE_NAME), true).empty()) return;
    // A gain of 1000 would clip every sample and +500 dB deafen: the sliders' ranges hold.
    mic_gain = eng::clamp_real(f.get_real("voz", "micro", 1.0), GAIN_MIN, GAIN_MAX);
    voice_db = eng::clamp_real(f.get_real("voz", "volumen", 0.0), DB_MIN, DB_MAX);
}

void voice::save() {
    eng::SettingsFile f;
    f.set_value("voz", "micro", mic_gain);
    f.set_value("voz", "volumen", voice_db);
    (void)f.save(eng::user_path(FILE_NAME));
}

void voice::_send() {
    if (packet_.empty()) return;
    if (sink)
        sink(packet_, global);
    else if (main && main->net)
        main->net->send_voice(packet_, global);
    // Emptied even when nobody took the packet, or it would keep growing.
    packet_.clear();
}

void voice::pack(std::span<const eng::Vec2> frames, int mix_rate) {
    if (frames.empty() || mix_rate <= 0) return;
    // At 44100 Hz the step is 2.75625: a batch of 480 frames gives 175 samples and ends at
    // position 482.34, so the next batch starts at 2.34. Below 16 kHz the step is under 1 and
    // frames repeat.
    const double step = static_cast<double>(mix_rate) / RATE;
    const double n = static_cast<double>(frames.size());
    const float gain = static_cast<float>(mic_gain);
    float peak = 0.0f;
    // Frames are picked, not averaged.
    while (read_pos_ < n) {
        const eng::Vec2& f = frames[static_cast<size_t>(read_pos_)];
        const float s = (f.x + f.y) * 0.5f * gain;
        peak = std::max(peak, std::abs(s));
        packet_.push_back(encode(s));
        if (packet_.size() >= static_cast<size_t>(PACKET)) _send();
        read_pos_ += step;
    }
    read_pos_ -= n;
    // Eases per batch, not per second: full-scale peaks lift a level of 0 to 0.4, then to 0.64.
    level += (std::min(static_cast<double>(peak), 1.0) - level) * LEVEL_EASE;
}

void voice::send_test_tone() {
    std::vector<uint8_t> data(PACKET);
    for (int i = 0; i < PACKET; ++i)
        data[static_cast<size_t>(i)] =
            encode(TONE_AMPLITUDE * static_cast<float>(std::sin(2.0 * M_PI * TONE_HZ * i / RATE)));
    if (sink)
        sink(data, false);
    else if (main && main->net)
        main->net->send_voice(data, false);
}

void voice::_process(double) {
    if (!main || !main->net || !tree()) return;
    const bool want = tree()->input().is_key_pressed(KEY) && !main->chat_open && main->net->can_send() &&
                      main->game_started;
    if (ok && input_) {
        // Once started the microphone stays on: restarting it costs the first words.
        if (want && !input_->started()) input_->start();
        // Frames are read even while the key is up, so that stale sound does not go out at the
        // next press.
        frames_.clear();
        input_->read(frames_);
        if (want) pack(frames_, input_->rate());
    }
    // Beyond this point the key state has just changed, so the missing microphone is reported once
    // per press and the partial packet flushed once on release.
    if (want == talking) return;
    talking = want;
    if (!want)
        _send();
    else if (!ok && main->hud)
        main->hud->add_feed("No se encuentra el micrófono", ORANGE);
}

}  // namespace vq
