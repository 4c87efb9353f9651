/*
 * Fills two tables at creation, one of recorded variants and one with a single stream per name,
 * from which later requests by name are served. One-shots become short-lived player nodes, while
 * engine, ambience, rain and radio each steer one lasting player and can be called again and again
 * with the wanted state. Missing radio loops are composed on a worker that shares a mailbox with
 * the bank; _process collects them on the main thread and also counts down timed positional
 * sounds. Leaving the tree cancels the composer and waits for it.
 */
#include "sound/sfx.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/random.h"
#include "os/switches.h"
#include "os/worker_pool.h"

namespace vq {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string strip(std::string s, std::string_view tail) {
    if (ends_with(s, tail)) s.resize(s.size() - tail.size());
    return s;
}

bool loops_when_recorded(std::string_view nm) {
    for (const char* l : sfx::LOOPS)
        if (nm == l) return true;
    return false;
}

std::string station_key(int i) { return "radio" + std::to_string(i); }

// Effects made at creation before the engine player exists; the ambience
// loops follow it.
constexpr const char* FIRST_SOUNDS[] = {"siren", "alarm",   "engine", "cash",  "busted",  "click",
                                        "door",  "hit",     "levelup", "horn", "punch",   "swing",
                                        "thunder", "step",  "land",   "checkpoint"};
constexpr const char* AMBIENCE_SOUNDS[] = {"amb_dia", "amb_noche"};

}  // namespace

sfx::sfx() : sfx(Options{}) {}

sfx::sfx(Options options) : eng::Node("Sfx") {
    bool report = options.self_check.value_or(eng::switches().has("--prueba"));
    _load_recordings(options.snd_dir, report);

    // This overwrites the streams entry of a name that was also recorded, yet the recording still
    // wins because _pick looks in real first. The dereference needs each name listed here to be in
    // synth::SOUNDS, since sound() returns nothing for others.
    for (const char* nm : FIRST_SOUNDS) streams[nm] = to_stream(*synth::sound(nm));

    engine_player_ = make_child<eng::AudioPlayer>("engine");
    engine_player_->set_stream(_pick("engine"));
    engine_player_->set_volume_db(-14.0f);
    engine_player_->set_pitch_scale(1.0f);

    for (const char* nm : AMBIENCE_SOUNDS) streams[nm] = to_stream(*synth::sound(nm));

    ambience_player_ = make_child<eng::AudioPlayer>("ambience");
    ambience_player_->set_volume_db(-20.0f);

    radio_player = make_child<eng::AudioPlayer>("radio");
    radio_player->set_volume_db(-12.0f);
    radio_player->set_on_finished([this] {
        if (radio_cur != 0) _next_song();
    });

    rain_player_ = make_child<eng::AudioPlayer>("rain");
    rain_player_->set_volume_db(-80.0f);
    // Rain has no synthesized recipe: without a recording the player keeps no stream and rain()
    // returns at once. front() is valid because _load_recordings stores no empty list.
    if (auto it = real.find("amb_lluvia"); it != real.end()) rain_player_->set_stream(it->second.front());

    // One station without recordings is enough to start the composer, which then makes all three
    // loops.
    if (!(real.count("radio1") && real.count("radio2") && real.count("radio3"))) _start_composer();
}

sfx::~sfx() {
    wait_composer();
}

// ---- recordings ----------------------------------------------------------

