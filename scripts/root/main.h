#pragma once
// The game root: owns every long-lived object of a game and its shared state,
// builds the world under the fixed seed, reads the switches, chooses the run
// mode and runs the frame loop in its fixed order.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"
#include "core/task.h"
#include "core/tween.h"
#include "os/random.h"
#include "render/environment.h"
#include "render/image.h"
#include "render/light.h"
#include "render/render_settings.h"
#include "render/screen_effect.h"

namespace vq {

class activity;
class admin;
class airjobs;
class arsenal;
class bigmap;
class car;
class character;
class city;
class citysound;
class coast;
class collect;
class crew;
class events;
class extras;
class fights;
class heists;
class heli;
class hud;
class jobs2;
class life;
class mega;
class menu;
class net;
class nights;
class pause;
class phone;
class player;
class racers;
class scenery;
class scoreboard;
class sfx;
class shop;
class side;
class story2;
class story3;
class story4;
class territory;
class touch;
class tutorial;
class voice;
class weapons;
struct PlaceItem;
struct RobSpot;

// ---- constant table rows ---------------------------------------------------
struct RankRow {
    const char* name;
    int64_t xp;
};
struct RaceRow {
    const char* name;
    int checkpoints;
    int64_t reward;
};
struct UpgradeRow {
    const char* id;
    const char* name;
    const char* desc;
    int64_t price;
};
struct BusinessRow {
    const char* id;
    const char* name;
    int64_t price;
    int64_t income;  // euros per minute
};
// ---- tuning garage rows ----
struct TuneRow {
    const char* id;
    const char* name;
    const char* desc;
    std::array<int64_t, 3> prices;  // of levels 1, 2 and 3
};
// A paint or an underglow choice.
struct PaintRow {
    const char* name;
    eng::Color color;
};
struct KitRow {
    const char* id;
    const char* name;
    std::array<const char*, 4> options;  // option 0 is the factory look
    int count;                           // options in use
    int64_t price;
};
struct SkinNameRow {
    const char* id;
    const char* name;
};
struct LogroRow {
    const char* id;
    const char* title;
    const char* desc;
    int64_t reward;
};

// The save file's one JSON object. Reading never throws and holds every value
// to its type and range; a key that is missing or unusable keeps the value the
// record had (a default-made record holds the defaults of a new game).
struct SaveRecord {
    // Whole euros and experience never reach past this, so sums never overflow.
    static constexpr int64_t MAX_AMOUNT = 999'999'999'999;
    // Progress counters (some hold Unix times) stay exact in a JSON real.
    static constexpr int64_t MAX_STAT = 1'000'000'000'000'000;
    static constexpr int DISTRICTS = 4;

    int64_t money = 0;
    int64_t bank = 0;
    int64_t xp = 0;
    std::map<std::string, bool> upgrades;
    std::string skin = "criminalMaleA";
    std::vector<std::string> accs;
    nlohmann::json job;  // errand ("type", "spot", "bonus", "text") or null
    std::map<std::string, int64_t> stats;
    std::map<std::string, nlohmann::json> biz;
    std::map<std::string, bool> logros;
    nlohmann::json garage;  // GarageCar or null
    std::map<std::string, double> records;
    int64_t last_day = 0;
    int64_t streak = 0;
    std::vector<int> territorios;
    nlohmann::json armas = nlohmann::json::object();  // WeaponsRecord
    std::array<nlohmann::json, 2> garajes;            // each a GarageCar or null
};
void to_json(nlohmann::json& j, const SaveRecord& r);
void from_json(const nlohmann::json& j, SaveRecord& r);

// An input action with its keys and gamepad events.
struct ActionBinding {
    const char* action;
    std::array<int, 2> keys;       // physical keys, 0 = none
    int pad_button;                // standard gamepad button, -1 = none
    std::array<int, 2> pad_axes;   // axis ids, -1 = none
    std::array<float, 2> pad_dirs; // full deflection per axis
};

class main : public eng::Node3D {
public:
    // ---- constants ---------------------------------------------------------
    static constexpr uint64_t CITY_SEED = 20261113;
    static constexpr double DAY_LENGTH = 600.0;
    static constexpr const char* GAME_VERSION = "10.0";
    // The game's online server, also the start menu's default server.
    static constexpr const char* ONLINE_SERVER = "wss://juego.vorsaquelmo.net/vorsa-ws";
    // The game's web page, by its host name (the whole game is downloaded there).
    static constexpr const char* WEB_HOST = "vorsaquelmo.net";
    // The update server; its folder "descargas" holds the version file.
    static constexpr const char* UPDATE_SERVER = "https://actualizaciones.vorsaquelmo.net";

    using CityScript = vq::city;
    using PlayerScript = vq::player;
    using CarScript = vq::car;
    using SceneryScript = vq::scenery;
    using VoiceScript = vq::voice;
    using AdminScript = vq::admin;
    using PhoneScript = vq::phone;
    using CitySoundScript = vq::citysound;
    using ExtrasScript = vq::extras;
    using SideScript = vq::side;
    using CoastScript = vq::coast;
    using TouchScript = vq::touch;
    using MegaScript = vq::mega;
    using CrewScript = vq::crew;
    using ArsenalScript = vq::arsenal;
    using HeistsScript = vq::heists;
    using FightsScript = vq::fights;
    using Jobs2Script = vq::jobs2;
    using NightsScript = vq::nights;
    using Story2Script = vq::story2;
    using AirJobsScript = vq::airjobs;
    using RacersScript = vq::racers;
    using CollectScript = vq::collect;
    using Story3Script = vq::story3;
    using Story4Script = vq::story4;
    using TutorialScript = vq::tutorial;
    using HudScript = vq::hud;
    using NetScript = vq::net;
    using MenuScript = vq::menu;
    using SfxScript = vq::sfx;
    using LifeScript = vq::life;
    using PauseScript = vq::pause;
    using ShopScript = vq::shop;
    using HeliScript = vq::heli;
    using BigMapScript = vq::bigmap;
    using CharScript = vq::character;
    using TerrScript = vq::territory;
    using ScoreScript = vq::scoreboard;
    using EventsScript = vq::events;
    using WeaponsScript = vq::weapons;

