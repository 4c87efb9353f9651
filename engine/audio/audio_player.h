#pragma once
// Sound players. AudioPlayer is heard the same everywhere; AudioPlayer3D
// sounds from its node's place and fades with distance to the listener. A
// player holds a sound source only while it plays; when the fixed pool of
// sources is spent, play() refuses and returns false.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/audio_stream.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {

class AudioServer;
struct AudioVoice;

// What both players share. All calls on the main thread.
class AudioPlayback {
public:
    AudioPlayback();
    virtual ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    void set_stream(std::shared_ptr<AudioStream> s);
    const std::shared_ptr<AudioStream>& stream() const { return stream_; }

    void set_volume_db(float db);
    float volume_db() const { return volume_db_; }
    // Speed and pitch factor (1 = as recorded); the server's global pitch multiplies it.
    void set_pitch_scale(float p);
    float pitch_scale() const { return pitch_; }
    // Bus by name; an unknown name plays on "Master".
    void set_bus(std::string bus);
    const std::string& bus() const { return bus_; }
    // Plays a looping stream once through, ignoring its loop flag.
    void set_play_once(bool on) { play_once_ = on; }
    bool play_once() const { return play_once_; }

    // Starts from `from` seconds (a looping stream wraps; past the end of
    // any other it finishes at the next update). False when there is no
    // stream, no audio server, or no free source (the request is dropped).
    bool play(double from = 0.0);
    void stop();
    bool is_playing() const;
    // Seconds into the stream (0 when stopped).
    double playback_position() const;

    // Runs on the main thread, from AudioServer::update, when a non-looping
    // sound reaches its end (not after stop()).
    void set_on_finished(std::function<void()> fn) { on_finished_ = std::move(fn); }
    // Frees the node (queue_free) once its sound has finished.
    void set_free_when_done(bool on) { free_when_done_ = on; }
    bool free_when_done() const { return free_when_done_; }

protected:
    // The node to free when done, and the place to sound from (null: everywhere).
    virtual Node* playback_node() = 0;
    virtual const Node3D* playback_place() const { return nullptr; }

private:
    friend class AudioServer;
    void finished();

    std::shared_ptr<AudioStream> stream_;
    float volume_db_ = 0.0f;
    float pitch_ = 1.0f;
    std::string bus_ = "Master";
    bool play_once_ = false;
    bool free_when_done_ = false;
    std::function<void()> on_finished_;

    // Distance settings, used by AudioPlayer3D.
    float unit_size_ = 10.0f;
    float max_distance_ = 0.0f;
    bool attenuation_ = true;
    float lowpass_hz_ = 0.0f;

    // Live voice on the server while playing (owned by the server).
    AudioVoice* voice_ = nullptr;
    AudioServer* server_ = nullptr;
    uint64_t serial_ = 0;

    friend class AudioPlayer3D;
};

class AudioPlayer : public Node, public AudioPlayback {
public:
    using Node::Node;

protected:
    Node* playback_node() override { return this; }
};

class AudioPlayer3D : public Node3D, public AudioPlayback {
public:
    using Node3D::Node3D;

    // Distance at which the sound is at full volume; beyond it the volume
    // falls as unit_size / distance (halving each time the distance doubles).
    void set_unit_size(float metres);
    float unit_size() const { return unit_size_; }
    // Silent beyond this distance (0 = no cut-off).
    void set_max_distance(float metres);
    float max_distance() const { return max_distance_; }
    // Off: the same volume at any distance (still placed left or right).
    void set_attenuation(bool on);
    bool attenuation() const { return attenuation_; }
    // Far sounds lose their treble: the lower cutoff_hz, the more muffled
    // with distance (0 = off, the default).
    void set_distance_lowpass(float cutoff_hz);
    float distance_lowpass() const { return lowpass_hz_; }

protected:
    Node* playback_node() override { return this; }
    const Node3D* playback_place() const override { return this; }
};

}  // namespace eng