void sfx::_load_recordings(const std::string& dir, bool report) {
    size_t files = 0;
    if (eng::res_is_dir(dir)) {
        for (const std::string& name : eng::res_list(dir)) {
            std::string folder = dir + "/" + name;
            if (!eng::res_is_dir(folder)) continue;
            std::vector<Stream> list;
            // a.wav and a.wav.import both reduce to a.wav, so the set keeps one variant from being
            // loaded twice and picked twice as often.
            std::set<std::string> seen;
            for (const std::string& entry : eng::res_list(folder)) {
                // An exported build lists its imported files under companion names.
                std::string file = strip(strip(entry, ".import"), ".remap");
                if (!seen.insert(file).second) continue;
                if (!ends_with(file, ".wav") && !ends_with(file, ".ogg") && !ends_with(file, ".mp3")) continue;
                std::string path = eng::res_real_path(folder + "/" + file);
                // A missing or broken file is reported by the loader and skipped.
                Stream s = eng::load_audio(path.empty() ? eng::res_dir() + "/" + folder + "/" + file : path);
                if (!s) continue;
                // Looping is decided by the folder's name, so all variants of a sound behave
                // alike.
                s->set_loop(loops_when_recorded(name));
                list.push_back(std::move(s));
            }
            if (list.empty()) continue;
            files += list.size();
            streams[name] = list.front();
            real[name] = std::move(list);
        }
    }
    if (report) eng::printf_line("[sonidos] grabados: {} tipos, {} archivos", real.size(), files);
}

// ---- lookup ---------------------------------------------------------------

bool sfx::has(const std::string& nm) const { return real.count(nm) != 0 || streams.count(nm) != 0; }

// Draws a recorded variant at random on each call, so repeated sounds vary. Falls back to the
// single stream, and returns null for an unknown name.
sfx::Stream sfx::_pick(const std::string& nm) const {
    if (auto it = real.find(nm); it != real.end() && !it->second.empty())
        return it->second[eng::rng().index(static_cast<uint32_t>(it->second.size()))];
    if (auto it = streams.find(nm); it != streams.end()) return it->second;
    return nullptr;
}

// ---- one-shots --------------------------------------------------------------

void sfx::play(const std::string& nm, double volume_db) {
    Stream s = _pick(nm);
    if (!s) return;
    // At 28 voices only sounds below -10 dB are refused: one at -12 dB is dropped, while one at
    // the default -6 dB plays as the 29th.
    if (_voices >= VOICE_CAP && volume_db < CAP_SPARED_DB) return;
    // Counted before play() so that either the finish callback or the failure branch below gives
    // the voice back.
    ++_voices;
    auto* p = make_child<eng::AudioPlayer>("voice");
    p->set_stream(std::move(s));
    p->set_volume_db(static_cast<float>(volume_db));
    p->set_pitch_scale(static_cast<float>(eng::rng().uniform(0.95, 1.05)));
    p->set_play_once(true);
    p->set_on_finished([this, p] {
        _on_voice_done();
        p->queue_free();
    });
    if (!p->play()) {
        // No free source: the sound is lost, and so is its voice.
        _on_voice_done();
        p->queue_free();
    }
}

void sfx::_on_voice_done() { _voices = std::max(0, _voices - 1); }

eng::Node* sfx::_place_root() {
    if (parent()) return parent();
    if (tree()) return tree()->root();
    return this;
}

void sfx::play_at(const std::string& nm, const eng::Vec3& pos, double dur, double volume_db) {
    Stream s = _pick(nm);
    if (!s) return;
    auto* p = _place_root()->make_child<eng::AudioPlayer3D>("sound_at");
    p->set_global_position(pos);
    p->set_stream(std::move(s));
    p->set_volume_db(static_cast<float>(volume_db));
    p->set_pitch_scale(static_cast<float>(eng::rng().uniform(0.94, 1.06)));
    p->set_unit_size(12.0f);
    p->set_max_distance(120.0f);
    // A timed sound keeps its stream's own looping and is ended by _process; an untimed one frees
    // itself after a single pass. Neither counts as a voice.
    if (dur > 0.0) {
        timed_.push_back({p, dur});
    } else {
        p->set_play_once(true);
        p->set_free_when_done(true);
    }
    // A sound that failed to start would not finish and so not free itself; a timed one is left
    // for its countdown to remove.
    if (!p->play() && dur <= 0.0) p->queue_free();
}