    static constexpr std::array<RankRow, 6> RANKS{{
        {"Novato", 0},
        {"Ratero", 500},
        {"Atracador", 1500},
        {"Profesional", 4000},
        {"Capo", 9000},
        {"Leyenda", 20000},
    }};
    static constexpr std::array<const char*, 4> RADIOS{
        "Apagada", "Sombra FM · lo-fi", "Barrio 99 · rap", "Neón 88 · synthwave"};
    static constexpr std::array<RaceRow, 3> RACES{{
        {"Sprint del Puerto", 6, 1200},
        {"Vuelta al Centro", 10, 2200},
        {"Gran Circuito Sombra", 15, 3800},
    }};
    static constexpr std::array<UpgradeRow, 5> UPGRADES{{
        {"ganzua", "Ganzúa profesional", "Los atracos tardan un 35 % menos.", 2000},
        {"bolsa", "Bolsa grande", "Te llevas un 50 % más de botín en cada atraco.", 3500},
        {"chaleco", "Chaleco reforzado", "A la policía le cuesta el doble detenerte.", 3000},
        {"inhibidor", "Inhibidor de radio", "Despistas a la policía mucho antes.", 5000},
        {"turbo", "Kit turbo", "Cualquier coche que conduzcas corre un 15 % más.", 4000},
    }};
    // Filled by the activities that own them.
    // Front businesses; the first three stand in the city as "negocio" places.
    static constexpr std::array<BusinessRow, 7> NEGOCIOS{{
        {"lavanderia", "Lavandería Burbuja", 8000, 90},
        {"bar", "Bar El Callejón", 16000, 180},
        {"club", "Club Neón", 32000, 380},
        {"pizzeria", "Pizza Veloz", 25000, 260},
        {"gimnasio", "Gimnasio Hierro", 45000, 450},
        {"concesionario", "Sombra Motors", 80000, 850},
        {"casino", "Casino Gran Fortuna", 120000, 1200},
    }};
    // ---- tuning garage tables ----
    static constexpr std::array<TuneRow, 4> TUNE{{
        {"motor", "Motor", "Más velocidad punta y aceleración.", {1500, 3000, 5000}},
        {"frenos", "Frenos", "Frena antes y gira mejor en las persecuciones.", {800, 1600, 2500}},
        {"blindaje", "Blindaje", "El coche aguanta mucho más los golpes.", {2000, 4000, 6000}},
        {"nitro", "Nitro", "Depósito de nitro más grande (Shift al acelerar).", {1200, 2400, 3600}},
    }};
    static constexpr std::array<PaintRow, 7> PAINTS{{
        {"Rojo fuego", {0.75f, 0.05f, 0.05f}},
        {"Azul eléctrico", {0.1f, 0.35f, 0.95f}},
        {"Negro mate", {0.05f, 0.05f, 0.06f}},
        {"Blanco perla", {0.93f, 0.93f, 0.9f}},
        {"Verde ácido", {0.45f, 0.9f, 0.1f}},
        {"Dorado", {0.85f, 0.65f, 0.15f}},
        {"Rosa neón", {1.0f, 0.25f, 0.7f}},
    }};
    // The last choice takes the underglow off.
    static constexpr std::array<PaintRow, 5> NEONS{{
        {"Rosa", {1.0f, 0.2f, 0.8f}},
        {"Azul", {0.2f, 0.6f, 1.0f}},
        {"Verde", {0.2f, 1.0f, 0.4f}},
        {"Morado", {0.6f, 0.2f, 1.0f}},
        {"Quitar", {0.0f, 0.0f, 0.0f, 0.0f}},
    }};
    static constexpr std::array<KitRow, 4> KITS{{
        {"aleron", "Alerón deportivo", {"Sin alerón", "Con alerón"}, 2, 900},
        {"llantas", "Llantas", {"Plata", "Negras", "Doradas", "Rojas"}, 4, 700},
        {"tintado", "Lunas tintadas", {"Normales", "Tintadas"}, 2, 500},
        {"rebaje", "Suspensión rebajada", {"De serie", "Rebajada"}, 2, 800},
    }};
    // The clothes shop's skins, in its order.
    static constexpr std::array<SkinNameRow, 4> SKIN_NAMES{{
        {"criminalMaleA", "Chándal blanco"},
        {"skaterMaleA", "Skater"},
        {"skaterFemaleA", "Skater (chica)"},
        {"cyborgFemaleA", "Ciber-punk"},
    }};
    // The big heist's objective by phase; index 0 is never shown.
    static constexpr std::array<const char*, 4> HEIST_STEPS{
        "", "Consigue un coche rápido (muscle, deportivo o con motor 2+)",
        "Revienta la cámara acorazada del banco (mantén E)", "¡Lleva el botín a tu guarida!"};
    // The achievements, tested and listed in this order; the id is the save's key.
    static constexpr std::array<LogroRow, 98> LOGROS{{
        {"primer", "Primer golpe", "Haz tu primer atraco.", 300},
        {"ladron", "Ladrón de coches", "Vende 5 coches en el desguace.", 1500},
        {"garaje", "Coche propio", "Guarda un coche en tu garaje.", 800},
        {"fugitivo", "Fugitivo", "Escapa de la policía 10 veces.", 2000},
        {"estrellas", "Enemigo público", "Llega a 5 estrellas de búsqueda.", 2500},
        {"controles", "Saltacontroles", "Atraviesa un control policial.", 1500},
        {"tuning", "Tuning total", "Conduce un coche con el motor al nivel 3.", 2500},
        {"veloz", "Más rápido que el viento", "Conduce a 200 km/h o más.", 3000},
        {"boxeador", "Puños de acero", "Deja K.O. a 20 pandilleros.", 2000},
        {"conquistador", "Conquistador", "Conquista un barrio.", 3000},
        {"rey", "Rey de Devazo Voruvu", "Controla los 4 barrios de la ciudad.", 30000},
        {"acrobata", "Acróbata", "Pasa 2 segundos en el aire en un salto.", 2000},
        {"drifter", "Rey del derrape", "Consigue 3.000 puntos en un solo derrape.", 2500},
        {"furgon", "Asalto al blindado", "Revienta un furgón blindado.", 3000},
        {"vigilante", "Vigilante", "Detén a un fugitivo.", 1500},
        {"paracaidas", "Cazador de paquetes", "Recoge 3 paquetes lanzados en paracaídas.", 2000},
        {"cajeros", "Cliente VIP", "Revienta 10 cajeros automáticos.", 1500},
        {"carterista", "Manos ligeras", "Roba 10 carteras.", 1000},
        {"piloto", "Piloto callejero", "Gana una carrera dentro del tiempo objetivo.", 2000},
        {"golpe", "El golpe del siglo", "Da el gran golpe al banco.", 8000},
        {"empresario", "Empresario", "Ten los 3 negocios.", 10000},
        {"rico", "Forrado", "Gana 100.000 € en total.", 15000},
        {"armado", "Armado hasta los dientes", "Ten 3 armas o más.", 4000},
        {"pistolero", "Gatillo fácil", "Tumba a 25 enemigos a tiros.", 3000},
        {"antipatrullas", "Antipatrullas", "Destruye 5 coches patrulla.", 5000},
        {"suerte", "Golpe de suerte", "Gana un gran premio en el casino o con un rasca.", 3000},
        {"pizzero", "Repartidor del mes", "Reparte 25 pizzas.", 2000},
        {"heredero", "El nuevo Gato", "Termina la historia de El Gato.", 20000},
        {"vecino", "Buen vecino", "Haz 10 favores a tus vecinos.", 2500},
        {"buscador", "Buscatesoros", "Encuentra 20 bolsas de dinero escondidas.", 10000},
        {"musculitos", "Musculitos", "Sube la fuerza y el cardio a nivel 5.", 4000},
        {"pescador", "Lobo de mar", "Pesca 25 peces.", 2500},
        {"tiburon", "Tiburón a bordo", "Pesca un tiburón.", 5000},
        {"magnate_neg", "Magnate", "Ten los 7 negocios.", 50000},
        {"caos", "Caos absoluto", "Llega a una racha de caos de x6.", 4000},
        {"resistencia", "Resistencia", "Tumba a 10 policías a pie.", 3000},
        {"heroe", "Héroe del barrio", "Detén a 3 ladrones o presos fugados.", 2000},
        {"maestro", "Maestro", "Sube una habilidad a nivel 5.", 3000},
        {"constante", "Constante", "Completa 9 retos diarios.", 2500},
        {"bolsa", "Lobo de la Bolsa", "Gana 50.000 € en la Bolsa.", 5000},
        {"banda", "Mi banda", "Contrata a 3 matones.", 3000},
        {"cazador", "Cazarrecompensas", "Cumple 5 contratos de cazarrecompensas.", 4000},
        {"venganza", "Venganza servida", "Tumba a 6 sicarios rivales.", 3000},
        {"estreno", "Recién estrenado", "Compra un coche en el concesionario.", 1000},
        {"manosarriba", "Manos arriba", "Atraca a 10 peatones a punta de pistola.", 1500},
        {"artificiero", "Artificiero", "Lanza 10 granadas.", 2000},
        {"inmobiliaria", "Inmobiliaria del crimen", "Compra los 4 pisos francos.", 6000},
        {"matrix", "A cámara lenta", "Usa el tiempo bala 5 veces.", 1500},
        {"aviador", "Rey del cielo", "Sube a 100 m de altura en helicóptero.", 3000},
        {"joyero", "Diamantes para todos", "Da el golpe a la joyería.", 4000},
        {"crupier", "La banca pierde", "Da el golpe al casino.", 8000},
        {"magnate", "Ático vacío", "Da el golpe al ático de Torre Sombra.", 12000},
        {"hacker", "Hacker", "Hackea 10 sistemas de seguridad.", 2500},
        {"luchador", "Puño de hierro", "Gana 5 peleas clandestinas.", 2500},
        {"campeon", "Campeón de Devazo Voruvu", "Gana el cinturón de las peleas clandestinas.", 10000},
        {"rocky", "El mejor amigo", "Adopta al perro del gimnasio.", 1000},
        {"exportador", "Exportador", "Exporta 5 superdeportivos.", 5000},
        {"sobornador", "Todo tiene un precio", "Soborna a la policía 3 veces.", 2000},
        {"armero", "Arsenal tuneado", "Pon 6 mejoras a tus armas.", 3000},
        {"base", "Salto al vacío", "Aterriza 5 saltos BASE.", 2500},
        {"diana", "En el centro", "Aterriza en el centro de la diana en un salto BASE.", 4000},
        {"estilo", "Con estilo", "Compra 6 piezas de tuning visual.", 1500},
        {"justiciero", "Justiciero", "Atrapa al sospechoso número 10 como vigilante.", 4000},
        {"conductor", "Próxima parada", "Sirve 30 paradas de autobús.", 2000},
        {"camionero", "Rey de la carretera", "Entrega 5 cargas con el camión.", 2500},
        {"general", "Mi general", "Hazte con un tanque.", 5000},
        {"ladronzuelo", "Ladrón de guante blanco", "Roba en 10 casas.", 3000},
        {"bailarin", "Rey de la pista", "Haz un baile perfecto en el Club Neón.", 2000},
        {"reina", "Socio de la Reina", "Termina la historia de la Reina del Puerto.", 30000},
        {"piloto_aereo", "As del aire", "Termina la carrera de anillos en menos de 1:10.", 4000},
        {"paquetero", "Correo aéreo", "Entrega 3 contrabandos por aire.", 3000},
        {"lancha", "Lobo de mar veloz", "Termina 3 carreras de lanchas.", 2500},
        {"tahur", "Tahúr", "Gana 10 manos de blackjack.", 2500},
        {"prestigio", "Leyenda viviente", "Sube de prestigio.", 25000},
        {"campeon_calle", "Rey del asfalto", "Gana 5 carreras callejeras contra rivales.", 4000},
        {"saltos_unicos", "Especialista", "Atraviesa los 6 aros dorados de los saltos únicos.", 5000},
        {"artilleria", "Artillería pesada", "Dispara 10 cohetes.", 3000},
        {"samurai", "Samurái urbano", "Compra la katana.", 2000},
        {"defensor", "Mi casa es mi castillo", "Defiende tu guarida 3 veces.", 3000},
        {"derrapero", "Humo y goma", "Haz 40.000 puntos en el desafío de derrape.", 4000},
        {"vip", "Atraco de etiqueta", "Roba 3 maletines de VIP.", 3000},
        {"grafitero", "Artista urbano", "Pinta los 15 grafitis.", 5000},
        {"fotografo", "Fotógrafo", "Haz las 6 fotos de la ciudad.", 3000},
        {"estibador", "Estibador", "Revienta 5 contenedores del puerto.", 3000},
        {"comisario", "Placa comprada", "Termina la historia de El Comisario.", 30000},
        {"final", "La leyenda de Devazo Voruvu", "Termina el capítulo final.", 100000},
        {"tirador", "Ojo de halcón", "Haz 20 puntos en la galería de tiro.", 3000},
        {"noche_neon", "Noche en el Neón", "Da el golpe al Club Neón.", 5000},
        {"marchante", "Marchante de arte", "Da el golpe a la galería de arte.", 8000},
        {"superviviente", "Superviviente", "Aguanta 10 oleadas en supervivencia.", 6000},
        {"millonario", "Millonario", "Gana 1.000.000 € en total.", 50000},
        {"imparable", "Imparable", "Aguanta 2 minutos seguidos con 5 estrellas.", 8000},
        {"coleccionista", "Coleccionista", "Completa bolsas, grafitis, fotos y saltos únicos.", 20000},
        {"centenario", "Leyenda absoluta", "Consigue 75 logros.", 75000},
        {"protector", "Protector de negocios", "Defiende tus negocios 3 veces.", 4000},
        {"marinero", "Contrabandista", "Entrega un contrabando por mar.", 4000},
        {"pirata", "Pirata", "Abre 5 cofres del tesoro.", 6000},
        {"leyenda", "Leyenda de Devazo Voruvu", "Llega al rango Leyenda.", 25000},
    }};

