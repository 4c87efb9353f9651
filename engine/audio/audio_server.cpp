/*
 * Plays sounds through OpenAL, on a real device or, without one, by mixing into memory. A player's
 * play() asks the current server for a voice, which borrows a source from a fixed pool, while
 * update() moves voices, refills streamed ones, renders the memory mix and retires those that
 * ended. Server and player point at each other while a voice lives, and stop_voice cuts both
 * links. Players are also listed by serial number, so the server can tell whether one still exists
 * after a callback has run. OpenAL calls act on the context that is current, hence the scopes
 * around them.
 */
#include "audio/audio_server.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

#include "audio/audio_player.h"
#include "os/log.h"

#ifndef AL_LOOP_POINTS_SOFT
// Fallback for headers without the name; whether the running library supports loop points is asked
// when a server opens.
#define AL_LOOP_POINTS_SOFT 0x2015
#endif

namespace eng {

namespace {

// Servers alive, oldest first; the last is the current one.
std::vector<AudioServer*> g_servers;
// Kept equal to the last entry of g_servers, or null when there is none.
AudioServer* g_current = nullptr;
// Counted up before use, so no server with sound has epoch 0, which stands for "no device
// buffers".
uint64_t g_epoch_counter = 0;
uint64_t g_current_epoch = 0;

// Frames per streamed buffer and how many are queued per voice.
constexpr int STREAM_CHUNK = 4096;
// Four chunks of 4096 frames hold about 0.37 s at 44100 Hz, the longest gap between updates that a
// file voice survives without running dry.
constexpr int STREAM_BUFFERS = 4;
// Generators are fed in small pieces so a voice starts soon after it arrives.
constexpr int GENERATOR_CHUNK = 1024;
// The memory mix renders in slices so streams are refilled in between.
constexpr int RENDER_SLICE = 1024;
// A long hitch does not stall the frame mixing seconds of sound.
constexpr double MAX_RENDER_SECONDS = 1.0;

ALenum format_for(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

// Every live playback by serial, so callbacks can tell whether one still exists.
std::unordered_map<uint64_t, AudioPlayback*>& live_playbacks() {
    // Built on first use, so a player constructed during static initialisation still finds a ready
    // map.
    static std::unordered_map<uint64_t, AudioPlayback*> m;
    return m;
}
// Serials are not reused, so an old one cannot match a new player that landed at the same address.
uint64_t g_playback_serial = 0;

}  // namespace

// Called by AudioSample's destructor.
void release_device_buffer(uint32_t buffer, uint64_t epoch) {
    // Buffer numbers mean something only on the device that made them. With another epoch current,
    // the same number could name a different sample's buffer, so nothing is deleted then.
    if (buffer != 0 && epoch != 0 && epoch == g_current_epoch && g_current) {
        ALuint b = buffer;
        alDeleteBuffers(1, &b);
        alGetError();
    }
}

struct Bus {
    float volume_db = 0.0f;
    bool mute = false;
};

// One sounding playback. The server owns it through AudioBackend::voices and the player holds a
// plain pointer in voice_. Its own share of the stream keeps the sample or generator alive while
// the source uses it.
struct AudioVoice {
    AudioPlayback* owner = nullptr;
    uint64_t serial = 0;
    ALuint source = 0;
    ALuint filter = 0;
    std::shared_ptr<AudioStream> stream;
    bool loop = false;
    // Streamed voices (files and generators).
    SNDFILE* file = nullptr;
    std::vector<ALuint> buffers;       // all buffers owned by this voice
    std::vector<ALuint> free_buffers;  // not queued
    // Kept in step with the source's queue: a start is pushed for each filled buffer and popped
    // for each unqueued one. playback_position() depends on the front entry.
    std::deque<int64_t> queued_starts;  // first stream frame of each queued buffer
    int64_t next_frame = 0;             // next frame to decode
    // Nothing is left to decode, though queued buffers may still be sounding; done comes later,
    // once they have played out.
    bool eof = false;
    // Marks the voice for update() to retire.
    bool done = false;
};

struct AudioBackend {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool memory = false;
    int rate = 44100;
    uint64_t epoch = 0;
    bool loop_points = false;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    // Null means no filters at all; the other filter pointers are used only behind a filter made
    // with this one.
    LPALGENFILTERS gen_filters = nullptr;
    LPALDELETEFILTERS delete_filters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;
    std::vector<ALuint> sources;
    // Used as a stack: start_voice takes from the back and stop_voice returns there.
    std::vector<ALuint> free_sources;
    std::vector<std::unique_ptr<AudioVoice>> voices;
    std::map<std::string, Bus, std::less<>> buses;
    std::vector<float> scratch;
};

namespace {
// Makes a server's context current for the calls in scope (two servers may
// be alive at once), then restores the previous one.
class ContextScope {
public:
    // With c null or already current, prev_ ends up equal to c and the destructor has nothing to
    // restore.
    explicit ContextScope(ALCcontext* c) : prev_(alcGetCurrentContext()) {
        if (c && c != prev_) alcMakeContextCurrent(c);
        else prev_ = c;
        mine_ = c;
    }
    ~ContextScope() {
        if (mine_ && prev_ != mine_) alcMakeContextCurrent(prev_);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ALCcontext* prev_;
    ALCcontext* mine_;
};
}  // namespace

// ---- server --------------------------------------------------------------------

AudioServer* AudioServer::current() { return g_current; }

AudioServer::AudioServer(AudioOptions options) : be_(std::make_unique<AudioBackend>()), options_(options) {
    // Has to exist from the start, since bus_gain() looks it up with at(), which throws on a
    // missing key.
    be_->buses["Master"] = Bus{};
    options_.sources = std::clamp(options_.sources, 1, 256);
    options_.mix_rate = std::clamp(options_.mix_rate, 8000, 192000);

    // A zero-terminated list of wishes. The device may grant fewer sources, so the loop further
    // down counts what it really gives.
    const ALCint source_attrs[] = {ALC_MONO_SOURCES, options_.sources, ALC_STEREO_SOURCES, options_.sources, 0};
    if (!options_.force_memory_mix) {
        be_->device = alcOpenDevice(nullptr);
        if (be_->device) {
            be_->context = alcCreateContext(be_->device, source_attrs);
            if (!be_->context) {
                alcCloseDevice(be_->device);
                be_->device = nullptr;
            }
        }
    }
    // Reached when the memory mix is forced or when no real device or context could be opened.
    if (!be_->device && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        auto open_loopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        be_->render_samples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open_loopback && be_->render_samples) be_->device = open_loopback(nullptr);
        if (be_->device) {
            // Plain stereo panning, no head model: the memory mix is the same on every machine.
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY, options_.mix_rate, ALC_HRTF_SOFT, ALC_FALSE,
                                    ALC_MONO_SOURCES, options_.sources, ALC_STEREO_SOURCES, options_.sources, 0};
            be_->context = alcCreateContext(be_->device, attrs);
            if (!be_->context) {
                alcCloseDevice(be_->device);
                be_->device = nullptr;
            } else {
                be_->memory = true;
            }
        }
    }
    // Registered even without sound, so current() is not null and play() fails in start_voice
    // through ok().
    g_servers.push_back(this);
    g_current = this;
    if (!be_->context) {
        print_line("[sonido] no hay salida de sonido: todo se reproducirá en silencio");
        g_current_epoch = 0;
        return;
    }
    alcMakeContextCurrent(be_->context);
    ALCint freq = 0;
    alcGetIntegerv(be_->device, ALC_FREQUENCY, 1, &freq);
    // The device may run at another rate than the one asked for; rendering and mix_rate() use the
    // real one.
    be_->rate = freq > 0 ? freq : options_.mix_rate;
    be_->loop_points = alIsExtensionPresent("AL_SOFT_loop_points");
    if (alcIsExtensionPresent(be_->device, "ALC_EXT_EFX")) {
        be_->gen_filters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        be_->delete_filters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
        be_->filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        be_->filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
        // All or nothing: one missing function switches filtering off, so apply() needs to test
        // gen_filters alone.
        if (!be_->gen_filters || !be_->delete_filters || !be_->filteri || !be_->filterf) be_->gen_filters = nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (int i = 0; i < options_.sources; ++i) {
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) break;
        be_->sources.push_back(s);
    }
    // Reversed so that back() is the first source made: 1, 2, 3 is stored as 3, 2, 1 and 1 is
    // handed out first.
    be_->free_sources.assign(be_->sources.rbegin(), be_->sources.rend());
    be_->epoch = ++g_epoch_counter;
    g_current_epoch = be_->epoch;
    set_listener(Transform3D{});
}

// Voices go first, because stopping them needs the sources and the context. That also nulls each
// player's voice_, and players touch server_ only while voice_ is set, so the pointer they keep is
// not followed again.
AudioServer::~AudioServer() {
    while (!be_->voices.empty()) stop_voice(be_->voices.back()->owner);
    if (be_->context) {
        alcMakeContextCurrent(be_->context);
        if (!be_->sources.empty()) alDeleteSources(ALsizei(be_->sources.size()), be_->sources.data());
        // A context must not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(be_->context);
    }
    if (be_->device) alcCloseDevice(be_->device);
    std::erase(g_servers, this);
    // The server made before this one takes over again.
    g_current = g_servers.empty() ? nullptr : g_servers.back();
    // If an older server is the one closing, the newest simply stays current. Its context still
    // has to be made current again below, since this destructor has just cleared it.
    g_current_epoch = g_current ? g_current->be_->epoch : 0;
    if (g_current && g_current->be_->context) alcMakeContextCurrent(g_current->be_->context);
}

bool AudioServer::ok() const { return be_->context != nullptr; }
bool AudioServer::is_memory_mix() const { return be_->memory; }
int AudioServer::mix_rate() const { return be_->rate; }
int AudioServer::sources_total() const { return int(be_->sources.size()); }
int AudioServer::sources_in_use() const { return int(be_->sources.size() - be_->free_sources.size()); }

// The transform is kept even without sound. Fading reads listener_ in apply(), so placed voices
// follow the move only at the next place_voices(), which update() runs right after this.
void AudioServer::set_listener(const Transform3D& t) {
    listener_ = t;
    if (!ok()) return;
    ContextScope scope(be_->context);
    Vec3 at = t.xform_dir(Vec3(0, 0, -1));
    Vec3 up = t.xform_dir(Vec3(0, 1, 0));
    float orient[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, t.origin.x, t.origin.y, t.origin.z);
    alListenerfv(AL_ORIENTATION, orient);
}

// Adding a name that exists leaves its volume and mute as they are.
void AudioServer::add_bus(const std::string& name) { be_->buses.try_emplace(name); }
bool AudioServer::has_bus(const std::string& name) const { return be_->buses.count(name) != 0; }

void AudioServer::set_bus_volume_db(const std::string& name, float db) {
    auto it = be_->buses.find(name);
    if (it == be_->buses.end()) return;
    it->second.volume_db = db;
    // Voices on other buses are reapplied too, because a change to Master reaches them all.
    for (auto& v : be_->voices) apply(v->owner);
}

float AudioServer::bus_volume_db(const std::string& name) const {
    auto it = be_->buses.find(name);
    return it == be_->buses.end() ? 0.0f : it->second.volume_db;
}

void AudioServer::set_bus_mute(const std::string& name, bool mute) {
    auto it = be_->buses.find(name);
    if (it == be_->buses.end()) return;
    it->second.mute = mute;
    for (auto& v : be_->voices) apply(v->owner);
}

bool AudioServer::bus_muted(const std::string& name) const {
    auto it = be_->buses.find(name);
    return it != be_->buses.end() && it->second.mute;
}

// Linear factors multiply, so Master at 0.5 and a bus at 0.5 give 0.25. An unknown name adds no
// factor and so sounds like Master; a mute on either side gives 0.
float AudioServer::bus_gain(const std::string& name) const {
    const Bus& master = be_->buses.at("Master");
    float g = master.mute ? 0.0f : db_to_linear(master.volume_db);
    if (name != "Master") {
        auto it = be_->buses.find(name);
        if (it != be_->buses.end()) g *= it->second.mute ? 0.0f : db_to_linear(it->second.volume_db);
    }
    return g;
}

void AudioServer::set_global_pitch(float factor) {
    global_pitch_ = std::max(factor, 0.0f);
    for (auto& v : be_->voices) apply(v->owner);
}

// Settings of a playing voice: gain, pitch, place.
void AudioServer::apply(AudioPlayback* p) {
    // A player without a voice has nothing to update; start_voice applies its settings when it
    // plays.
    AudioVoice* v = p ? p->voice_ : nullptr;
    if (!v) return;
    ContextScope scope(be_->context);
    float gain = db_to_linear(p->volume_db_) * bus_gain(p->bus_);
    const Node3D* place = p->playback_place();
    // OpenAL only places the sound left or right; the fading is ours, so it
    // is the same for stereo streams and ends in silence past the maximum
    // distance (OpenAL's clamped models would hold the last gain).
    alSourcef(v->source, AL_ROLLOFF_FACTOR, 0.0f);
    float treble = 1.0f;
    if (place) {
        Vec3 pos = place->global_position();
        alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(v->source, AL_POSITION, pos.x, pos.y, pos.z);
        float d = glm::length(pos - listener_.origin);
        float unit = std::max(p->unit_size_, 0.01f);
        // Full volume up to unit, then falling: with unit 10, a distance of 5 gives 1, 20 gives
        // 0.5 and 40 gives 0.25.
        float fade = unit / std::max(d, unit);
        if (p->attenuation_) gain *= fade;
        // Holds with attenuation off as well, so such a sound keeps its volume up to the limit and
        // then cuts out.
        if (p->max_distance_ > 0.0f && d > p->max_distance_) gain = 0.0f;
        // The exponent grows as the cutoff falls. At fade 0.5, a cutoff of 5000 gives treble 0.5
        // and one of 2500 gives 0.25. The floor of 0.01 keeps a trace of treble.
        if (p->lowpass_hz_ > 0.0f) treble = std::clamp(std::pow(fade, 5000.0f / p->lowpass_hz_), 0.01f, 1.0f);
    } else {
        // Relative to the listener at distance zero, so an unplaced sound is heard the same
        // wherever the listener goes.
        alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(v->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    // Made only when treble is first lost. From then on it is updated even at treble 1, or a sound
    // that came near again would stay muffled.
    if (treble < 1.0f && be_->gen_filters && v->filter == 0) {
        be_->gen_filters(1, &v->filter);
        be_->filteri(v->filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        if (alGetError() != AL_NO_ERROR) v->filter = 0;
    }
    if (v->filter) {
        be_->filterf(v->filter, AL_LOWPASS_GAIN, 1.0f);
        be_->filterf(v->filter, AL_LOWPASS_GAINHF, treble);
        // A source takes over the filter's values when it is attached, so it is attached again
        // after each change.
        alSourcei(v->source, AL_DIRECT_FILTER, ALint(v->filter));
    }
    alSourcef(v->source, AL_GAIN, gain);
    float pitch = std::max(p->pitch_ * global_pitch_, 0.001f);
    if (global_pitch_ <= 0.0f || p->pitch_ <= 0.0f) {
        // A frozen sound holds still rather than crawling.
        alSourcef(v->source, AL_PITCH, 0.001f);
    } else {
        alSourcef(v->source, AL_PITCH, pitch);
    }
    // Clears the error flag, so that a later check sees only errors from its own calls.
    alGetError();
}

namespace {

// Decodes the next chunk of a file voice into buf; false at the end.
bool fill_from_file(AudioVoice& v, ALuint buf, int rate) {
    // Reads until the chunk is full, the file ends or a loop wraps. A looping file of 10000 frames
    // gives buffers of 4096, 4096 and 1808 frames starting at 0, 4096 and 8192, and the next one
    // starts at 0 again.
    const int ch = v.stream->channels();
    std::vector<short> pcm(size_t(STREAM_CHUNK) * ch);
    sf_count_t have = 0;
    int64_t start = v.next_frame;
    while (have < STREAM_CHUNK && !v.eof) {
        sf_count_t got = sf_readf_short(v.file, pcm.data() + have * ch, STREAM_CHUNK - have);
        if (got > 0) {
            have += got;
            v.next_frame += got;
            continue;
        }
        // next_frame is 0 right after a rewind, so a file that yields no frames falls through to
        // eof instead of rewinding forever.
        if (v.loop && sf_seek(v.file, 0, SEEK_SET) == 0 && v.next_frame > 0) {
            v.next_frame = 0;
            // The previous buffer ended exactly at the end of the file, so this one belongs wholly
            // to the new pass.
            if (have == 0) start = 0;
            else break;  // keep each buffer within one pass so positions stay right
        } else {
            v.eof = true;
        }
    }
    if (have == 0) return false;
    alBufferData(buf, format_for(ch), pcm.data(), ALsizei(have * ch * sizeof(short)), rate);
    v.queued_starts.push_back(start);
    return true;
}

// Getting 0 frames means nothing is ready now, not the end. No code marks a generator voice done,
// so it holds its source until it is stopped.
bool fill_from_generator(AudioVoice& v, ALuint buf) {
    auto* gen = static_cast<AudioGenerator*>(v.stream.get());
    std::vector<int16_t> pcm;
    size_t got = gen->pull(pcm, GENERATOR_CHUNK);
    if (got == 0) return false;
    alBufferData(buf, format_for(gen->channels()), pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), gen->rate());
    v.queued_starts.push_back(v.next_frame);
    v.next_frame += int64_t(got);
    return true;
}

// Unqueues spent buffers and queues fresh ones; restarts a source that ran dry.
void feed(AudioVoice& v) {
    // Samples play from one attached buffer and have no queue. The caller must have made the
    // server's context current.
    if (v.stream->kind() == AudioStream::Kind::sample || v.done) return;
    ALint processed = 0;
    alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v.source, 1, &b);
        if (alGetError() != AL_NO_ERROR) break;
        v.free_buffers.push_back(b);
        if (!v.queued_starts.empty()) v.queued_starts.pop_front();
    }
    // A buffer leaves the free list only once it is filled, so one that found no data is tried
    // again at the next feed.
    while (!v.free_buffers.empty()) {
        ALuint b = v.free_buffers.back();
        bool filled = v.stream->kind() == AudioStream::Kind::file ? fill_from_file(v, b, v.stream->rate())
                                                                  : fill_from_generator(v, b);
        if (!filled) break;
        v.free_buffers.pop_back();
        alSourceQueueBuffers(v.source, 1, &b);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
    // A new source is in its initial state and one that ran dry is stopped; both start here as
    // soon as something is queued. A paused source is left alone.
    if (state != AL_PLAYING && state != AL_PAUSED) {
        if (queued > 0) {
            alSourcePlay(v.source);
        } else if (v.stream->kind() == AudioStream::Kind::file && v.eof) {
            v.done = true;
        }
    }
    alGetError();
}

}  // namespace

// The source is only looked at until every step that can fail is past, and popped from the pool
// after that, so an early return leaves the pool whole.
bool AudioServer::start_voice(AudioPlayback* p, double from) {
    if (!ok() || !p->stream_) return false;
    ContextScope scope(be_->context);
    if (be_->free_sources.empty()) return false;
    const auto& stream = p->stream_;
    auto v = std::make_unique<AudioVoice>();
    v->owner = p;
    v->stream = stream;
    v->loop = stream->loop() && !p->play_once_;
    from = std::max(from, 0.0);

    ALuint src = be_->free_sources.back();
    // Pooled sources keep the state of their last voice; rewinding and detaching the old buffer
    // gives a fresh start.
    alSourceRewind(src);
    alSourcei(src, AL_BUFFER, 0);
    // The usual ceiling of 1 would swallow volumes above 0 dB; 16 leaves room for about +24 dB.
    alSourcef(src, AL_MAX_GAIN, 16.0f);
    alGetError();

    if (stream->kind() == AudioStream::Kind::sample) {
        auto* s = static_cast<AudioSample*>(stream.get());
        if (s->frame_count() == 0) return false;
        // The sample is uploaded once per server and shared by later plays; a buffer from another
        // epoch is unknown here, so the data is uploaded again.
        if (s->device_buffer_ == 0 || s->device_epoch_ != be_->epoch) {
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, format_for(s->channels()), s->data().data(),
                         ALsizei(s->data().size() * sizeof(int16_t)), s->rate());
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &b);
                alGetError();
                return false;
            }
            // Needed only when the loop is not the whole sample, and set while no source uses the
            // buffer yet. Without the extension the whole sample repeats.
            if (be_->loop_points && (s->loop_begin() != 0 || s->loop_end() != s->frame_count())) {
                ALint pts[2] = {ALint(s->loop_begin()), ALint(s->loop_end())};
                alBufferiv(b, AL_LOOP_POINTS_SOFT, pts);
                alGetError();
            }
            s->device_buffer_ = b;
            s->device_epoch_ = be_->epoch;
        }
        // The voice is still created, so that the finished callback comes from update() and not
        // from inside play().
        if (from >= s->length() && !v->loop) v->done = true;
        alSourcei(src, AL_BUFFER, ALint(s->device_buffer_));
        alSourcei(src, AL_LOOPING, v->loop ? AL_TRUE : AL_FALSE);
        if (from > 0.0 && !v->done) {
            double len = s->length();
            // A loop of 3 s started at 7 s begins at 1 s.
            double at = from < len ? from : std::fmod(from, len);
            alSourcef(src, AL_SEC_OFFSET, float(at));
        }
    } else {
        // A looping source does not report its buffers as processed, so the queue would never be
        // refilled; fill_from_file does the looping instead.
        alSourcei(src, AL_LOOPING, AL_FALSE);
        if (stream->kind() == AudioStream::Kind::file) {
            auto* f = static_cast<AudioFileStream*>(stream.get());
            SF_INFO info{};
            // Each voice opens the file for itself, so several players can share one stream at
            // different positions. stop_voice closes it.
            v->file = sf_open(f->path().c_str(), SFM_READ, &info);
            if (!v->file) {
                printf_line("[sonido] no se puede abrir {}: {}", f->path(), sf_strerror(nullptr));
                return false;
            }
            // 2.5 s at 44100 Hz is frame 110250. A generator has no such step and ignores from.
            int64_t start = int64_t(from * f->rate());
            if (start > 0 && f->frame_count() > 0) {
                if (start >= f->frame_count()) {
                    if (v->loop) start %= f->frame_count();
                    else v->eof = true;  // ends at the next update
                }
                if (sf_seek(v->file, start, SEEK_SET) < 0) start = 0;
                v->next_frame = start;
            }
        }
        v->buffers.resize(STREAM_BUFFERS);
        alGenBuffers(STREAM_BUFFERS, v->buffers.data());
        v->free_buffers = v->buffers;
    }
    // Nothing below fails, so from here the source belongs to the voice.
    be_->free_sources.pop_back();
    v->source = src;
    v->serial = p->serial_;
    // Stays valid when the voices vector grows, because the vector holds pointers and the voice
    // itself does not move.
    p->voice_ = v.get();
    p->server_ = this;
    be_->voices.push_back(std::move(v));
    // Needs voice_ and source set, and comes before playing so that the first moment already has
    // the right volume and place.
    apply(p);
    AudioVoice& voice = *be_->voices.back();
    if (voice.done) {
        // Started past its end: nothing to hear, it finishes at the next update.
    } else if (voice.stream->kind() == AudioStream::Kind::sample) {
        alSourcePlay(src);
    } else {
        feed(voice);  // queues what there is and starts the source
    }
    alGetError();
    return true;
}