eng::AudioPlayer3D* sfx::make_3d(const std::string& nm, eng::Node* parent, double volume_db) {
    if (!parent) return nullptr;
    auto* p = parent->make_child<eng::AudioPlayer3D>("emitter");
    p->set_stream(_pick(nm));
    p->set_volume_db(static_cast<float>(volume_db));
    p->set_pitch_scale(1.0f);
    p->set_unit_size(14.0f);
    p->set_max_distance(160.0f);
    p->play();
    return p;
}

// ---- engine ------------------------------------------------------------------

sfx::EngineTarget sfx::engine_target(double speed) {
    double v = std::abs(speed);
    // The gear is the index of the last threshold passed, held to 5 so that gear + 1 stays inside
    // the table. At 10 m/s: gear 1, rpm (10 - 7) / 7 = 0.43, pitch 0.62 + 0.41 + 0.06 = 1.09,
    // volume -14 dB. At exactly 7 it is still gear 0, with rpm 1.
    int gear = 0;
    while (gear < 5 && v > GEARS[gear + 1]) ++gear;
    double rpm = std::clamp((v - GEARS[gear]) / (GEARS[gear + 1] - GEARS[gear]), 0.0, 1.0);
    return {gear, rpm, 0.62 + 0.95 * rpm + 0.06 * gear, static_cast<float>(-17.0 + 7.0 * rpm)};
}

void sfx::engine(std::optional<double> speed) {
    if (!speed) {
        if (engine_player_->is_playing()) engine_player_->stop();
        return;
    }
    if (!engine_player_->is_playing()) engine_player_->play();
    EngineTarget t = engine_target(*speed);
    float pitch = engine_player_->pitch_scale();
    // Closes a quarter of the gap per call, so a gear change glides: from 1.0 toward 1.4 the pitch
    // goes to 1.1, then 1.175. The rate follows the number of calls, not elapsed time.
    engine_player_->set_pitch_scale(pitch + (static_cast<float>(t.pitch) - pitch) * 0.25f);
    engine_player_->set_volume_db(t.volume_db);
}

// ---- ambience and rain ----------------------------------------------------------

void sfx::ambience(bool night) {
    // Acts only on a change, so the loop is not restarted on every call; the empty optional makes
    // the first call count as a change.
    if (last_night_ && *last_night_ == night) return;
    last_night_ = night;
    ambience_player_->stop();
    ambience_player_->set_stream(_pick(night ? "amb_noche" : "amb_dia"));
    ambience_player_->set_volume_db(night ? -16.0f : -14.0f);
    ambience_player_->play();
}

void sfx::rain(bool on) {
    if (!rain_player_->stream()) return;
    if (on && !rain_player_->is_playing()) rain_player_->play();
    const float target = on ? -12.0f : -80.0f;
    const float vol = rain_player_->volume_db();
    // Fades by 0.6 dB per call, about 113 calls from -80 to -12. The 0.5 dB tolerance is wider
    // than half a step, so the volume settles instead of swinging around the target.
    if (std::abs(vol - target) > 0.5f) {
        rain_player_->set_volume_db(vol + (target > vol ? 0.6f : -0.6f));
    } else if (!on && rain_player_->is_playing()) {
        rain_player_->stop();
    }
}

// ---- radio ------------------------------------------------------------------------

void sfx::radio(int i) {
    if (i == radio_cur) return;
    // Set before the rest because _next_song reads it, and the finish callback uses 0 to tell that
    // the radio is off.
    radio_cur = i;
    radio_player->stop();
    if (i == 0) return;
    _next_song();
}

