/*
 * Tests how the game's progress is written to disk, read back and rescued when the files are
 * damaged. A test works in a ScratchDir or a Game, plants files with put, lets _load or start_game
 * read them and _save write them, and looks at the result with text_of, object_in and money_in. A
 * save goes through a temporary file, the former save becomes the backup at most once a minute,
 * and a damaged file is set aside under another name. The replaced clock and the write fault hook
 * are global, so small guard objects install them and take them out again. A file must be planted
 * before the load that is to find it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <set>

#include "people/character.h"
#include "world/city.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"

using vqtest::Game;
using Json = nlohmann::json;

namespace {

// Relative to the user data folder. The companions add a suffix: .bak for the backup, .tmp while
// writing, .dañada for a file set aside.
const std::string SAVE = "rozud_urorev.json";
const std::string RECOVERED = "Tu partida estaba dañada: se ha recuperado la copia de seguridad";
// A save that never had a daily reward gets the first day's gift at the start.
constexpr int64_t FIRST_GIFT = 500;

// Writes the bytes as they are, past the game's own safe writing, so that damage can be planted.
// The stream is a temporary, so the file is closed when the statement ends.
void put(const std::string& name, const std::string& text) {
    std::ofstream(eng::user_path(name), std::ios::binary) << text;
}
std::optional<std::string> text_of(const std::string& name) { return eng::read_file_text(eng::user_path(name)); }
// The object in a file, null when it is missing or does not parse as one.
Json object_in(const std::string& name) {
    auto t = text_of(name);
    if (!t) return nullptr;
    // The last argument turns exceptions off: broken text gives a discarded value, which is no
    // object and so comes back as null.
    Json j = Json::parse(*t, nullptr, false);
    return j.is_object() ? j : Json(nullptr);
}
// Gives -1 when the file is missing or damaged, or has no money, to tell that from a real amount
// of 0.
int64_t money_in(const std::string& name) { return eng::json_int(object_in(name), "money", -1); }

// A replaced clock for as long as it lives.
struct Clocked {
    // Installed by its address, so the guard must outlive each use of the clock and must not be
    // moved.
    eng::ManualClock clock;
    Clocked() { eng::set_clock(&clock); }
    ~Clocked() { eng::set_clock(nullptr); }
};

// One write step of the save file (not of its companions) fails while it lives.
struct SaveWriteFails {
    explicit SaveWriteFails(eng::WriteStep at) {
        // Zero lets a step go on and an error number makes it fail. The target is compared too, so
        // the backup is still written normally.
        eng::set_write_fault_hook([at](eng::WriteStep step, const std::string& target) {
            return step == at && target == eng::user_path(SAVE) ? EIO : 0;
        });
    }
    ~SaveWriteFails() { eng::set_write_fault_hook(nullptr); }
};

int chat_count(const vq::main* m, const std::string& text) {
    int n = 0;
    for (const auto& l : m->hud->lines) n += l.kind == "chat" && l.text == text;
    return n;
}

// A complete record, with every part present, so that it can be compared with the loaded one as a
// whole.
Json car_record(const std::string& type) {
    return {{"type", type},
            {"paint", "ff0000"},
            {"tune", {{"motor", 1}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}}},
            {"neon", ""},
            {"kit", {{"aleron", 0}, {"llantas", 0}, {"tintado", 0}, {"rebaje", 0}}}};
}

}  // namespace

TEST(SaveFile, TwoSavesInARowLeaveABackupAndNoTemporaryFile) {
    vqtest::ScratchDir dir;
    vq::main m;
    m.money = 5;
    // There is no former file yet, so this save leaves no backup. The second one finds the 5 on
    // disk and keeps it as the backup before writing 7.
    m._save();
    m.money = 7;
    m._save();
    EXPECT_EQ(money_in(SAVE), 7);
    EXPECT_EQ(money_in(SAVE + ".bak"), 5);
    std::vector<std::string> files = eng::list_dir(eng::user_data_dir());
    // The whole folder is compared, so a leftover temporary file would show.
    EXPECT_EQ(files, (std::vector<std::string>{SAVE, SAVE + ".bak"}));
    // One compact line.
    EXPECT_EQ(text_of(SAVE)->find('\n'), std::string::npos);
}

TEST(SaveFile, TheBackupIsRefreshedAtMostOnceAMinute) {
    vqtest::ScratchDir dir;
    Clocked c;
    vq::main m;
    // Sets the time before saving, since the age of the last backup attempt is judged inside
    // _save.
    auto save_at = [&](uint64_t ms, int64_t money) {
        c.clock.ms = ms;
        m.money = money;
        m._save();
    };
    save_at(0, 1);  // no old file: no attempt
    save_at(0, 2);  // the first attempt of the run
    EXPECT_EQ(money_in(SAVE + ".bak"), 1);
    save_at(30'000, 3);
    EXPECT_EQ(money_in(SAVE + ".bak"), 1);
    save_at(60'000, 4);  // a full minute is not more than one
    EXPECT_EQ(money_in(SAVE + ".bak"), 1);
    // The backup gets what was on disk before this save, the 4, and not the 5 being written.
    save_at(60'001, 5);
    EXPECT_EQ(money_in(SAVE + ".bak"), 4);
    // Only 29,999 ms after the last copy, so the backup stays at 4 while the save moves on to 6.
    save_at(90'000, 6);
    EXPECT_EQ(money_in(SAVE + ".bak"), 4);
    EXPECT_EQ(money_in(SAVE), 6);
}

TEST(SaveFile, AnOldSaveThatIsNoObjectIsNotCopiedAndTheNextAttemptWaitsAMinute) {
    for (const char* damage : {"{roto", "[1, 2]", ""}) {
        vqtest::ScratchDir dir;
        Clocked c;
        vq::main m;
        m.money = 1;
        m._save();
        m.money = 2;
        m._save();
        ASSERT_EQ(money_in(SAVE + ".bak"), 1);

        // The last attempt was at 0 ms, so a new one is due and meets the damaged file. The good
        // backup must survive that.
        c.clock.ms = 61'000;
        put(SAVE, damage);
        m.money = 3;
        m._save();
        EXPECT_EQ(money_in(SAVE + ".bak"), 1) << damage;
        EXPECT_EQ(money_in(SAVE), 3) << damage;

        // The refused copy counted as an attempt at 61 s. 39 s later none is due; at 121,001 ms,
        // 60,001 ms after it, the sound save holding 4 is copied.
        c.clock.ms = 100'000;
        m.money = 4;
        m._save();
        EXPECT_EQ(money_in(SAVE + ".bak"), 1) << damage;
        c.clock.ms = 121'001;
        m.money = 5;
        m._save();
        EXPECT_EQ(money_in(SAVE + ".bak"), 4) << damage;
    }
}

TEST(SaveFile, ADamagedOrMissingSaveLoadsTheBackupAndSaysSoSixSecondsLater) {
    struct Case {
        // No value means that no save file is planted at all.
        std::optional<std::string> save;
        int64_t money;
        bool recovered;
    } cases[] = {
        {"{roto", 4321, true},
        {std::nullopt, 4321, true},
        {"[1, 2]", 4321, true},
        {"", 4321, true},
        {R"({"money": 99})", 99, false},
    };
    for (const auto& c : cases) {
        Game g({});
        // After the fixture, which sets up the folder, and before start_game, which loads.
        if (c.save) put(SAVE, *c.save);
        put(SAVE + ".bak", R"({"money": 4321, "xp": 600})");
        ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
        const std::string label = c.save.value_or("(none)");
        // The amounts differ, 99 in the sound save and 4321 in the backup, so the money tells
        // which file was played.
        EXPECT_EQ(g.m->money, c.money + FIRST_GIFT) << label;
        g.frames(11, 0.5);  // 5.5 s
        EXPECT_EQ(chat_count(g.m, RECOVERED), 0) << label;
        // Reaches 6.5 s, past the six seconds the message waits.
        g.frames(2, 0.5);
        EXPECT_EQ(chat_count(g.m, RECOVERED), c.recovered ? 1 : 0) << label;
        for (const auto& l : g.m->hud->lines) {
            if (l.text != RECOVERED) continue;
            EXPECT_FLOAT_EQ(l.color.r, 1.0f);
            EXPECT_FLOAT_EQ(l.color.g, 0.8f);
            EXPECT_FLOAT_EQ(l.color.b, 0.4f);
        }
    }
}

TEST(SaveFile, BothFilesDamagedStartANewGameAndTheDamagedFilesAreSetAsideNeverOverwritten) {
    vqtest::ScratchDir dir;
    put(SAVE, "{roto");
    put(SAVE + ".bak", "nada");
    {
        vq::main m;
        m._load();
        // With neither file usable the game starts from zero, and nothing of the damaged text
        // leaks into the counters.
        EXPECT_EQ(m.money, 0);
        EXPECT_EQ(m.stats.size(), vq::main::START_STATS.size());
        m.money = 10;
        m._save();
        m._save();
    }
    EXPECT_EQ(text_of(SAVE + ".dañada"), "{roto");
    EXPECT_EQ(text_of(SAVE + ".bak.dañada"), "nada");
    EXPECT_EQ(money_in(SAVE), 10);

    // Damaged again: the copies set aside before are kept as they are.
    put(SAVE, "otra vez roto");
    // Without a backup the next load cannot recover the 10, so it has to start anew once more.
    eng::remove_path(eng::user_path(SAVE + ".bak"));
    {
        vq::main m;
        m._load();
        m._save();
    }
    EXPECT_EQ(text_of(SAVE + ".dañada"), "{roto");
    // The first name is taken, so the next damaged file gets a number instead of replacing it.
    EXPECT_EQ(text_of(SAVE + ".dañada2"), "otra vez roto");
    EXPECT_EQ(money_in(SAVE), 0);
}

TEST(SaveFile, AFailedWriteKeepsTheOldSaveAndPrintsOneLineButNoMessage) {
    // The writing can fail at each of these four steps. Up to the rename the old file is
    // untouched, so all of them must leave the same picture.
    for (auto step : {eng::WriteStep::open, eng::WriteStep::write, eng::WriteStep::fsync, eng::WriteStep::rename}) {
        Game g({});
        ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
        g.m->money = 1;
        g.m->_save();
        g.m->hud->lines.clear();
        // Emptied together with the chat, so that the one line counted below belongs to the failed
        // save.
        g.lines.clear();
        {
            SaveWriteFails fails(step);
            g.m->money = 2;
            // Fails while the guard lives; the money in memory stays at 2, which the later save
            // then writes.
            g.m->_save();
        }
        const int at = static_cast<int>(step);
        EXPECT_EQ(money_in(SAVE), 1) << at;
        EXPECT_FALSE(eng::path_exists(eng::user_path(SAVE + ".tmp"))) << at;
        ASSERT_EQ(g.lines.size(), 1u) << at;
        EXPECT_EQ(g.lines[0].rfind("[partida] ", 0), 0u) << g.lines[0];
        EXPECT_TRUE(g.m->hud->lines.empty()) << at;
        // The next save goes through.
        g.m->_save();
        EXPECT_EQ(money_in(SAVE), 2) << at;
    }
}

TEST(SaveFile, EveryKeyIsWrittenAndComesBackAsItWas) {
    vqtest::ScratchDir dir;
    vq::main a;
    // Each field gets a value other than its default, so that a key lost in writing or reading
    // shows up in the comparison.
    a.money = 1234;
    a.bank = 5678;
    a.xp = 4100;
    a.upgrades = {{"ganzua", true}, {"compra_gorra", true}};
    a.skin = "skaterFemaleA";
    a.accs = {"gorra", "gafas"};
    a.job = {{"type", "car"}, {"bonus", 1500}, {"text", "Lleva un coche robado al desguace"}};
    a.stats["robos"] = 12;
    a.stats["sk_labia"] = 2;
    a.biz = {{"bar", Json{{"nivel", 1}}}};
    a.logros = {{"primer_robo", true}};
    a.garage = car_record("deportivo");
    a.records = {{"0", 61.5}, {"2", 140.25}};
    a.last_day = 20000;
    a.streak = 3;
    a.terr_owned = {1, 3};
    a.weapons_data = {{"owned", Json::object()}, {"cur", ""}, {"armor", 0.0}};
    // The second place is empty on purpose, to see how a gap is stored.
    a.garajes = {car_record("furgoneta"), nullptr};
    a._save();

    Json saved = object_in(SAVE);
    std::set<std::string> keys;
    for (auto it = saved.begin(); it != saved.end(); ++it) keys.insert(it.key());
    // The exact set of keys: a field newly added to the save has to be added here as well, and
    // given a value above.
    EXPECT_EQ(keys, (std::set<std::string>{"money", "bank", "xp", "upgrades", "skin", "accs", "job", "stats", "biz",
                                           "logros", "garage", "records", "last_day", "streak", "territorios",
                                           "armas", "garajes"}));
    // An empty place is written as an empty object, which keeps the list at two entries and loads
    // as null again.
    EXPECT_EQ(saved["garajes"], Json::array({car_record("furgoneta"), Json::object()}));

    vq::main b;
    b._load();
    EXPECT_EQ(b.money, a.money);
    EXPECT_EQ(b.bank, a.bank);
    EXPECT_EQ(b.xp, a.xp);
    EXPECT_EQ(b.upgrades, a.upgrades);
    EXPECT_EQ(b.skin, a.skin);
    EXPECT_EQ(b.accs, a.accs);
    EXPECT_EQ(b.job, a.job);
    EXPECT_EQ(b.stats, a.stats);
    EXPECT_EQ(b.biz, a.biz);
    EXPECT_EQ(b.logros, a.logros);
    EXPECT_EQ(b.garage, a.garage);
    EXPECT_EQ(b.records, a.records);
    EXPECT_EQ(b.last_day, a.last_day);
    EXPECT_EQ(b.streak, a.streak);
    EXPECT_EQ(b.terr_owned, a.terr_owned);
    EXPECT_EQ(b.weapons_data, a.weapons_data);
    EXPECT_EQ(b.garajes, a.garajes);
}

TEST(SaveFile, CountersComeBackWholeAndUnknownStatsKeysSurviveTheNextSave) {
    vqtest::ScratchDir dir;
    // Whole numbers may stand in the file with a decimal point. Fractions are cut, not rounded:
    // 499.9 becomes 499 and 12.75 becomes 12.
    put(SAVE, R"({"money": 1500.0, "xp": 499.9, "stats": {"robos": 3.0, "llave_nueva": 7, "salto_max": 12.75}})");
    vq::main m;
    m._load();
    EXPECT_EQ(m.money, 1500);
    EXPECT_EQ(m.xp, 499);
    EXPECT_EQ(m.stats["robos"], 3);
    EXPECT_EQ(m.stats["llave_nueva"], 7);
    EXPECT_EQ(m.stats["salto_max"], 12);
    // Counters the file does not name are still there after the load.
    for (const char* k : vq::main::START_STATS) EXPECT_TRUE(m.stats.count(k)) << k;
    m._save();
    Json stats = object_in(SAVE)["stats"];
    // Once saved again the counter is an integer, 3 and no longer 3.0.
    EXPECT_TRUE(stats["robos"].is_number_integer());
    EXPECT_EQ(stats["robos"], 3);
    EXPECT_EQ(stats["llave_nueva"], 7);
}

TEST(SaveFile, TheExtraGaragePlacesTakeTheFirstTwoObjectEntries) {
    // An entry keeps its position. In [7, b] the 7 leaves the first place empty and b stays in the
    // second; a third entry is dropped, and an object without a type is no car.
    struct Case {
        Json garajes;  // null: the key is missing
        Json first, second;
    } cases[] = {
        {Json::array({car_record("a"), car_record("b"), car_record("c")}), car_record("a"), car_record("b")},
        {5, nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {Json::array({car_record("a")}), car_record("a"), nullptr},
        {Json::array({7, car_record("b")}), nullptr, car_record("b")},
        {Json::array({Json::object(), "coche"}), nullptr, nullptr},
        {Json::array({Json{{"paint", "00ff00"}}, car_record("b")}), nullptr, car_record("b")},
    };
    for (const auto& c : cases) {
        vqtest::ScratchDir dir;
        Json file = {{"money", 1}};
        // A null in the table leaves the key out of the file altogether, which is a different case
        // from a value of the wrong type such as 5.
        if (!c.garajes.is_null()) file["garajes"] = c.garajes;
        put(SAVE, file.dump());
        vq::main m;
        m._load();
        EXPECT_EQ(m.garajes[0], c.first) << c.garajes;
        EXPECT_EQ(m.garajes[1], c.second) << c.garajes;
        m._save();
        Json saved = object_in(SAVE)["garajes"];
        ASSERT_TRUE(saved.is_array());
        // Both places are written whatever was loaded, so the next load finds a list of the
        // expected length.
        EXPECT_EQ(saved.size(), 2u);
    }
}

TEST(SaveFile, AnOlderSaveWithoutSomeKeysLoadsTheirDefaults) {
    vqtest::ScratchDir dir;
    // Keys that are missing count as no damage: the file is played as it is, and each absent value
    // takes its default.
    put(SAVE, R"({"money": 50, "xp": 10})");
    vq::main m;
    m._load();
    EXPECT_EQ(m.money, 50);
    EXPECT_EQ(m.bank, 0);
    EXPECT_EQ(m.skin, "criminalMaleA");
    EXPECT_TRUE(m.job.is_null());
    EXPECT_TRUE(m.garage.is_null());
    EXPECT_TRUE(m.garajes[0].is_null());
    EXPECT_TRUE(m.garajes[1].is_null());
    EXPECT_EQ(m.weapons_data, Json::object());
    EXPECT_TRUE(m.terr_owned.empty());
    EXPECT_EQ(m.stats.size(), vq::main::START_STATS.size());
}

TEST(SaveFile, EditedValuesAreHeldToTheirTypesAndRanges) {
    vqtest::ScratchDir dir;
    // Every value is judged by itself, so one bad entry costs only that entry and the file is not
    // treated as damaged.
    put(SAVE, R"({
        "money": -500, "bank": 1e30, "xp": "mucho", "last_day": -3, "streak": true,
        "upgrades": {"ganzua": true, "bolsa": 1, "turbo": "si", "chaleco": false},
        "skin": 42, "accs": ["gorra", 3, "gorra", "gafas"],
        "stats": {"robos": "tres", "coches": [1], "golpes": 1e300},
        "biz": {"bar": {"nivel": 2}, "taller": 5},
        "logros": {"uno": true, "dos": 1},
        "garage": 12,
        "records": {"0": 55.5, "1": -2, "2": "rapido"},
        "territorios": [0, 3, 3, 7, -1, "2", 1.0],
        "armas": [1, 2],
        "job": {"type": "vuelo", "bonus": 100, "text": "x"}
    })");
    vq::main m;
    m._load();
    // A negative amount becomes 0 and 1e30 is held to the maximum. Text or true in place of a
    // number also gives 0.
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.bank, vq::SaveRecord::MAX_AMOUNT);
    EXPECT_EQ(m.xp, 0);
    EXPECT_EQ(m.last_day, 0);
    EXPECT_EQ(m.streak, 0);
    // Only a real true counts; 1, a text and false all leave the entry out.
    EXPECT_EQ(m.upgrades, (std::map<std::string, bool>{{"ganzua", true}}));
    EXPECT_EQ(m.skin, "criminalMaleA");
    // The repeated gorra and the number are dropped, and the order of the rest stays.
    EXPECT_EQ(m.accs, (std::vector<std::string>{"gorra", "gafas"}));
    EXPECT_EQ(m.stats["robos"], 0);
    EXPECT_EQ(m.stats["coches"], 0);
    EXPECT_EQ(m.stats["golpes"], vq::SaveRecord::MAX_STAT);
    EXPECT_EQ(m.biz.size(), 1u);
    EXPECT_EQ(m.logros, (std::map<std::string, bool>{{"uno", true}}));
    EXPECT_TRUE(m.garage.is_null());
    EXPECT_EQ(m.records, (std::map<std::string, double>{{"0", 55.5}}));
    // From [0, 3, 3, 7, -1, "2", 1.0] the second 3, the out-of-range 7 and -1 and the text go. The
    // 1.0 is a whole number and counts as 1.
    EXPECT_EQ(m.terr_owned, (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(m.weapons_data, Json::object());
    EXPECT_TRUE(m.job.is_null());
    // Sums of the largest amounts stay exact.
    m.money = vq::SaveRecord::MAX_AMOUNT;
    m._job_done();
    EXPECT_EQ(m.money, vq::SaveRecord::MAX_AMOUNT);
}

TEST(SaveFile, ARobErrandKeepsOnlyASpotOfThisCity) {
    struct Case {
        // The spot is an index into the city's rob spots. It must be there, be a number, be whole
        // and lie in range: 0.0 passes, while 0.5, "0", -1 and 99999 do not.
        Json job;
        bool kept;
    } cases[] = {
        {{{"type", "rob"}, {"spot", 0}, {"bonus", 500}, {"text", "Atraca algo"}}, true},
        {{{"type", "rob"}, {"spot", 0.0}, {"bonus", 500.0}, {"text", "Atraca algo"}}, true},
        {{{"type", "rob"}, {"spot", 99999}, {"bonus", 500}, {"text", "Atraca algo"}}, false},
        {{{"type", "rob"}, {"spot", -1}, {"bonus", 500}, {"text", "Atraca algo"}}, false},
        {{{"type", "rob"}, {"spot", 0.5}, {"bonus", 500}, {"text", "Atraca algo"}}, false},
        {{{"type", "rob"}, {"spot", "0"}, {"bonus", 500}, {"text", "Atraca algo"}}, false},
        {{{"type", "rob"}, {"bonus", 500}, {"text", "Atraca algo"}}, false},
        {{{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}}, true},
        {{{"type", "car"}, {"bonus", "x"}, {"text", "Lleva un coche robado al desguace"}}, false},
        {Json::object(), false},
    };
    for (const auto& c : cases) {
        Game g({});
        put(SAVE, Json{{"job", c.job}}.dump());
        ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
        if (c.kept) {
            // The bonus is compared as an integer, because 500.0 in the file may come back as 500.
            EXPECT_EQ(eng::json_str(g.m->job, "type"), c.job["type"]) << c.job;
            EXPECT_EQ(eng::json_int(g.m->job, "bonus"), eng::json_int(c.job, "bonus")) << c.job;
            EXPECT_EQ(eng::json_str(g.m->job, "text"), c.job["text"]) << c.job;
        } else {
            // A new errand was drawn in its place.
            EXPECT_TRUE(g.m->job.is_object()) << c.job;
            if (eng::json_str(g.m->job, "type") == "rob") {
                // The errand drawn instead may be a robbery too, and then its spot must exist in
                // this city.
                EXPECT_LT(eng::json_int(g.m->job, "spot"), static_cast<int64_t>(g.m->city->rob_spots.size()));
            }
        }
    }
}

TEST(SaveFile, TheSelfCheckSavesOnlyToItsOwnFile) {
    Game g({"--prueba"});
    g.m->money = 5;
    g.m->_save();
    // The second save would write a backup, so that path too runs under the self-check's name.
    g.m->_save();
    EXPECT_EQ(g.m->SAVE_PATH, "prueba.json");
    EXPECT_EQ(money_in("prueba.json"), 5);
    EXPECT_FALSE(eng::path_exists(eng::user_path(SAVE)));
    EXPECT_FALSE(eng::path_exists(g.user_dir + "/" + SAVE));
}

// A child saves in a loop and is killed at a random moment, again and again: the
// save on disk always parses and holds the last state the child finished or the
// one it was writing, and the backup, when there is one, parses too.
TEST(SaveFile, AProcessKilledWhileSavingLeavesTheLastOrTheStateInProgress) {
    vqtest::ScratchDir dir;
    // A fixed seed repeats the counts and waits, though the exact moment of each kill still
    // depends on the machine.
    std::mt19937 rng(20261113);
    // The moment: after a random number of finished saves, then a random wait,
    // so the kills land all over the saving however fast the machine is.
    std::uniform_int_distribution<int> saves_first(0, 1);
    std::uniform_int_distribution<int> wait_us(0, 1500);
    // Each child goes on counting from the money it loads, so the amounts only grow from round to
    // round and can be compared.
    int64_t known = 0;  // the money the save held after the previous round
    for (int round = 0; round < 200; ++round) {
        const int k = saves_first(rng);
        // The pipe carries the number of each finished save from the child to the parent, and it
        // outlives the killed child.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // The child loads anew what the previous kill left on disk, so a damaged save would
            // also spoil its count.
            vq::main m;
            m._load();
            int64_t n = m.money;
            for (;;) {
                m.money = ++n;
                m.stats["ronda"] = round;
                m._save();
                // Sent only after _save has returned, so a number in the pipe stands for a
                // finished save. Eight bytes go through a pipe in one piece, so the parent reads
                // whole numbers. _exit leaves without running the test program's own cleanup in
                // the child.
                if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(3);
            }
        }
        ::close(fds[1]);
        // Without any report the last finished state is that of the round before. The parent has
        // closed its write end, so the reading after the kill stops at the end of the data instead
        // of waiting.
        int64_t finished = known, n = 0;
        for (int seen = 0; seen < k && ::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n); ++seen)
            finished = n;
        ::usleep(static_cast<useconds_t>(wait_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // An end by any other cause, such as the exit code 3 or a crash, would mean that the kill
        // did not hit the saving.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself in round " << round;
        while (::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) finished = n;
        ::close(fds[0]);
        // The parent waited for k reports, and each finished save adds one to the money.
        ASSERT_GE(finished, known + k) << "round " << round;

        Json save = object_in(SAVE);
        // Only possible as long as no round has completed a save; known stays 0.
        if (finished == 0 && save.is_null()) continue;  // killed before the first save
        ASSERT_TRUE(save.is_object()) << "round " << round;
        int64_t held = eng::json_int(save, "money", -1);
        // The kill can fall between the replacing of the file and the report. If the last report
        // is 41, the disk may hold 41 or already 42, but nothing else.
        ASSERT_TRUE(held == finished || held == finished + 1)
            << "round " << round << ": held " << held << ", finished " << finished;
        if (eng::path_exists(eng::user_path(SAVE + ".bak"))) {
            Json bak = object_in(SAVE + ".bak");
            ASSERT_TRUE(bak.is_object()) << "round " << round;
            // The backup is a copy of a former save, so it can lag behind but not be ahead.
            EXPECT_LE(eng::json_int(bak, "money", -1), held);
        }
        // Parsing is not enough: the game's own load must accept the file as well and not turn to
        // the backup.
        vq::main check;
        check._load();
        ASSERT_EQ(check.money, held);
        known = held;
    }
}

namespace {

// Valid JSON with n nested arrays, so what makes it refused is its depth and not its syntax.
std::string brackets(size_t n) { return std::string(n, '[') + std::string(n, ']'); }

// The save's files after a load and two saves: whatever the damaged file held
// is still there, byte for byte, under its set-aside name.
void expect_set_aside_and_kept(const std::string& damaged, const std::string& label) {
    EXPECT_EQ(text_of(SAVE + ".dañada"), damaged) << label;
    EXPECT_FALSE(eng::path_exists(eng::user_path(SAVE + ".dañada2"))) << label;
}

}  // namespace

TEST(SaveFile, ADamagedSaveIsSetAsideAtOnceAndTheBackupPlays) {
    // So deep that a reader calling itself once per level could run out of stack, which makes it a
    // test of the depth limit before any value is used.
    const std::string deep = brackets(100000);
    struct Case {
        std::string label, text;
    };
    std::vector<Case> cases;
    // Deep nesting inside every saved value, at the top and under a key nobody knows.
    for (const char* key : {"armas", "biz", "job", "garage", "stats", "upgrades", "logros", "records", "accs",
                            "territorios", "skin", "desconocida"})
        cases.push_back({std::string("brackets in ") + key,
                         std::string(R"({"money": 99, ")") + key + R"(": )" + deep + "}"});
    cases.push_back({"brackets in a business", R"({"money": 99, "biz": {"bar": )" + deep + "}}"});
    cases.push_back({"brackets in a garage place", R"({"money": 99, "garajes": [{}, )" + deep + "]}"});
    cases.push_back({"brackets in a weapon", R"({"money": 99, "armas": {"owned": {"pistola": )" + deep + "}}}"});
    cases.push_back({"brackets at the top", deep});
    // The record itself is level 1 and the 64 arrays make 65, one more than is accepted.
    cases.push_back({"65 levels", R"({"money": 99, "armas": )" + brackets(64) + "}"});
    // Well-formed JSON of a little over 50 million bytes, refused for its size alone.
    cases.push_back({"50 MB", R"({"money": 99, "x": ")" + std::string(50u << 20, 'a') + "\"}"});
    cases.push_back({"broken", "{roto"});
    cases.push_back({"empty", ""});
    // The length is given because the text contains zero bytes, and a plain C string would end at
    // the first.
    cases.push_back({"binary", std::string("\x00\xff\x13\x37{\x00\x01", 7)});
    cases.push_back({"invalid UTF-8", "{\"money\": 99, \"skin\": \"\xc3\x28\"}"});
    cases.push_back({"no object", "[1, 2]"});
    for (const Case& c : cases) {
        vqtest::ScratchDir dir;
        put(SAVE, c.text);
        // The damaged texts that carry money say 99, so 4321 proves that the backup was played and
        // not a part of the damaged file.
        put(SAVE + ".bak", R"({"money": 4321, "xp": 600})");
        {
            vq::main m;
            m._load();
            EXPECT_EQ(m.money, 4321) << c.label;
            EXPECT_EQ(m.xp, 600) << c.label;
            // Set aside before anything could replace it.
            EXPECT_FALSE(eng::path_exists(eng::user_path(SAVE))) << c.label;
            expect_set_aside_and_kept(c.text, c.label);
            m.money = 5000;
            // The damaged file has been moved away, so this save finds no former one and leaves
            // the backup alone. The next copies it, which is why both files hold 5000 in the end.
            m._save();
            m._save();
        }
        expect_set_aside_and_kept(c.text, c.label);
        EXPECT_EQ(money_in(SAVE), 5000) << c.label;
        EXPECT_EQ(money_in(SAVE + ".bak"), 5000) << c.label;
    }
}

// The record, the weapons object and 62 arrays make exactly 64 levels. Together with the refused
// 65 above this fixes the limit from both sides.
TEST(SaveFile, SixtyFourLevelsInsideASavedValueStillLoad) {
    vqtest::ScratchDir dir;
    // The record is level 1, so the weapons may nest 63 more.
    put(SAVE, R"({"money": 77, "armas": {"x": )" + brackets(62) + "}}");
    vq::main m;
    m._load();
    EXPECT_EQ(m.money, 77);
    EXPECT_FALSE(eng::path_exists(eng::user_path(SAVE + ".dañada")));
}

TEST(SaveFile, AFolderAtTheSavePathIsLeftAloneAndThePlayerIsToldOnce) {
    Game g({});
    const std::string path = eng::user_path(SAVE);
    // A folder cannot be replaced by the written file, and what lies in it belongs to the player,
    // so the game has to leave it and play the backup.
    ASSERT_EQ(eng::make_dirs(path), "");
    put(SAVE + "/dentro.txt", "mío");
    put(SAVE + ".bak", R"({"money": 4321})");
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    EXPECT_EQ(g.m->money, 4321 + FIRST_GIFT);
    // Several failing saves, to show that the notice is not repeated with each of them.
    for (int i = 0; i < 3; ++i) {
        g.m->money += 10;
        g.m->_save();
    }
    // Seven seconds, so the recovery message, which waits six, has come as well.
    g.frames(14, 0.5);
    EXPECT_TRUE(eng::is_dir(path));
    EXPECT_EQ(eng::list_dir(path), std::vector<std::string>{"dentro.txt"});
    EXPECT_EQ(text_of(SAVE + "/dentro.txt"), "mío");
    EXPECT_FALSE(eng::path_exists(path + ".tmp"));
    EXPECT_EQ(money_in(SAVE + ".bak"), 4321);
    int said = 0;
    for (const auto& l : g.lines)
        said += l.rfind("[partida] ", 0) == 0 && l.find("no es un archivo") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(chat_count(g.m, "No se puede guardar la partida: «rozud_urorev.json» no es un archivo"), 1);
    EXPECT_EQ(chat_count(g.m, RECOVERED), 1);

    // Once the folder is gone, saving goes on.
    ASSERT_EQ(eng::remove_path(path, true), "");
    // The state was kept in memory through the failed saves, so the first one that succeeds writes
    // all the money added meanwhile.
    g.m->_save();
    EXPECT_EQ(money_in(SAVE), g.m->money);
}

TEST(SaveFile, AMillionDistinctAccessoriesLoadAsTheOnesThatExistEachOnce) {
    vqtest::ScratchDir dir;
    std::string text = R"({"money": 5, "accs": ["gorra", "gorra", )";
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 1'000'000; ++i) {
        text += '"';
        // Writes i in base 36 with the lowest digit first, so every number gives a different text.
        // For 0 the loop does not run and the text is empty.
        for (int n = i; n; n /= 36) text += digits[n % 36];
        text += "\",";
    }
    text += R"("gafas"]})";
    // Above the size cap the file would be refused as a whole, and the list would not be tested at
    // all.
    ASSERT_LE(text.size(), eng::SAVE_FILE_CAP);
    put(SAVE, text);
    vq::main m;
    m._load();
    EXPECT_EQ(m.money, 5);
    // Every accessory in ACCS is expected, each once. An entry added there must also occur in the
    // text built here, or the sizes differ.
    ASSERT_EQ(m.accs.size(), vq::character::ACCS.size());
    EXPECT_EQ(m.accs[0], "gorra");
    EXPECT_EQ(std::set<std::string>(m.accs.begin(), m.accs.end()).size(), m.accs.size());
}

TEST(SaveFile, LongTextsAndOverlongListsAreHeldToTheGameLimits) {
    vqtest::ScratchDir dir;
    Json biz = Json::object();
    // Many well-formed businesses, so that only their number can be the reason to drop some.
    for (int i = 0; i < 5000; ++i) biz["negocio" + std::to_string(i)] = Json{{"nivel", 1}};
    Json file = {{"skin", std::string(100000, 's')},
                 {"accs", Json::array({std::string(100000, 'a'), "gafas"})},
                 {"job", {{"type", "car"}, {"bonus", 900}, {"text", std::string(100000, 't')}}},
                 {"territorios", Json::array({0, 1, 2, 3, 0, 1})},
                 {"biz", biz}};
    put(SAVE, file.dump());
    vq::main m;
    m._load();
    EXPECT_EQ(m.skin, "criminalMaleA");
    EXPECT_EQ(m.accs, std::vector<std::string>{"gafas"});
    // The errand is kept and its text cut to at most 200 bytes, whereas an unknown skin or
    // accessory name is dropped whole.
    EXPECT_LE(eng::json_str(m.job, "text").size(), 200u);
    EXPECT_FALSE(eng::json_str(m.job, "text").empty());
    EXPECT_EQ(m.terr_owned, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GE(m.biz.size(), 1u);
    // The limit follows the game's own list of businesses but does not go below 64, so the bound
    // here takes the larger of the two.
    EXPECT_LE(m.biz.size(), std::max<size_t>(vq::main::NEGOCIOS.size(), 64));
}