    // Input actions of the root, in registration order. Keys are SDL key codes of
    // the physical positions on a US keyboard.
    static const std::array<ActionBinding, 12> ACTIONS;

    // The stats keys every game starts with.
    static constexpr std::array<const char*, 21> START_STATS{
        "robos",    "coches",    "detenciones", "escapes",     "ganado",   "controles", "golpes",
        "carreras", "carteras",  "barrios",     "ko",          "saltos",   "salto_max", "derrape_max",
        "furgones", "fugitivos", "paquetes",    "cajeros",     "disparos", "bajas",     "patrullas"};

    // ---- switches ------------------------------------------------------------
    // A switch value as a number: 0 when it is not one ("9x", "abc", "").
    static double switch_number(std::string_view text);
    // The time of day of a starting hour: ((h - 6) / 24 + 1) modulo 1.
    static double hour_to_time_of_day(double hour);

    explicit main(std::vector<std::string> args = {});
    ~main() override;

    // ---- handles ---------------------------------------------------------------
    eng::Weak<CityScript> city;
    eng::Weak<CoastScript> coast;
    eng::Weak<NetScript> net;
    eng::Weak<MenuScript> menu;
    eng::Weak<SfxScript> sfx;
    eng::Weak<PlayerScript> player;
    eng::Weak<LifeScript> life;
    eng::Weak<HudScript> hud;
    eng::Weak<ShopScript> shop;
    eng::Weak<TerrScript> terr;
    eng::Weak<EventsScript> events;
    eng::Weak<WeaponsScript> weapons;
    eng::Weak<BigMapScript> bigmap;
    eng::Weak<eng::Node3D> beacon;
    eng::Weak<PauseScript> pause_menu;
    eng::Weak<VoiceScript> voice;
    eng::Weak<AdminScript> admin;
    eng::Weak<PhoneScript> phone;
    eng::Weak<CitySoundScript> citysound;
    eng::Weak<TouchScript> touch;
    eng::Weak<ExtrasScript> extras;
    eng::Weak<SideScript> side;
    eng::Weak<MegaScript> mega;
    eng::Weak<CrewScript> crew;
    eng::Weak<ArsenalScript> arsenal;
    eng::Weak<HeistsScript> heists;
    eng::Weak<FightsScript> fights;
    eng::Weak<Jobs2Script> jobs2;
    eng::Weak<NightsScript> nights;
    eng::Weak<Story2Script> story2;
    eng::Weak<AirJobsScript> airjobs;
    eng::Weak<RacersScript> racers;
    eng::Weak<CollectScript> collect;
    eng::Weak<Story3Script> story3;
    eng::Weak<Story4Script> story4;
    eng::Weak<TutorialScript> tutorial;
    eng::Weak<HeliScript> heli;
    eng::Weak<eng::DirectionalLight3D> sun;
    // The world environment (a child of the root, so the renderer finds it first).
    eng::Weak<eng::WorldEnvironment> env;
    std::shared_ptr<eng::CameraAttributes> cam_attr;
    // The full-screen look, on a screen layer beneath the interface.
    eng::Weak<eng::ScreenEffect> post_layer;
    // Antialiasing and scale the graphics preset asks of the window's renderer.
    eng::RenderSettings render_settings;

