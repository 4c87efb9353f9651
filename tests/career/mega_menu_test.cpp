/*
 * Checks the career menu as data: the tests open a tab by key or by id, read the shop's title,
 * tabs and rows, and call a row's callback in place of a click. Control runs from open_menu, which
 * fills the shared shop and records the tab in k->tab, to the callback, which changes stats on the
 * main object and often shows the same tab again with fresh rows. Since rows are rebuilt, a
 * reference to one row holds only until the next opening or press.
 */
#include <gtest/gtest.h>

#include <string>

#include "activities/tutorial.h"
#include "career/career_fixture.h"
#include "career/mega.h"
#include "interface/shop.h"
#include "root/main.h"

using vqtest::Career;

namespace {

vq::shop& menu(Career& w) { return *w.g.m->shop.get(); }

// An empty result means that no tab is marked active, so a comparison with a real tab name fails.
std::string active_tab(Career& w) {
    for (const auto& t : menu(w).tabs)
        if (t.active) return t.text;
    return "";
}

// Presses a row's button as the place menu would.
void press(Career& w, size_t row) {
    ASSERT_LT(row, menu(w).items.size());
    // Copied out of the row before the call: the press can show the tab again and replace items,
    // which could destroy the function while it runs.
    auto cb = menu(w).items[row].cb;
    ASSERT_TRUE(cb);
    cb();
}

// Replaces the tutorial with one flag: the menu asks active() to decide on its row and reaches
// skip() from that row, so the test needs no tutorial steps.
struct FakeTutorial : vq::tutorial {
    bool running = true;
    bool active() const override { return running; }
    void skip() override { running = false; }
};

}  // namespace

TEST(CareerMenu, JReopensTheLastTabAlsoAfterThePhoneOpenedHeistsAndASecondJCloses) {
    Career w;
    w.g.tap('j');
    ASSERT_TRUE(menu(w).open_now());
    EXPECT_EQ(menu(w).title, "CARRERA CRIMINAL");
    EXPECT_EQ(active_tab(w), "Habilidades");
    std::vector<std::string> labels;
    for (const auto& t : menu(w).tabs) labels.push_back(t.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"Qué hago", "Habilidades", "Golpes", "Retos", "Bolsa", "Estadísticas",
                                                "Prestigio", "Ayuda", "Ajustes", "Créditos"}));
    w.g.tap('j');
    EXPECT_FALSE(menu(w).open_now());

    // The phone's Crimen app, then J again.
    w.k->open_menu("golpes");
    ASSERT_FALSE(menu(w).items.empty());
    EXPECT_EQ(menu(w).items.front().name, "Golpe a la Joyería Diamante");
    menu(w).close();
    w.g.frames(2);
    w.g.tap('j');
    ASSERT_TRUE(menu(w).open_now());
    EXPECT_EQ(active_tab(w), "Golpes");
    // A tab button shows its tab and is remembered.
    menu(w).tabs[4].cb();
    EXPECT_EQ(w.k->tab, "bolsa");
    EXPECT_EQ(active_tab(w), "Bolsa");
    w.g.tap('j');
    EXPECT_FALSE(menu(w).open_now());
    w.g.frames(2);
    w.g.tap('j');
    EXPECT_EQ(active_tab(w), "Bolsa");
}

TEST(CareerMenu, SkillRowsNeedAFreePointAndReadMaximoAtLevelFive) {
    Career w;
    auto& st = w.g.m->stats;
    // With no experience the points come from sk_bonus alone: 0 given against 5 spent on Volante
    // leaves none free, so even the rows below level five are disabled.
    w.g.m->xp = 0;
    st["sk_bonus"] = 0;
    st["sk_volante"] = 5;
    w.k->open_menu("habilidades");
    ASSERT_EQ(menu(w).items.size(), 6u);
    for (const auto& it : menu(w).items) EXPECT_FALSE(it.enabled) << it.name;
    EXPECT_EQ(menu(w).items[0].name, "Volante   ·   nivel 5/5");
    EXPECT_EQ(menu(w).items[0].label, "Máximo");
    EXPECT_EQ(menu(w).items[1].label, "Mejorar");
    EXPECT_EQ(menu(w).items[1].desc, "+8 % de daño con armas por nivel");

    st["sk_bonus"] = 6;  // one point left after the five of Volante
    w.k->open_menu("habilidades");
    // A free point does not help a skill that stands at 5/5.
    EXPECT_FALSE(menu(w).items[0].enabled);
    EXPECT_TRUE(menu(w).items[1].enabled);
    EXPECT_NE(menu(w).info.find("Puntos libres: 1"), std::string::npos);
    press(w, 1);
    EXPECT_EQ(w.g.m->stat("sk_punteria"), 1);
    EXPECT_EQ(menu(w).items[1].name, "Puntería   ·   nivel 1/5");
    // 6 given, 5 + 1 spent: the press used the last point, and the tab was shown again.
    for (const auto& it : menu(w).items) EXPECT_FALSE(it.enabled) << it.name;
}

