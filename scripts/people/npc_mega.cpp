/*
 * Runs one street person from spawn to removal, with the behaviour chosen by npc_role. _ready
 * fixes health and heading and builds the visuals, so the role, tag and colour have to be set by
 * then. After that tick is the driver: it handles lying down, being run over and stun in that
 * order, and hands over to one role step only if none of them ended it. The role steps share
 * _move, _face and _play for motion and the two cooldowns for attacks. Damage arrives through
 * take_hit, which starts the stun or the fall and reports to mega.
 */
#include "people/npc_mega.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "activities/crew.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "os/random.h"
#include "people/character.h"
#include "people/dog.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/look.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr double PI = 3.141592653589793;

struct RoleDef {
    const char* id;
    double health;
};
constexpr RoleDef ROLES[] = {
    {"cop", 60},    {"swat", 130},  {"k9", 40},     {"robber", 35}, {"victim", 35},
    {"target", 110}, {"escort", 55}, {"rival", 55},  {"boxer", 55},
};

constexpr Color POLICE_BLUE{0.15f, 0.3f, 0.95f};
constexpr Color POLICE_VEST{0.06f, 0.09f, 0.3f};
constexpr Color SWAT_BLACK{0.08f, 0.08f, 0.1f};
constexpr Color SWAT_VEST{0.14f, 0.15f, 0.17f};
constexpr Color ROBBER_CAP{0.04f, 0.04f, 0.04f};
constexpr Color LOOT_GREEN{0.2f, 1.0f, 0.35f};
constexpr Color ROBBER_TAG{1.0f, 0.35f, 0.15f};
constexpr Color TARGET_RED{1.0f, 0.15f, 0.12f};
constexpr Color K9_FUR{0.24f, 0.15f, 0.08f};
constexpr Color K9_VEST{0.12f, 0.25f, 0.85f};
constexpr Color K9_LABEL{0.55f, 0.8f, 1.0f};
constexpr Color BLIP_BLUE{0.3f, 0.5f, 1.0f};
constexpr Color BLIP_ORANGE{1.0f, 0.4f, 0.2f};

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 flat(Vec3 v) {
    v.y = 0.0f;
    return v;
}

// Brings an angle into the range from -PI up to but not including PI. fmod keeps the sign of its
// input, so a negative remainder is lifted by a full turn first. For 4.0 the sum 7.14 leaves 0.86,
// and the result is -2.28, the same direction.
double wrap_angle(double a) {
    a = std::fmod(a + PI, 2.0 * PI);
    if (a < 0.0) a += 2.0 * PI;
    return a - PI;
}

// The parent owns the new mesh and the returned pointer is only borrowed. A glow of zero leaves
// emission off, and each call makes its own material, so recolouring one box doesn't touch
// another.
eng::MeshInstance3D* box(eng::Node3D* parent, const Vec3& size, const Vec3& pos, const Color& c, float glow = 0.0f) {
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = glow;
    }
    auto* mi = parent->make_child<eng::MeshInstance3D>(eng::Mesh::box(size), m);
    mi->set_position(pos);
    return mi;
}

eng::Label3D* label(eng::Node3D* parent, const std::string& text, const Color& col, int px, const Vec3& pos,
                    bool billboard) {
    auto* l = parent->make_child<eng::Label3D>(text);
    l->font_size = px;
    l->outline_size = 8;
    l->modulate = col;
    l->pixel_size = 0.01f;
    l->billboard = billboard ? eng::Billboard::Enabled : eng::Billboard::Disabled;
    l->set_position(pos);
    return l;
}

}  // namespace

npc_mega::npc_mega() : eng::Node3D("NpcMega") {}
npc_mega::~npc_mega() = default;

double npc_mega::role_health(std::string_view role) {
    for (const auto& r : ROLES)
        if (role == r.id) return r.health;
    return 60.0;
}

bool npc_mega::is_cop() const { return npc_role == "cop" || npc_role == "swat" || npc_role == "k9"; }

void npc_mega::_ready() {
    if (built_) return;
    // Overwrites any health assigned before this point, so a special value has to be set after the
    // person has entered the scene.
    health = role_health(npc_role);
    // Starts from the spawned rotation so that the first _face eases away from it instead of
    // swinging round from zero.
    heading = rotation().y;
    _build();
}

