#pragma once
// The city's ambient sound: music leaking from the club and the bar, engine
// voices on the nearest traffic, far booms, sirens and horns, and a scream
// when shots ring out near people.
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_player.h"
#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;
class car;

class citysound : public eng::Node3D {
public:
    citysound() : eng::Node3D("CitySound") {}

    static constexpr int CAR_VOICES = 4;

    struct EngineVoice {
        eng::AudioPlayer3D* p = nullptr;  // a child of ours
        eng::Weak<vq::car> car;
    };

    vq::main* main = nullptr;
    eng::AudioPlayer3D* club = nullptr;
    eng::AudioPlayer3D* bar = nullptr;
    std::vector<EngineVoice> engines;

    double scan_t = 0.0;
    double far_t = 60.0;
    double life_t = 20.0;
    double scream_cd = 0.0;

    // What the street asked the bank to play, for tests.
    struct Played {
        std::string name;
        eng::Vec3 pos{0.0f};
        double dur = 0.0;
        double db = 0.0;
    };
    std::vector<Played> played;

    void gunfire(const eng::Vec3& pos);
    void _assign_engines();
    eng::AudioPlayer3D* _venue(const std::string& prefix, const std::string& radio, double db, double unit);
    // The frame step; the tree calls it through _process.
    void step(double delta);

    // The venue's recorded playlist and the track now playing (-1 for none).
    struct Playlist {
        std::string radio;
        int cur = -1;
    };
    Playlist club_list, bar_list;

    void _ready() override;
    void _process(double delta) override { step(delta); }

private:
    void _play(const std::string& nm, const eng::Vec3& pos, double dur, double db);
    void _start_track(eng::AudioPlayer3D* p, Playlist& pl, int i, double from);
    eng::Vec3 _around(const eng::Vec3& centre, double dist) const;
};

}  // namespace vq