    // ---- shared state ------------------------------------------------------------
    int64_t money = 0;
    int64_t bank = 0;
    int64_t xp = 0;
    std::map<std::string, bool> upgrades;
    std::string skin = "criminalMaleA";
    std::string menu_skin;
    std::vector<std::string> accs;
    nlohmann::json job;  // the current errand; null when none
    std::map<std::string, int64_t> stats;
    std::map<std::string, nlohmann::json> biz;
    std::map<std::string, bool> logros;
    nlohmann::json garage;                  // GarageCar or null; written through set_garage
    std::array<nlohmann::json, 2> garajes;  // each a GarageCar or null
    std::map<std::string, double> records;
    int64_t last_day = 0;
    int64_t streak = 0;
    std::vector<int> terr_owned;
    nlohmann::json weapons_data;
    int wanted = 0;
    double time_of_day = 0.12;
    bool is_night = false;
    int quality = 2;
    int radio_i = 0;
    std::vector<eng::Weak<CarScript>> cars;
    std::vector<eng::Weak<CarScript>> police_cars;
    eng::Weak<CarScript> my_car;
    std::optional<eng::Vec3> waypoint;
    std::string prompt;
    double rob_progress = 0.0;
    double rob_ratio = 0.0;
    // The rob spot the player stood at in the previous frame; -1 for none.
    int rob_last = -1;
    // While the colour pulse runs, the saturation in force over the day-night one.
    std::optional<double> pulse_saturation;
    double escape_t = 0.0;
    double escape_ratio = 0.0;
    double busted_t = 0.0;
    bool chat_open = false;
    bool game_started = false;
    double run_t = 0.0;
    bool capture_mode = false;
    bool bot_mode = false;
    std::vector<std::string> join_backups;
    // The save file in the per-user data folder; "prueba.json" in self-check mode.
    std::string SAVE_PATH = "rozud_urorev.json";

