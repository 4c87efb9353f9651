/*
 * Saves and loads SettingsFile objects and checks what survives: value types, the order of
 * sections and keys, and the readable part of a damaged file. Load and save return an empty string
 * on success, while the getters fall back to the caller's default when a key is missing or has the
 * wrong type. LogCapture counts console lines, so the tests also fix how noisy a bad load may be.
 */
#include <gtest/gtest.h>

#include "os/safe_write.h"
#include "os/scratch_dir.h"
#include "os/settings_file.h"

using eng::SettingsFile;

TEST(SettingsFile, SavedValuesReadBackWithTheirTypes) {
    vqtest::ScratchDir dir;
    SettingsFile out;
    out.set_value("voz", "micro", 1.5);
    out.set_value("voz", "volumen", -3.0);
    out.set_value("voz", "activo", true);
    // Quotes, an equals sign, brackets and a newline all have a meaning in the file format, so
    // this value comes back intact only if saving escapes them.
    out.set_value("juego", "nombre", "Ana \"la\" = [jefa]\nsegunda línea");
    out.set_value("juego", "nivel", 4);
    out.set_value("juego", "lista", eng::Json::array({1, "dos"}));
    ASSERT_EQ(out.save(dir / "voz.cfg"), "");

    SettingsFile in;
    ASSERT_EQ(in.load(dir / "voz.cfg"), "");
    EXPECT_DOUBLE_EQ(in.get_real("voz", "micro", 0), 1.5);
    EXPECT_DOUBLE_EQ(in.get_real("voz", "volumen", 0), -3.0);
    EXPECT_TRUE(in.get_bool("voz", "activo", false));
    EXPECT_EQ(in.get_str("juego", "nombre"), "Ana \"la\" = [jefa]\nsegunda línea");
    EXPECT_EQ(in.get_int("juego", "nivel"), 4);
    EXPECT_EQ(*in.get("juego", "lista"), eng::Json::array({1, "dos"}));
    EXPECT_EQ(in.sections(), (std::vector<std::string>{"voz", "juego"}));
    EXPECT_EQ(in.keys("voz"), (std::vector<std::string>{"micro", "volumen", "activo"}));
    // Equal text also proves that order and number formatting are stable over a save and a load.
    EXPECT_EQ(in.to_text(), out.to_text());
}

TEST(SettingsFile, MissingFileKeepsDefaultsWithOneConsoleLine) {
    vqtest::ScratchDir dir;
    vqtest::LogCapture log;
    SettingsFile cfg;
    EXPECT_NE(cfg.load(dir / "voz.cfg"), "");
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(cfg.get_real("voz", "micro", 1.0), 1.0);
    EXPECT_DOUBLE_EQ(cfg.get_real("voz", "volumen", 0.0), 0.0);
    EXPECT_NE(cfg.load(dir / "voz.cfg", true), "");
    // The second load passes true, which still returns the error but adds no console line, so the
    // count stays at 1.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(SettingsFile, BrokenLinesAreSkippedAndTheRestIsRead) {
    vqtest::ScratchDir dir;
    // A carriage return after the section name is tolerated. The unclosed "[roto" opens no
    // section, so the keys after it still belong to "voz".
    ASSERT_EQ(eng::write_file_safely(dir / "voz.cfg",
                                     "; comment\n"
                                     "[voz]\r\n"
                                     "micro = 2.5\n"
                                     "garbage line\n"
                                     "volumen=\"sin cerrar\n"
                                     "=5\n"
                                     "[roto\n"
                                     "nombre=texto suelto\n"
                                     "entero=3.0\n"
                                     "medio=3.5\n"),
              "");
    vqtest::LogCapture log;
    SettingsFile cfg;
    EXPECT_EQ(cfg.load(dir / "voz.cfg"), "");
    // Several lines are bad, yet the whole load is reported in a single console line and still
    // counts as a success.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(cfg.get_real("voz", "micro", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(cfg.get_real("voz", "volumen", 0.0), 0.0);
    EXPECT_EQ(cfg.get_str("voz", "nombre"), "texto suelto");
    EXPECT_EQ(cfg.get_int("voz", "entero", -1), 3);
    // A real converts to an integer only when it is whole: 3.0 gives 3, while 3.5 gives the
    // default -1.
    EXPECT_EQ(cfg.get_int("voz", "medio", -1), -1);
    EXPECT_EQ(cfg.get_int("voz", "nombre", -1), -1);  // text is not a number
}

TEST(SettingsFile, SettingAKeyAgainReplacesItInPlace) {
    SettingsFile cfg;
    cfg.set_value("a", "x", 1);
    cfg.set_value("a", "y", 2);
    cfg.set_value("a", "x", 3);
    EXPECT_EQ(cfg.keys("a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(cfg.get_int("a", "x"), 3);
    // Erasing "x" leaves "y" behind, so the section must remain.
    cfg.erase("a", "x");
    EXPECT_FALSE(cfg.has("a", "x"));
    EXPECT_TRUE(cfg.has_section("a"));
}