// Ends a voice without calling finished(), so the callback does not run for a plain stop. The
// source has to be stopped and its buffers detached first, since buffers and filters still in use
// cannot be deleted.
void AudioServer::stop_voice(AudioPlayback* p) {
    if (!p || !p->voice_) return;
    ContextScope scope(be_->context);
    AudioVoice* v = p->voice_;
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    if (v->filter) {
        alSourcei(v->source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        be_->delete_filters(1, &v->filter);
    }
    // Empty for a sample voice, whose buffer belongs to the AudioSample and stays for the next
    // play.
    if (!v->buffers.empty()) alDeleteBuffers(ALsizei(v->buffers.size()), v->buffers.data());
    if (v->file) sf_close(v->file);
    alGetError();
    be_->free_sources.push_back(v->source);
    p->voice_ = nullptr;
    auto it = std::find_if(be_->voices.begin(), be_->voices.end(), [&](auto& u) { return u.get() == v; });
    // Destroys the voice and shifts the vector, so this must not be called from a loop over
    // voices.
    if (it != be_->voices.end()) be_->voices.erase(it);
}

// Nodes move without telling the server, so placed voices are reapplied at every update.
void AudioServer::place_voices() {
    for (auto& v : be_->voices)
        if (v->owner->playback_place()) apply(v->owner);
}

void AudioServer::feed_voices() {
    for (auto& v : be_->voices) feed(*v);
}

void AudioServer::render(int frames) {
    // Cleared even when nothing is rendered, so mix_levels() describes the latest call only.
    last_mix_.clear();
    if (!be_->memory || frames <= 0) return;
    last_mix_.reserve(size_t(frames) * 2);
    be_->scratch.resize(size_t(RENDER_SLICE) * 2);
    while (frames > 0) {
        int n = std::min(frames, RENDER_SLICE);
        // A generator queues at most 4096 frames, so one long render would run it dry. 2500 frames
        // become slices of 1024, 1024 and 452, with a refill before each.
        feed_voices();
        be_->render_samples(be_->device, be_->scratch.data(), n);
        last_mix_.insert(last_mix_.end(), be_->scratch.begin(), be_->scratch.begin() + n * 2);
        frames -= n;
    }
}

void AudioServer::update(double dt) {
    if (!ok()) return;
    ContextScope scope(be_->context);
    // Comes before place_voices(), which measures distances from the listener. Without a node the
    // last transform stays.
    if (Node3D* n = listener_node_.get()) set_listener(n->global_transform());
    place_voices();
    feed_voices();
    if (be_->memory) {
        // The fraction of a frame is carried over so the mix keeps pace with time: at 22050 Hz,
        // steps of 1/60 s want 367.5 frames and give 367, then 368.
        double want = std::clamp(dt, 0.0, MAX_RENDER_SECONDS) * be_->rate + render_carry_;
        int frames = int(want);
        render_carry_ = want - frames;
        render(frames);
    }
    // Voices that reached their end.
    std::vector<uint64_t> ended;
    // Only collects serials; stopping a voice here would erase from the vector being walked.
    for (auto& v : be_->voices) {
        if (v->stream->kind() == AudioStream::Kind::sample) {
            ALint state = 0;
            alGetSourcei(v->source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) v->done = true;
        } else {
            // Fed again after rendering, so a file that has just played out is noticed in this
            // update.
            feed(*v);
        }
        if (v->done) ended.push_back(v->serial);
    }
    alGetError();
    for (uint64_t serial : ended) {
        auto it = live_playbacks().find(serial);
        // An earlier callback in this loop may have destroyed this player.
        if (it == live_playbacks().end()) continue;
        AudioPlayback* p = it->second;
        // Stopped first, so the callback finds is_playing() false and a source back in the pool,
        // and can call play() again.
        stop_voice(p);
        p->finished();
    }
}

// Measures the interleaved left and right samples of the last render. Left samples of 0 and 1 give
// a peak of 1 and an rms of about 0.71. Without a memory mix there are no frames to measure.
MixLevels AudioServer::mix_levels() const {
    MixLevels m;
    size_t frames = last_mix_.size() / 2;
    if (frames == 0) return m;
    double sl = 0, sr = 0;
    for (size_t i = 0; i < frames; ++i) {
        float l = std::fabs(last_mix_[i * 2]), r = std::fabs(last_mix_[i * 2 + 1]);
        m.left_peak = std::max(m.left_peak, l);
        m.right_peak = std::max(m.right_peak, r);
        sl += double(l) * l;
        sr += double(r) * r;
    }
    m.left_rms = float(std::sqrt(sl / frames));
    m.right_rms = float(std::sqrt(sr / frames));
    return m;
}

// ---- players -------------------------------------------------------------------

AudioPlayback::AudioPlayback() {
    serial_ = ++g_playback_serial;
    live_playbacks()[serial_] = this;
}

// The derived player is already gone here; stop_voice works because it calls none of the virtual
// methods.
AudioPlayback::~AudioPlayback() {
    if (voice_ && server_) server_->stop_voice(this);
    live_playbacks().erase(serial_);
}

void AudioPlayback::set_stream(std::shared_ptr<AudioStream> s) {
    // A running voice holds the old stream, so the new one is heard only after the next play().
    stop();
    stream_ = std::move(s);
}

void AudioPlayback::set_volume_db(float db) {
    // Like the other setters, stores the value first and touches the server only while playing;
    // otherwise start_voice picks it up.
    volume_db_ = db;
    if (voice_) server_->apply(this);
}

void AudioPlayback::set_pitch_scale(float p) {
    // Zero freezes the sound, and a negative factor counts as zero.
    pitch_ = std::max(p, 0.0f);
    if (voice_) server_->apply(this);
}

void AudioPlayback::set_bus(std::string bus) {
    bus_ = std::move(bus);
    if (voice_) server_->apply(this);
}

bool AudioPlayback::play(double from) {
    // The old sound ends even if the new one then fails to start. The new voice stays on the
    // server current at this moment, even if another one opens later.
    stop();
    AudioServer* s = AudioServer::current();
    if (!s) return false;
    return s->start_voice(this, from);
}

void AudioPlayback::stop() {
    if (voice_ && server_) server_->stop_voice(this);
    voice_ = nullptr;
}

bool AudioPlayback::is_playing() const { return voice_ != nullptr; }

double AudioPlayback::playback_position() const {
    if (!voice_) return 0.0;
    AudioVoice& v = *voice_;
    ALfloat off = 0;
    {
        ContextScope scope(server_->be_->context);
        alGetSourcef(v.source, AL_SEC_OFFSET, &off);
    }
    alGetError();
    if (v.stream->kind() == AudioStream::Kind::sample) return off;
    // For streams the source's offset counts from its oldest queued buffer, so that buffer's first
    // frame is added. A start of 8192 at 44100 Hz with an offset of 0.05 s gives about 0.24 s.
    double start = v.queued_starts.empty() ? double(v.next_frame) : double(v.queued_starts.front());
    return start / v.stream->rate() + off;
}

void AudioPlayback::finished() {
    // Copied because the callback may delete this player; until the lookup below succeeds, no
    // member may be read.
    uint64_t serial = serial_;
    if (on_finished_) {
        auto fn = on_finished_;  // the callback may replace itself
        fn();
    }
    if (!live_playbacks().count(serial)) return;
    // A callback that started the player again keeps the node alive.
    if (free_when_done_ && !is_playing()) {
        if (Node* n = playback_node()) n->queue_free();
    }
}

void AudioPlayer3D::set_unit_size(float metres) {
    // Kept above zero because the fade divides by it.
    unit_size_ = std::max(metres, 0.01f);
    if (voice_) server_->apply(this);
}

void AudioPlayer3D::set_max_distance(float metres) {
    // A negative distance becomes 0, which means no cut-off.
    max_distance_ = std::max(metres, 0.0f);
    if (voice_) server_->apply(this);
}

void AudioPlayer3D::set_distance_lowpass(float cutoff_hz) {
    lowpass_hz_ = std::max(cutoff_hz, 0.0f);
    if (voice_) server_->apply(this);
}

void AudioPlayer3D::set_attenuation(bool on) {
    // Affects the volume fade alone; the maximum distance and the loss of treble go on working.
    attenuation_ = on;
    if (voice_) server_->apply(this);
}

}  // namespace eng