    // Frame-loop state.
    double logro_t = 0.0;
    double horn_cd = 0.0;
    double drift_score = 0.0;
    double drift_idle = 0.0;
    // Skid marks: the pool (made at the first mark, never fading) and the next one to use.
    static constexpr size_t SKID_MARKS = 220;
    std::vector<eng::Weak<eng::Node3D>> skids;
    size_t skid_i = 0;
    // Seconds the interact key has been held on the current pickpocketing, and the
    // hold progress it showed last (so it never mistakes its own bar for another's).
    double pp_t = 0.0;
    double pp_ratio = 0.0;

    // The online server that "--unir=auto" falls back to.
    std::string online_server = ONLINE_SERVER;
    // The host of the game's web page, as this run names it.
    std::string web_host = WEB_HOST;

    // ---- switches and run mode ----------------------------------------------------
    const std::vector<std::string>& args() const { return args_; }
    bool has_switch(std::string_view exact) const;
    // The rest of the first switch that begins with prefix.
    std::optional<std::string> switch_value(std::string_view prefix) const;
    bool self_check() const { return has_switch("--prueba"); }
    // The player name and join address read by the creation step.
    std::string player_name;
    std::string join_address;

    // ---- operations of the root ------------------------------------------------
    // Wanted level, clamped to 0..5; every call restarts the escape countdown.
    void set_wanted(int n);
    int64_t stat(const std::string& key) const;

    std::string start_game(const std::string& mode, const std::string& addr, const std::string& nm);
    void on_net_status(const std::string& text, bool ok);

    // Clears the input lock at the end of this frame, so the rest of the frame still sees it.
    void release_input_lock();

    // Vehicle factory: a child of the root at pos with yaw rot; not added to cars.
    CarScript* _spawn_car(const eng::Vec3& pos, float rot, bool police, int id, const std::string& tid = "");
    // A traffic car of a random type at pos with yaw rot, appended to cars.
    CarScript* spawn_traffic_car(const eng::Vec3& pos, float rot);

    // ---- police ----
    // No threat nearer than this lets the escape countdown run.
    static constexpr double ESCAPE_RANGE = 80.0;
    // The helicopter's searchlight on the player counts as a threat this near.
    static constexpr double HELI_THREAT = 60.0;
    // A pedestrian reports that the player ran it over.
    void on_pedestrian_hit();
    // Adds one patrol car to the chase, at a crossing 70-170 m from the player.
    void _spawn_police();
    // Seconds without a threat near that take one star away.
    static double escape_time(bool inhibidor, double stealth);
    double _escape_need() const;
    // The nearest patrol car, roadblock car, lighting helicopter or cop; infinite with none.
    double _threat_distance() const;
    // Step 3: the helicopter at 4 stars or in an air chase; freed once neither holds.
    void _police_heli(double delta);
    // The player flies an aircraft at 2 stars or more.
    bool _air_chase() const;
    // The roadblock ahead of a driving player from 3 stars.
    struct Roadblock {
        eng::Vec3 pos{0.0f};     // centre on the road, at height 0
        eng::Vec3 spikes{0.0f};  // the strip
        eng::Vec3 dir{0.0f};     // road axis from the player toward the crossing
        eng::Vec3 side{0.0f};    // across the road
        std::vector<eng::Weak<CarScript>> cars;
        eng::Weak<eng::Node3D> node;
        double t = 50.0;
        bool near = false;
        bool popped = false;
    };
    static constexpr double ROADBLOCK_TIME = 50.0;
    static constexpr double ROADBLOCK_EVERY = 30.0;
    static constexpr double ROADBLOCK_RETRY = 5.0;
    std::optional<Roadblock> roadblock;  // empty when none stands
    double rb_cd = 25.0;                 // seconds to the next attempt
    // force also takes a crossing off to the side (the self-check's).
    void _spawn_roadblock(bool force);
    // The arrest timer and the bribe: the last step of the police update.
    void _check_arrest(double delta, double threat);

    // ---- arrest, bribe, hospital and crashes ----
    // A threat this near a player slower than this fills the arrest timer.
    static constexpr double ARREST_RANGE = 7.0;
    static constexpr double ARREST_SPEED = 4.0;
    // Seconds the police need to cuff the player.
    static double arrest_time(bool chaleco) { return chaleco ? 5.0 : 2.5; }
    // The whole part of pct % of amount (never overflows for any amount).
    static int64_t percent_of(int64_t amount, int pct);
    // What the police take to look away: 15 % of cash and bank, at least 500 €.
    static int64_t bribe_amount(int64_t cash_and_bank);
    // Camera shake of a crash that cost force m/s.
    static double crash_shake(double force);
    // The arrest: fine, chase over, on foot at the police station.
    void _busted();
    // Frees the roadblock's cars and strip; nothing when none stands.
    void _clear_roadblock();
    // Running missions fail on arrest and on waking in hospital.
    void _fail_missions();
    // Another player left parked car car_id at pos with yaw rot; ignored for a
    // car that is not there, is driven by someone or is the player's.
    void place_car(int car_id, const eng::Vec3& pos, float rot);
    // Self-check steps of the weapons and the gun shop (step 35 also holds the bribe).
    eng::Task _test11();
    // Step 11's line of the voice codec.
    void _check_voice_codec();
    // Step 11's line of a gang member shot from four sides (root/main_selfcheck_gangs.cpp).
    void _check_gang_shots();
    // Step 11's lines of the admin panel and god mode.
    void _check_admin_panel();
    eng::Task _test56();
    eng::Task _test59();
    eng::Task _test63();
    // Self-check steps of the career menu, its news, prestige and suggestions.
    eng::Task _test41();
    eng::Task _test50();
    eng::Task _test51();
    eng::Task _test58();
    eng::Task _test72();
    eng::Task _test97();
    eng::Task _test98();
    // Self-check steps of the feats between players (root/main_selfcheck_feats.cpp).
    eng::Task _test39();
    eng::Task _test51_versions();
    eng::Task _test77();
    // Self-check steps of the arrest, the bribe and the crashes.
    eng::Task _test35();
    eng::Task _test82();
    // Gets the player into `c` whatever else stands nearer: the other cars are locked for the try.
    void _enter_only(CarScript* c);
    eng::Task _test99();
    // Self-check step of the taken car's driver (root/main_selfcheck_people.cpp).
    eng::Task _test94();
    // Self-check step of the city's traffic lights.
    eng::Task _test78();
    // Self-check of city life (root/main_selfcheck_life.cpp): sleep at night, and three core-tour items.
    eng::Task _test80();
    eng::Task _tour_job();
    eng::Task _tour_weather();
    eng::Task _tour_storm();
    // Self-check step of the interaction points that overlap (root/main_selfcheck_points.cpp).
    eng::Task _test74();
    // Self-check steps of the street services, armed clerks, patrols and an engine fire
    // (root/main_selfcheck_services.cpp).
    eng::Task _test43();
    eng::Task _test44();
    eng::Task _test79();
    eng::Task _test81();
    // Self-check steps of the street life around the player (root/main_selfcheck_chaos.cpp).
    eng::Task _test27();
    eng::Task _test34();
    eng::Task _test61();
    // Step 39's prison break.
    eng::Task _test39_break();
    // Self-check steps of the small city extras (root/main_selfcheck_extras.cpp).
    eng::Task _test65();
    eng::Task _test68();
    eng::Task _test100();
    eng::Task _test101();