// The body and the marks, from the role, tag and colour as they stand now.
void npc_mega::_build() {
    built_ = true;
    const std::string& r = npc_role;
    if (r == "k9") {
        auto d = std::make_unique<dog>();
        d->color = K9_FUR;
        auto* dv = static_cast<dog*>(add_child(std::move(d)));
        dog_vis = dv;
        box(dv, {0.36f, 0.22f, 0.5f}, {0.0f, 0.5f, 0.0f}, K9_VEST);
        if (auto* l = dv->name_l.get()) {
            l->text = "K9";
            l->modulate = K9_LABEL;
        }
        // A dog leaves here with body, tag_l and blip still empty. Code that uses those handles
        // has to check them, as _play does.
        return;
    }
    auto b = std::make_unique<character>();
    const bool cyborg = r == "swat" || r == "target";
    const bool criminal = r == "robber" || r == "escort";
    b->skin = cyborg ? "cyborgFemaleA" : criminal ? "criminalMaleA" : "skaterMaleA";
    auto* body_n = static_cast<character*>(add_child(std::move(b)));
    body = body_n;

    Color cap = gang_color;
    if (r == "cop") cap = POLICE_BLUE;
    if (r == "swat") cap = SWAT_BLACK;
    if (r == "robber") cap = ROBBER_CAP;
    const float cap_h = r == "swat" ? 0.2f : 0.12f;
    // Raising the centre by half the height keeps the lower edge at 1.78 for both cap sizes: the
    // 0.2 cap sits at 1.88, the 0.12 one at 1.84.
    box(body_n, {0.3f, cap_h, 0.32f}, {0.0f, 1.78f + cap_h * 0.5f, 0.0f}, cap);
    box(body_n, {0.28f, 0.03f, 0.14f}, {0.0f, 1.8f, 0.2f}, cap);  // the peak
    if (r == "cop" || r == "swat") {
        box(body_n, {0.46f, 0.5f, 0.3f}, {0.0f, 1.22f, 0.0f}, r == "cop" ? POLICE_VEST : SWAT_VEST);
        // Written on the back: it faces backwards.
        auto* back = label(body_n, r == "cop" ? "POLICÍA" : "SWAT", Color{1, 1, 1, 1}, 18, {0.0f, 1.3f, -0.17f}, false);
        back->set_rotation({0.0f, static_cast<float>(PI), 0.0f});
    }
    if (r == "robber") box(body_n, {0.24f, 0.3f, 0.18f}, {0.3f, 0.9f, 0.0f}, LOOT_GREEN, 2.0f);

    // The tag over the head.
    std::string text = tag_text;
    Color tcol = look::lighten(gang_color, 0.35f);
    int px = 34;
    if (r == "robber") {
        if (text.empty()) text = "¡AL LADRÓN!";
        tcol = ROBBER_TAG;
    } else if (r == "target") {
        if (text.empty()) text = "OBJETIVO";
        tcol = TARGET_RED;
        px = 48;
    } else if (r == "victim" || r == "cop" || r == "swat") {
        // These roles never show a tag, even if tag_text was given. Escorts, rivals and boxers
        // fall through all the branches and show one only when the text isn't empty.
        text.clear();
    }
    if (!text.empty()) tag_l = label(this, text, tcol, px, {0.0f, 2.3f, 0.0f}, true);

    // The square on the map layer.
    auto m = std::make_shared<eng::StandardMaterial>(r == "robber" ? BLIP_ORANGE : BLIP_BLUE);
    m->unshaded = true;
    auto* sq = make_child<eng::MeshInstance3D>(eng::Mesh::box({3.5f, 1.0f, 3.5f}), m);
    sq->set_name("Blip");
    sq->cast_shadow = false;
    // Cleared first so that the map bit set next is the only one, which keeps the square out of
    // the default layers.
    sq->layers = 0;
    sq->set_layer_mask_value(render_layer::MAP, true);
    sq->set_position({0.0f, map_height::PEOPLE_ABOVE_OWNER, 0.0f});
    blip = sq;
}

// ---- hits -----------------------------------------------------------------------------------