void sfx::_next_song() {
    const std::string key = station_key(radio_cur);
    if (auto it = real.find(key); it != real.end() && !it->second.empty()) {
        const int n = static_cast<int>(it->second.size());
        auto last = radio_order.find(key);
        // The first visit starts from a random index; later ones continue from the last song
        // started and wrap round: with 3 songs, 2 is followed by 0. A single song repeats.
        int from = last != radio_order.end() ? last->second : static_cast<int>(eng::rng().index(static_cast<uint32_t>(n)));
        int next = (from + 1) % n;
        radio_order[key] = next;
        radio_player->stop();
        radio_player->set_stream(it->second[static_cast<size_t>(next)]);
        radio_player->play();
        return;
    }
    // With neither songs nor a finished loop the radio stays silent until _store_radio brings the
    // loop and starts it.
    if (auto it = streams.find(key); it != streams.end()) {
        radio_player->stop();
        radio_player->set_stream(it->second);
        radio_player->play();
    }
}

void sfx::_store_radio(int i, Stream loop) {
    if (!loop) return;
    const std::string key = station_key(i);
    streams[key] = std::move(loop);
    // A station with recorded songs keeps playing them.
    if (radio_cur == i && !radio_player->is_playing() && !real.count(key)) _next_song();
}

// ---- composer ------------------------------------------------------------------------

void sfx::_start_composer() {
    mailbox_ = std::make_shared<Mailbox>();
    auto job = [box = mailbox_] {
        // Whatever happens, the bank must be able to stop waiting.
        struct Done {
            Mailbox& box;
            ~Done() {
                std::lock_guard lock(box.mutex);
                box.done = true;
                box.cv.notify_all();
            }
        } done{*box};
        // cancel is read between styles, so a loop already being computed is finished first.
        for (int style = 1; style <= 3 && !box->cancel; ++style) {
            // Composed before the lock is taken, so the frame's drain does not wait for a whole
            // piece.
            std::optional<SampleStream> loop = synth::music(style);
            std::lock_guard lock(box->mutex);
            if (loop) box->loops.emplace_back(style, std::move(*loop));
        }
    };
    eng::workers().submit(std::move(job));
}

bool sfx::composing() const {
    if (!mailbox_) return false;
    std::lock_guard lock(mailbox_->mutex);
    return !mailbox_->done;
}

void sfx::wait_composer() {
    if (!mailbox_) return;
    std::unique_lock lock(mailbox_->mutex);
    mailbox_->cv.wait(lock, [&] { return mailbox_->done; });
}

void sfx::_drain_composer() {
    if (!mailbox_) return;
    std::vector<std::pair<int, SampleStream>> loops;
    {
        // Swapping under the lock keeps it short; converting and storing happen after it is
        // released.
        std::lock_guard lock(mailbox_->mutex);
        loops.swap(mailbox_->loops);
    }
    for (auto& [style, loop] : loops) _store_radio(style, to_stream(std::move(loop)));
}

// ---- frame -------------------------------------------------------------------------------

void sfx::_process(double delta) {
    _drain_composer();
    for (auto it = timed_.begin(); it != timed_.end();) {
        eng::AudioPlayer3D* p = it->player.get();
        it->left -= delta;
        // The weak handle is null when the node was already freed with its owner; only the entry
        // is dropped then.
        if (!p || p->is_queued_for_deletion()) {
            it = timed_.erase(it);
        } else if (it->left <= 0.0) {
            p->stop();
            p->queue_free();
            it = timed_.erase(it);
        } else {
            ++it;
        }
    }
}

void sfx::_exit_tree() {
    // Raised before waiting, or the wait would last through all the remaining styles.
    if (mailbox_) mailbox_->cancel = true;
    wait_composer();
}

// ---- synthesis ------------------------------------------------------------------------------

sfx::Stream sfx::to_stream(SampleStream s) {
    bool loop = s.loop;
    return eng::AudioSample::make(std::move(s.samples), 1, RATE, loop);
}

sfx::Stream sfx::_make(double dur, const std::function<double(double)>& fn, bool loop) {
    return to_stream(synth::make(dur, fn, loop));
}

sfx::Stream sfx::_music(int style) {
    std::optional<SampleStream> s = synth::music(style);
    return s ? to_stream(std::move(*s)) : nullptr;
}

}  // namespace vq