    // Hooks whose owners fill them in.
    void on_car_stolen(CarScript* c);
    void on_car_left(CarScript* c);
    void on_player_down();
    void on_punch(const eng::Vec3& pos);
    // Reports of the vehicle the local player drives (no other vehicle calls them).
    // Landing after t seconds in the air (only above 0.7 s).
    virtual void on_stunt(double t);
    // One physics step of a drift, delta seconds at signed speed spd.
    virtual void on_drift(double delta, double spd);
    // One skid mark at pos with yaw rot.
    virtual void add_skid(const eng::Vec3& pos, float rot);
    // A crash that cost force m/s of horizontal speed.
    virtual void on_player_crash(double force);

    // Lighting and day-night.
    void _setup_world();
    void _update_daylight(double delta);
    void apply_quality(int q);
    int _saved_quality() const;

    // ---- banners, feats and the player's look ----
    // Headline with letterbox bars and the colour pulse; slow motion too when
    // neither online nor in self-check or capture mode.
    void dramatic(const std::string& title, const std::string& sub, eng::Color col);
    // The colour pulse alone, on real time.
    void _desaturate();
    // Banknotes bursting at pos, freed after 3 s.
    void _cash_burst(const eng::Vec3& pos);
    // A feat line for the other players online; nothing when not connected.
    void announce(const std::string& text);
    // Stores `skin` in the start menu's settings, keeping every other key.
    void _remember_skin();
    std::string welcome() const;
    bool is_female() const;
    // Skin id, "|", then the accessory ids joined by "," in the order put on.
    std::string look_code() const;

    // ---- big bank heist ----
    // The running big heist: phase 1 fast car, 2 the vault, 3 the way home.
    struct BigHeistRun {
        int phase = 1;
        double t = 0.0;  // seconds of vault drilling done, 20 to finish
        bool alarm = false;
    };
    static constexpr int64_t HEIST_PRICE = 2000;
    static constexpr double HEIST_DRILL = 20.0;
    // Never saved: every start begins without a run and with no wait.
    std::optional<BigHeistRun> heist;
    double heist_cd = 0.0;
    void _start_heist();
    // The spot with the most stars (the first on equal stars); null without rob spots.
    RobSpot* _bank_spot();
    const RobSpot* _bank_spot() const;
    // The bank in phase 2, the hideout in phase 3, otherwise none.
    std::optional<eng::Vec3> heist_target() const;
    // The hideout's row: planning while none runs, abandoning while one does.
    PlaceItem heist_item();
    // Arrest and hospital drop a running big heist.
    void _fail_heist();
    eng::Task _tour_heist();
    // The self-check's radio item.
    eng::Task _tour_radio();

    // ---- street races and taxi fares ----
    // The running street race; none when no race runs. Never saved.
    struct RaceRun {
        int id = 0;
        std::vector<eng::Vec3> cps;  // road crossings, height 0
        int i = 0;                   // the next checkpoint
        double t = -3.0;             // negative through the countdown
        int cd = 4;                  // the countdown number shown last
        double par = 0.0;
        double off_t = 0.0;  // seconds out of a vehicle
        bool go = false;
        bool invitado = false;  // accepted from another player's challenge
    };
    std::optional<RaceRun> race;
    // The course of race n from the crossing nearest `from`: the same on every peer.
    static std::vector<eng::Vec3> race_course(int n, const eng::Vec3& from);
    // One step of the walk from crossing cur, never straight back to prev.
    static glm::ivec2 race_step(const glm::ivec2& cur, const glm::ivec2& prev, eng::Random& walk);
    // The target time of a course of `length` metres.
    static double race_par(double length) { return length / 21.0 + 4.0; }
    void _start_race(int n);
    void _race_gate(const eng::Vec3& cp, std::optional<eng::Vec3> nxt, bool last);
    void _finish_race();
    std::string race_text() const;
    void _open_races();
    // The gate (made on first use), its ring and its label.
    eng::Weak<eng::Node3D> race_gate, race_ring, race_label;
    // The running taxi fare; none when no fare runs. Never saved.
    struct TaxiFare {
        int phase = 1;  // 1 to the client, 2 carrying the client
        eng::Vec3 pos{0.0f};
        int64_t pay = 0;
        double time = 0.0;  // seconds left for the tip
    };
    std::optional<TaxiFare> taxi;
    // The carrying phase of a client picked up at `from` for `dest`.
    static TaxiFare taxi_fare(const eng::Vec3& from, const eng::Vec3& dest);
    // The fare's disc and map blip (made on first use) and the waiting client.
    eng::Weak<eng::Node3D> taxi_marker;
    eng::Weak<CharScript> taxi_client;
    void _taxi_mark(const eng::Vec3& p, const eng::Color& c);
    void _end_taxi_fare();
    eng::Task _tour_races();
    eng::Task _test19_vehicles();

    // ---- objective chain, target beacon and GPS route ------------------------------
    // The line under the prompt: the first activity in priority order that has one.
    std::string objective_text() const;
    // The one destination the beacon, the route and the maps show. Not const: the
    // first caller after the player reaches the map waypoint clears it.
    std::optional<eng::Vec3> job_target();
    // "¡DEFIENDE %s! · %d s" with the zone's name in capitals.
    static std::string defence_line(std::string_view zone, double seconds_left);
    static constexpr double ARRIVE_RANGE = 14.0;
    static constexpr size_t GPS_MARKERS = 70;
    static constexpr int GPS_HOPS = 30;
    static constexpr double GPS_SPACING = 8.0;
    static constexpr double GPS_REDRAW = 0.4;
    static constexpr float GPS_HEIGHT = 88.0f;
    // The route's corners: the start, up to GPS_HOPS crossings, the goal. Empty for a
    // goal or start that is not finite.
    static std::vector<eng::Vec3> gps_route(const eng::Vec3& from, const eng::Vec3& goal);
    // The pool of route markers (made at the first update) and seconds to the next redraw.
    std::vector<eng::Weak<eng::Node3D>> gps_nodes;
    double gps_t = 0.0;
    int gps_visible_count() const;
    // Lays the markers along the route to the current destination.
    void _redraw_gps();