void npc_mega::take_hit(double dmg, const Vec3& from) {
    // 1. A person lying down is past hurting; bad numbers are no hit at all.
    if (is_down || !std::isfinite(dmg) || !finite(from)) return;
    const Vec3 pos = global_position();
    if (!finite(pos)) return;
    // 2.
    health -= dmg;
    stun_t = STUN_TIME;
    // 3. Push away from the attacker.
    Vec3 push = flat(pos - from);
    // An attacker on the same spot gives no direction, and normalizing a zero vector would yield
    // NaN. The push then stays zero, and a fatal hit drops the person in place.
    const bool pushed = glm::length(push) > 0.01f;
    if (pushed) {
        push = glm::normalize(push);
        set_global_position(pos + push * 0.5f);
    } else {
        push = Vec3(0.0f);
    }
    // 4.
    if (mega) mega->dmg_number(global_position() + Vec3(0.0f, 2.0f, 0.0f), dmg);
    // 5.
    if (health <= 0.0) {
        // Set before the fall and the callback, so a hit landing during either is refused at the
        // top. The return below means that a fatal hit on an officer reports on_npc_down but not
        // on_cop_hurt.
        is_down = true;
        down_t = DOWN_TIME;
        _fall(push);
        if (mega) mega->on_npc_down(this);
        return;
    }
    // 6.
    if (is_cop() && mega) mega->on_cop_hurt();
    // 7.
    if (auto* b = body.get()) {
        // Unit vector along the heading, where 0 is +z. It stands in as the flinch direction when
        // there was no push.
        const Vec3 fwd(static_cast<float>(std::sin(heading)), 0.0f, static_cast<float>(std::cos(heading)));
        b->flinch(pushed ? push : fwd);
    }
}

// Lays the figure down, animated when there is a scene tree and set straight to the final pose
// when there is none. Both ways end at the same place, so the rest of the code needn't care which
// one ran.
void npc_mega::_fall(const Vec3& push) {
    eng::SceneTree* t = tree();
    const Vec3 start = position();
    if (auto* d = dog_vis.get()) {
        // The dog rolls onto its side.
        const Vec3 end{start.x, static_cast<float>(base_y + 0.12), start.z};
        if (!t) {
            d->set_rotation({0.0f, 0.0f, static_cast<float>(PI / 2)});
            set_position(end);
            return;
        }
        t->create_tween(this)
            ->tween_value([d](float a) { d->set_rotation({0.0f, 0.0f, a}); }, 0.0f, static_cast<float>(PI / 2), 0.25)
            .parallel()
            .tween_value([this](Vec3 p) { set_position(p); }, start, end, 0.25);
        return;
    }
    character* b = body.get();
    if (b) b->play("idle", 0.0f);
    // The slide of 0.8 comes on top of the 0.5 step already made in take_hit. With the default
    // base_y the body comes to rest at a height of 0.30.
    const Vec3 end = Vec3{start.x, static_cast<float>(base_y + 0.22), start.z} + push * 0.8f;
    // Backwards: the head goes toward the body's -z.
    const float tilt = -static_cast<float>(PI / 2);
    if (!t) {
        if (b) b->set_rotation({tilt, 0.0f, 0.0f});
        set_position(end);
        return;
    }
    auto tw = t->create_tween(this);
    tw->tween_value([this](Vec3 p) { set_position(p); }, start, end, 0.32, eng::Ease::QuadIn);
    if (b) {
        eng::Weak<character> wb = b;
        tw->parallel().tween_value(
            [wb](float a) {
                if (auto* c = wb.get()) c->set_rotation({a, 0.0f, 0.0f});
            },
            0.0f, tilt, 0.32, eng::Ease::QuadIn);
    }
}

// ---- the tick ---------------------------------------------------------------------------------

