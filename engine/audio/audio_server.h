#pragma once
// The sound output. Opens the default sound device; without one (headless
// machines, dedicated server, tests) it mixes into memory instead, advanced
// by update(), so sounds end, callbacks fire and players report "playing"
// just as they would through speakers. Players find the server through
// AudioServer::current(), the one made last (an inner one made while another
// lives takes over until it goes). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {

class AudioPlayback;
struct AudioVoice;
struct AudioBackend;

struct AudioOptions {
    // Mix into memory even when a sound device exists (tests).
    bool force_memory_mix = false;
    // Output rate when mixing into memory (a real device keeps its own).
    int mix_rate = 44100;
    // Sources that can play at once; requests beyond are dropped.
    int sources = 64;
};

// Levels of the last mixed block (memory mix only), 0..1 full scale.
struct MixLevels {
    float left_peak = 0, right_peak = 0;
    float left_rms = 0, right_rms = 0;
};

class AudioServer {
public:
    explicit AudioServer(AudioOptions options = {});
    ~AudioServer();
    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

    static AudioServer* current();

    // False when not even the memory mix could start (then every play is refused).
    bool ok() const;
    // True when mixing into memory rather than to speakers.
    bool is_memory_mix() const;
    // Output mix rate in Hz.
    int mix_rate() const;

    // Once a frame with real elapsed seconds: places 3D sounds, feeds
    // streams, mixes dt of sound when there is no device, then runs the
    // finished callbacks.
    void update(double dt);

    // The listener (usually the current camera's global transform; -z is ahead).
    void set_listener(const Transform3D& t);
    const Transform3D& listener() const { return listener_; }
    // Or a node whose global transform update() takes every frame (null: stop following).
    void follow_listener(Node3D* node) { listener_node_ = node; }

    // Master volume (the "Master" bus).
    void set_master_volume_db(float db) { set_bus_volume_db("Master", db); }
    float master_volume_db() const { return bus_volume_db("Master"); }
    // Buses: every bus but "Master" feeds the master. Adding an existing name does nothing.
    void add_bus(const std::string& name);
    bool has_bus(const std::string& name) const;
    void set_bus_volume_db(const std::string& name, float db);
    float bus_volume_db(const std::string& name) const;
    void set_bus_mute(const std::string& name, bool mute);
    bool bus_muted(const std::string& name) const;

    // Multiplies the pitch of every player (slow motion).
    void set_global_pitch(float factor);
    float global_pitch() const { return global_pitch_; }

    int sources_total() const;
    int sources_in_use() const;

    // The last block mixed into memory by update(): interleaved stereo floats.
    const std::vector<float>& last_mix() const { return last_mix_; }
    MixLevels mix_levels() const;

private:
    friend class AudioPlayback;
    friend class AudioPlayer3D;
    bool start_voice(AudioPlayback* p, double from);
    void stop_voice(AudioPlayback* p);
    void apply(AudioPlayback* p);
    float bus_gain(const std::string& name) const;
    void feed_voices();
    void place_voices();
    void render(int frames);

    std::unique_ptr<AudioBackend> be_;
    AudioOptions options_;
    Transform3D listener_;
    Weak<Node3D> listener_node_;
    float global_pitch_ = 1.0f;
    double render_carry_ = 0.0;
    std::vector<float> last_mix_;
};

}  // namespace eng
