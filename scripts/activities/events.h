#pragma once
// The slow rotation of city-wide events (armoured van, air-dropped crate, fugitive)
// and the news ticker. Not an activity: the root calls update() every frame.
#include <array>
#include <optional>
#include <string>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class Label3D;
class OmniLight3D;
class Particles3D;
class MeshInstance3D;
}  // namespace eng

namespace vq {

class main;
class car;

class events : public eng::Node3D {
public:
    events() : eng::Node3D("Events") {}

    // "Los vecinos" takes a district, the speeding car a car kind.
    static constexpr std::array<const char*, 8> NEWS{
        "La policía promete mano dura tras otra noche de persecuciones",
        "El alcalde inaugura un semáforo y lo roban a la media hora",
        "Los vecinos de {} se quejan de las peleas entre bandas",
        "Un {} rojo cruza la ciudad a 200 km/h y nadie lo para",
        "Los robos de coches suben un 40 % este mes en Devazo Voruvu",
        "Se esperan chubascos y tormentas para esta noche en el puerto",
        "El club de neón bate su récord de público un día entre semana",
        "La aseguradora del banco central sube sus primas otra vez",
    };
    static constexpr const char* HEIST_NEWS = "El gran golpe al banco central sigue sin resolver";
    static constexpr std::array<const char*, 3> ORDER{"blindado", "paquete", "fugitivo"};

    vq::main* main = nullptr;

    std::string kind;          // the event running, empty when idle
    eng::Weak<car> target;     // its van or fugitive car
    int hits = 0;              // rams registered on the target
    double hit_cd = 0.0;
    double t = 0.0;            // seconds left
    double loot_t = 0.0;       // seconds spent on the van's back door
    bool stopped = false;
    eng::Weak<eng::Node3D> crate;
    bool crate_landed = false;
    double next_t = 150.0;
    double news_t = 90.0;
    int order_i = 0;

    void update(double delta);
    std::string objective() const;
    std::optional<eng::Vec3> target_pos() const;
    std::string title() const;
    void start(const std::string& k);
    void finish();
    // One more ram on the target (the player's car, or every sixth bullet).
    void register_hit();
    // A headline in the chat.
    void show_news();
    // Rams that stop the target.
    int hits_needed() const { return kind == "blindado" ? 3 : 2; }
    // Where the van's back door is.
    std::optional<eng::Vec3> back_door() const;

private:
    void _spawn_target();
    void _chase(double delta);
    void _loot_van(double delta);
    void _drop_crate();
    void _fall(double delta);
    void _land();
    void _open_crate();

    eng::Weak<eng::MeshInstance3D> chute_;
    eng::Weak<eng::Particles3D> smoke_;
    eng::Weak<eng::OmniLight3D> light_;
    double blink_ = 0.0;
};

}  // namespace vq