void npc_mega::tick(double delta) {
    if (!std::isfinite(delta) || delta < 0.0) return;
    // 1.
    life_t += delta;
    // 2. Down: lies there, sinks at the end, then goes.
    if (is_down) {
        down_t -= delta;
        // Of the 20 seconds on the ground the last 1.5 are spent sinking at 0.4 per second, about
        // 0.6 in all, before the node is freed.
        if (down_t < 1.5) {
            Vec3 p = position();
            p.y -= static_cast<float>(0.4 * delta);
            set_position(p);
        }
        if (down_t <= 0.0) queue_free();
        return;
    }
    // 3.
    hit_cd -= delta;
    // Both cooldowns run before the stun check, so they keep counting while the person can't act.
    // An attack with 0.2 left is ready again when a 0.3 stun ends.
    shoot_cd -= delta;
    // 4. Run over, whatever the role.
    player* p = main ? main->player.get() : nullptr;
    if (p) {
        if (car* v = p->vehicle.get()) {
            const Vec3 vp = v->global_position();
            // The absolute speed makes reversing count as well. The 999 damage below is far above
            // the 130 of the toughest role, and passing the car's position throws the body away
            // from the car.
            if (std::abs(v->speed) > RUN_OVER_SPEED &&
                glm::distance(vp, global_position() + Vec3(0.0f, 0.6f, 0.0f)) <= RUN_OVER_RANGE) {
                if (main->sfx) main->sfx->play_at("hit", global_position());
                take_hit(999.0, vp);
                return;
            }
        }
    }
    // 5.
    if (stun_t > 0.0) {
        stun_t -= delta;
        return;
    }
    // The role steps below use main and the player without checking them, so this return has to
    // stay ahead of the dispatch.
    if (!p) return;
    // 6.
    const std::string& r = npc_role;
    if (r == "robber" || r == "victim") {
        if (r == "victim" && life_t > 12.0) {
            queue_free();
            return;
        }
        _flee(delta);
    } else if (r == "k9") {
        _dog_step(delta);
    } else if (r == "boxer") {
        _boxer(delta);
    } else if (r == "target" || r == "escort" || r == "rival") {
        _armed(delta);
    } else if (r == "cop" || r == "swat") {
        _police(delta);
    }
}

void npc_mega::_police(double delta) {
    player* p = main->player.get();
    // 1.
    if (main->wanted <= 0) {
        queue_free();
        return;
    }
    // 2.
    const Vec3 to = flat(p->global_position() - global_position());
    const double d = glm::length(to);
    _face(to);
    // From a wanted level of 3 officers switch from fists to guns, and the two attack branches at
    // the end exclude each other through this flag.
    const bool shooter = main->wanted >= 3;
    const bool driving = p->in_vehicle();
    // 3.
    const double hold = driving ? 6.0 : shooter ? 9.0 : 1.3;
    if (d > hold) {
        // 4.
        const double sp = npc_role == "swat" ? 5.6 : 5.0;
        _move(to, sp, 0.0, delta);
        _play("run", static_cast<float>(sp / 8.0));
    } else if (shooter) {
        // 5. Sideways to the player, flipping now and then.
        strafe_t -= delta;
        if (strafe_t <= 0.0) {
            // Draws come from mega's generator when there is one and from the global one
            // otherwise. Adding or reordering draws changes the values that later calls on the
            // same generator receive.
            eng::Random& rr = mega ? mega->people_draws() : eng::rng();
            strafe_t = rr.uniform(0.8, 2.0);
            if (rr.chance(0.7)) strafe = -strafe;
        }
        // The cross product with up gives a sideways vector: a player towards +z yields +x, or -x
        // when strafe is -1. Its length doesn't matter because _move normalizes it.
        const Vec3 side = glm::cross(Vec3(0.0f, 1.0f, 0.0f), to) * static_cast<float>(strafe);
        _move(side, 2.6, 0.0, delta);
        _play("run", 0.35f);
    } else {
        _play("idle", 1.0f);
    }
    // 6. Fire.
    if (shooter && d < 32.0 && shoot_cd <= 0.0) {
        eng::Random& rr = mega ? mega->people_draws() : eng::rng();
        shoot_cd = npc_role == "swat" ? rr.uniform(0.5, 0.9) : rr.uniform(1.1, 2.0);
        if (mega) mega->npc_shoot(this, p);
    } else if (!shooter && !driving && d < 1.6 && hit_cd <= 0.0) {
        // 7. Melee.
        hit_cd = 1.2;
        _lean(0.4);
        p->hurt(4.0);
        if (main->sfx) main->sfx->play_at("punch", global_position());
    }
}

