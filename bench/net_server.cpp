// A dedicated server as the game runs it ("vorsa --servidor", its own process)
// with N loopback clients of the game's procedure table, each sending its state
// R times a second and its score every 5 s. Prints the whole server process's
// CPU use, each client's upstream and the relay latency of the state (send to
// the receiver's poll, which runs every millisecond).
//
//   bench_net_server [seconds=20] [clients=64] [rate=20] [path of vorsa]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "bench_process.h"
#include "net/multiplayer.h"
#include "online/net.h"

// Launches the game binary as a child process, waits for its banner in a redirected output file,
// then drives all the clients from this process and reads the child's CPU time from outside. The
// clients join, greet the server and settle before the counters are first read, so start-up work
// stays out of the figures. Once the banner wait begins, the exits go through stop_server, which
// reaps the child and deletes its folder. The send time travels inside an ordinary state argument,
// so the sending loop and the handler must agree on its position.
extern char** environ;

using namespace std::chrono;
using eng::Multiplayer;

namespace {

int64_t now_us() { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(); }
// Microseconds modulo 2^24 (16.7 s): whole numbers a float holds exactly, so the
// stamped state is no bigger on the wire than the game's own.
constexpr int64_t STAMP_MOD = int64_t{1} << 24;
float stamp() { return float(now_us() % STAMP_MOD); }
// Adding the modulus before the last remainder handles a wrap between send and receipt: sent at
// 16,777,000 and read at 500 gives 716 us. A delay of a full 16.7 s or more would fold back to a
// small number.
uint32_t since_stamp(double s) { return uint32_t(((now_us() % STAMP_MOD) - int64_t(s) + STAMP_MOD) % STAMP_MOD); }

// A file that cannot be opened yields an empty string, so callers can search the result straight
// away.
std::string read_all(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    int clients = argc > 2 ? std::atoi(argv[2]) : 64;
    double rate = argc > 3 ? std::atof(argv[3]) : 20.0;
    // Two parent_path calls drop the program's name and its folder: /x/build/bench/prog leads to
    // /x/build/vorsa.
    std::string bin = argc > 4 ? argv[4]
                               : (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vorsa")
                                     .string();
    if (seconds <= 0 || clients < 2 || rate <= 0) {
        std::fprintf(stderr, "uso: bench_net_server [segundos] [clientes>=2] [envíos por segundo] [ruta de vorsa]\n");
        return 2;
    }

    // The server's own data folder, so its key and ranking stay out of the user's.
    char tmpl[] = "/tmp/vq_bench_server_XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so that has to be a writable array and not a
    // string literal.
    const std::string dir = mkdtemp(tmpl);
    const std::string out = dir + "/salida.txt";
    const int port = bench::free_port();
    std::vector<std::string> args{bin, "--servidor", "--puerto=" + std::to_string(port), "--escuchar=127.0.0.1",
                                  "--anuncio=127.0.0.1:" + std::to_string(bench::free_port())};
    // This is the child's whole environment; nothing is inherited from the caller. The offscreen
    // driver lets SDL run with no display.
    std::vector<std::string> env{"XDG_DATA_HOME=" + dir, "HOME=" + dir, "SDL_VIDEODRIVER=offscreen"};
    std::vector<char*> argv_c, envp;
    // The pointers lead into the strings of args and env, so neither vector may change before the
    // spawn. Both pointer lists must end in a null.
    for (auto& x : args) argv_c.push_back(x.data());
    argv_c.push_back(nullptr);
    for (auto& x : env) envp.push_back(x.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only standard output is redirected; errors still reach the caller's terminal. The banner is
    // looked for in this file.
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The path is used as given, with no search in PATH. Failure comes back as an error number in
    // the result, not through errno.
    int rc = ::posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv_c.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        std::fprintf(stderr, "no se pudo lanzar %s\n", bin.c_str());
        return 1;
    }
    auto stop_server = [&] {
        ::kill(pid, SIGTERM);
        int st = 0;
        // Allows about 3 s for an orderly exit. If this loop reaps the child, the next waitpid
        // returns -1 rather than 0, and the forced kill is skipped.
        for (int i = 0; i < 300 && ::waitpid(pid, &st, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
        if (::waitpid(pid, &st, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
        }
        // Comes after the child has been reaped, so it can no longer write into the folder.
        std::filesystem::remove_all(dir);
    };
    const std::string banner = "[servidor] Vorsa Quelmo escuchando en el puerto " + std::to_string(port);
    // Waits up to about a minute, in steps of 10 ms. The text must match what the server prints,
    // port included.
    for (int i = 0; i < 6000 && read_all(out).find(banner) == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
    if (read_all(out).find(banner) == std::string::npos) {
        std::fprintf(stderr, "el servidor no arrancó:\n%s\n", read_all(out).c_str());
        stop_server();
        return 1;
    }

    std::vector<uint32_t> lat;
    lat.reserve(size_t(seconds * rate * clients * (clients - 1) * 1.1));
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<Multiplayer>> peers;
    for (int i = 0; i < clients; ++i) {
        auto mp = std::make_unique<Multiplayer>();
        for (auto& p : vq::net::procedures()) mp->add_procedure(std::move(p));
        // The send time rides in the car's yaw, which a dedicated server passes on untouched.
        mp->set_handler("st", [&lat](int, const eng::VariantList& a) {
            // a[5] is the place where the sending loop puts stamp(); move one and the other must
            // follow.
            lat.push_back(since_stamp(a[5].as_real()));
        });
        mp->join(url);
        peers.push_back(std::move(mp));
    }
    auto ready = [&] {
        for (auto& p : peers)
            if (p->status() != eng::LinkStatus::connected || int(p->peers().size()) != clients) return false;
        return true;
    };
    auto give_up = steady_clock::now() + 30s;
    while (!ready()) {
        // Only the clients are polled here, since the server runs its own loop in another process.
        for (auto& p : peers) p->poll();
        if (steady_clock::now() > give_up) {
            std::fprintf(stderr, "los clientes no se conectaron a tiempo\n");
            stop_server();
            return 1;
        }
        std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < clients; ++i) peers[i]->call("ev_hello", {"Bot" + std::to_string(i), ""}, eng::SERVER_PEER);
    // At least 300 ms for the greetings and their effects to pass before measuring.
    for (int i = 0; i < 300; ++i) {
        for (auto& p : peers) p->poll();
        std::this_thread::sleep_for(1ms);
    }
    lat.clear();

    std::vector<eng::NetStats> c0;
    for (auto& p : peers) c0.push_back(p->stats());
    // Read right beside the start time, as cpu1 is beside secs, so CPU and elapsed time cover the
    // same interval.
    const double cpu0 = bench::process_cpu_s(pid);
    auto start = steady_clock::now();
    auto end = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
    auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / rate));
    auto score_every = duration_cast<steady_clock::duration>(5s);
    std::vector<steady_clock::time_point> next(peers.size()), next_score(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        next[i] = start + period * int(i) / clients;  // staggered
        // With 64 clients the scores go out about 78 ms apart, spread over the 5 s.
        next_score[i] = start + score_every * int(i) / clients;
    }
    uint64_t sent = 0;
    while (steady_clock::now() < end) {
        auto now = steady_clock::now();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (now >= next[i]) {
                next[i] += period;
                float x = 100.0f + float(i) + float(sent % 100) * 0.1f;
                peers[i]->call("st", {glm::vec3(x, 1.0f, 200.0f - x), 1.5, 7.25, -1, glm::vec3(0.0f),
                                      stamp(), 2, 0});
                ++sent;
            }
            // Independent of the state test above: a client may send both in one pass.
            if (now >= next_score[i]) {
                next_score[i] += score_every;
                peers[i]->call("ev_score", {"Bot" + std::to_string(i), "Atracador", int64_t(1500 + i), 1});
            }
        }
        for (auto& p : peers) p->poll();
        std::this_thread::sleep_for(1ms);
    }
    const double secs = duration<double>(steady_clock::now() - start).count();
    const double cpu1 = bench::process_cpu_s(pid);
    // Late relays still count as deliveries and bytes, but the CPU reading is already taken, so
    // this tail does not affect it.
    for (int i = 0; i < 200; ++i) {
        for (auto& p : peers) p->poll();
        std::this_thread::sleep_for(1ms);
    }
    uint64_t in = 0, outb = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
        eng::NetStats c = peers[i]->stats();
        in += c.bytes_in - c0[i].bytes_in;
        outb += c.bytes_out - c0[i].bytes_out;
    }
    // The clients go before the server does, and only after their counters have been read.
    peers.clear();
    stop_server();

    std::sort(lat.begin(), lat.end());
    // Works on the sorted samples, cutting the index down: with 5 of them p50 is entry 2, p99
    // entry 3 and the maximum entry 4.
    auto pct = [&](double q) { return lat.empty() ? 0.0 : lat[size_t(q * double(lat.size() - 1))] / 1000.0; };
    // Counts state calls only, matching lat, which the score calls never touch.
    const uint64_t expected = sent * uint64_t(clients - 1);
    std::printf("servidor dedicado, %d clientes, %.0f estados/s cada uno y ev_score cada 5 s, %.1f s\n", clients,
                rate, secs);
    // One CPU second over 20 s prints 5.0. A negative reading at either end prints -1.0 instead of
    // a false percentage.
    std::printf("proceso del servidor: %.1f %% de un núcleo (objetivo < 10 %%)\n",
                cpu0 < 0 || cpu1 < 0 ? -1.0 : (cpu1 - cpu0) * 100.0 / secs);
    std::printf("por cliente: %.0f B/s enviados (objetivo < 4000), %.0f B/s recibidos\n",
                double(outb) / clients / secs, double(in) / clients / secs);
    std::printf("entregas: %zu de %llu; latencia de reenvío p50 %.2f ms, p99 %.2f ms (objetivo < 2), máx %.2f ms\n",
                lat.size(), (unsigned long long)expected, pct(0.5), pct(0.99), pct(1.0));
    return 0;
}
