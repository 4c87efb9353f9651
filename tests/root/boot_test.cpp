/*
 * Runs the launcher from its start to the moment it makes the game root, covering version checks,
 * pack downloads, installing, mounting and the switches that skip them. The fixture gives it a
 * loopback update server, a scratch resource folder and a stub root, then steps frames until the
 * root has been made. What the launcher decided is read from four places: the requests the server
 * saw, the files in the patch folder, the printed lines and the text of one resource that a pack
 * can replace. Tests that start several launchers must set `made` back to zero and empty the tree
 * between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "net/http.h"
#include "os/files.h"
#include "os/hash.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "os/scratch_dir.h"
#include "os/switches.h"
#include "os/system_open.h"
#include "root/boot.h"
#include "root/main.h"
#include "support/loopback_http.h"
#include "support/zip_pack.h"
#include "ui/ui.h"

using testing_support::HttpReply;
using testing_support::make_pack;
using vq::boot;

namespace {

// The path alone. The launcher adds a query with the version code, which the checksum test looks
// for.
const std::string kPackPc = "/paquetes/parche-95.pck";

// SIZE_MAX as the part to send means the whole body, with nothing held back.
HttpReply ok(std::string body) { return HttpReply{200, std::move(body), "", SIZE_MAX, 0}; }

// A missing file gives a marker text, so it cannot be mistaken for an empty one in a comparison.
std::string read(const std::string& path) { return eng::read_file_text(path).value_or("<ninguno>"); }

// A launcher in a tree of its own against a loopback update server, with a
// display as far as it can tell, a resource folder whose one file a pack can
// shadow, and a per-user folder of its own.
class Launcher : public ::testing::Test {
protected:
    // Builds a base game whose one resource reads "juego base" and a pack holding the same path
    // with other text. The checksum test also calls this by hand, so it has to work more than once
    // on the same scratch folder.
    void SetUp() override {
        eng::set_headless_override(false);
        res = scratch / "res";
        eng::make_dirs(res + "/datos");
        std::ofstream(res + "/datos/version.txt") << "juego base";
        eng::set_res_dir(res);
        // The patch folder must exist beforehand, since some tests write straight into it.
        eng::make_dirs(boot::patch_path(""));
        pack_95 = make_pack({{"datos/version.txt", "parche 95"}});
    }
    // Undoes what is global to the process: the mounted pack, the resource folder, the display
    // override and the two hooks. A pack left mounted would go on covering the base file in the
    // next test, and a hook could still refer to locals of a finished one.
    void TearDown() override {
        b.reset();
        launcher.reset();
        while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
        eng::unmount_pack(boot::patch_path(boot::PACK_FILE));
        eng::set_res_dir("");
        eng::set_headless_override(std::nullopt);
        eng::set_write_fault_hook(nullptr);
        eng::set_system_opener(nullptr);
    }

    // An installed pack with its PatchInfo.
    void install(const std::string& pack, int64_t code, int64_t base = boot::BASE_CODE) {
        // Writes the pack first and then its record. An assertion here ends this helper but not
        // the test that called it.
        ASSERT_EQ(eng::write_file_safely(boot::patch_path(boot::PACK_FILE), pack), "");
        ASSERT_EQ(eng::json_write_file(boot::patch_path(boot::INFO_FILE),
                                       {{"base", base}, {"code", code}, {"ver", "instalada"}}),
                  "");
    }
    // A version file offering the 95 pack (its SHA-256 as given, or the real one).
    void offer(int64_t base, int64_t code, std::optional<std::string> sha = std::nullopt) {
        // Offers the pack with its true size. With no checksum given the real one is used, and "-"
        // leaves the key out, which differs from sending an empty text.
        eng::Json pc = {{"url", server.url(kPackPc)}, {"size", pack_95.size()}};
        std::string sum = sha.value_or(eng::sha256_hex(pack_95));
        if (sum != "-") pc["sha256"] = sum;
        version({{"base", base}, {"code", code}, {"ver", "9.5"}, {"pc", pc}});
    }
    // A later call replaces the route, so one test can serve several version files in turn.
    void version(const eng::Json& j) { server.route("/descargas/vorsa-version.json", ok(eng::json_dump(j))); }

    // Sets the address, the stall time and the callbacks before the launcher enters the tree, so
    // its first step already uses them.
    void start(std::vector<std::string> args = {}) {
        b = std::make_unique<boot>(std::move(args));
        b->version_url = server.url("/descargas/vorsa-version.json");
        // Short enough for the stalled download to give up within the test's limit.
        b->pack_stall_s = 1.0;
        b->make_root = [this] {
            ++made;
            return std::make_unique<eng::Node>("Raiz");
        };
        b->on_root = [this](eng::Node* r) { root = r; };
        // The tree owns the launcher after the move, and it is removed once the game is entered,
        // so tests must check this handle before use.
        launcher = b.get();
        tree.root()->add_child(std::move(b));
    }
    // Steps without sleeping: 120 frames are two seconds to the launcher but almost nothing on the
    // wall clock.
    void frames(int n) {
        for (int i = 0; i < n; ++i) loop.step(1.0 / 60.0);
    }
    // Frames until the root is made; false past a generous deadline.
    bool run_until_entered(double max_s = 20.0) {
        // Returns at once if `made` is still above zero from an earlier launcher, hence the resets
        // in the tests that start more than one.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
        while (made == 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    template <class F>
    bool run_until(F done, double max_s = 20.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.step(1.0 / 60.0);
            // Gives the server real time to answer between frames; simulated steps alone would
            // outrun it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool printed(const std::string& line) const {
        // Compares complete lines, so a changed prefix or ending counts as not printed.
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    }
    // Reads through the resource lookup and not from the disk, so the text tells which pack, if
    // any, is mounted.
    std::string game_data() const { return eng::res_read_text("datos/version.txt").value_or(""); }
    std::string pack_file() const { return boot::patch_path(boot::PACK_FILE); }
    std::string info_file() const { return boot::patch_path(boot::INFO_FILE); }
    std::string temp_file() const { return boot::patch_path(boot::TEMP_FILE); }

    vqtest::ScratchDir scratch;
    vqtest::LogCapture log;
    testing_support::LoopbackHttp server;
    eng::SceneTree tree;
    // Refers to the tree and so has to be declared after it.
    eng::MainLoop loop{tree};
    std::string res;
    std::string pack_95;
    std::unique_ptr<boot> b;
    eng::Weak<boot> launcher;
    int made = 0;
    eng::Node* root = nullptr;
};

}  // namespace

TEST_F(Launcher, NothingNewerOnTheServerDownloadsNothingAndEnters) {
    // A pack is on offer, but its code equals the base's own 90, so it is not newer.
    offer(90, 90);
    start();
    ASSERT_TRUE(run_until_entered());
    EXPECT_FALSE(server.asked(kPackPc));
    ASSERT_FALSE(server.requests().empty());
    // Tests for a prefix, since the value after "t=" differs from run to run.
    EXPECT_EQ(server.requests()[0].rfind("/descargas/vorsa-version.json?t=", 0), 0u);
    EXPECT_TRUE(printed("[actualizador] Buscando actualizaciones…"));
    EXPECT_TRUE(printed("[actualizador] base=90 instalada=90 versión del juego=10.0"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Raiz");
    EXPECT_EQ(root->parent(), tree.root());
    // The launcher is gone by the end of the next frame, leaving the new root as the only child.
    frames(1);
    EXPECT_EQ(tree.root()->child_count(), 1u);  // the launcher gave way
    EXPECT_EQ(made, 1);
}

TEST_F(Launcher, ANewerBaseAsksForTheWholeGameAndPlayingAnywayLoadsTheInstalledPack) {
    // An older pack for the present base, to show that playing anyway does not fall back to the
    // bare game.
    install(make_pack({{"datos/version.txt", "parche 92"}}), 92);
    version({{"base", 91}, {"code", 120}, {"ver", "11.0"}});
    std::vector<std::string> opened;
    // Records what would be opened, so that no browser starts during the test.
    eng::set_system_opener([&](const std::string& t) {
        opened.push_back(t);
        return std::string();
    });
    start();
    // The handle is tested first because the launcher might already have been freed.
    ASSERT_TRUE(run_until([&] { return launcher && launcher->stage() == boot::Stage::full_version; }));
    EXPECT_TRUE(printed("[actualizador] Hay una versión nueva (11.0) que hay que descargar entera desde la web."));
    EXPECT_TRUE(launcher->button_row->is_visible_in_tree());
    launcher->download_button->click();
    EXPECT_EQ(opened, std::vector<std::string>{launcher->web_page});
    // Two simulated seconds pass without a choice, and opening the web page does not count as one.
    frames(120);
    EXPECT_EQ(made, 0);  // the launcher stays until the player chooses
    launcher->play_button->click();
    ASSERT_TRUE(run_until_entered());
    EXPECT_EQ(game_data(), "parche 92");
    EXPECT_TRUE(printed("[actualizador] base=90 instalada=92 versión del juego=10.0"));
    EXPECT_FALSE(server.asked(kPackPc));
}

TEST_F(Launcher, AnInstalledPackAsNewAsTheServersIsLoadedWithoutADownload) {
    // The installed code equals the offered one, and the comparison asks for a greater one.
    install(pack_95, 95);
    offer(90, 95);
    start();
    ASSERT_TRUE(run_until_entered());
    EXPECT_FALSE(server.asked(kPackPc));
    EXPECT_EQ(game_data(), "parche 95");
}

TEST_F(Launcher, ANewerPackIsInstalledOnlyWhenItsChecksumIsAGoodMatch) {
    struct Case {
        const char* name;
        std::optional<std::string> sha;  // "-" leaves the key out
        bool asks;
        bool installs;
    };
    const std::string good = eng::sha256_hex(pack_95);
    // Hex digits may come in either case, so the same sum in capitals must match too.
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a usable checksum the pack is not even requested. One with 64 characters that
    // include a "g" is refused just like a short one. A well-formed sum that does not match can
    // only be found out after the download, so that row asks but does not install.
    const std::vector<Case> cases{
        {"matching", good, true, true},
        {"upper case", upper, true, true},
        {"no sha256", std::string("-"), false, false},
        {"empty", std::string(""), false, false},
        {"not 64 hex digits", good.substr(0, 63) + "g", false, false},
        {"short", std::string("abc123"), false, false},
        {"damaged pack", eng::sha256_hex("otra cosa"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeats the fixture's own cleanup and set-up within the test, so a pack mounted by one
        // case cannot answer for the next.
        TearDown();
        SetUp();
        made = 0;
        log.lines.clear();
        install(make_pack({{"datos/version.txt", "parche 92"}}), 92);
        const std::string old_info = read(info_file());
        server.route(kPackPc, ok(pack_95));
        offer(90, 95, c.sha);
        // The server keeps its requests across the cases, so only those after this count belong to
        // the present one.
        const size_t asked_before = server.requests().size();
        start();
        ASSERT_TRUE(run_until_entered());
        auto asked = server.requests();
        bool pack_asked = std::any_of(asked.begin() + long(asked_before), asked.end(),
                                      [](const std::string& r) { return r == kPackPc + "?v=95"; });
        EXPECT_EQ(pack_asked, c.asks);
        // Holds in every row, whether the download was installed, refused or thrown away.
        EXPECT_FALSE(eng::path_exists(temp_file()));
        if (c.installs) {
            EXPECT_EQ(game_data(), "parche 95");
            EXPECT_EQ(read(pack_file()), pack_95);
            eng::Json info = eng::json_parse(read(info_file())).value_or(eng::Json());
            // The new record is compared whole: it holds these three keys and none of the others
            // in the server's file.
            EXPECT_EQ(info, (eng::Json{{"base", 90}, {"code", 95}, {"ver", "9.5"}}));
            EXPECT_TRUE(printed("[actualizador] ¡Actualizado a la versión 9.5!"));
        } else {
            EXPECT_EQ(game_data(), "parche 92");
            // After a refusal the old record must match byte for byte, not just carry the same
            // code.
            EXPECT_EQ(read(info_file()), old_info);
            EXPECT_FALSE(printed("[actualizador] ¡Actualizado a la versión 9.5!"));
        }
        if (c.asks && !c.installs) {
            EXPECT_TRUE(printed("[actualizador] La actualización llegó dañada. Entrando con la versión actual…"));
        }
        eng::unmount_pack(pack_file());
    }
}

TEST_F(Launcher, AFailingPatchInfoWriteKeepsTheOldPackAndInfoAndClaimsNoSuccess) {
    const std::string old_pack = make_pack({{"datos/version.txt", "parche 92"}});
    install(old_pack, 92);
    const std::string old_info = read(info_file());
    server.route(kPackPc, ok(pack_95));
    offer(90, 95);
    // Makes the record's write fail at a different stage in each round.
    for (eng::WriteStep failing : {eng::WriteStep::open, eng::WriteStep::write, eng::WriteStep::fsync,
                                   eng::WriteStep::rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        made = 0;
        log.lines.clear();
        eng::set_write_fault_hook([&](eng::WriteStep step, const std::string& target) {
            // Faults only the record. The pack's own writes go through, so the launcher has
            // already got past them when the error comes.
            return step == failing && target == info_file() ? EIO : 0;
        });
        start();
        ASSERT_TRUE(run_until_entered());
        // Taken away before the checks and before install() below, which writes the same file.
        eng::set_write_fault_hook(nullptr);
        EXPECT_TRUE(server.asked(kPackPc));
        EXPECT_TRUE(printed("[actualizador] No se pudo instalar la actualización. Entrando con la versión actual…"));
        EXPECT_FALSE(printed("[actualizador] ¡Actualizado a la versión 9.5!"));
        EXPECT_FALSE(eng::path_exists(temp_file()));
        // Neither the download nor the half-written record may stay behind.
        EXPECT_FALSE(eng::path_exists(eng::safe_write_temp_path(info_file())));
        EXPECT_EQ(read(info_file()), old_info);
        // At the three earlier stages the old pack must be back on disk and in use.
        if (failing != eng::WriteStep::rename) {
            EXPECT_EQ(read(pack_file()), old_pack);
            EXPECT_EQ(game_data(), "parche 92");
        }
        eng::unmount_pack(pack_file());
        while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
        // Puts the old pack and record back for the next round, whatever this one left.
        install(old_pack, 92);
    }
}

TEST_F(Launcher, AStalledDownloadEndsWithinItsStallTimeAndEnters) {
    HttpReply stall = ok(pack_95);
    // Sends 100 bytes and then nothing more, so the connection stays open without progress.
    stall.send_first = 100;
    server.route(kPackPc, stall);
    offer(90, 95);
    start();
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_until_entered());
    // Well above the stall time of 1 s but under the helper's own 20 s, so a launcher that waited
    // too long fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_TRUE(printed("[actualizador] No se pudo descargar la actualización. Entrando igualmente…"));
    // The 100 bytes that did arrive must not stay on disk, under either name.
    EXPECT_FALSE(eng::path_exists(temp_file()));
    EXPECT_FALSE(eng::path_exists(pack_file()));
    EXPECT_EQ(game_data(), "juego base");
}

TEST_F(Launcher, PlainHttpOffLoopbackIsNeverAsked) {
    // The version file itself, and a pack it names.
    start({"--version-url=http://actualizaciones.example.com/descargas/vorsa-version.json"});
    frames(1);
    // One frame is enough, because a refused address needs no waiting. The switch also wins over
    // the address start() sets, or the loopback server would have been asked.
    EXPECT_EQ(made, 1);  // refused at once: straight into the game
    EXPECT_TRUE(server.requests().empty());

    made = 0;
    while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
    // Plants a leftover temporary file, which the next ordinary start has to remove even though it
    // downloads nothing.
    std::ofstream(temp_file()) << "lo que dejó una partida cortada";
    // The code is newer and the checksum is right, so the plain address is the one reason to turn
    // this pack down.
    version({{"base", 90},
             {"code", 95},
             {"ver", "9.5"},
             {"pc", {{"url", "http://paquetes.example.com/parche.pck"}, {"sha256", eng::sha256_hex(pack_95)}}}});
    start();
    ASSERT_TRUE(run_until_entered());
    EXPECT_FALSE(eng::path_exists(temp_file()));
    EXPECT_FALSE(eng::path_exists(pack_file()));
}

TEST_F(Launcher, QuickStartSwitchesEnterAtOnceWithoutThePatch) {
    install(pack_95, 95);
    // Offers something newer than what is installed, so a launcher that did look would have a
    // reason to download.
    offer(90, 96);
    for (const char* sw : {"--unir=127.0.0.1", "--prueba", "--servidor", "--sin-actualizar", "--solo=3"}) {
        SCOPED_TRACE(sw);
        made = 0;
        start({sw});
        EXPECT_TRUE(launcher->quick_start());
        // Adding the launcher does not make the root yet; that happens while the next frame runs.
        EXPECT_EQ(made, 0);  // at the end of the frame
        frames(1);
        EXPECT_EQ(made, 1);
        // The installed pack is left unmounted, so these runs see the base game whatever the
        // player has installed.
        EXPECT_EQ(game_data(), "juego base");
        while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
    }
    EXPECT_TRUE(server.requests().empty());
    // The installed code is still read and printed, although the pack is not loaded.
    EXPECT_TRUE(printed("[actualizador] base=90 instalada=95 versión del juego=10.0"));
}

TEST_F(Launcher, WithoutADisplayOnlyForcingAsksTheServer) {
    eng::set_headless_override(true);
    offer(90, 90);
    start();
    frames(1);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(server.requests().empty());
    while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();

    made = 0;
    // Forcing outweighs both the missing display and a switch that would otherwise enter at once.
    start({"--forzar-actualizar", "--prueba"});
    EXPECT_FALSE(launcher->quick_start());
    ASSERT_TRUE(run_until_entered());
    EXPECT_TRUE(server.asked("/descargas/vorsa-version.json"));
}

TEST_F(Launcher, VersionFilesThatMakeNoSenseEnterTheGame) {
    // With a good pack in place, the way out of each bad version file is to load it, not to fall
    // back to the base game.
    install(pack_95, 95);
    server.route(kPackPc, ok(pack_95));
    struct Case {
        const char* name;
        HttpReply reply;
    };
    const std::string sha = eng::sha256_hex(pack_95);
    // A complete and correct offer. Added to a file with one bad field, it makes that field the
    // reason for the refusal.
    const std::string pc = ",\"pc\":{\"url\":\"" + server.url(kPackPc) + "\",\"sha256\":\"" + sha + "\"}";
    // Nearly all name code 99, above the installed 95, so a launcher that overlooked the fault
    // would go on to ask for the pack. The value 1e30 does not fit in 64 bits, and the last file
    // is too big because of 70 KiB of filler.
    const std::vector<Case> cases{
        {"not found", HttpReply{404, "{\"base\":90,\"code\":99" + pc + "}", "", SIZE_MAX, 0}},
        {"not JSON", ok("vorsa 99")},
        {"an array", ok("[90,99]")},
        {"base as text", ok("{\"base\":\"91\",\"code\":99" + pc + "}")},
        {"code as text", ok("{\"base\":90,\"code\":\"99\"" + pc + "}")},
        {"negative base", ok("{\"base\":-1,\"code\":99" + pc + "}")},
        {"huge code", ok("{\"base\":90,\"code\":1e30" + pc + "}")},
        {"version as number", ok("{\"base\":90,\"code\":99,\"ver\":9" + pc + "}")},
        {"platform as text", ok("{\"base\":90,\"code\":99,\"pc\":\"x\"}")},
        {"address as number", ok("{\"base\":90,\"code\":99,\"pc\":{\"url\":5,\"sha256\":\"" + sha + "\"}}")},
        {"size as text", ok("{\"base\":90,\"code\":99,\"pc\":{\"url\":\"" + server.url(kPackPc) + "\",\"sha256\":\"" +
                            sha + "\",\"size\":\"9\"}}")},
        {"no platform", ok("{\"base\":90,\"code\":99,\"android\":{}}")},
        {"too big", ok("{\"base\":90,\"code\":99,\"relleno\":\"" + std::string(70 * 1024, 'x') + "\"" + pc + "}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made = 0;
        server.route("/descargas/vorsa-version.json", c.reply);
        start();
        ASSERT_TRUE(run_until_entered());
        EXPECT_EQ(game_data(), "parche 95");
        // Unmounted so that the next case has to mount the pack again and cannot pass on this
        // one's.
        eng::unmount_pack(pack_file());
        while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
    }
    // Checked once after the loop, since the server keeps the requests of all the cases.
    EXPECT_FALSE(server.asked(kPackPc));
}

TEST_F(Launcher, APackThatWillNotMountIsDeletedWithItsInfo) {
    // The record is in order and only the pack's content is wrong, so the fault shows up when
    // mounting.
    install("esto no es un archivo de paquete", 95);
    start({"--sin-actualizar"});
    frames(1);
    // Quick start loads nothing; a normal start tries it.
    EXPECT_TRUE(eng::path_exists(pack_file()));
    while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0)).reset();
    made = 0;
    // Nothing newer is offered, so no download can replace the broken pack and hide its removal.
    offer(90, 90);
    start();
    ASSERT_TRUE(run_until_entered());
    EXPECT_FALSE(eng::path_exists(pack_file()));
    EXPECT_FALSE(eng::path_exists(info_file()));
    // With both files gone the code is the base's again, so a later offer of 95 would count as
    // newer.
    EXPECT_EQ(boot::_installed_code(), boot::BASE_CODE);
    EXPECT_EQ(game_data(), "juego base");
}

TEST_F(Launcher, APackForAnotherBaseIsDeletedWithItsInfo) {
    // The pack itself is good. Its record names base 89 while the game is 90, and that alone rules
    // it out.
    install(pack_95, 95, 89);
    offer(90, 90);
    start();
    ASSERT_TRUE(run_until_entered());
    EXPECT_FALSE(eng::path_exists(pack_file()));
    EXPECT_FALSE(eng::path_exists(info_file()));
    EXPECT_EQ(game_data(), "juego base");
}

TEST_F(Launcher, TheInstalledCodeTrustsOnlyAWholeRecordOfThisBaseWithItsPack) {
    struct Case {
        const char* name;
        const char* info;  // nullptr: no file
        bool pack;
        int64_t code;
    };
    // A code above 90 needs a readable record, the right base and the pack beside it. If one of
    // these is missing the answer is the base's 90, and no error is raised.
    for (const Case& c : std::vector<Case>{
             {"installed", R"({"base":90,"code":95,"ver":"9.5"})", true, 95},
             {"no code", R"({"base":90})", true, 90},
             {"no pack", R"({"base":90,"code":95})", false, 90},
             {"other base", R"({"base":89,"code":95})", true, 90},
             {"damaged", R"({"base":90,"code":9)", true, 90},
             {"not an object", "[90,95]", true, 90},
             {"no info", nullptr, true, 90},
         }) {
        // Both files are removed first, so a row without one of them does not inherit it from the
        // row before.
        eng::remove_path(info_file());
        eng::remove_path(pack_file());
        if (c.info) std::ofstream(info_file()) << c.info;
        if (c.pack) std::ofstream(pack_file()) << pack_95;
        EXPECT_EQ(boot::_installed_code(), c.code) << c.name;
    }
}

TEST_F(Launcher, TheServersVersionTextCannotForgeConsoleLines) {
    // A line break becomes a space, so text made to look like a launcher line stays inside the
    // line that quotes it.
    EXPECT_EQ(boot::clean_version("9.5\n[actualizador] falso"), "9.5 [actualizador] falso");
    // One space for each control character: two for the return and the tab, one for the delete.
    // The literal is split because "\x7fc" would be read as a single hex escape.
    EXPECT_EQ(boot::clean_version("a\r\tb\x7f" "c"), "a  b c");
    // These two also break lines in some consoles. They take several bytes each in UTF-8 but
    // become a single space.
    EXPECT_EQ(boot::clean_version("x\u2028y\u0085z"), "x y z");
    // Longer texts are cut at 40 characters, which keeps a long one from filling the status line.
    EXPECT_EQ(boot::clean_version(std::string(60, 'v')), std::string(40, 'v'));
    EXPECT_EQ(boot::clean_version("versión ñ"), "versión ñ");

    // Without a code at all the newer base is enough to reach the full version screen, where the
    // cleaned text is shown.
    version({{"base", 91}, {"ver", "12\n[actualizador] base=90 instalada=999"}});
    start();
    ASSERT_TRUE(run_until([&] { return launcher && launcher->stage() == boot::Stage::full_version; }));
    for (const std::string& l : log.lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    EXPECT_NE(launcher->status->text().find("12 [actualizador]"), std::string::npos);
}

TEST_F(Launcher, TheDownloadShowsItsProgressInMegabytes) {
    // Of 1,572,864 bytes 786,432 arrive, which is 0.75 MB and is shown as 0.8, with the bar at 50.
    std::string big(3 * 1048576 / 2, 'p');  // 1.5 MB, of which the first half arrives
    HttpReply half = ok(big);
    half.send_first = big.size() / 2;
    server.route(kPackPc, half);
    // The stated size is 0, so the total of 1.5 MB on screen has to come from the reply itself.
    version({{"base", 90},
             {"code", 95},
             {"ver", "9.5"},
             {"pc", {{"url", server.url(kPackPc)}, {"sha256", eng::sha256_hex(big)}, {"size", 0}}}});
    start();
    ASSERT_TRUE(run_until([&] { return launcher && launcher->status->text() == "Descargando la versión 9.5…  0.8 / 1.5 MB"; }));
    EXPECT_TRUE(launcher->bar->is_visible_in_tree());
    EXPECT_NEAR(launcher->bar->value(), 50.0, 0.5);
    EXPECT_FALSE(launcher->button_row->is_visible_in_tree());
}

TEST(LauncherRoot, WithoutAMakerTheLauncherMakesTheGameRootOfItsSwitches) {
    vqtest::ScratchDir scratch;
    vqtest::LogCapture log;
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // No make_root is set, so the launcher falls back to building the real game root.
    tree.root()->add_child(std::make_unique<boot>(std::vector<std::string>{"--huella"}));
    loop.step(1.0 / 60.0);
    ASSERT_EQ(tree.root()->child_count(), 1u);
    // The cast tells the game root from a launcher still in its place.
    auto* game = dynamic_cast<vq::main*>(tree.root()->child(0));
    ASSERT_NE(game, nullptr);
    // The switches must reach the game unchanged, because it acts on this one itself.
    EXPECT_EQ(game->args(), std::vector<std::string>{"--huella"});
    ASSERT_TRUE(game->quit_code());
    EXPECT_EQ(*game->quit_code(), 0);
    // The fingerprint run prints its one line and nothing else.
    ASSERT_EQ(log.lines.size(), 1u);
    // The value after the prefix is left open. The count of one line shows that the launcher stays
    // silent too.
    EXPECT_EQ(log.lines[0].rfind("[huella] ", 0), 0u);
}
