// Small services of the career layer: the deal of the day, the changelog "NOVEDADES",
// the clothes shop's quick change, mask and helmet with the mask at work, and the
// suggestions of what to do next.
#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "activities/collect.h"
#include "os/random.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "vehicles/car.h"

namespace vq {

namespace {
// Serves the career layer with one discounted weapon and vehicle a day, a changelog page, three
// clothes shop rows and a list of hints on what to do next. Progress lives in main->stats:
// purchases set a key there, and the row builders, the mask tick and the hints read such keys
// back. The shop rows carry callbacks that run later, when the player presses the button, so they
// check the state again or let spend decide. The changelog waits on a repeating timer while a menu
// or the chat holds the input. The mask tick has to run regularly, because it finds a finished
// robbery by comparing a counter with its last known value.
constexpr eng::Color LOOK_PINK{1.0f, 0.45f, 0.75f};
constexpr eng::Color MASK_BLUE{0.7f, 0.9f, 1.0f};
// Shared by the row and by its callback, so the price shown and the price charged stay equal.
constexpr int64_t QUICK_CHANGE_PRICE = 600;
constexpr int64_t MASK_PRICE = 2500;
constexpr int64_t HELMET_PRICE = 900;
// Seconds the input must stay free without a break before a waiting changelog opens.
constexpr double NEWS_RETRY = 5.0;
// Seconds between two looks at the input. A menu opened and closed between two looks goes
// unnoticed and does not restart the wait.
constexpr double NEWS_POLL = 0.25;

// Both pointers refer to string literals, which last for the whole run, so the table can be
// constexpr and owns nothing.
struct NewsRow {
    const char* title;
    const char* text;
};
// Newest first.
constexpr std::array<NewsRow, 30> NEWS{{
    {"10.0 · Carrera criminal",
     "Nuevo menú de carrera con la tecla J: qué hacer ahora, habilidades, golpes, retos, bolsa, estadísticas, "
     "prestigio, ayuda y ajustes en un solo sitio."},
    {"9.9 · Ofertas del día",
     "Cada día un arma y un tipo de vehículo salen un 30 % más baratos, los mismos para todos los jugadores."},
    {"9.8 · Ropa para escapar",
     "En ROPA URBANA: cambio de look rápido para despistar a la policía, máscara de atracador y casco de moto."},
    {"9.7 · Bolsa de Devazo Voruvu",
     "Cinco empresas de la ciudad cotizan cada 30 s y tus golpes mueven sus precios."},
    {"9.6 · Retos semanales", "Tres retos más largos cada semana que dan puntos de habilidad."},
    {"9.5 · Prestigio", "Al llegar a Leyenda puedes volver a Novato y ganar más dinero para siempre."},
    {"9.4 · Dificultad", "Tres niveles: Fácil, Normal y Difícil, que cambian el daño y lo que tarda la policía."},
    {"9.3 · Modo ahorro", "Menos efectos y calidad gráfica baja para que los móviles flojos vayan suaves."},
    {"9.2 · Rachas de caos", "Encadena delitos seguidos y la ciudad entera se da cuenta: más premio por racha."},
    {"9.1 · Agentes a pie", "Los policías bajan de las patrullas paradas y te persiguen corriendo."},
    {"9.0 · Historias", "Cuatro historias con El Gato, La Reina del Puerto, El Comisario y un capítulo final."},
    {"8.8 · Golpes por fases", "Siete golpes grandes: vehículo, hackeo, caja fuerte, huida y botín a la guarida."},
    {"8.6 · Agencia de matones", "Contrata banda, cumple contratos de recompensa y defiende tu guarida."},
    {"8.4 · Territorios", "Cuatro barrios con sus bandas: conquístalos y defiéndelos de los ataques."},
    {"8.2 · Casino", "Ruleta, tragaperras y cartas en el Casino Gran Fortuna."},
    {"8.0 · Juego online", "Servidores con muchos jugadores, chat, voz, atracos compartidos y ranking."},
    {"7.8 · Helicópteros", "Alquila un helicóptero en el helipuerto y prueba los saltos BASE desde las torres."},
    {"7.6 · El tanque", "Un tanque espera en la zona militar del puerto para quien se atreva."},
    {"7.4 · Coleccionables", "Grafitis, retos de foto, bolsas de dinero escondidas y saltos únicos."},
    {"7.2 · Peleas clandestinas", "Gana el cinturón en el gimnasio y adopta a Rocky, el perro guardián."},
    {"7.0 · Negocios", "Compra negocios tapadera que ganan dinero cada minuto."},
    {"6.5 · Garaje y tuning", "Guarda tu coche, píntalo, ponle motor, frenos, blindaje y nitro."},
    {"6.0 · Trabajos", "Patrulla, autobús, camión, lancha y helicóptero: trabajos con [E]."},
    {"5.5 · Carreras", "Carreras callejeras con rivales, derrapes y desafíos de velocidad."},
    {"5.0 · Armas", "Armería con pistola, escopeta, subfusil, fusil, francotirador y lanzacohetes."},
    {"4.0 · Día y noche", "La ciudad cambia con la hora: farolas, neones, lluvia y tormentas."},
    {"3.0 · Policía", "Hasta cinco estrellas, controles de carretera, helicóptero y sobornos."},
    {"2.0 · Vehículos", "Dieciocho tipos de vehículo: coches, moto, autobús, camiones, barcos y más."},
    {"1.5 · Atracos", "Atraca tiendas y cajeros manteniendo [E] y escapa de la policía."},
    {"1.0 · Devazo Voruvu", "La primera versión de la ciudad portuaria, generada entera por código."},
}};
}  // namespace

// ---- deal of the day ---------------------------------------------------------------

std::string mega::deal(const std::string& kind) const {
    // "arma" picks from the weapons; every other kind falls through to the vehicles.
    const bool gun = kind == "arma";
    // Clamped before the cast, because a negative day would wrap to a huge unsigned number.
    const uint64_t day = static_cast<uint64_t>(std::max(_day_num(), 0));
    // A local generator keeps the shared one undisturbed and gives the same answer on each call
    // within a day. The two factors separate the seeds: day 100 gives 700 for the weapon and 1300
    // for the vehicle.
    eng::Random r(day * (gun ? 7u : 13u));
    const uint32_t raw = r.raw();
    return gun ? DEAL_GUNS[raw % DEAL_GUNS.size()] : DEAL_CARS[raw % DEAL_CARS.size()];
}

// Returns the price unchanged unless id is today's deal for that kind; zero and negative prices
// also pass through untouched.
int64_t mega::deal_price(const std::string& kind, const std::string& id, int64_t price) const {
    // Dividing before multiplying keeps the intermediate values below the price, so a large one
    // cannot overflow. For 1999 the tens give 199 * 7 = 1393 and the last digit 9 * 7 / 10 = 6,
    // together 1399.
    if (price <= 0 || id != deal(kind)) return price;
    // The whole part of price x 0.7, in whole numbers so no price is a cent short.
    return price / 10 * 7 + price % 10 * 7 / 10;
}

// ---- changelog ---------------------------------------------------------------------

bool mega::_news_busy() const { return main && ((main->shop && main->shop->open_now()) || main->chat_open); }

// Schedules a single look at the input, which schedules the next one itself until the wait is
// over. show_news starts the chain after setting news_pending_, and clearing that flag ends it at
// the next look.
void mega::_news_poll() {
    if (!tree()) return;
    tree()->after(NEWS_POLL, [this] {
        if (!news_pending_) return;  // shown meanwhile
        // One busy look throws away the free time gathered so far, so the seconds have to be
        // consecutive. Starting from zero, the 21st free look in a row brings the sum to 5.25 and
        // opens the page.
        news_free_ = _news_busy() ? 0.0 : news_free_ + NEWS_POLL;
        // The first free poll may follow a busy moment: one poll more makes the wait a full 5 s.
        if (news_free_ + 1e-9 < NEWS_RETRY + NEWS_POLL) return _news_poll();
        // Cleared before the call: if show_news found the input busy again with the flag still
        // set, it would take a request as already waiting and return with no look scheduled.
        news_pending_ = false;
        show_news();
    }, this);
}

// Opens the changelog at once when the input is free, otherwise leaves a request that _news_poll
// completes by calling back here.
void mega::show_news() {
    if (!main || !main->shop) return;
    // Another screen holds the input: it comes once the input has been free for a while, so
    // it never jumps up the moment a menu closes. One request waits at a time.
    if (_news_busy()) {
        // A second request joins the waiting one. Starting another chain would count the free time
        // twice as fast.
        if (news_pending_) return;
        news_pending_ = true;
        news_free_ = 0.0;
        _news_poll();
        return;
    }
    // A direct call may get here while a look is still scheduled; the cleared flag makes that look
    // stop instead of opening the page again.
    news_pending_ = false;
    // The version is recorded and saved before the page opens, so it counts as shown even if the
    // game ends while the player is reading.
    main->stats["novedades_v"] = NEWS_VERSION;
    main->_save();
    std::vector<PlaceItem> rows;
    rows.reserve(NEWS.size());
    // The rows are for reading: disabled, with no callback and -1 in place of a price.
    for (const NewsRow& n : NEWS) rows.push_back(PlaceItem{n.title, n.text, -1, "OK", false, {}});
    main->shop->show_place("NOVEDADES", "Lo nuevo de Vorsa Quelmo. Pulsa F1 para ver todas las teclas.",
                           std::move(rows));
}

// ---- clothes shop rows -------------------------------------------------------------

bool mega::_seen() const {
    // Without a player there is nobody to see, so the quick change is not blocked from here.
    if (!main || !main->player) return false;
    // Being seen is a matter of distance alone: walls between the player and the police make no
    // difference.
    const eng::Vec3 at = main->player->global_position();
    // nearest_cop gives infinity when no officer is standing, which fails this comparison. It
    // leaves dogs out, so a dog nearby does not count as a witness.
    if (nearest_cop(at) <= SEEN_RANGE) return true;
    // The list holds handles that may be empty, hence the null test. Wrecked cars, with no health
    // left, see nothing.
    for (const auto& w : main->police_cars)
        if (const car* c = w.get(); c && c->health > 0.0 && glm::distance(c->global_position(), at) <= SEEN_RANGE)
            return true;
    return false;
}

// Builds the row from the state at this moment. The row is returned even when the change is not
// allowed, just with its button disabled, so the player can still read the conditions.
std::optional<PlaceItem> mega::quick_change_item() {
    // One condition serves both the button and the callback, so the two cannot drift apart. With
    // three stars, or with none, it is false.
    auto can = [this] { return main && main->wanted >= 1 && main->wanted <= 2 && !_seen(); };
    PlaceItem it;
    it.name = "Cambio de look rápido";
    it.desc = "Gorra, chaqueta y gafas nuevas: la policía pierde tu rastro (hasta 2 estrellas y si no te están "
              "viendo).";
    it.price = QUICK_CHANGE_PRICE;
    it.label = "Cambiarme";
    it.enabled = can();
    it.cb = [this, can] {
        if (!main) return;
        // The game ran on while the shop was open: the stars or a cop may have come since.
        if (!can()) {
            // Opening the shop again rebuilds the row from the current state, and no money has
            // been taken yet.
            main->open_place("ropa");
            return;
        }
        // Payment comes after the check and before the effects: a failed payment leaves the stars,
        // the statistics and the shop as they were.
        if (!main->spend(QUICK_CHANGE_PRICE)) return;
        main->set_wanted(0);
        // A negative stored value counts as 0 before the increment, and the sum is held between 0
        // and MAX_STAT. A stored -5 therefore becomes 1.
        main->stats["escapes"] = main->add_capped(std::max<int64_t>(main->stat("escapes"), 0), 1, 0,
                                                  SaveRecord::MAX_STAT);
        // The shop closes first so that its screen does not cover the big message.
        if (auto* s = main->shop.get()) s->close();
        if (main->hud) main->hud->big_screen("IRRECONOCIBLE", "La policía busca a otra persona", LOOK_PINK);
        main->_save();
    };
    return it;
}

namespace {
// Row for something already bought: no button, no callback and -1 as price, so it cannot be paid
// for twice.
PlaceItem owned_row(std::string name, std::string desc) {
    return PlaceItem{std::move(name), std::move(desc), -1, shop::NO_BUTTON, false, {}};
}

// A one-off purchase of the clothes shop: pays, marks the key, always shows the shop again.
std::function<void()> buy_once(vq::main* m, const char* key, int64_t price) {
    // The callback keeps the bare key pointer until the button is pressed, so key must be a string
    // literal or live as long. Capturing m rather than mega's this means it depends on main alone.
    return [m, key, price] {
        if (!m) return;
        // If spend refuses, neither the key nor the save is touched. The shop opens again in both
        // cases, and after a purchase it shows the owned row.
        if (m->spend(price)) {
            m->stats[key] = 1;
            m->_save();
        }
        m->open_place("ropa");
    };
}
}  // namespace

std::optional<PlaceItem> mega::mask_item() {
    // The same key that buy_once sets to 1, and that _mask_tick reads to put the mask to work.
    if (stat("mascara") > 0)
        return owned_row("Máscara de atracador (ya la tienes)",
                         "Te la pones sola al atracar: al terminar tienes una estrella menos.");
    // Enabled whatever the player's money: the callback's spend decides whether the purchase goes
    // through.
    return PlaceItem{"Máscara de atracador",
                     "Te la pones sola al atracar: al terminar tienes una estrella menos porque nadie te reconoce.",
                     MASK_PRICE, "Comprar", true, buy_once(main, "mascara", MASK_PRICE)};
}

// Follows the pattern of the mask row, with "casco" as the key. The description is shared by the
// owned row and the one for sale.
std::optional<PlaceItem> mega::helmet_item() {
    static constexpr const char* DESC = "Si sales volando de la moto te haces la mitad de daño.";
    if (stat("casco") > 0) return owned_row("Casco de moto (ya lo tienes)", DESC);
    return PlaceItem{"Casco de moto", DESC, HELMET_PRICE, "Comprar", true, buy_once(main, "casco", HELMET_PRICE)};
}

void mega::_mask_tick() {
    // Until the mask is bought nothing below runs, so the robbery count is first taken on the
    // first tick after the purchase.
    if (!main || stat("mascara") <= 0) return;
    // 1. On the face during any hold-[E] action.
    auto* p = main->player.get();
    // The player or the model may be absent for a while; building the mask then waits for a later
    // tick.
    eng::Node3D* model = p ? p->model.get() : nullptr;
    if (!mask_node && model) {
        // Static, so a mask built again for a new model reuses the same mesh and material.
        static const auto box = eng::Mesh::box({0.3f, 0.22f, 0.08f});
        static const auto black = std::make_shared<eng::StandardMaterial>(eng::Color{0.02f, 0.02f, 0.02f});
        auto* mi = model->make_child<eng::MeshInstance3D>();
        mi->set_name("Mascara");
        mi->mesh = box;
        mi->material_override = black;
        // Relative to the model it hangs from, so it follows the body without being moved each
        // tick.
        mi->set_position({0.0f, 1.62f, 0.16f});
        mask_node = mi;
    }
    // The node stays in place and is merely shown or hidden with the progress of the hold action.
    if (auto* mi = mask_node.get()) mi->set_visible(main->rob_ratio > 0.0);
    // 2. One star off after each robbery finished above one star.
    const int64_t robos = stat("robos");
    // A negative value means no count has been taken yet. Adopting the current one keeps old
    // robberies from removing stars: with 12 robberies at the first tick, the 13th is the first to
    // count.
    if (robos_mask < 0) robos_mask = robos;
    if (robos <= robos_mask) return;
    // Stored before looking at the stars, so a robbery finished at one star is used up and cannot
    // take a star off later. Two robberies between two ticks still remove one star.
    robos_mask = robos;
    if (main->wanted > 1) {
        main->set_wanted(main->wanted - 1);
        if (main->hud) main->hud->add_feed("Con la máscara nadie te ha reconocido: -1 estrella", MASK_BLUE);
    }
}

// ---- suggestions -------------------------------------------------------------------

std::vector<mega::Suggestion> mega::suggestions() const {
    // The order of the list matters: _phone_calls takes the first entry whose title belongs to a
    // caller. Titles are matched there letter by letter, so changing one here can silence its
    // call.
    std::vector<Suggestion> out;
    if (!main) return out;
    const vq::main& m = *main;
    auto s = [&](const char* key) { return m.stat(key); };
    auto add = [&](std::string title, std::string hint) { out.push_back({std::move(title), std::move(hint)}); };
    // Puts an entry ahead of those already added. The last call wins the top, so unspent skill
    // points come before the final chapter.
    auto front = [&](std::string title, std::string hint) {
        out.insert(out.begin(), Suggestion{std::move(title), std::move(hint)});
    };
    const int r = m.rank();
    // Ranks count from 0, so the highest is one less than the number of names.
    const int top = static_cast<int>(vq::main::RANKS.size()) - 1;
    // Counts how many of the lowest n bits are set, ignoring higher ones; n must stay below 64 for
    // the shift to be valid. A stored 23 is binary 10111, and with n = 4 the low bits 0111 give 3.
    // Negative values count as 0.
    auto bits = [&](const char* key, int n) {
        const uint64_t mask = static_cast<uint64_t>(std::max<int64_t>(s(key), 0)) & ((uint64_t{1} << n) - 1);
        return std::popcount(mask);
    };

    if (s("robos") == 0)
        add("Tu primer atraco", "Entra en una tienda, mantén [E] dentro del anillo amarillo y luego despista a la policía.");
    if (m.weapons && m.weapons->owned.empty())
        add("Consigue un arma", "La armería vende la pistola; con el botón derecho apuntas.");
    if (m.garage.is_null())
        add("Coche propio", "Guarda un coche en el taller de tuning o compra uno en el concesionario.");
    if (s("historia") < 7)
        add("Historia de El Gato", "Acepta la siguiente misión de El Gato en la guarida o desde el móvil.");
    if (r >= 2 && s("hist2") < 6)
        add("La Reina del Puerto", "Una historia nueva te espera en la guarida, con pagos muy grandes.");
    if (s("matones") == 0)
        add("Monta tu banda", "Contrata a tu primer matón en la agencia, que también vende granadas.");
    // Needs the three earlier stories finished, which also means that their own hints are absent
    // by then.
    if (s("historia") >= 7 && s("hist2") >= 6 && s("hist3") >= 6 && s("hist4") < 3)
        front("¡CAPÍTULO FINAL!", "El Gato te espera en la guarida para el último golpe.");
    if (r >= 3 && s("hist3") < 6)
        add("El Comisario", "La tercera historia empieza en la guarida.");
    if (r >= 2 && s("golpe_ok_joyeria") == 0)
        add("Golpe a la Joyería", "Abre la carrera criminal, pestaña Golpes: la joyería paga de maravilla.");
    if (m.biz.empty())
        add("Dinero que entra solo", "Compra la lavandería: gana dinero cada minuto aunque no estés.");
    if (s("pisos_mask") == 0)
        add("Piso franco", "Los pisos francos te esconden hasta de 3 estrellas: busca las puertas con luz verde.");
    if (s("perro") == 0) add("Rocky", "Adopta al perro guardián en el gimnasio.");
    if (r >= 2 && s("altura_max") == 0)
        add("Vuela", "Alquila un helicóptero en el helipuerto del parque del norte.");
    if (r >= 3 && s("tanques") == 0)
        add("El tanque", "El tanque espera en la zona militar, al final del muelle del puerto.");
    if (m.collect && bits("grafitis_mask", 15) < 15)
        add("Grafitis", "Busca los carteles rosas de SPRAY y mantén [E] para firmar.");
    if (m.collect && bits("fotos_mask", 6) < 6)
        add("Retos de foto", "Usa el modo foto cerca de los edificios más famosos de la ciudad.");
    // 63 is six low bits all set. The value is compared whole, so one missing jump keeps the hint.
    if (s("saltos_unicos_mask") != 63)
        add("Saltos únicos", "Pasa volando por los anillos dorados que hay detrás de las rampas.");
    if (s("reto_ok") != 7)
        add("Retos de hoy", "En la carrera criminal, pestaña Retos: los tres juntos pagan 5.000 € y un punto de habilidad.");
    // Reads the points through points_free, so the hint disappears as soon as none are left to
    // spend.
    if (const int free = points_free(); free > 0)
        front(fmt::format("¡Tienes {} puntos de habilidad!", free),
              "Gástalos en la carrera criminal, pestaña Habilidades.");
    if (r >= top) add("Prestigio", "Sube de prestigio en la carrera criminal y gana más dinero para siempre.");
    // Keeps the list from being empty for a game in which everything above is done; it is empty
    // just when main is missing.
    if (out.empty())
        add("Eres el rey de Devazo Voruvu", "Prueba la dificultad Difícil o juega online con tus amigos.");
    return out;
}

}  // namespace vq
