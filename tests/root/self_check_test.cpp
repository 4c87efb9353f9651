/*
 * Drives whole games through the self-check and judges them by what they printed, their exit code
 * and, in places, the state they leave behind. A test builds a `Game` with the command-line
 * arguments, advances it with `run_to_end` or a set number of frames, and only then searches
 * `g.lines`. With `--prueba` alone the full tour plays, where earlier items shape later ones; with
 * `--solo=` a single step plays from a fresh game. That is why the same line can be checked
 * exactly in one test and only by its beginning in another. Most searches use `rfind(text, 0) ==
 * 0`, which is true only at a line's start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "interface/bigmap.h"
#include "interface/hud.h"
#include "root/game_fixture.h"
#include "os/files.h"
#include "world/city.h"

using vqtest::Game;

// Steps the clock by hand around the two-second mark. At 60 frames a second 110 frames are 1.83 s
// and the 20 after them make 2.17 s, so the first tour line has to appear between the two calls.
TEST(SelfCheck, WaitsTwoSecondsOfGameTimeThenEndsWithTheEndLine) {
    Game g({"--prueba"});
    EXPECT_TRUE(g.m->game_started);
    g.frames(110);  // 1.83 s: nothing checked yet
    EXPECT_FALSE(g.m->quit_code());
    // Other lines may be printed during the wait; only those with the self-check's tag are
    // forbidden.
    for (const auto& l : g.lines) EXPECT_NE(l.rfind("[prueba] ", 0), 0u) << l;
    g.frames(20);
    // The tour's first item prints at once.
    std::vector<std::string> tour;
    // Keeps the tagged lines in printed order, so that `tour[0]` is the first thing the check
    // said, whatever the game printed before it.
    for (const auto& l : g.lines)
        if (l.rfind("[prueba] ", 0) == 0) tour.push_back(l);
    // Stops here when nothing was printed, since `tour[0]` on an empty vector would be undefined.
    ASSERT_FALSE(tour.empty());
    // The city's 18 places and the helipad.
    EXPECT_EQ(tour[0], "[prueba] lugares abiertos: 19");
    g.run_to_end();
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Plays the full tour once and checks its lines from the first police to the last thunder. Nearly
// all checks ask only whether a line is there, not where, so moving a step in the tour breaks this
// test only if the step's result changes with it. Expected places and counts are tied to the state
// that earlier steps left behind.
TEST(SelfCheck, TheCoreTourPrintsWhatItFindsAndMarksAbsentObjects) {
    Game g({"--prueba"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] policias=3"));
    // The errand's destination: a rob spot or the chop shop.
    std::vector<std::string> errand_places;
    // Writes a position just as the run prints it. The comparison is text against text, so a
    // change in how the run formats its numbers must be made here too.
    auto as_text = [](const eng::Vec3& p) { return fmt::format("({}, {}, {})", p.x, p.y, p.z); };
    for (const auto& s : g.m->city->rob_spots) errand_places.push_back(as_text(s.pos));
    for (const auto& p : g.m->city->pois)
        if (p.kind == "desguace") errand_places.push_back(as_text(p.pos));
    // True when the first line with this beginning goes on with exactly one of the collected
    // places and nothing after it. Later lines with the same beginning are not looked at, and no
    // line at all counts as false.
    auto names_a_place = [&](const std::string& prefix) {
        for (const auto& l : g.lines)
            if (l.rfind(prefix, 0) == 0)
                return std::find(errand_places.begin(), errand_places.end(), l.substr(prefix.size())) !=
                       errand_places.end();
        return false;
    };
    // Two seconds after the fifth star the helicopter is still on its way in.
    EXPECT_TRUE(names_a_place("[prueba] helicoptero=true alumbra=false objetivo encargo="));
    EXPECT_TRUE(g.printed("[prueba] control policial=true patrullas=2"));
    EXPECT_TRUE(g.printed("[prueba] control retirado=true"));
    // The route's markers toward the same kind of place.
    std::string gps;
    for (const auto& l : g.lines)
        if (l.rfind("[prueba] gps puntos=", 0) == 0) gps = l;
    // Splits the line at " objetivo=". In "[prueba] gps puntos=12 objetivo=(...)" the count starts
    // at character 20, `cut` is 22, and the 10 characters of " objetivo=" end at 32, where the
    // place begins. Changing either label means changing the 20 or the 10 below.
    const size_t cut = gps.find(" objetivo=");
    // Has to stop the test: without a route line `gps` is empty, and `substr(20, ...)` on it would
    // throw.
    ASSERT_NE(cut, std::string::npos) << gps;
    const int shown = std::stoi(gps.substr(20, cut - 20));
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, 70);
    EXPECT_TRUE(names_a_place(gps.substr(0, cut + 10))) << gps;
    EXPECT_TRUE(g.printed("[prueba] cajeros=10"));
    // Looks for one line that has both the beginning and the end. A line with only the right
    // beginning is passed over and the search goes on, so a step may print several lines with the
    // same head.
    auto starts = [&g](const std::string& prefix, const std::string& end = "") {
        for (const auto& l : g.lines)
            if (l.rfind(prefix, 0) == 0 && l.ends_with(end)) return true;
        return false;
    };
    EXPECT_TRUE(starts("[prueba] en coche: true velmax "));
    EXPECT_TRUE(starts("[prueba] tras vender: dinero=", " coche=null"));
    EXPECT_TRUE(starts("[prueba] caja club="));
    EXPECT_TRUE(starts("[prueba] taller: "));
    EXPECT_TRUE(starts("[prueba] garaje={\"kit\":"));
    EXPECT_TRUE(g.printed("[prueba] coche propio=true motor=3"));
    // The tuned own car passes the fast-car phase; the vault opens under five stars; home pays.
    EXPECT_TRUE(starts("[prueba] golpe fase=2 · "));
    EXPECT_TRUE(g.printed("[prueba] golpe fase=3 estrellas=5"));
    EXPECT_TRUE(starts("[prueba] golpe terminado=true golpes=1 dinero="));
    EXPECT_TRUE(starts("[prueba] carrera: controles=6 terminada=true records={\"0\":"));
    EXPECT_TRUE(g.printed("[prueba] t54 gimnasio vende local=false"));
    EXPECT_TRUE(g.printed("[prueba] t54 casino ingresos/min=1200 caja=1200"));
    EXPECT_TRUE(g.printed("[prueba] t86 ropa filas=13 corona puesta=true codigo=criminalMaleA|corona"));
    EXPECT_TRUE(g.printed("[prueba] t87 matriculas=2"));
    EXPECT_TRUE(g.printed("[prueba] t87 aureola=true"));
    // The pickpocketing, the ramp jump off the first stunt ramp and the handbrake turn.
    EXPECT_TRUE(starts("[prueba] carteras="));
    // The first gang's fight and its wall tagged, then an attack on it beaten off.
    EXPECT_TRUE(starts("[prueba] pandilleros pegan: vida 100 -> "));
    EXPECT_TRUE(g.printed("[prueba] ko=3"));
    EXPECT_TRUE(g.printed("[prueba] barrios propios=[0] · EL PUERTO  ·  TU TERRITORIO"));
    EXPECT_TRUE(starts("[prueba] ataque="));
    EXPECT_TRUE(g.printed("[prueba] defendido=true propios=[0]"));
    // The agency's step: a mate, a contract won, a squad, one pedestrian robbed, the dealer's car.
    EXPECT_TRUE(g.printed("[prueba] t28 sabueso=true concesionario=true"));
    EXPECT_TRUE(starts("[prueba] t28 contrato=true escoltas="));
    EXPECT_TRUE(starts("[prueba] t28 cobrado=", " libre=true"));
    EXPECT_TRUE(g.printed("[prueba] t28 sicarios=3"));
    EXPECT_TRUE(g.printed("[prueba] t28 atraco a peatón=1"));
    EXPECT_TRUE(g.printed("[prueba] t28 coche comprado=true"));
    // The truck, then the supercar shipped from the quay.
    EXPECT_TRUE(g.printed("[prueba] t33 camion=Camión vida=100"));
    EXPECT_TRUE(starts("[prueba] t33 exportacion=Superdeportivo km/h max=",
                       " texto=EXPORTACIÓN · Roba el superdeportivo"));
    EXPECT_TRUE(g.printed("[prueba] t33 alarma estrellas=2"));
    EXPECT_TRUE(starts("[prueba] t33 exportado=", " fin=true suelo y=-1"));
    // The jewellery heist from its menu to the payout with the hired mate's bonus.
    EXPECT_TRUE(g.printed("[prueba] t31 opciones golpes=6"));
    EXPECT_TRUE(g.printed("[prueba] t31 paso tras coche=GOLPE · Ve hasta el objetivo vehiculo=deportivo dist=0.0"));
    EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Hackea la seguridad: pulsa [E] en el sitio marcado (0/2)"));
    EXPECT_TRUE(starts("[prueba] t31 fallo hackeo estrellas="));
    EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Revienta la caja: mantén [E] 0 % hacks=2"));
    EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Despista a la policía estrellas=3"));
    EXPECT_TRUE(starts("[prueba] t31 cobrado=", " activo=false cd=true"));
    // The club and art heists at their places, and the heists' menu.
    EXPECT_TRUE(g.printed("[prueba] t73 club objetivo=(240, 0, 366) pasos=6 texto=GOLPE · Consigue una moto o un"));
    EXPECT_TRUE(g.printed("[prueba] t73 arte objetivo=(260, 0, 298) pasos=6 texto=GOLPE · Consigue una furgoneta"));
    EXPECT_TRUE(g.printed("[prueba] t73 golpes en menu=6"));
    // The garage places, the katana and the hideout raid, survival and a business raid.
    auto number_after = [&g](const std::string& prefix) -> double {
        for (const auto& l : g.lines)
            if (l.rfind(prefix, 0) == 0) return std::stod(l.substr(prefix.size()));
        return -1.0;
    };
    EXPECT_TRUE(g.printed("[prueba] t36 plazas=2 plaza2=muscle activo=deportivo"));
    EXPECT_TRUE(g.printed("[prueba] t36 cambiado activo=muscle plaza2=deportivo"));
    EXPECT_TRUE(g.printed("[prueba] t36 guardado garajes=2"));
    EXPECT_TRUE(g.printed("[prueba] t36 periodico ok"));
    EXPECT_TRUE(starts("[prueba] t57 daño puño ", " visible=true"));
    EXPECT_TRUE(g.printed("[prueba] t57 asaltantes=4"));
    EXPECT_TRUE(starts("[prueba] t57 defendida cobrado=", " defensas=1"));
    // Payouts are checked from below only, so money that comes in on the way does not break the
    // test.
    EXPECT_GE(number_after("[prueba] t57 defendida cobrado="), 3500.0);
    EXPECT_TRUE(g.printed("[prueba] t84 oleada=1 enemigos=4 texto=SUPERVIVENCIA · oleada 1 · quedan 4"));
    EXPECT_GE(number_after("[prueba] t84 oleada 2=2 cobrado="), 1500.0);
    EXPECT_TRUE(g.printed("[prueba] t84 fin=true mejor=1"));
    EXPECT_TRUE(g.printed("[prueba] t91 asalto=DEFIENDE BAR EL CALLEJÓN · 120 s gps=true"));
    EXPECT_TRUE(starts("[prueba] t91 defendido cobrado=", " fin=true"));
    EXPECT_GE(number_after("[prueba] t91 defendido cobrado="), 2500.0);
    // The till emptied, with at most a frame's takings back in it.
    const double till = number_after("[prueba] t91 saqueado caja=");
    EXPECT_GE(till, 0.0);
    EXPECT_LT(till, 1.0);
    // A stolen patrol car and the three vehicle jobs.
    EXPECT_TRUE(g.printed("[prueba] t38 patrulla robada=true en coches=true estrellas=2"));
    EXPECT_TRUE(g.printed("[prueba] t38 vigilante=VIGILANTE · nivel 1 · destroza"));
    EXPECT_TRUE(starts("[prueba] t38 detenido pago=", " nivel=2"));
    EXPECT_GE(number_after("[prueba] t38 detenido pago="), 650.0);
    EXPECT_TRUE(starts("[prueba] t38 autobus cobrado=", " paradas=6"));
    EXPECT_GE(number_after("[prueba] t38 autobus cobrado="), 1880.0);
    EXPECT_TRUE(starts("[prueba] t38 camion cobrado=", " cargas=1"));
    EXPECT_GE(number_after("[prueba] t38 camion cobrado="), 700.0);
    EXPECT_TRUE(starts("[prueba] nitro: depósito="));
    EXPECT_TRUE(starts("[prueba] saltos=1 salto_max="));
    EXPECT_TRUE(starts("[prueba] derrape pts="));
    EXPECT_TRUE(starts("[prueba] derrape_max="));
    // City life: its traffic and walkers, the weather decision and the storm's first thunder.
    bool errand = false;
    for (const auto& l : g.lines)
        errand |= l.rfind("[prueba] rango=", 0) == 0 && l.find(" encargo=") != std::string::npos;
    EXPECT_TRUE(errand);
    EXPECT_TRUE(g.printed("[prueba] trafico=16 peatones=46"));
    EXPECT_TRUE(starts("[prueba] lluvia=") && starts("[prueba] coches de trafico en marcha="));
    EXPECT_TRUE(g.printed("[prueba] tormenta: relampago=true"));
    // The tour raises stars and opens the map several items earlier, so the game's own state is
    // read after the end to see that both were put back.
    EXPECT_EQ(g.m->wanted, 0);
    EXPECT_FALSE(g.m->bigmap->is_open());  // shown for half a second on the way
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Repaints a car in one game and dents one in another, so neither step sees the other's car. The
// step numbers differ from the names the test uses; the tag in each printed line tells which one
// spoke.
TEST(SelfCheck, TheRepaintAndDentStepsShowWhatHappened) {
    Game paint({"--prueba", "--solo=88"});
    paint.run_to_end();
    EXPECT_TRUE(paint.printed("[prueba] t88 estrellas tras pintar=0 repintados=1"));
    EXPECT_EQ(paint.lines.back(), "[prueba] FIN OK");

    Game dents({"--prueba", "--solo=102"});
    dents.run_to_end();
    // Gives the first line with this beginning, or the beginning itself behind "(none) ". That
    // text can never pass a check on a line's start, and a failure message then shows which line
    // was absent.
    auto line = [&dents](const std::string& head) {
        for (const auto& l : dents.lines)
            if (l.rfind(head, 0) == 0) return l;
        return std::string("(none) ") + head;
    };
    const std::string dented = line("[prueba] t102 abollado ");
    // The first scale value is fixed at 0.96 for level 2; the other values after it are left open,
    // as is the rest of the line up to the colour's answer.
    EXPECT_EQ(dented.rfind("[prueba] t102 abollado nivel=2 escala=(0.96, ", 0), 0u) << dented;
    // The car's paint is drawn: a dark one moves toward the dent colour by getting lighter.
    EXPECT_TRUE(dented.ends_with(" oscurecido=true") || dented.ends_with(" oscurecido=false")) << dented;
    EXPECT_EQ(line("[prueba] t102 reparado=").rfind("[prueba] t102 reparado=true ", 0), 0u);
    EXPECT_EQ(dents.lines.back(), "[prueba] FIN OK");
}

// Sets a waypoint in the middle of the map, puts the player there and compares what was printed
// with the game's state after the run.
TEST(SelfCheck, TheMapWaypointStepSetsTheMapsMiddleAndStandsThere) {
    Game g({"--prueba", "--solo=55"});
    g.run_to_end();
    // Returns an empty string when nothing matches, unlike the helpers that answer with "(none) ";
    // hence the separate check that `there` is not empty.
    auto line_starting = [&](const std::string& head) {
        for (const auto& l : g.lines)
            if (l.rfind(head, 0) == 0) return l;
        return std::string();
    };
    const std::string set = line_starting("[prueba] t55 destino=");
    EXPECT_EQ(set.rfind("[prueba] t55 destino=(287, 0, 287) gps apunta=", 0), 0u) << set;
    const std::string there = line_starting("[prueba] t55 llegado borra destino=");
    EXPECT_FALSE(there.empty());
    // What it prints is what the destination query did on arrival.
    EXPECT_EQ(there, std::string("[prueba] t55 llegado borra destino=") + (g.m->waypoint ? "false" : "true"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Covers a number too high, a word, nothing after the equals sign, and 12, a low number that
// belongs to no step. All four must end the run with an error and without the end line.
TEST(SelfCheck, AStepNumberThatNamesNoStepFailsWithAnErrorLine) {
    for (const char* solo : {"--solo=999", "--solo=abc", "--solo=", "--solo=12"}) {
        Game g({"--prueba", solo});
        // A fixed run of 400 frames, about 6.7 s at 60 a second, is well past the two-second wait.
        // If the game has not quit by then, the assertion on the next line reports it.
        g.frames(400);
        ASSERT_TRUE(g.m->quit_code()) << solo;
        // Any code but 0 will do; the test does not bind itself to one value.
        EXPECT_NE(*g.m->quit_code(), 0) << solo;
        EXPECT_FALSE(g.printed("[prueba] FIN OK")) << solo;
        ASSERT_FALSE(g.lines.empty());
        // Only the tag is checked, so the wording of the error may change freely.
        EXPECT_EQ(g.lines.back().rfind("[prueba] ", 0), 0u);
    }
}

// Sets up two folders with files of the same names and shows that the self-check clears only its
// own. The amount 777 marks the old saves: if it turns up in the running game or in the file on
// disk, something old was loaded or left behind.
TEST(SelfCheck, DeletesTheSelfCheckSaveAndItsCompanionsInItsOwnFolderFirst) {
    namespace fs = std::filesystem;
    const char* files[] = {"prueba.json", "prueba.json.bak", "prueba.json.tmp"};
    // The player's own files, and a previous check's, in their folders.
    char tmpl[] = "/tmp/vq_user_XXXXXX";
    // `mkdtemp` replaces the six X's in place and creates the folder, which is why `tmpl` is a
    // writable array and not a string literal. Each run of the test thus gets a folder to itself.
    std::string user = mkdtemp(tmpl);
    fs::create_directories(user + "/prueba");
    // The same three names go into both folders with different content: an empty object for the
    // player's, the marked amount for the check's.
    for (const char* f : files) {
        std::ofstream(user + "/" + f) << "{}";
        std::ofstream(user + "/prueba/" + f) << R"({"money": 777})";
    }
    std::ofstream(user + "/rozud_urorev.json") << "{}";
    {
        // Must come before the game is built, since the expectations below concern what happens
        // during its start. The inner block also ends the game's life before the player's files
        // are looked at, so its shutdown is covered as well.
        eng::set_user_data_dir(user);
        vqtest::Game g({"--prueba"}, false, /*keep_user_dir=*/true);
        // The data folder now points one level deeper than the one set above: the self-check moved
        // itself into "prueba".
        EXPECT_EQ(eng::user_data_dir(), user + "/prueba");
        EXPECT_NE(g.m->money, 777);
        // The daily reward at the start of play writes a fresh save; nothing old is left.
        for (const char* f : files) {
            const std::string path = user + "/prueba/" + f;
            // The backup and the temporary file must be gone. The save itself may exist again, so
            // for that one the content decides.
            if (std::string(f) != "prueba.json") {
                EXPECT_FALSE(fs::exists(path)) << f;
                continue;
            }
            std::ifstream in(path);
            // With `false` as its last argument `parse` does not throw on bad or absent input but
            // returns a discarded value. That is no object, so the assertion below catches a
            // missing file and a damaged one alike.
            const auto saved = nlohmann::json::parse(in, nullptr, false);
            ASSERT_TRUE(saved.is_object()) << f;
            // A save without "money" counts as 0 here and passes; what matters is that the old 777
            // is not in it.
            EXPECT_NE(saved.value("money", int64_t{0}), 777) << f;
        }
    }
    // Checked only after the game is gone: the player's files with the self-check's names and the
    // ordinary save must all still be there.
    for (const char* f : files) EXPECT_TRUE(fs::exists(user + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(user + "/rozud_urorev.json"));
    fs::remove_all(user);
}