    // ---- money, experience, ranks and errands ------------------------------------
    // An amount with "." between groups of three digits and a leading "-" when
    // negative; callers add " €".
    static std::string fmt(int64_t n);
    // a + b held to [lo, hi], saturating instead of overflowing.
    static int64_t add_capped(int64_t a, int64_t b, int64_t lo, int64_t hi);
    // The highest rank whose threshold is at or below xp (0..5).
    int rank() const;
    std::string rank_name() const;
    // The threshold of the next rank; -1 at the top rank.
    int64_t next_rank_xp() const;
    // Adds experience, announces a new rank (only the one reached) and saves.
    void add_xp(int64_t n);
    bool has_up(const std::string& id) const;
    // Pays a price after the skill discount: cash first, then the bank. Answers
    // whether it could; nothing is taken when not.
    bool spend(int64_t price);
    // Draws the next errand and replaces job.
    void new_job();
    // Pays the errand and draws the next one.
    void _job_done();

    // ---- save file ------------------------------------------------------------------
    // Writes the save now, through its ".tmp" companion; refreshes the ".bak"
    // companion at most once a minute from an old save that parses.
    void _save();
    void save_now() { _save(); }
    // Reads the save (or its backup when the save is damaged) into the members.
    void _load();
    // The parsed value of a text, none when it does not parse or nests past the cap.
    static std::optional<nlohmann::json> _json(std::string_view text);
    // The record the next save writes, and the members a loaded record sets.
    SaveRecord save_record() const;
    void apply_save_record(const SaveRecord& rec);

    // ---- places, garage, chop shop and businesses ------------------------------------
    // How near (horizontally) the player must stand to use a place of a kind.
    static double _poi_radius(std::string_view kind);
    // The one entry point of every place menu; menus call it again to refresh.
    // `id` names the business of a "negocio" place.
    void open_place(const std::string& kind, const std::string& id = "");
    // Seconds until the chop shop buys again, and since the last business save.
    double chop_cd = 0.0;
    double biz_save_t = 0.0;
    // The row of a business id; null for an id the game does not have.
    static const BusinessRow* _biz_def(std::string_view id);
    // Level 1..3 and cash box of an owned business (1 and 0 when not owned).
    int _biz_level(const std::string& id) const;
    double _biz_cash(const std::string& id) const;
    // Euros per minute: 0 when not owned, x1, x1.5, x2 by level.
    double biz_income(const std::string& id) const;
    // Empties the cash boxes (all, or only one) into the bank.
    void _collect_biz(const std::string& only = "");
    // The row by which other menus show a business; it only opens the business menu.
    PlaceItem biz_item(const std::string& id);
    void _sell_car(int64_t value);
    void _recycle_car(CarScript* c);
    void _store_car();
    void _take_car();
    // Lookups by which activities find places and spots.
    eng::Vec3 _poi_named(std::string_view prefix) const;
    eng::Vec3 _poi_pos(std::string_view kind) const;
    RobSpot _spot_named(std::string_view prefix) const;
    // A random kerb point 120-420 m from far_from; the spawn point after 30 failed draws.
    eng::Vec3 _taxi_spot(const eng::Vec3& far_from) const;
    // Minutes and seconds with one decimal ("1:15.5"); rounded to tenths first.
    static std::string _fmt_time(double t);
    // ---- tuning garage and the own car's record ----
    // Every writer of `garage` but the own car's write-back: the record it puts
    // there is no longer the one `my_car` came from.
    void set_garage(nlohmann::json record);
    // Whether `my_car` was taken out of the record now in `garage`.
    bool own_car_linked() const;
    // After a change bought on c: when c is the own car of the current record, the
    // record follows the car and the game saves.
    void _own_car_changed(CarScript* c);
    // Each channel within 0.01, so a colour back from its 6-digit text still matches.
    static bool _same_color(const eng::Color& a, const eng::Color& b);
    // The last row whose colour matches; -1 when none. An underglow of alpha 0 is "Quitar".
    static int _paint_row(const eng::Color& paint);
    static int _neon_row(const eng::Color& neon);
    // A kit part's option as the menu reads it: 0 when the value is outside the list.
    static int _kit_option(const KitRow& k, const std::map<std::string, int>& kit);
    // A fresh coat at 1-2 stars loses the police when nobody is watching.
    void _repaint_escape();
    // The "taller" menu; nothing opens on foot.
    void _open_tuning();
    // Self-check steps of the places.
    eng::Task _test54();
    eng::Task _test86();
    eng::Task _test87();
    eng::Task _test88();
    eng::Task _test102();
    // Self-check steps of the sea front.
    eng::Task _test24();
    eng::Task _test25();
    // Self-check steps of the casino and the pizza shift.
    eng::Task _test22();
    // Self-check items of the phone (steps 11 and 22) and its step 33.
    eng::Task _check_phone_apps();
    eng::Task _check_phone_contacts();
    eng::Task _test33();
    // Step 33's truck, and its car export (root/main_selfcheck_export.cpp).
    eng::Task _check_truck();
    eng::Task _check_export();
    eng::Task _test48();
    eng::Task _test49();
    // Self-check steps of the race rivals, unique jumps, drift challenge and race invitations.
    eng::Task _test52();
    eng::Task _test53();
    eng::Task _test60();
    eng::Task _test64();
    eng::Task _sc_drive_deportivo(eng::Vec3 at);
    // Self-check steps of the later story lines and the tutorial.
    eng::Task _test45();
    eng::Task _test67();
    eng::Task _test69();
    eng::Task _test92();
    // Self-check step of a stolen patrol car and the vehicle jobs (root/main_selfcheck_jobs2.cpp).
    eng::Task _test38();
    // Self-check steps of the night burglary and the club dance, and of the interaction points.
    eng::Task _test42();
    // Self-check steps of the favours, money bags and gym, and of the fights and the guard dog.
    eng::Task _test23();
    eng::Task _test32();
    // Self-check steps of grenades, bullet time and safe houses, and of a cash machine blown open.
    eng::Task _test29();
    eng::Task _test96();
    // Self-check steps of the helicopter, the BASE jump, the military zone and its guards.
    eng::Task _test30();
    eng::Task _test37();
    eng::Task _test40();
    eng::Task _test85();
    // Self-check steps of the helicopter jobs and the boat race.
    eng::Task _test46();
    eng::Task _test47();
    // Self-check steps of the collectibles: graffiti and a photo, a container and the VIP slot, the gallery.
    eng::Task _test62();
    eng::Task _test66();
    eng::Task _test71();