TEST(CareerMenu, PrestigeIsOfferedOnlyAtLeyendaAndTellsTheMissingExperience) {
    Career w;
    w.g.m->xp = 1000;
    w.k->open_menu("prestigio");
    ASSERT_EQ(menu(w).items.size(), 1u);
    const auto& row = menu(w).items[0];
    EXPECT_EQ(row.name, "Subir a PRESTIGIO 1");
    EXPECT_FALSE(row.enabled);
    EXPECT_EQ(row.label, "Prestigio");
    // The offer opens at 20000 XP, as the second half shows, so 1000 leave 19000 missing, written
    // with a dot for the thousands.
    const std::string tail = "  · Te faltan 19.000 XP";
    // Without this check a shorter description would make the subtraction below wrap around and
    // substr throw.
    ASSERT_GE(row.desc.size(), tail.size());
    EXPECT_EQ(row.desc.substr(row.desc.size() - tail.size()), tail);
    EXPECT_EQ(menu(w).info, "Prestigio actual: 0 (ninguno) · ganas un 0 % más de dinero en todo.");

    w.g.m->xp = 20000;
    w.k->open_menu("prestigio");
    EXPECT_TRUE(menu(w).items[0].enabled);
    EXPECT_EQ(menu(w).items[0].desc.find("Te faltan"), std::string::npos);
    EXPECT_EQ(menu(w).items[0].desc.back(), '.');
    press(w, 0);
    EXPECT_EQ(w.g.m->stat("prestigio"), 1);
    EXPECT_FALSE(menu(w).open_now());
    w.k->open_menu("prestigio");
    EXPECT_EQ(menu(w).info, "Prestigio actual: 1 (★) · ganas un 10 % más de dinero en todo.");
}

TEST(CareerMenu, ChallengesOnANewDateAreDrawnBeforeTheyAreShown) {
    Career w(3, [](eng::ManualClock& c) {
        c.local.year = 2026;
        c.local.month = 12;
        c.local.day = 30;
    });
    // The date is stored as one number, 2026 * 10000 + 12 * 100 + 30, so a changed day gives a
    // different value.
    ASSERT_EQ(w.g.m->stat("reto_dia"), 20261230);
    w.clock.local.day = 31;  // no frame runs: only the tab can draw
    w.k->open_menu("retos");
    EXPECT_EQ(w.g.m->stat("reto_dia"), 20261231);
    const auto& items = menu(w).items;
    ASSERT_EQ(items.size(), 7u);
    const int64_t first = w.g.m->stat("reto_i0");
    EXPECT_EQ(items[0].name, vq::mega::RETOS[static_cast<size_t>(first)].text);
    EXPECT_EQ(items[0].label, "En curso");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[3].name.rfind("SEMANAL · ", 0), 0u);
    EXPECT_EQ(items[6].name, "Mejor racha de caos: x0");

    // 2 is binary 10, and the row at index 1 is the one that reads as done.
    w.g.m->stats["reto_ok"] = 2;
    w.k->open_menu("retos");
    EXPECT_EQ(menu(w).items[1].name.rfind("HECHO · ", 0), 0u);
    EXPECT_EQ(menu(w).items[1].label, "Hecho");
}

TEST(CareerMenu, ACompanyShowsASaleRowOnlyWithSharesAndItsTrendPastHalfAPercent) {
    Career w;
    auto* k = w.k;
    // The word after the price needs a trend beyond 0.005 either way: 0.006 reads sube and -0.006
    // baja, while exactly 0.005 or -0.005 shows nothing.
    k->trend = {0.006, -0.006, 0.005, -0.005, 0.0};
    // Shown as 320 €: the cents are cut off, not rounded up to 321.
    k->prices[0] = 320.75;
    k->open_menu("bolsa");
    // A reference to the shop's own vector, so it shows the new rows after each reopening.
    auto& items = menu(w).items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].name, "BSM Banco Sombra · 320 €  (sube)");
    EXPECT_EQ(items[1].name.substr(items[1].name.size() - 6), "(baja)");
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(items[i].name.find('('), std::string::npos) << items[i].name;
    EXPECT_EQ(items[0].label, "Comprar 10");
    EXPECT_TRUE(items[0].enabled);

    w.g.m->stats["acc_2"] = 10;
    k->open_menu("bolsa");
    // The sale row of the third company comes right after it, at index 3, and pushes the last two
    // companies down.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3].name, "   Vender todas las PTL");
    EXPECT_EQ(items[3].label, "Vender");
    EXPECT_NE(items[2].desc.find("Tienes 10 acciones"), std::string::npos);
    press(w, 3);
    EXPECT_EQ(w.g.m->stat("acc_2"), 0);
    EXPECT_EQ(menu(w).items.size(), 5u);  // the tab shown again
}

