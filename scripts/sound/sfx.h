#pragma once
// The sound bank: every sound of the game under a plain name (recordings from
// the sounds folder, synthesized effects for the rest, composed radio loops),
// one-shots, emitters for moving things, and its own engine, ambience, rain
// and radio players. Created at the start of play; takes no root reference.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/math.h"
#include "core/node.h"
#include "sound/synth.h"

namespace vq {

class sfx : public eng::Node {
public:
    using Stream = std::shared_ptr<eng::AudioStream>;

    static constexpr int RATE = synth::RATE;
    static constexpr const char* SND_DIR = "assets/sonidos";
    // Names whose recordings loop.
    static constexpr const char* LOOPS[] = {"engine", "engine_alt", "siren",    "siren2",     "alarm",
                                            "alarm_big", "amb_dia",  "amb_noche", "amb_lluvia", "crowd"};
    // Quiet one-shots are dropped while this many play.
    static constexpr int VOICE_CAP = 28;
    static constexpr double CAP_SPARED_DB = -10.0;
    static constexpr double GEARS[] = {0, 7, 14, 22, 31, 42, 60};

    struct Options {
        // Resource path of the recordings.
        std::string snd_dir = SND_DIR;
        // Prints the count of recordings (the self-check asks for it); by
        // default when "--prueba" is among the switches.
        std::optional<bool> self_check;
    };

    sfx();
    explicit sfx(Options options);
    ~sfx() override;

    // ---- tables others read ----
    std::map<std::string, std::vector<Stream>> real;  // recorded variants, in file-name order
    std::map<std::string, Stream> streams;           // one stream per name
    eng::AudioPlayer* radio_player = nullptr;
    int radio_cur = 0;
    std::map<std::string, int> radio_order;  // station key -> index of the song last started
    int _voices = 0;                          // non-positional one-shots playing

    // ---- one-shots and emitters ----
    void play(const std::string& nm, double volume_db = -6.0);
    // dur 0: once through; above 0: looping, freed after dur seconds of game time.
    void play_at(const std::string& nm, const eng::Vec3& pos, double dur = 0.0, double volume_db = 0.0);
    // Started at once, owned by `parent`; silent when the name is unknown.
    eng::AudioPlayer3D* make_3d(const std::string& nm, eng::Node* parent, double volume_db = -4.0);
    bool has(const std::string& nm) const;
    Stream _pick(const std::string& nm) const;

    // ---- continuous players, called every frame ----
    void engine(std::optional<double> speed);
    void ambience(bool night);
    void rain(bool on);
    void radio(int i);

    // ---- synthesis ----
    static Stream _make(double dur, const std::function<double(double)>& fn, bool loop);
    static Stream _music(int style);
    static Stream to_stream(SampleStream s);

    // Where the engine sound heads for a speed (m/s, sign ignored).
    struct EngineTarget {
        int gear;
        double rpm;
        double pitch;
        float volume_db;
    };
    static EngineTarget engine_target(double speed);

    // The players of the bank, for those who look (tests, the self-check).
    eng::AudioPlayer* engine_player() const { return engine_player_; }
    eng::AudioPlayer* ambience_player() const { return ambience_player_; }
    eng::AudioPlayer* rain_player() const { return rain_player_; }
    // True while the radio loops are being composed.
    bool composing() const;
    // Blocks until the composer is done (its loops still arrive through the frame update).
    void wait_composer();

    void _next_song();
    void _store_radio(int i, Stream loop);

    void _process(double delta) override;
    void _exit_tree() override;

private:
    // Finished loops, handed from the composer to the main thread.
    struct Mailbox {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<std::pair<int, SampleStream>> loops;
        bool done = false;
        std::atomic<bool> cancel{false};
    };
    struct Timed {
        eng::Weak<eng::AudioPlayer3D> player;
        double left;
    };

    void _load_recordings(const std::string& dir, bool report);
    void _start_composer();
    void _drain_composer();
    void _on_voice_done();
    eng::Node* _place_root();

    eng::AudioPlayer* engine_player_ = nullptr;
    eng::AudioPlayer* ambience_player_ = nullptr;
    eng::AudioPlayer* rain_player_ = nullptr;
    std::optional<bool> last_night_;
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<Timed> timed_;
};

}  // namespace vq