    // The per-frame steps the loop calls, each filled by the activity that owns it.
    void _update_robbery(double delta);
    void _update_heist(double delta);
    void _update_taxi(double delta);
    void _update_pois(double delta);
    void _update_pickpocket(double delta);
    void _update_police(double delta);
    void _update_beacon();
    void _update_business(double delta);
    void _update_roadblock(double delta);
    void _update_race(double delta);
    void _update_gps(double delta);
    void _end_drift();
    // ---- achievements and the daily reward ----
    // The test of one achievement on the state as it stands; false for an id not in LOGROS.
    bool _logro_ok(std::string_view id) const;
    // Pays every achievement whose test holds now, once each, in table order.
    void _check_logros();
    // The achievements as the pause menu and the phone show them.
    std::string logros_text() const;
    // The gift and the bank interest, once per calendar day, at the start of play.
    void _daily();
    // The self-check's achievements line: the summary on one line.
    void _print_logros() const;
    void _tutorial();
    void _make_beacon();

    // The frame update of the root (also run by the platform every frame).
    void _process(double delta) override;
    // Steps the collision world after the vehicles and bodies have moved.
    void _physics_process(double delta) override;

    // Development modes: the test client's and the capture mode's frame steps.
    void _bot(double delta);
    void _capture();
    // Test client (root/main_devmodes.cpp): the greeting went out; seconds since the status line.
    bool bot_said = false;
    double report_t = 0.0;
    // The frame in which play time t has just passed a multiple of 1.5 s.
    static bool bot_beat(double t, double delta);
    // The capture (or the tour) has been started.
    bool captured = false;
    // One staged shot of the capture tour, resolved in this city.
    struct TourShot {
        std::string name;
        eng::Vec3 pos{0.0f};
        double yaw = 0.0;
        double pitch = 0.0;
        double hour = 0.0;
    };
    std::vector<TourShot> tour_shots() const;
    eng::Task _tour();
    eng::Task _capture_shot();
    // The screen saved as a PNG at path; the empty text on success, else why not.
    std::string _save_screen(const std::string& path);
    // Self-check steps of the save and of the measurements (root/main_selfcheck_measures.cpp).
    eng::Task _test70();
    eng::Task _test75();
    eng::Task _test76();
    eng::Task _test83();

    // The self-check steps in the driver's order.
    struct SelfCheckStep {
        int number;
        eng::Task (main::*run)();
    };
    std::vector<SelfCheckStep> self_check_steps() const;

    // The platform's mouse capture (empty without a window).
    std::function<void(bool)> capture_mouse;
    // The screen as it stands, drawn again and read back (empty without a display).
    std::function<std::optional<eng::Image>()> capture_screen;

    // ---- run control --------------------------------------------------------------
    // Asks the program to end with this exit code.
    void quit(int code);
    std::optional<int> quit_code() const { return quit_code_; }
    bool dedicated() const { return dedicated_; }

    // ---- observation for tests ---------------------------------------------------
    // When on, the creation step, the start of play and the frame loop append the name
    // of every step they run, in order.
    bool tracing = false;
    std::vector<std::string> trace;
    // Draws of the global generator since the world seed, at the end of the world build,
    // and the generator as it stood then.
    uint64_t world_draws = 0;
    eng::Random world_rng_end;

    // The activity objects in their tick order.
    std::vector<activity*> activity_ticks() const;

protected:
    void _ready() override;

private:
    void _mark(std::string_view step) {
        if (tracing) trace.emplace_back(step);
    }
    void _setup_inputs();
    void _vehicle_prompt();
    void _read_name_and_hour();
    void _dispatch();
    // A join from the command line that failed at once: the start menu, with the error.
    void _menu_after_failed_join(const std::string& address, const std::string& err);
    eng::Task _join_lan();
    void _start_self_check();
    void _delete_self_check_save();
    bool _self_check_run() const;
    eng::Task _selftest();
    eng::Task _core_tour();
    // Core-tour items of the pickpocketing, and of the stunt ramp and the drift.
    eng::Task _tour_pickpocket();
    eng::Task _tour_stunts();
    // Core-tour items of the gang fight and the tagging (root/main_selfcheck_gangs.cpp).
    eng::Task _tour_gangs();
    // Self-check step of the gang agency (root/main_selfcheck_crew.cpp).
    eng::Task _test28();
    // Self-check steps of the phased heists (root/main_selfcheck_heists.cpp).
    eng::Task _test31();
    eng::Task _test73();
    // Self-check steps of the garage places and the raids (root/main_selfcheck_raids.cpp).
    eng::Task _test36();
    eng::Task _test57();
    eng::Task _test84();
    eng::Task _test91();
    eng::Task _test55();
    eng::Task _test19();
    // Self-check items of the pressure around the player (root/main_selfcheck_pressure.cpp).
    eng::Task _test59_star();
    eng::Task _test89();
    eng::Task _test90();
    eng::Task _test93();
    eng::Task _test95();
    static std::string _null_or(std::optional<eng::Vec3> p);
    template <class T>
    T* _make(eng::Weak<T>& handle) {
        auto node = std::make_unique<T>();
        if constexpr (requires { node->main; }) node->main = this;
        T* raw = node.get();
        add_child(std::move(node));
        handle = raw;
        return raw;
    }

    void _apply_pulse();
    std::shared_ptr<eng::Tween> pulse_tween_;

    // `my_car` came from the record now in `garage` (set by _take_car).
    bool garage_linked_ = false;

    // Save file: the time of the last backup attempt of this run (none: far past).
    std::optional<uint64_t> last_backup_ms_;
    // A damaged save that could not be set aside: nothing saves over it.
    bool save_blocked_ = false;
    bool save_block_told_ = false;
    bool _set_aside_damaged(const std::string& path, const std::string& why);
    // Whether the save's path may be replaced; says once when not.
    bool _may_save(const std::string& path);

    std::vector<std::string> args_;
    std::optional<int> quit_code_;
    bool dedicated_ = false;
};

}  // namespace vq