void npc_mega::_dog_step(double delta) {
    player* p = main->player.get();
    if (main->wanted <= 0) {
        queue_free();
        return;
    }
    const Vec3 to = flat(p->global_position() - global_position());
    const double d = glm::length(to);
    _face(to);
    const bool driving = p->in_vehicle();
    // On foot the dog closes to 1.1, inside the 1.4 bite range below. It trails a driven car at
    // 5.0 and doesn't bite then.
    const bool moving = driving ? d > 5.0 : d > 1.1;
    // The -0.08 cancels the default base_y, which puts the dog's origin at height 0.
    if (moving) _move(to, 8.2, -0.08, delta);
    if (auto* dv = dog_vis.get()) dv->anim(moving, delta, 8.0);
    if (!driving && d < 1.4 && hit_cd <= 0.0) {
        hit_cd = 0.8;
        p->hurt(6.0);
        // A bite also slows the player to 30 percent, for example from 8 to 2.4, which helps the
        // dog stay in range.
        p->velocity *= 0.3f;
        if (main->sfx) main->sfx->play_at("punch", global_position(), 0.0, -6.0);
    }
}

void npc_mega::_boxer(double delta) {
    player* p = main->player.get();
    const Vec3 to = flat(p->global_position() - global_position());
    const double d = glm::length(to);
    _face(to);
    if (d > 1.3) {
        _move(to, 4.4, 0.0, delta);
        _play("run", 0.55f);
        return;
    }
    _play("idle", 1.0f);
    if (hit_cd > 0.0) return;
    eng::Random& rr = mega ? mega->people_draws() : eng::rng();
    hit_cd = rr.uniform(0.8, 1.3);
    _lean(0.45);
    // A "punch" tag on the person replaces the standard damage of 6.
    p->hurt(has_tag("punch") ? tag("punch") : 6.0);
    if (main->sfx) main->sfx->play_at("punch", global_position());
}

void npc_mega::_armed(double delta) {
    player* p = main->player.get();
    const Vec3 to = flat(p->global_position() - global_position());
    const double d = glm::length(to);
    // 1. Calm until the player comes near.
    if (!is_hostile) {
        if (d < (npc_role == "rival" ? 40.0 : 28.0)) {
            // This works as a latch: nothing in this class clears it, so walking away again
            // doesn't calm the person down.
            is_hostile = true;
        } else {
            _play("idle", 1.0f);
            return;
        }
    }
    // 2.
    _face(to);
    // A target starts with 110 health, so two hits of 24 leave 62 and it still advances, while a
    // third leaves 38 and it backs off. _move doesn't change the heading, which is why it can
    // retreat facing the player.
    if (npc_role == "target" && health < 60.0) {
        // Runs away while still facing and shooting.
        _move(-to, 4.8, 0.0, delta);
        _play("run", 0.6f);
    } else if (d > 10.0) {
        _move(to, 4.8, 0.0, delta);
        _play("run", 0.6f);
    } else {
        _play("idle", 1.0f);
    }
    // 3.
    if (d < 34.0 && shoot_cd <= 0.0) {
        eng::Random& rr = mega ? mega->people_draws() : eng::rng();
        shoot_cd = rr.uniform(1.0, 1.8);
        crew* c = main->crew.get();
        // Without a crew the chance isn't drawn at all, since && stops early. With one, about a
        // third of the shots go to shoot_mate instead of the player.
        if (c && rr.chance(0.35))
            c->shoot_mate(this);
        else if (mega)
            mega->npc_shoot(this, p);
    }
}

void npc_mega::_flee(double delta) {
    player* p = main->player.get();
    turn_t -= delta;
    // flee_dir starts as zero, so the first call picks a direction at once. Afterwards a course is
    // kept for 2.5 to 5 seconds.
    if (turn_t <= 0.0 || glm::length(flee_dir) < 0.01f) {
        eng::Random& rr = mega ? mega->people_draws() : eng::rng();
        turn_t = rr.uniform(2.5, 5.0);
        Vec3 away = flat(global_position() - p->global_position());
        if (glm::length(away) > 1e-4f) away = glm::normalize(away);
        std::array<Vec3, 4> dirs{Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, 0, 1)};
        // Orders the four axis directions by how well they lead away from the player, and the draw
        // takes one of the best two. For an away vector of (0.8, 0.6) in x and z these are +x and
        // +z. Exactly on top of the player all four tie, and the stable sort keeps the listed
        // order.
        std::stable_sort(dirs.begin(), dirs.end(),
                         [&](const Vec3& a, const Vec3& b) { return glm::dot(a, away) > glm::dot(b, away); });
        flee_dir = dirs[rr.index(2)];
    }
    const float size = main->city ? main->city->size : 574.0f;
    Vec3 pos = position() + flee_dir * static_cast<float>(6.2 * delta);
    // Holds the runner 2 units inside the city's edge: with the fallback size of 574 both
    // coordinates stay between 2 and 572. This step sets the position itself and doesn't go
    // through _move.
    pos.x = std::clamp(pos.x, 2.0f, size - 2.0f);
    pos.z = std::clamp(pos.z, 2.0f, size - 2.0f);
    pos.y = static_cast<float>(base_y);
    set_position(pos);
    _face(flee_dir);
    _play("run", 0.8f);
}

