#pragma once
// The start menu: name, address, look and the three ways to play. It lies
// over the city until the first start that works, then saves its settings
// and frees itself.
#include <array>
#include <string>
#include <string_view>

#include "core/math.h"
#include "core/node.h"
#include "ui/control.h"

namespace eng {
class Button;
class Label;
class LineEdit;
class PanelContainer;
}  // namespace eng

namespace vq {

class main;

struct LookRow {
    const char* id;
    const char* text;  // two lines
    eng::Color color;
};

class menu : public eng::CanvasLayer {
public:
    menu();

    vq::main* main = nullptr;

    // The settings file in the per-user data folder.
    static constexpr const char* PREFS = "ajustes.json";
    static constexpr int NAME_LIMIT = 20;
    // What the settings file may bring back: a server address and a look id.
    static constexpr int ADDR_LIMIT = 256;
    static constexpr int LOOK_LIMIT = 64;
    // A retired server: its bare host, the host with its old port and its
    // secure address. Each is swapped for the online server wherever it turns up.
    static constexpr std::array<const char*, 3> OLD_SERVERS{
        "juego.devazo-online.es",
        "juego.devazo-online.es:30120",
        "wss://juego.devazo-online.es/vorsa-ws",
    };
    static constexpr eng::Color BLUE{0.22f, 0.3f, 0.5f};
    static constexpr eng::Color PLUM{0.55f, 0.22f, 0.45f};
    static constexpr std::array<LookRow, 4> LOOKS{{
        {"criminalMaleA", "CHICO\nchándal", BLUE},
        {"skaterMaleA", "CHICO\nskater", BLUE},
        {"skaterFemaleA", "CHICA\nskater", PLUM},
        {"cyborgFemaleA", "CHICA\nciber-punk", PLUM},
    }};
    static constexpr std::array<const char*, 14> TIPS{
        "Pulsa J para abrir tu carrera criminal y ver qué te falta para subir de rango.",
        "Un cambio de look rápido en la tienda de ropa borra tus estrellas si solo tienes una o dos.",
        "En el taller puedes repintar el coche para que deje de llamar la atención.",
        "Los pisos francos de la ciudad te dan un lugar seguro donde esconderte.",
        "Desde el helipuerto puedes subir a un helicóptero y aceptar trabajos aéreos.",
        "La zona militar está muy vigilada: entra solo si buscas problemas de verdad.",
        "Jugando online, si ayudas a un amigo en su atraco te llevas una parte del botín.",
        "Las patrullas tranquilas te persiguen si te ven correr demasiado o saltarte un semáforo en rojo.",
        "Con un casco de moto, salir volando del manillar duele mucho menos.",
        "Cada día hay retos diarios nuevos que pagan dinero y experiencia.",
        "Cada logro que consigues trae una recompensa en dinero.",
        "De noche puedes robar en las casas y, si miras al cielo, ver estrellas fugaces.",
        "Afina la puntería en la galería de tiro y gana dinero en las peleas clandestinas.",
        "El desguace tiene cada día una lista de coches por los que paga el doble.",
    };

    // ---- the screen ----
    eng::Weak<eng::PanelContainer> panel;
    eng::Weak<eng::LineEdit> name_field;
    eng::Weak<eng::LineEdit> addr_field;
    std::array<eng::Weak<eng::Button>, 4> look_buttons;
    std::array<eng::Weak<eng::Button>, 3> start_buttons;
    eng::Weak<eng::Label> status;
    eng::Weak<eng::Label> tip_label;

    std::string chosen_look;
    int tip = -1;

    void _pick_look(const std::string& id);
    void _next_tip();
    void _start(const std::string& mode);
    void _load_prefs();
    // Errors are dropped: a start never waits on the settings file.
    void _save_prefs(const std::string& name, const std::string& address);

    // The game's online server (the root's, when there is a root).
    std::string default_server() const;
    static bool is_old_server(std::string_view address);
    static std::string trimmed(std::string_view s);

    void _ready() override;
};

}  // namespace vq
