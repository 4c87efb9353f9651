// The career menu "CARRERA CRIMINAL": ten tabs on the one place menu, every row rebuilt
// from stats each time a tab is shown, so an action only has to show its tab again.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/heists.h"
#include "activities/tutorial.h"
#include "career/mega.h"
#include "core/node3d.h"
#include "interface/shop.h"
#include "root/main.h"

namespace vq {

namespace {

// Builds a row that can't be pressed: no button text, disabled, and an empty callback. An empty
// std::function throws when called, so the disabled flag has to stay false here.
PlaceItem read_only(std::string name, std::string desc) {
    return PlaceItem{std::move(name), std::move(desc), -1, shop::NO_BUTTON, false, {}};
}

// Builds a row with a button. A disabled row keeps its label and its callback, so the label can
// still tell the player why, as "Máximo" does on a finished skill.
PlaceItem action(std::string name, std::string desc, std::string label, std::function<void()> cb,
                 bool enabled = true) {
    return PlaceItem{std::move(name), std::move(desc), -1, std::move(label), enabled, std::move(cb)};
}

// A toggle of the settings: an edited value other than 0 or 1 reads as on and turns to 0.
bool toggled_on(int64_t v) { return v != 0; }

// Indexed by the value of diff(), so the order is part of the saved data: 0 is Fácil, 1 Normal, 2
// Difícil. A further name also needs the % 3 in the settings tab changed.
constexpr std::array<const char*, 3> DIFF_NAMES{"Fácil", "Normal", "Difícil"};

struct HelpRow {
    const char* name;
    const char* desc;
};
// The size must match the number of rows. One row too many fails to compile, but one too few
// leaves null pointers, which read_only would then turn into strings.
constexpr std::array<HelpRow, 7> HELP{{
    {"Moverse", "WASD · ratón cámara · Shift correr/nitro · Espacio saltar/freno · Ctrl rodar · V cámara"},
    {"Acción", "E usar/atracar · F coche · Q puñetazo · clic izq. disparar · clic der. apuntar · X arma · R recargar"},
    {"Extras", "G granada · B tiempo bala · H claxon · R radio en coche · P modo foto"},
    {"Menús", "J carrera criminal · K móvil · M mapa · TAB ranking · T chat · N voz · 1-4 frases · F1 ayuda · Esc pausa"},
    {"Helicóptero", "Espacio sube · Shift baja · W/S avanza · A/D gira · F en el aire = paracaídas"},
    {"Tanque", "Clic izquierdo: cañonazo donde apunte la cámara"},
    {"Trabajos con [E]", "En patrulla (vigilante), autobús, camión, lancha (carrera) y helicóptero en el helipuerto"},
}};

}  // namespace

// Builds the info text, rows and tabs of one page and hands them to the shop in a single call at
// the end. Callbacks run long after this method has returned, so they capture this and copies,
// never the locals by reference.
void mega::open_menu(const std::string& page) {
    if (!main || !main->shop) return;
    const bool known = std::any_of(TABS.begin(), TABS.end(), [&](const TabDef& t) { return page == t.id; });
    // An id that isn't in TABS falls back to the skills tab. The result is kept in the member, and
    // the branches and the tab highlight below read that instead of page.
    tab = known ? page : "habilidades";
    // Inside this class plain main is the member pointer, so the type needs vq:: here. main::fmt
    // and the like still find the class, because a name before :: is looked up among types and
    // namespaces.
    vq::main& m = *main;
    // Reads a stat for display with negatives raised to 0. Code that must notice a negative value
    // calls m.stat directly, as the challenge slots do.
    auto s = [&](const char* key) { return std::max<int64_t>(m.stat(key), 0); };

    std::string info;
    std::vector<PlaceItem> rows;

    if (tab == "guia") {
        info = fmt::format("Ideas para seguir según lo que llevas hecho (rango {}).", m.rank_name());
        const std::vector<Suggestion> all = suggestions();
        // At most seven suggestions are shown, in the order suggestions() returns them, so
        // whatever should be seen first must come early in that list.
        for (size_t i = 0; i < all.size() && i < 7; ++i) rows.push_back(read_only(all[i].title, all[i].hint));
    } else if (tab == "habilidades") {
        const int free = points_free();
        info = fmt::format(
            "Ganas 1 punto por rango, 1 cada 3.000 XP y 1 por completar los 3 retos del día.  Puntos libres: {}", free);
        for (const SkillDef& d : SKILLS) {
            const int level = sk(d.id);
            // The callback needs an id of its own, so it is copied into a string that the lambda
            // captures by value.
            const std::string id = d.id;
            // Two separate limits disable the button: the level cap, which also changes the label,
            // and having no free point, which leaves "Mejorar" visible but disabled.
            rows.push_back(action(fmt::format("{}   ·   nivel {}/{}", d.name, level, MAX_SK), d.desc,
                                  level < MAX_SK ? "Mejorar" : "Máximo", [this, id] { _learn(id); },
                                  level < MAX_SK && free > 0));
        }
    } else if (tab == "golpes") {
        info = "Golpes grandes por fases: consigue el vehículo, hackea, revienta la caja, huye y lleva el botín a la "
               "guarida. Cada uno tiene su tiempo de espera.";
        // The heists object supplies all the rows. Without it the tab still opens, with its info
        // text and no rows.
        if (auto* h = m.heists.get()) rows = h->menu_items();
    } else if (tab == "retos") {
        // Runs before any slot is read, so the rows below show the stats as this call leaves them.
        // _check_week does the same for the weekly slots.
        _check_day();
        info = "Cambian cada día a medianoche. Si haces los 3: +5.000 € y +1 punto de habilidad.";
        // Builds the rows of both the daily and the weekly challenges. Slot n keeps its table
        // index under index_key plus n, such as "reto_i0", while ok_key holds one bit per slot: a
        // value of 5 is binary 101, so slots 0 and 2 are done.
        auto slot_rows = [&](auto const& table, const char* index_key, const char* ok_key, const char* open_prefix,
                             auto prog) {
            const int64_t ok = s(ok_key);
            for (int slot = 0; slot < 3; ++slot) {
                // Read without the clamp of s(), which would turn a negative index into 0 and show
                // the first challenge of the table. An index outside the table skips its slot, so
                // fewer than three rows can appear.
                const int64_t idx = m.stat(index_key + std::to_string(slot));
                if (idx < 0 || idx >= static_cast<int64_t>(table.size())) continue;
                const ChallengeDef& c = table[static_cast<size_t>(idx)];
                const bool done = (ok >> slot) & 1;
                // "HECHO" takes the place of open_prefix, so a finished weekly challenge no longer
                // carries "SEMANAL". The button text is just a state, and the row is never
                // enabled.
                rows.push_back(PlaceItem{
                    std::string(done ? "HECHO · " : open_prefix) + c.text,
                    fmt::format("Progreso {}/{} · premio {} €", prog(slot), c.target, main::fmt(c.reward)), -1,
                    done ? "Hecho" : "En curso", false, {}});
            }
        };
        slot_rows(RETOS, "reto_i", "reto_ok", "", [this](int slot) { return reto_prog(slot); });
        _check_week();
        slot_rows(SEMANA, "sem_i", "sem_ok", "SEMANAL · ", [this](int slot) { return sem_prog(slot); });
        rows.push_back(read_only(fmt::format("Mejor racha de caos: x{}", std::min<int64_t>(s("racha_max"), 6)),
                                 fmt::format("Rachas de x3 o más: {} · agentes reducidos: {} · ladrones parados: {}",
                                             s("rachas"), s("polis_pie"), s("heroe"))));
    } else if (tab == "bolsa") {
        info = fmt::format("Las acciones suben y bajan cada 30 s y tus golpes mueven el mercado. Se compra con "
                           "efectivo/banco y se vende al banco.  Ganado vendiendo: {} €",
                           main::fmt(s("bolsa_ganado")));
        for (size_t i = 0; i < STOCKS.size(); ++i) {
            const int ii = static_cast<int>(i);
            const double price = prices[i];
            // Movements within 0.005 either way get no arrow text, so a trend of 0.004 shows the
            // price alone.
            const char* move = trend[i] > 0.005 ? "(sube)" : trend[i] < -0.005 ? "(baja)" : "";
            const int64_t held = shares(ii);
            // Worked out and capped as a double, so a large holding can't overflow the later cast
            // to int64_t. Casts drop the cents: 10 shares at 12.75 are worth 127.5 and show as 127
            // €, next to a price of 12 €.
            const double worth = std::min(price * static_cast<double>(held), static_cast<double>(SaveRecord::MAX_AMOUNT));
            // The button is enabled whatever money the player has; this row makes no check of
            // funds and leaves the purchase to _buy.
            rows.push_back(action(fmt::format("{} {} · {} €  {}", STOCKS[i].ticker, STOCKS[i].name,
                                              main::fmt(static_cast<int64_t>(price)), move),
                                  fmt::format("Tienes {} acciones (valen {} €)", held,
                                              main::fmt(static_cast<int64_t>(worth))),
                                  "Comprar 10", [this, ii] { _buy(ii, 10); }));
            // The selling row exists only while shares are held, so rows shift between showings.
            // The callbacks therefore carry the stock index ii and not a row position.
            if (held > 0)
                rows.push_back(action(fmt::format("   Vender todas las {}", STOCKS[i].ticker), "", "Vender",
                                      [this, ii] { _sell(ii); }));
        }
    } else if (tab == "stats") {
        info = fmt::format("Tu historial criminal en Devazo Voruvu · rango {} · {} XP", m.rank_name(), main::fmt(m.xp));
        // Counts by walking LOGROS rather than the saved map, so a saved id that the table doesn't
        // have isn't counted and the figure can't exceed the total beside it.
        size_t earned = 0;
        for (const LogroRow& l : main::LOGROS)
            if (auto it = m.logros.find(l.id); it != m.logros.end() && it->second) ++earned;
        auto row = [&](const char* title, const std::string& head, const std::string& detail) {
            rows.push_back(read_only(fmt::format("{} · {}", title, head), detail));
        };
        row("Dinero ganado", main::fmt(s("ganado")) + " €",
            fmt::format("Atracos {} · cajeros {} · carteras {} · peatones atracados {}", s("robos"), s("cajeros"),
                        s("carteras"), s("atracos_calle")));
        row("Policía", fmt::format("{} escapes", s("escapes")),
            fmt::format("Detenciones {} · patrullas reventadas {} · agentes reducidos {} · escondidas {}",
                        s("detenciones"), s("patrullas"), s("polis_pie"), s("escondidas")));
        // Two stats are added here, so the sum goes through add_capped to stay within MAX_STAT
        // even if both are very large.
        row("Golpes", fmt::format("{} grandes", main::add_capped(s("golpes"), s("golpes_fases"), 0, SaveRecord::MAX_STAT)),
            fmt::format("Furgones {} · exportados {} · contratos {} · hackeos {}", s("furgones"), s("exportados"),
                        s("contratos"), s("hacks")));
        row("Coches", fmt::format("{} robados", s("coches")),
            fmt::format("Saltos {} · mejor derrape {} · altura máx. en helicóptero {} m", s("saltos"),
                        s("derrape_max"), s("altura_max")));
        row("Peleas", fmt::format("{} K.O.", s("ko")),
            fmt::format("Pandilleros tumbados {} · sicarios {} · peleas ganadas {} · cinturón {}/5", s("bajas"),
                        s("sicarios"), s("peleas_ganadas"), s("cinturon")));
        row("Vida tranquila", fmt::format("{} peces", s("peces")),
            fmt::format("Pizzas {} · favores {} · bolsas {}/20 · retos hechos {}", s("pizzas"), s("favores"),
                        s("bolsas"), s("retos_hechos")));
        row("Logros", fmt::format("{}/{}", earned, main::LOGROS.size()),
            fmt::format("Mejor racha x{} · granadas {} · tiempo bala {}", std::min<int64_t>(s("racha_max"), 6),
                        s("granadas_lanzadas"), s("bala")));
    } else if (tab == "prestigio") {
        const int64_t p = prest();
        std::string stars;
        // One star per level, up to 50, which keeps the text short for a huge prestige. The number
        // before the stars is the full one.
        for (int64_t i = 0; i < std::min<int64_t>(p, 50); ++i) stars += "★";
        // The level is capped at a tenth of MAX_STAT before the multiplication by 10, so the
        // product can't pass MAX_STAT. Prestige 3 shows 30 %, the same 0.1 per level that
        // _money_popups pays.
        info = fmt::format("Prestigio actual: {} ({}) · ganas un {} % más de dinero en todo.", p,
                           p > 0 ? stars : "ninguno", main::add_capped(p, 0, 0, SaveRecord::MAX_STAT / 10) * 10);
        // The highest rank is the last entry of RANKS. Reaching it enables the button; below it
        // the row is disabled and its text ends with the XP still needed.
        const int top = static_cast<int>(main::RANKS.size()) - 1;
        const bool at_top = m.rank() >= top;
        const std::string missing =
            at_top ? "" : fmt::format("  · Te faltan {} XP", main::fmt(std::max<int64_t>(main::RANKS[top].xp - m.xp, 0)));
        rows.push_back(action(fmt::format("Subir a PRESTIGIO {}", main::add_capped(p, 1, 0, SaveRecord::MAX_STAT)),
                              "Solo con rango Leyenda. Vuelves a Novato (XP a cero) pero conservas dinero, coches, "
                              "armas, banda y habilidades. +10 % de dinero para siempre y +2 puntos de habilidad." +
                                  missing,
                              "Prestigio", [this] { prestige_up(); }, at_top));
    } else if (tab == "ayuda") {
        info = fmt::format("Todas las teclas (en el móvil hay un botón para cada una). Versión {}.", main::GAME_VERSION);
        for (const HelpRow& h : HELP) rows.push_back(read_only(h.name, h.desc));
    } else if (tab == "ajustes") {
        info = "Cámbialo cuando quieras. Se guarda en tu partida.";
        // Writes the new value and returns it, so a caller can act on the new state, as the saving
        // mode does. It doesn't save or redraw; each callback does both afterwards. It holds
        // nothing but this, so copying it into the callbacks is fine.
        auto flip = [this](const char* key) {
            if (!main) return int64_t{0};
            const int64_t now = toggled_on(main->stat(key)) ? 0 : 1;
            main->stats[key] = now;
            return now;
        };
        // The name lookup has no bounds check and relies on diff() staying between 0 and 2.
        rows.push_back(action(fmt::format("Dificultad: {}", DIFF_NAMES[static_cast<size_t>(diff())]),
                              "Fácil: recibes menos daño y la policía te pierde antes. Difícil: al revés y más agentes.",
                              "Cambiar", [this] {
                                  // Steps 0, 1, 2 and back to 0. Reopening the tab is what makes
                                  // the new name appear.
                                  main->stats["dificultad"] = (diff() + 1) % 3;
                                  main->_save();
                                  open_menu("ajustes");
                              }));
        // The stat means "off", so a stored 0 shows ENCENDIDOS. Vibration below is stored the same
        // way, while the saving mode is stored as "on".
        rows.push_back(action(
            fmt::format("Eventos de ciudad: {}", toggled_on(m.stat("eventos_off")) ? "APAGADOS" : "ENCENDIDOS"),
            "Atracadores, persecuciones, accidentes, fugas y carreras nocturnas que pasan solos.", "Cambiar",
            [this, flip] {
                flip("eventos_off");
                main->_save();
                open_menu("ajustes");
            }));
        rows.push_back(action(fmt::format("Vibración (móvil): {}", toggled_on(m.stat("vibracion_off")) ? "NO" : "SÍ"),
                              "El móvil vibra al recibir daño y con las explosiones cercanas.", "Cambiar",
                              [this, flip] {
                                  flip("vibracion_off");
                                  main->_save();
                                  open_menu("ajustes");
                              }));
        rows.push_back(action(fmt::format("Modo ahorro: {}", toggled_on(m.stat("ahorro")) ? "SÍ" : "NO"),
                              "Menos efectos (números flotantes, perros de vecinos, estrellas fugaces) y calidad "
                              "gráfica baja. Ideal para móviles flojos.",
                              "Cambiar", [this, flip] {
                                  const int64_t on = flip("ahorro");
                                  // Quality is lowered when the mode turns on; turning it off
                                  // leaves the quality as it is. The dogs follow both ways, and a
                                  // handle whose node is null or not a Node3D is skipped.
                                  if (on == 1) main->apply_quality(0);
                                  for (const eng::NodeHandle& h : ped_dogs)
                                      if (auto* dog = dynamic_cast<eng::Node3D*>(h.get())) dog->set_visible(on == 0);
                                  main->_save();
                                  open_menu("ajustes");
                              }));
        // Offered while the tutorial is active. The callback fetches the tutorial again, since it
        // may be gone by the time the button is pressed.
        if (auto* t = m.tutorial.get(); t && t->active())
            rows.push_back(action("Saltar el tutorial", "Para quien ya sabe jugar.", "Saltar", [this] {
                if (auto* tu = main->tutorial.get()) tu->skip();
                open_menu("ajustes");
            }));
        // Unlike the other settings this one doesn't show the tab again: it closes the menu so
        // that the news can follow.
        rows.push_back(action("Ver las novedades otra vez", "", "Ver", [this] {
            // The lock is only released at the end of this frame, so the changelog waits its 5 s.
            if (auto* sh = main->shop.get()) sh->close();
            show_news();
        }));
    } else {  // creditos
        // This else also takes any id of TABS that has no branch above, so a new tab shows the
        // credits until it gets its own.
        info = fmt::format("Vorsa Quelmo {} · hecho para jugar con los amigos en Devazo Voruvu.", main::GAME_VERSION);
        rows.push_back(read_only("Diseño y desarrollo",
                                 "El pequeño estudio de Vorsa Quelmo: ciudad, coches, misiones y código, todo hecho en casa."));
        rows.push_back(read_only("Personajes",
                                 "El modelo, sus animaciones y sus pieles salen del generador propio del juego."));
        rows.push_back(read_only("Sonidos y música",
                                 "Efectos, motores, ambiente y las tres emisoras de radio se sintetizan en código."));
        rows.push_back(read_only("Ciudad", fmt::format("Devazo Voruvu se genera por código: {} logros, 4 historias, 7 "
                                                       "golpes por fases.",
                                                       main::LOGROS.size())));
        rows.push_back(read_only("Gracias", "A todos los que juegan online y prueban cada versión."));
    }

    std::vector<PlaceTab> tabs;
    for (const TabDef& t : TABS) {
        // Each tab's callback owns its id. The highlight compares with the member tab, so after a
        // fallback the skills tab is the one marked.
        const std::string id = t.id;
        tabs.push_back(PlaceTab{t.label, [this, id] { open_menu(id); }, id == tab});
    }
    m.shop->show_place(MENU_TITLE, info, std::move(rows), std::move(tabs));
}

}  // namespace vq