// ---- moving and facing ------------------------------------------------------------------------

void npc_mega::_move(Vec3 dir, double speed, double dy, double delta) {
    // 1.
    dir = flat(dir);
    if (glm::length(dir) < 0.01f) return;
    dir = glm::normalize(dir);
    // 2. A detour found lately is held.
    avoid_t -= delta;
    if (avoid_t > 0.0) {
        // While the hold lasts, the requested direction is ignored and no rays are cast. Without
        // it the person would turn back to the obstacle on the next tick and jitter in front of
        // it.
        dir = avoid_dir;
    } else if (main && main->city) {
        // 3. One ray ahead; four more only when it is blocked.
        const eng::PhysicsWorld& w = main->city->world();
        std::vector<eng::BodyId> skip;
        if (player* p = main->player.get())
            if (auto* c = p->col.get()) skip.push_back(c->body());
        const Vec3 eye = global_position() + Vec3(0.0f, 1.0f, 0.0f);
        if (w.ray(eye, eye + dir * static_cast<float>(PROBE_AHEAD), eng::layer::all, skip)) {
            // The angles are tried in order, slight turns before sharp ones, and the first free
            // one wins. Heading +z, 0.9 radians gives about (0.78, 0.62) in x and z. If all four
            // are blocked, dir is unchanged and the person keeps going straight.
            for (double a : DETOURS) {
                const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
                const Vec3 turned{dir.x * c + dir.z * s, 0.0f, -dir.x * s + dir.z * c};
                if (!w.ray(eye, eye + turned * static_cast<float>(PROBE_SIDE), eng::layer::all, skip)) {
                    avoid_dir = turned;
                    avoid_t = DETOUR_HOLD;
                    dir = turned;
                    break;
                }
            }
        }
    }
    // 4.
    Vec3 pos = position() + dir * static_cast<float>(speed * delta);
    pos.y = static_cast<float>(base_y + dy);
    set_position(pos);
}

void npc_mega::_face(const Vec3& dir) {
    const Vec3 f = flat(dir);
    if (glm::length(f) < 0.01f) return;
    const double want = std::atan2(static_cast<double>(f.x), static_cast<double>(f.z));
    // The inner wrap picks the shorter turn and the outer one keeps the heading in range. From 3.0
    // towards -2.8 the difference of -5.8 becomes 0.48, of which 0.145 is added; the sum of 3.145
    // wraps to -3.138.
    heading = wrap_angle(heading + wrap_angle(want - heading) * 0.3);
    Vec3 r = rotation();
    r.y = static_cast<float>(heading);
    set_rotation(r);
}

void npc_mega::_play(const std::string& clip, float speed) {
    if (auto* b = body.get()) b->play(clip, speed);
}

// A short forward lean of the body and back.
void npc_mega::_lean(double angle) {
    character* b = body.get();
    eng::SceneTree* t = tree();
    // With no body or tree the lean is skipped. The callers apply their damage separately, so
    // nothing but the gesture is lost.
    if (!b || !t) return;
    // The tween outlives this call, so it holds a weak handle and does nothing once the body is
    // gone.
    eng::Weak<character> wb = b;
    auto set = [wb](float a) {
        if (auto* c = wb.get()) c->set_rotation({a, 0.0f, 0.0f});
    };
    t->create_tween(this)
        ->tween_value(set, 0.0f, static_cast<float>(angle), 0.08)
        .tween_value(set, static_cast<float>(angle), 0.0f, 0.2);
}

}  // namespace vq
