/*
 * Keeps the city audible around the player, with two venues on endless playlists, a few engine
 * voices shared out among nearby cars, and one-off sounds on random timers. _ready creates the
 * players and starts the music, so main has to be set before it runs. From then on step does the
 * work each frame and calls _assign_engines twice a second to choose which cars are heard. gunfire
 * is called from outside and shares the scream cooldown with step, which counts it down. One-off
 * sounds go through _play, which also records them.
 */
#include "world/citysound.h"

#include <algorithm>
#include <cmath>

#include "os/random.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

namespace {

// A node queued for deletion can still be reached through its handle, so it is treated as gone
// already.
eng::Node* live(const eng::NodeHandle& h) {
    eng::Node* n = h.get();
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

}  // namespace

void citysound::_ready() {
    club_list.radio = "radio3";
    bar_list.radio = "radio1";
    club = _venue("CLUB", "radio3", 2.0, 7.0);
    bar = _venue("BAR", "radio1", -4.0, 4.0);
    sfx* bank = main ? main->sfx.get() : nullptr;
    const std::string nm = bank && bank->has("engine_alt") ? "engine_alt" : "engine";
    // The voices are made once and handed from car to car. Without a bank they exist but have no
    // stream.
    for (int i = 0; i < CAR_VOICES; ++i) {
        auto* p = make_child<eng::AudioPlayer3D>("engine_voice");
        if (bank) p->set_stream(bank->_pick(nm));
        p->set_unit_size(5.0f);
        p->set_max_distance(50.0f);
        p->set_volume_db(-10.0f);
        engines.push_back({p, {}});
    }
}

eng::AudioPlayer3D* citysound::_venue(const std::string& prefix, const std::string& radio, double db, double unit) {
    auto* p = make_child<eng::AudioPlayer3D>("venue_" + radio);
    p->set_unit_size(static_cast<float>(unit));
    p->set_max_distance(70.0f);
    p->set_volume_db(static_cast<float>(db));
    p->set_distance_lowpass(2500.0f);
    if (main) p->set_global_position(main->_poi_named(prefix) + eng::Vec3(0.0f, 2.0f, 0.0f));
    // Any station other than radio3 lands in the bar's playlist.
    Playlist& pl = radio == "radio3" ? club_list : bar_list;
    pl.radio = radio;
    sfx* bank = main ? main->sfx.get() : nullptr;
    if (!bank) return p;
    auto it = bank->real.find(radio);
    if (it == bank->real.end() || it->second.empty()) return p;  // the composed stations are not ours
    const int n = static_cast<int>(it->second.size());
    const int first = static_cast<int>(eng::rng().index(static_cast<uint32_t>(n)));
    // The first track starts up to 30 s in, so the venue seems to have been playing already. Later
    // tracks start at 0.
    const double from = eng::rng().uniform(0.0, 30.0);
    // The handler keeps a reference to pl, which works because both playlists are members. It
    // looks the station up afresh each time and wraps round: with three tracks, 2 is followed by
    // 0.
    p->set_on_finished([this, p, &pl] {
        sfx* b = main ? main->sfx.get() : nullptr;
        if (!b) return;
        auto tr = b->real.find(pl.radio);
        if (tr == b->real.end() || tr->second.empty()) return;
        _start_track(p, pl, (pl.cur + 1) % static_cast<int>(tr->second.size()), 0.0);
    });
    _start_track(p, pl, first, from);
    return p;
}

// A track that will not start (no free source, no sound output) leaves the
// venue on it; the next end of track or none moves it on.
void citysound::_start_track(eng::AudioPlayer3D* p, Playlist& pl, int i, double from) {
    sfx* bank = main ? main->sfx.get() : nullptr;
    if (!bank) return;
    auto it = bank->real.find(pl.radio);
    if (it == bank->real.end() || i < 0 || i >= static_cast<int>(it->second.size())) return;
    pl.cur = i;
    p->set_stream(it->second[static_cast<size_t>(i)]);
    // The track must come to an end, since that is what makes the handler in _venue start the next
    // one.
    p->set_play_once(true);
    p->play(from);
}

void citysound::_play(const std::string& nm, const eng::Vec3& pos, double dur, double db) {
    // Recorded before the bank is checked, so the request is listed even when nothing can sound.
    played.push_back({nm, pos, dur, db});
    if (main && main->sfx) main->sfx->play_at(nm, pos, dur, db);
}

eng::Vec3 citysound::_around(const eng::Vec3& centre, double dist) const {
    const double a = eng::rng().uniform(-1.0, 1.0);
    const double b = eng::rng().uniform(-1.0, 1.0);
    const double len = std::sqrt(a * a + b * b);
    // Dividing by the length puts the point exactly dist away at the centre's height. A draw at
    // almost zero has no direction, so +x stands in.
    eng::Vec3 dir = len > 1e-9 ? eng::Vec3(static_cast<float>(a / len), 0.0f, static_cast<float>(b / len))
                               : eng::Vec3(1.0f, 0.0f, 0.0f);
    return centre + dir * static_cast<float>(dist);
}

void citysound::step(double delta) {
    if (!main || !main->player || !main->life) return;
    sfx* bank = main->sfx.get();
    scream_cd -= delta;

    if (club) {
        const double target = main->is_night ? 4.0 : -6.0;
        // Held to 1 so a long frame lands on the target instead of swinging past it.
        const double k = std::clamp(delta, 0.0, 1.0);
        // Moves a share of the remaining gap: from -6 towards 4 with a delta of 0.1, the volume
        // goes to -5.
        const double v = club->volume_db();
        club->set_volume_db(static_cast<float>(v + (target - v) * k));
    }

    scan_t -= delta;
    if (scan_t <= 0.0) {
        scan_t = 0.5;
        _assign_engines();
    }

    for (EngineVoice& e : engines) {
        car* c = e.car.get();
        // A voice whose car is going away falls silent at once and stays so until the next scan
        // gives it another.
        if (c && c->is_queued_for_deletion()) c = nullptr;
        if (!c) {
            if (e.p->is_playing()) e.p->stop();
            continue;
        }
        e.p->set_global_position(c->global_position());
        // Reversing sounds like driving forwards. At speed 12.5 the pitch is 0.6 + 0.45 = 1.05,
        // and from 25 up it stays at 1.5.
        const double s = std::clamp(std::abs(c->speed) / 25.0, 0.0, 1.0);
        e.p->set_pitch_scale(static_cast<float>(0.6 + 0.9 * s));
        if (!e.p->is_playing()) e.p->play(eng::rng().uniform(0.0, 0.5));
    }

    const eng::Vec3 me = main->player->global_position();
    far_t -= delta;
    if (far_t <= 0.0) {
        // The timer is redrawn even when nothing may play, so a boom is not held back until
        // nightfall.
        far_t = eng::rng().uniform(45.0, 140.0);
        if (main->is_night && bank && bank->has("boom_lejano")) _play("boom_lejano", _around(me, 90.0), 0.0, -6.0);
    }

    life_t -= delta;
    if (life_t <= 0.0) {
        life_t = eng::rng().uniform(25.0, 70.0);
        const eng::Vec3 at = _around(me, eng::rng().uniform(70.0, 110.0));
        // No random siren while the player is wanted. When this test fails by day, the horn gets
        // its turn.
        if (main->wanted == 0 && eng::rng().randf() < 0.45 && bank && bank->has("siren")) {
            const bool two = bank->has("siren2") && eng::rng().randf() < 0.5;
            _play(two ? "siren2" : "siren", at, 5.0, -12.0);
        } else if (!main->is_night && bank && bank->has("horn")) {
            _play("horn", at, 0.0, -10.0);
        }
    }
}

void citysound::_assign_engines() {
    if (!main || !main->player || !main->life) return;
    const eng::Vec3 me = main->player->global_position();
    car* own = main->player->vehicle.get();
    std::vector<std::pair<float, car*>> near;
    for (const eng::NodeHandle& h : main->life->traffic) {
        auto* c = dynamic_cast<car*>(live(h));
        if (!c || c == own) continue;
        const eng::Vec3 d = c->global_position() - me;
        const float d2 = glm::dot(d, d);
        // 2500 is 50 m squared, the distance at which the engine voices stop being heard.
        if (d2 < 2500.0f) near.emplace_back(d2, c);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The nearest car gets the first voice. Voices left over get null, and step then stops them.
    for (size_t i = 0; i < engines.size(); ++i) engines[i].car = i < near.size() ? near[i].second : nullptr;
}

void citysound::gunfire(const eng::Vec3& pos) {
    if (!main || !main->life) return;
    // Every shot raises the alarm; the cooldown below limits only the scream.
    main->life->alarm(pos);
    sfx* bank = main->sfx.get();
    if (scream_cd > 0.0 || !bank || !bank->has("crowd")) return;
    for (const eng::NodeHandle& h : main->life->peds) {
        auto* p = dynamic_cast<eng::Node3D*>(live(h));
        if (!p) continue;
        const eng::Vec3 at = p->global_position();
        // The first person in the list within 25 m screams, not necessarily the nearest. The
        // cooldown starts only when someone does.
        if (glm::distance(at, pos) <= 25.0f) {
            scream_cd = 8.0;
            _play("crowd", at, 2.2, -4.0);
            return;
        }
    }
}

}  // namespace vq
