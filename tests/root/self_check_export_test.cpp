/*
 * Runs the truck and export step alone and checks its exit code, printed lines, pay and the export
 * count kept by the game object.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/game_fixture.h"
#include "root/self_check_lines.h"

using vqtest::Game;
using vqtest::line_of;

TEST(SelfCheck, TheTruckAndExportStepAloneShipsTheSupercarFromTheQuay) {
    Game g({"--prueba", "--solo=33"});
    g.run_to_end();
    // The code is dereferenced next, so the test has to stop when there is none.
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_TRUE(g.printed("[prueba] t33 camion=Camión vida=100"));
    EXPECT_TRUE(g.printed("[prueba] t33 app crimen abre menu=true"));
    const std::string start = line_of(g, "[prueba] t33 exportacion=Superdeportivo km/h max=");
    EXPECT_TRUE(start.ends_with(" texto=EXPORTACIÓN · Roba el superdeportivo")) << start;
    EXPECT_TRUE(g.printed("[prueba] t33 alarma estrellas=2"));
    // The guards may have dented it on the way in, so the pay is only bounded here.
    const std::string shipped = line_of(g, "[prueba] t33 exportado=");
    // Also guards the parsing below: a missing line cannot have this ending, so substr and stoi
    // get a real line.
    ASSERT_TRUE(shipped.ends_with(" fin=true suelo y=-1")) << shipped;
    const int pay = std::stoi(shipped.substr(std::string("[prueba] t33 exportado=").size()));
    EXPECT_GE(pay, 3600);
    EXPECT_LE(pay, 12000);
    EXPECT_EQ(g.m->stat("exportados"), 1);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