TEST(CareerMenu, TheTutorialRowShowsOnlyWhileTheTutorialRuns) {
    Career w;
    w.g.m->stats["tuto"] = 99;  // a player past the tutorial
    w.k->open_menu("ajustes");
    EXPECT_EQ(menu(w).items.size(), 5u);
    auto* fake = w.g.m->make_child<FakeTutorial>();
    w.g.m->tutorial = fake;
    w.k->open_menu("ajustes");
    // The extra row goes in at index 4, so a press on that index hits another row once the
    // tutorial is over.
    ASSERT_EQ(menu(w).items.size(), 6u);
    EXPECT_EQ(menu(w).items[4].name, "Saltar el tutorial");
    press(w, 4);
    EXPECT_FALSE(fake->running);
    EXPECT_EQ(menu(w).items.size(), 5u);
    EXPECT_EQ(menu(w).items.back().name, "Ver las novedades otra vez");
}

TEST(CareerMenu, EditedTogglesReadAsOnWhenNotZeroAndTurnToZeroOrOne) {
    struct Case {
        const char* key;
        size_t row;
        int64_t stored;
        const char* shows;
        int64_t after;
    };
    // A stored value other than 0 counts as set, even 7 or -3, and a press turns it to 0, while 0
    // turns to 1. For the _off keys a set value means the feature is off. Keep the ahorro case
    // that ends at 1 last: the quality check after the loop depends on it.
    const Case cases[] = {
        {"eventos_off", 1, 7, "Eventos de ciudad: APAGADOS", 0},
        {"eventos_off", 1, 0, "Eventos de ciudad: ENCENDIDOS", 1},
        {"vibracion_off", 2, -3, "Vibración (móvil): NO", 0},
        {"ahorro", 3, 2, "Modo ahorro: SÍ", 0},
        {"ahorro", 3, 0, "Modo ahorro: NO", 1},
    };
    Career w;
    for (const Case& c : cases) {
        w.g.m->stats[c.key] = c.stored;
        w.k->open_menu("ajustes");
        EXPECT_EQ(menu(w).items[c.row].name, c.shows) << c.key << c.stored;
        press(w, c.row);
        EXPECT_EQ(w.g.m->stat(c.key), c.after) << c.key << c.stored;
        EXPECT_EQ(w.k->tab, "ajustes");
    }
    EXPECT_EQ(w.g.m->quality, 0);  // power saving switched on applies the lowest preset
    w.g.m->stats["dificultad"] = 2;
    w.k->open_menu("ajustes");
    EXPECT_EQ(menu(w).items[0].name, "Dificultad: Difícil");
    press(w, 0);
    // Difficulty goes round: from 2 a press returns to 0.
    EXPECT_EQ(w.g.m->stat("dificultad"), 0);
    EXPECT_EQ(menu(w).items[0].name, "Dificultad: Fácil");
}

TEST(CareerMenu, ReadOnlyPagesShowTheirRowsWithoutButtons) {
    struct Case {
        const char* tab;
        size_t rows;
    };
    Career w;
    // The statistics page adds both counts: 2 + 3 gives the 5 shown below.
    w.g.m->stats["golpes"] = 2;
    w.g.m->stats["golpes_fases"] = 3;
    for (const Case& c : {Case{"stats", 7}, Case{"ayuda", 7}, Case{"creditos", 5}, Case{"guia", 7}}) {
        w.k->open_menu(c.tab);
        ASSERT_EQ(menu(w).items.size(), c.rows) << c.tab;
        for (const auto& it : menu(w).items) {
            EXPECT_FALSE(it.enabled) << c.tab << ": " << it.name;
            EXPECT_EQ(it.label, vq::shop::NO_BUTTON) << c.tab << ": " << it.name;
        }
    }
    w.k->open_menu("stats");
    EXPECT_EQ(menu(w).items[2].name, "Golpes · 5 grandes");
    EXPECT_EQ(menu(w).items[6].name, "Logros · 0/" + std::to_string(vq::main::LOGROS.size()));
    w.k->open_menu("ayuda");
    EXPECT_EQ(menu(w).info, "Todas las teclas (en el móvil hay un botón para cada una). Versión 10.0.");
    w.k->open_menu("creditos");
    EXPECT_EQ(menu(w).items[3].name, "Ciudad");
    EXPECT_EQ(menu(w).items[4].desc, "A todos los que juegan online y prueban cada versión.");
    // An id that names no tab shows the skills.
    w.k->open_menu("nada");
    EXPECT_EQ(w.k->tab, "habilidades");
    EXPECT_EQ(active_tab(w), "Habilidades");
}
