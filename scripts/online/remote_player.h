#pragma once
// Another player in an online game: a body that walks, runs and jumps where
// his states say, a name tag with his stars and bounty, a chat bubble, a map
// blip and the car he drives (a shared parked car or a ghost car standing for
// a vehicle of his own). It only shows: it never sends anything.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class AudioGenerator;
class AudioPlayer3D;
class Label3D;
class MeshInstance3D;
}  // namespace eng

namespace vq {

class main;
class car;
class character;

// The last vehicle look a player sent.
struct VehicleLook {
    int car_id = -1;  // network car id; -1: none yet
    std::string type_id;
    std::string paint;  // six hex digits as sent
};

class remote_player : public eng::Node3D {
public:
    // Farther than this from its target, the avatar or its car jumps there.
    static constexpr float SNAP_DISTANCE = 25.0f;
    // Steps faster than these are teleports, never carried on.
    static constexpr double BODY_TELEPORT = 60.0;
    static constexpr double CAR_TELEPORT = 90.0;
    // A player keeps moving on for this long after his last state.
    static constexpr double CARRY_ON = 0.3;
    static constexpr double BUBBLE_TIME = 4.0;
    // Voice: heard to 45 m, a megaphone 4 dB louder everywhere; the icon lingers 0.35 s.
    static constexpr float VOICE_RANGE = 45.0f;
    static constexpr float VOICE_UNIT = 8.0f;
    static constexpr double VOICE_BUFFER = 0.6;
    static constexpr double MEGAPHONE_DB = 4.0;
    static constexpr double VOICE_ICON_TIME = 0.35;

    remote_player();
    ~remote_player() override;

    vq::main* main = nullptr;
    int peer_id = 0;
    std::string display_name;

    eng::Weak<eng::Node3D> model;  // holder of the body, turned to the facing
    eng::Weak<character> body;
    eng::Weak<eng::Label3D> tag;
    eng::Weak<eng::Label3D> bubble;
    eng::Weak<eng::MeshInstance3D> blip;

    eng::Vec3 target_pos{0.0f};
    float target_yaw = 0.0f;
    double spd = 0.0;
    int wanted = 0;
    eng::Weak<vq::car> car;
    eng::Weak<vq::car> ghost;
    eng::Vec3 car_pos{0.0f};
    float car_rot = 0.0f;
    bool has_state = false;
    VehicleLook look;
    eng::Vec3 est_vel{0.0f};
    eng::Vec3 car_vel{0.0f};
    eng::Vec3 last_pos{0.0f};
    eng::Vec3 last_cp{0.0f};
    uint64_t last_ms = 0;
    double since = 0.0;
    double bubble_t = 0.0;
    // Made on the first voice packet.
    eng::Weak<eng::AudioPlayer3D> voice_player;
    std::shared_ptr<eng::AudioGenerator> voice_playback;
    eng::Weak<eng::Label3D> speaker;
    double voice_t = 0.0;

    // car_id is a network car id already checked by the network object: -1 on
    // foot, -2 a vehicle of his own, else a parked car nobody else holds.
    void apply_state(const eng::Vec3& pos, float yaw, double s, int car_id, const eng::Vec3& cp, float cr, int w,
                     int flags = 0);
    void set_display_name(const std::string& n);
    void say(const std::string& text);
    void punch_anim();
    // Only a look for the car this player holds (or a ghost) changes anything.
    void set_look(int car_id, const std::string& type_id, const std::string& paint);
    // Plays a decoded voice packet; one that does not fit the playback is dropped whole.
    void voice_in(std::span<const eng::Vec2> frames, bool global);
    // Releases the car and frees the avatar.
    void leave();

    // The tag's text: name, stars and, from 3 stars, the bounty line.
    std::string tag_text() const;

    void _ready() override;
    void _process(double delta) override;

private:
    void _fill_tag();
    void _take(vq::car* c);
    void _release();
    // Of the look's type and paint, or like the parked car it stands for.
    vq::car* _make_ghost(const eng::Vec3& cp, float cr, const vq::car* like = nullptr);
    void _show_flags(vq::car* c, int flags);

    double punch_t_ = -1.0;  // seconds into the punch tilt; below 0 when none runs
};

}  // namespace vq