// Passes a join together with `--prueba`. The data folder must stay the fixture's own, with no
// "prueba" added as in the test above. No frame is run, so this is settled while the game is being
// built.
TEST(SelfCheck, RunsWithoutTouchingTheNormalFolderWhenAJoinWins) {
    vqtest::Game g({"--prueba", "--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    EXPECT_EQ(eng::user_data_dir(), g.user_dir);
}

// Plays the full tour again for the lines about losing and getting back: arrest, hospital, bribe,
// being thrown out and insurance. Amounts that depend on earlier items are left open, while the
// insured sum is fixed and compared whole.
TEST(SelfCheck, TheArrestHospitalBribeThrowAndInsuranceLinesShowWhatHappened) {
    Game g({"--prueba"});
    g.run_to_end();
    // A missing line comes back as "(none) " and the wanted beginning, so it fails both the checks
    // on a start and the one on an ending below.
    auto starting = [&](const std::string& head) {
        for (const auto& l : g.lines)
            if (l.rfind(head, 0) == 0) return l;
        return std::string("(none) ") + head;
    };
    EXPECT_EQ(starting("[prueba] detenido: ").rfind("[prueba] detenido: estrellas=0 dinero=", 0), 0u);
    EXPECT_TRUE(g.printed("[prueba] hospital: vida=100 pos=true"));
    EXPECT_TRUE(g.printed("[prueba] t35 sobornado=true sobornos=1"));
    EXPECT_EQ(starting("[prueba] t82 ").rfind("[prueba] t82 despedido=true vida=", 0), 0u);
    EXPECT_TRUE(g.printed("[prueba] t99 con seguro queda=9500"));
    // The bubble, the chop shop's rows and the news helicopter later in the run.
    EXPECT_TRUE(g.printed("[prueba] t89 bocadillo=true"));
    EXPECT_TRUE(starting("[prueba] t93 lista=").ends_with(" filas=3"));
    EXPECT_TRUE(g.printed("[prueba] t95 tele visible=true directo=true texto=● EN DIRECTO · CANAL 24H P"));
    EXPECT_TRUE(g.printed("[prueba] t95 sin estrellas oculto=true"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Plays step 19 alone. Besides photo mode the step prints lines on the motorbike, the neon and the
// taxi, so these are checked in the same run.
TEST(SelfCheck, StepNineteenStopsTimeInPhotoModeAndGivesItBack) {
    Game g({"--prueba", "--solo=19"});
    g.run_to_end();
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_TRUE(g.printed("[prueba] modo foto: parado=true vuelve=true color=true"));
    for (const char* line : {"[prueba] moto ruedas=2", "[prueba] neon=2 datos=true", "[prueba] taxi fase1=1",
                             "[prueba] taxi fase2=2"})
        EXPECT_TRUE(g.printed(line)) << line;
    // Rules out a fare of nothing without fixing the amount.
    EXPECT_FALSE(g.printed("[prueba] taxi cobrado=0"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Follows the guns through the full tour: bought, reloaded, kept or lost at an arrest, and saved.
// The row counts of the shop depend on what the player owns at that moment, so a change to an
// earlier item or to the shop's stock changes them.
TEST(SelfCheck, TheWeaponLinesShowTheShopTheReloadTheArrestAndTheSave) {
    Game g({"--prueba"});
    g.run_to_end();
    for (const char* line : {
             "[prueba] armeria=true tienda abierta=true",
             "[prueba] detenido: armas=[escopeta, fusil, pistola] actual=''",
             "[prueba] guardado armas=[escopeta, fusil, pistola]",
             // Three guns owned: six gun rows, nine mods, licence, bat, the beach gallery, medkits and both vests.
             "[prueba] t35 armeria filas=21 cargador=18 silenciador=true",
             "[prueba] t35 recargado=18",
             "[prueba] t56 armeria filas=19",
             "[prueba] t56 francotirador daño=130 cargador=5",
             "[prueba] t59 con licencia conserva pistola=true",
             "[prueba] t59 estrella fugaz ok noche=true",
             // Step 27 learned a level of "aguante" earlier in the run: the 80 points hurt 6 % less.
             "[prueba] t63 botiquin vida=84 quedan=2",
             "[prueba] t63 armeria filas=22",
         })
        EXPECT_TRUE(g.printed(line)) << line;
    // These two lines hold values that are left open, so they are matched by their fixed parts.
    // For the rocket, beginning and ending must belong to the same line.
    bool rifle = false, rocket = false;
    for (const auto& l : g.lines) {
        rifle |= l.rfind("[prueba] fusil=fusil sonido=rifle real=", 0) == 0;
        rocket |= l.rfind("[prueba] t56 cohete coche vida=", 0) == 0 && l.ends_with(" cohetes=1");
    }
    EXPECT_TRUE(rifle);
    EXPECT_TRUE(rocket);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Uses the short form `--t11` to play the step from a new game. Starting fresh is what allows
// exact numbers here: a magazine going from 12 to 11 with one shot, then full again with 18 in
// reserve.
TEST(SelfCheck, StepElevenAloneStartsFromAFreshGame) {
    Game g({"--prueba", "--t11"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] armeria=true tienda abierta=true"));
    // A trigger pull and a reload, the vest, the police's fire and a chase car shot to pieces.
    EXPECT_TRUE(g.printed("[prueba] disparo: cargador 12 -> 11 disparos=1"));
    EXPECT_TRUE(g.printed("[prueba] recarga: cargador=12 reserva=18"));
    EXPECT_TRUE(g.printed("[prueba] chaleco: vida=94.0 chaleco=86.0"));
    // Only the life before the shots is fixed; what the police's fire leaves is not compared.
    bool fired = false;
    for (const auto& l : g.lines) fired |= l.rfind("[prueba] la policia dispara: vida 100 -> ", 0) == 0;
    EXPECT_TRUE(fired);
    EXPECT_TRUE(g.printed("[prueba] patrulla destruida=1 quedan en lista=false"));
    // The member shot down counts one; a bullet passing on may down a neighbour of his too.
    int gang_downs = 0;
    for (const auto& l : g.lines)
        if (l.rfind("[prueba] pandillero a tiros: caido=true bajas=", 0) == 0)
            gang_downs = std::stoi(l.substr(std::string("[prueba] pandillero a tiros: caido=true bajas=").size()));
    EXPECT_GE(gang_downs, 1);
    // The admin panel offline with its own key, and god mode.
    EXPECT_TRUE(g.printed("[prueba] admin permitido=true"));
    EXPECT_TRUE(g.printed("[prueba] lluvia=true"));
    EXPECT_TRUE(g.printed("[prueba] panel admin cerrado=true"));
    EXPECT_TRUE(g.printed("[prueba] modo dios: vida 100 -> 100"));
    // 0.5 is the mu-law byte 0x8F, which decodes to 16,764 / 32,768.
    EXPECT_TRUE(g.printed("[prueba] voz: tablas=0.5116"));
    EXPECT_TRUE(g.printed("[prueba] detenido: armas=[escopeta, fusil, pistola] actual=''"));
    EXPECT_TRUE(g.printed("[prueba] guardado armas=[escopeta, fusil, pistola]"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Goes through the menu steps from a table, each in its own game, so that no step's progress shows
// up in another's rows. Rows and texts that are fixed are written out; those that vary with the
// day or the build of the menu end in "*".
TEST(SelfCheck, TheCareerMenuStepsPrintWhatTheyFindEachAlone) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;  // whole lines, or a line's start ending in "*"
    };
    const Case cases[] = {
        {"41", {"[prueba] t41 novedades abiertas=true filas=30 visto=100", "[prueba] t41 etiquetas mapa +1"}},
        {"50",
         {"[prueba] t50 menu prestigio filas=1", "[prueba] t50 prestigio=1 xp=0 rango=Novato",
          "[prueba] t50 ganas 1000 → 1100 (con +10 %)"}},
        {"51", {"[prueba] t51 version=10.0 ayuda filas=7"}},
        {"58", {"[prueba] t58 sugerencias=*"}},
        {"63", {"[prueba] t63 mascara estrellas=2"}},
        {"72", {"[prueba] t72 ajustes filas=*", "[prueba] t72 ahorro sin texto flotante=true"}},
        {"97", {"[prueba] t97 hoy es fiesta=*", "[prueba] t97 creditos filas=5"}},
        {"98", {"[prueba] t98 semanal=*", "[prueba] t98 retos filas=7"}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code()) << c.step;
        EXPECT_EQ(*g.m->quit_code(), 0) << c.step;
        for (const std::string& want : c.lines) {
            bool found = false;
            // A trailing "*" is cut off and the rest is compared with the start of each line. So
            // "[prueba] t72 ajustes filas=*" accepts any number of rows, while an entry without
            // the star must match a whole line.
            if (want.back() == '*') {
                const std::string start = want.substr(0, want.size() - 1);
                for (const auto& l : g.lines) found |= l.rfind(start, 0) == 0;
            } else {
                found = g.printed(want);
            }
            EXPECT_TRUE(found) << c.step << ": " << want;
        }
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
    // A fresh game suggests its first robbery, in the menu's seven rows.
    Game g({"--prueba", "--solo=58"});
    g.run_to_end();
    bool first = false;
    for (const auto& l : g.lines)
        first |= l.rfind("[prueba] t58 sugerencias=", 0) == 0 && l.find(" primera=Tu primer atraco menu filas=7") != std::string::npos;
    EXPECT_TRUE(first);
}

// Collects the positions of all achievement lines in the tour. Two belong to the tour itself, and
// the third must follow directly on the line about the saved weapons, which ties it to the end of
// that step.
TEST(SelfCheck, TheAchievementsLineShowsTwiceInTheTourAndClosesTheWeaponsStep) {
    Game g({"--prueba"});
    g.run_to_end();
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    std::vector<size_t> at;
    // Position of the last line about saved weapons. If there is none it stays 0 and the check on
    // `at[2]` fails: the third of three rising positions is at least 2, never 1.
    size_t saved = 0;
    for (size_t i = 0; i < g.lines.size(); ++i) {
        const std::string& l = g.lines[i];
        if (l.rfind("[prueba] guardado armas=", 0) == 0) saved = i;
        if (l.rfind("[prueba] Logros ", 0) != 0) continue;
        at.push_back(i);
        // The summary has to arrive as one printed line, its parts joined by " | ", or the
        // searches by line would see only its first part.
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_NE(l.find(" | Siguiente → "), std::string::npos) << l;
        // Every business was bought before the first check of the tour.
        EXPECT_NE(l.find("Magnate"), std::string::npos) << l;
    }
    // An assertion and not an expectation, because `at[2]` below needs three entries.
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2], saved + 1);
    EXPECT_TRUE(g.printed("[prueba] premio diario: racha=1"));
    EXPECT_TRUE(g.printed("[prueba] t59 intereses=3000"));
}

// Plays the tour for the later stories, checks the amounts they paid and then the order in which
// the steps spoke.
TEST(SelfCheck, TheLaterStoryLinesAndTheTutorialPlayToTheirEnds) {
    Game g({"--prueba"});
    g.run_to_end();
    for (const char* line : {
             "[prueba] t45 item=Reina 1/6: Gente de confianza",
             "[prueba] t67 item=Comisario 1/6: Precio justo",
             "[prueba] t69 bloqueado=Capítulo final: El Último Golpe (false)",
             "[prueba] t69 desbloqueado=Final 1/3: Todos juntos",
             "[prueba] t92 tutorial=TUTORIAL 1/5 · Roba un coche: acércate a",
             "[prueba] t92 paso tras coche=1 gps=true",
             "[prueba] t92 tutorial completo=true paso=5",
         })
        EXPECT_TRUE(g.printed(line)) << line;
    // What reached the bank: the story's pay, and a challenge done on the way may add its own.
    struct Paid {
        // What stands before the number, the least it may be, and what stands after it. The two
        // texts must enclose the number and nothing else.
        const char* head;
        int64_t at_least;
        const char* tail;
    };
    for (const Paid& p : {Paid{"[prueba] t45 historia=6/6 cobrado=", 92000, " texto fin=La Reina del Puerto: COMPLETADA"},
                          Paid{"[prueba] t67 historia=6/6 cobrado=", 100000, " fin=El Comisario: COMPLETADA"},
                          Paid{"[prueba] t69 final=3/3 cobrado=", 180000, ""}}) {
        // Takes the head and the tail off the line and reads what is left. For the head "[prueba]
        // t45 historia=6/6 cobrado=" and a line that goes on "92000 texto fin=...", the rest is
        // "92000", which just meets the bound.
        bool found = false;
        for (const auto& l : g.lines) {
            if (l.rfind(p.head, 0) != 0 || !l.ends_with(p.tail)) continue;
            const std::string num = l.substr(std::string(p.head).size(), l.size() - std::string(p.head).size() -
                                                                             std::string(p.tail).size());
            // The test for an empty rest must come first, since `stoll` throws on it. The result
            // is assigned, not added up, so with several matching lines the last one decides.
            found = !num.empty() && std::stoll(num) >= p.at_least;
        }
        EXPECT_TRUE(found) << p.head << p.at_least << p.tail;
    }
    // The steps in the driver's order.
    auto at = [&g](const std::string& prefix) {
        for (size_t i = 0; i < g.lines.size(); ++i)
            if (g.lines[i].rfind(prefix, 0) == 0) return i;
        return g.lines.size();
    };
    EXPECT_LT(at("[prueba] t35 "), at("[prueba] t45 "));
    EXPECT_LT(at("[prueba] t45 "), at("[prueba] t54 "));
    EXPECT_LT(at("[prueba] t63 "), at("[prueba] t67 "));
    EXPECT_LT(at("[prueba] t67 "), at("[prueba] t69 "));
    EXPECT_LT(at("[prueba] t69 "), at("[prueba] t82 "));
    EXPECT_LT(at("[prueba] t87 "), at("[prueba] t92 "));
    EXPECT_LT(at("[prueba] t92 "), at("[prueba] t99 "));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Shows that the tutorial reaches its fifth step without anything the tour does before it.
TEST(SelfCheck, TheTutorialStepAloneStartsFromAFreshGame) {
    Game g({"--prueba", "--solo=92"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t92 tutorial completo=true paso=5"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Checks the three street events of the full tour. Speeds and stars are left open, while the
// counters of one van, one fugitive and one crate show that each was finished exactly once.
TEST(SelfCheck, TheCoreTourPlaysTheVanTheFugitiveAndTheCrate) {
    Game g({"--prueba"});
    g.run_to_end();
    auto starts = [&g](const std::string& head) {
        for (const auto& l : g.lines)
            if (l.rfind(head, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(starts("[prueba] furgón: Furgoneta vel="));
    EXPECT_TRUE(starts("[prueba] furgones=1 evento= estrellas="));
    EXPECT_TRUE(starts("[prueba] fugitivo vel="));
    EXPECT_TRUE(g.printed("[prueba] fugitivos=1"));
    EXPECT_TRUE(g.printed("[prueba] paquetes=1 evento="));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Checks steps whose result shows partly in printed lines and partly in the messages on screen.
// Step 39 has no lines in the table because here its message in `hud->lines` is what counts.
TEST(SelfCheck, TheFeatStepsShareLootMarkTheMapAndWarnOfAnOldVersion) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"77", {"[prueba] t77 parte del botin=1500", "[prueba] t77 destino del amigo=(200, 0, 300)"}},
        {"51", {"[prueba] t51 aviso de version ok"}},
        {"39", {}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        for (const std::string& want : c.lines) EXPECT_TRUE(g.printed(want)) << c.step << ": " << want;
        // Turned into a string so that the text is compared, not the address of the literal.
        if (std::string(c.step) == "51") {
            // The old version is named once; our own version says nothing.
            int warned = 0;
            // Each match adds 1, so a repeated warning gives 2 and fails, where a simple search
            // would let it pass.
            for (const auto& l : g.m->hud->lines) warned += l.text == "Amigo tiene otra versión (0.1)";
            EXPECT_EQ(warned, 1);
        }
        if (std::string(c.step) == "39") {
            bool seen = false;
            for (const auto& l : g.m->hud->lines) seen |= l.text == "Amigo ha probado las hazañas";
            EXPECT_TRUE(seen);
        }
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
}

// Plays two steps in blocks of their own, so the first game is gone before the second starts.
TEST(SelfCheck, TheCasinoAndPizzaStepsPlayFromTheirDoorsEachAlone) {
    // Takes the game as an argument because both blocks use it, each with its own.
    auto starts = [](const Game& g, const std::string& head) {
        for (const auto& l : g.lines)
            if (l.rfind(head, 0) == 0) return true;
        return false;
    };
    {
        Game g({"--prueba", "--solo=22"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t22 lugares=casino,pizzeria"));
        EXPECT_TRUE(starts(g, "[prueba] casino: diferencia="));
        EXPECT_TRUE(g.printed("[prueba] pizza: moto=true objetivo=true"));
        EXPECT_TRUE(starts(g, "[prueba] pizza: turno terminado=true banco+="));
        EXPECT_TRUE(g.printed("[prueba] historia: mision ahora=1 activa=false"));
        EXPECT_TRUE(g.printed("[prueba] movil con El Gato OK"));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=49"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t49 casino filas=10"));
        // An ace counts 11 until that would go over 21, then 1: A+K is 11+10, and A+A+9 is 11+1+9,
        // both 21.
        EXPECT_TRUE(g.printed("[prueba] t49 valores A+K=21 A+A+9=21"));
        // The net result of the hands is left open; the line only has to be there.
        EXPECT_TRUE(starts(g, "[prueba] t49 30 manos neto="));
        EXPECT_TRUE(starts(g, "[prueba] t49 200 rascas neto="));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}

// Reads the state of both axes from fixed positions in one line, so the line's exact shape
// matters. The digits run from 0 to 2, and 0 is the red that both axes must not show together.
TEST(SelfCheck, TheTrafficLightStepPrintsBothAxesNeverBothRedAndTheCivilSamples) {
    Game g({"--prueba", "--solo=78"});
    g.run_to_end();
    std::string lights, samples;
    for (const auto& l : g.lines) {
        if (l.rfind("[prueba] t78 semaforos eje0=", 0) == 0) lights = l;
        if (l.rfind("[prueba] t78 muestras civiles parados=", 0) == 0) samples = l;
    }
    // The length has to match before any character is read. The first digit stands at position 28,
    // behind "[prueba] t78 semaforos eje0=", and the second is the last of 36 characters; equal
    // length also means that each value is a single digit.
    ASSERT_EQ(lights.size(), std::string("[prueba] t78 semaforos eje0=2 eje1=0").size()) << lights;
    const char a = lights[28], b = lights.back();
    EXPECT_TRUE(a >= '0' && a <= '2' && b >= '0' && b <= '2') << lights;
    EXPECT_FALSE(a == '0' && b == '0') << lights;
    // An absent sample line leaves `samples` empty and fails here as well.
    EXPECT_NE(samples.find(" en marcha="), std::string::npos) << samples;
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Compares the sleepers at three in the morning with the 46 walkers of the city, then expects none
// by day.
TEST(SelfCheck, TheSleepStepPutsSomeEvenWalkersToBedAtThreeAndWakesThemByDay) {
    Game g({"--prueba", "--solo=80"});
    g.run_to_end();
    std::string night;
    for (const auto& l : g.lines)
        if (l.rfind("[prueba] t80 a las 3:00 durmiendo=", 0) == 0) night = l;
    const std::string prefix = "[prueba] t80 a las 3:00 durmiendo=";
    // Stops the test if the line is missing, as cutting the prefix off an empty string would
    // throw. The number is read up to the space, so "9 de 46" gives 9.
    ASSERT_TRUE(night.ends_with(" de 46")) << night;
    const int asleep = std::stoi(night.substr(prefix.size()));
    // How many sleep is left open, but at least one must. The upper bound comes from numbering 46
    // walkers: half of them, 23, are even.
    EXPECT_GT(asleep, 0);
    EXPECT_LE(asleep, 23);  // only the even-numbered ones
    EXPECT_TRUE(g.printed("[prueba] t80 de dia durmiendo=0"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Plays the two steps that use the phone, each in its own game: one reaches the crime menu through
// an app, the other opens the apps and pays for a taxi.
TEST(SelfCheck, ThePhoneStepsOpenEveryAppPayTheTaxiAndReachTheCrimeMenu) {
    {
        Game g({"--prueba", "--solo=33"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t33 app crimen abre menu=true"));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=11"});
        g.run_to_end();
        // The space after 4700 in the text searched for belongs to the check: without it a longer
        // number such as 47005 would match too.
        bool paid = false;
        for (const auto& l : g.lines)
            paid |= l.rfind("[prueba] movil: abierto y apps OK, dinero tras taxi=4700 ", 0) == 0;
        EXPECT_TRUE(paid);
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}

// Counts the points on its own from the loaded city and compares the result with the step's
// totals. A new kind of interaction point in the step has to be added to the sum here as well.
TEST(SelfCheck, TheOverlapStepCountsThePlacesAndRobSpotsAndFindsNoneTooClose) {
    Game g({"--prueba", "--solo=74"});
    g.run_to_end();
    std::vector<std::string> overlaps;
    std::string totals;
    for (const auto& l : g.lines) {
        if (l.rfind("[prueba] t74 SOLAPE ", 0) == 0) overlaps.push_back(l);
        if (l.rfind("[prueba] t74 puntos=", 0) == 0) totals = l;
    }
    // Every place, every rob spot, every safe house and the club's dance ring.
    const size_t points = g.m->city->pois.size() + g.m->city->rob_spots.size() + 4 + 1;
    // The overlaps are compared with the number of SOLAPE lines actually printed, so the total and
    // the single reports cannot drift apart.
    EXPECT_EQ(totals, fmt::format("[prueba] t74 puntos={} solapes={}", points, overlaps.size()));
    // The message is built only when the check fails, and then the vector has an entry; `front()`
    // is therefore never called on an empty one.
    EXPECT_TRUE(overlaps.empty()) << overlaps.front();
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Either reaction of the driver is accepted, but one of the two lines must be there.
TEST(SelfCheck, TheTakenCarsDriverStepsOutAsAVictimOrAnAngryOwner) {
    Game g({"--prueba", "--solo=94"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t94 conductor=victim") || g.printed("[prueba] t94 conductor=boxer"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

// Plays three collecting steps, each in its own block and game, so money and counters start anew.
// That makes the first tag and the first photo count exactly 1 with fixed pay.
TEST(SelfCheck, TheCollectibleStepsSignATagOpenAContainerAndPlayTheGalleryEachAlone) {
    {
        Game g({"--prueba", "--solo=62"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t62 grafitis pendientes=15"));
        EXPECT_TRUE(g.printed("[prueba] t62 grafiti firmado=1 cobrado=300"));
        EXPECT_TRUE(g.printed("[prueba] t62 foto helipuerto=1 cobrado=800"));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=66"});
        g.run_to_end();
        bool opened = false, pot = false;
        for (const auto& l : g.lines) {
            // The amount is open, but the three stars must stand in the same line. The space
            // behind the 3 keeps a longer number out.
            opened |= l.rfind("[prueba] t66 contenedor cobrado=", 0) == 0 && l.find(" estrellas=3 ") != std::string::npos;
            pot |= l.rfind("[prueba] t66 bote tras 20 tiradas=", 0) == 0;
        }
        EXPECT_TRUE(opened);
        EXPECT_TRUE(pot);
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=71"});
        g.run_to_end();
        std::string shot, prize;
        for (const auto& l : g.lines) {
            if (l.rfind("[prueba] t71 dianas disparadas=", 0) == 0) shot = l;
            if (l.rfind("[prueba] t71 premio=", 0) == 0) prize = l;
        }
        // Both lines must be there before they are taken apart: `substr(31)` on an empty string
        // would throw. The 31 is the length of "[prueba] t71 dianas disparadas=".
        ASSERT_FALSE(shot.empty());
        ASSERT_FALSE(prize.empty());
        // Every bullet fired at a standing target hits it, and each hit is paid.
        const int fired = std::stoi(shot.substr(31));
        EXPECT_GT(fired, 0);
        // The spaces around the number make it match whole, so 7 hits are not found in 70. With 12
        // shots the line must say 12 hits, and the prize line below 1200 with a record of 12.
        EXPECT_NE(shot.find(fmt::format(" aciertos={} ", fired)), std::string::npos) << shot;
        EXPECT_EQ(prize, fmt::format("[prueba] t71 premio={} record={}", 100 * fired, fired));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}

// Plays the heist steps outside the tour, each from a new game. The lines match those of the full
// tour, but here the jewellers' payout can be checked to the coin, where the tour adds a mate's
// bonus and is matched by its beginning only.
TEST(SelfCheck, TheHeistStepsPlayTheJewellersToItsPayoutAndShowTheClubAndArtEachAlone) {
    {
        Game g({"--prueba", "--solo=31"});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code());
        EXPECT_EQ(*g.m->quit_code(), 0);
        EXPECT_TRUE(g.printed("[prueba] t31 opciones golpes=6"));
        EXPECT_TRUE(g.printed("[prueba] t31 paso tras coche=GOLPE · Ve hasta el objetivo vehiculo=deportivo dist=0.0"));
        EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Hackea la seguridad: pulsa [E] en el sitio marcado (0/2)"));
        // A miss below two stars adds one; the stolen car may have brought a witness's first.
        EXPECT_TRUE(g.printed("[prueba] t31 fallo hackeo estrellas=1") || g.printed("[prueba] t31 fallo hackeo estrellas=2"));
        EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Revienta la caja: mantén [E] 0 % hacks=2"));
        EXPECT_TRUE(g.printed("[prueba] t31 paso=GOLPE · Despista a la policía estrellas=3"));
        EXPECT_TRUE(g.printed("[prueba] t31 cobrado=18000 activo=false cd=true"));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        // The club and the art heist are shown up to their first task: target place, six steps and
        // the opening text. Neither is played to a payout here.
        Game g({"--prueba", "--solo=73"});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code());
        EXPECT_EQ(*g.m->quit_code(), 0);
        EXPECT_TRUE(g.printed("[prueba] t73 club objetivo=(240, 0, 366) pasos=6 texto=GOLPE · Consigue una moto o un"));
        EXPECT_TRUE(g.printed("[prueba] t73 arte objetivo=(260, 0, 298) pasos=6 texto=GOLPE · Consigue una furgoneta"));
        EXPECT_TRUE(g.printed("[prueba] t73 golpes en menu=6"));
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}
