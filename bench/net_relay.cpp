// Relay load: N clients on loopback each send the player state R times a
// second through one server, which relays it to every other client.
// Prints the server's I/O CPU time per second, the bytes each client sends
// and receives per second, and relay latency percentiles (send to the
// receiver's poll, which runs every millisecond).
//
//   bench_net_relay [seconds=20] [clients=64] [rate=20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "net/multiplayer.h"

using namespace std::chrono;
using eng::Multiplayer;
using eng::VariantType;

namespace {

// One thread plays the server and all the clients. It registers the same procedure on each
// Multiplayer, hosts, joins, waits until the clients list one another, then sends on a schedule
// while polling both sides. Counters are read before and after the timed part and printed as
// differences, which keeps the connection traffic out. The client handlers share one latency
// vector, sorted only at the end. Send and receive times come from the same steady clock, so they
// can be subtracted directly.
int64_t now_us() { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(); }

// The game's state call, with the send time in microseconds appended.
void add_state(Multiplayer& mp, std::vector<uint32_t>* lat) {
    using T = VariantType;
    eng::Procedure p;
    p.name = "st";
    // The handler below reads t as a[8], so t must stay the ninth argument, and the call in main
    // must list its values in this order.
    p.args = {{"pos", T::vec3}, {"yaw", T::real},     {"spd", T::real}, {"car_id", T::integer},
              {"cp", T::vec3},  {"cr", T::real},      {"wanted", T::integer}, {"flags", T::integer, 0},
              {"t", T::integer, 0}};
    p.delivery = eng::Delivery::unreliable_ordered;
    mp.add_procedure(p, [lat](int, const eng::VariantList& a) {
        // The server registers with a null lat and records nothing. The max stops a negative
        // difference from wrapping to a huge unsigned value.
        if (lat) lat->push_back(uint32_t(std::max<int64_t>(0, now_us() - a[8].as_int())));
    });
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    int clients = argc > 2 ? std::atoi(argv[2]) : 64;
    double rate = argc > 3 ? std::atof(argv[3]) : 20.0;
    // atof and atoi give 0 for text such as "abc", so a mistyped argument also ends here. With one
    // client there would be nobody to relay to.
    if (seconds <= 0 || clients < 2 || rate <= 0) {
        std::fprintf(stderr, "uso: bench_net_relay [segundos] [clientes>=2] [envíos por segundo]\n");
        return 2;
    }

    Multiplayer server;
    add_state(server, nullptr);
    // Port 0 leaves the choice to the system, so the URL can be built only after hosting succeeds.
    // A non-empty string is the error.
    if (std::string err = server.host(0, {}, "127.0.0.1"); !err.empty()) {
        std::fprintf(stderr, "no se pudo abrir el servidor: %s\n", err.c_str());
        return 1;
    }
    std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
    // Declared before peers and so destroyed after them, because their handlers keep a pointer to
    // it.
    std::vector<uint32_t> lat;
    // Room for each expected delivery plus a tenth, so the vector need not grow while timing: 20 s
    // * 20 * 64 * 63 * 1.1 is about 1.77 million entries.
    lat.reserve(size_t(seconds * rate * clients * (clients - 1) * 1.1));
    std::vector<std::unique_ptr<Multiplayer>> peers;
    for (int i = 0; i < clients; ++i) {
        peers.push_back(std::make_unique<Multiplayer>());
        add_state(*peers.back(), &lat);
        peers.back()->join(url);
    }
    // Everyone connected and aware of everyone else, within 30 s.
    auto ready = [&] {
        // The count must equal clients exactly: with 64 clients each list needs 64 entries, one
        // more than the 63 other clients.
        for (auto& p : peers)
            if (p->status() != eng::LinkStatus::connected || int(p->peers().size()) != clients) return false;
        return true;
    };
    auto give_up = steady_clock::now() + 30s;
    while (!ready()) {
        server.poll();
        for (auto& p : peers) p->poll();
        if (steady_clock::now() > give_up) {
            std::fprintf(stderr, "los clientes no se conectaron a tiempo\n");
            return 1;
        }
        std::this_thread::sleep_for(1ms);
    }
    lat.clear();

    eng::NetStats s0 = server.stats();
    std::vector<eng::NetStats> c0;
    for (auto& p : peers) c0.push_back(p->stats());
    auto start = steady_clock::now();
    auto end = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
    auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / rate));
    std::vector<steady_clock::time_point> next(peers.size());
    // At 20 sends a second the period is 50 ms, so 64 clients start about 0.78 ms apart instead of
    // sending in one burst.
    for (size_t i = 0; i < peers.size(); ++i) next[i] = start + period * int(i) / clients;  // staggered
    uint64_t sent = 0;
    while (steady_clock::now() < end) {
        auto now = steady_clock::now();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (now < next[i]) continue;
            // Advancing from the due time, not from now, keeps the average rate after a late pass.
            // A client that fell behind catches up by one send per pass.
            next[i] += period;
            float x = float(i) + float(sent % 100) * 0.1f;
            peers[i]->call("st", {glm::vec3(x, 1.0f, -x), 1.5, 7.25, -1, glm::vec3(0.0f), 0.0, 2, 0, now_us()});
            ++sent;
        }
        server.poll();
        for (auto& p : peers) p->poll();
        std::this_thread::sleep_for(1ms);
    }
    // Taken before the drain below, so its 200 ms or more do not dilute the per-second figures.
    double secs = duration<double>(steady_clock::now() - start).count();
    // Let the last relays arrive before counting.
    for (int i = 0; i < 200; ++i) {
        server.poll();
        for (auto& p : peers) p->poll();
        std::this_thread::sleep_for(1ms);
    }
    eng::NetStats s1 = server.stats();
    uint64_t in = 0, out = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
        eng::NetStats c = peers[i]->stats();
        in += c.bytes_in - c0[i].bytes_in;
        out += c.bytes_out - c0[i].bytes_out;
    }
    std::sort(lat.begin(), lat.end());
    // Needs lat sorted. The index is cut to a whole number: for 1000 samples p99 reads entry 989.
    // Dividing by 1000 turns microseconds into milliseconds, and no samples gives 0.
    auto pct = [&](double q) { return lat.empty() ? 0.0 : lat[size_t(q * double(lat.size() - 1))] / 1000.0; };
    uint64_t expected = sent * uint64_t(clients - 1);
    std::printf("clientes %d, %.0f envíos/s cada uno, %.1f s\n", clients, rate, secs);
    // CPU seconds become milliseconds per second of run: 0.5 s used over 20 s prints 25.0.
    std::printf("servidor: %.1f ms de CPU por segundo, %.0f llamadas/s recibidas, %llu descartadas\n",
                (s1.io_cpu_s - s0.io_cpu_s) * 1000.0 / secs, double(s1.calls_in - s0.calls_in) / secs,
                (unsigned long long)(s1.dropped - s0.dropped));
    std::printf("por cliente: %.0f B/s enviados, %.0f B/s recibidos\n", double(out) / clients / secs,
                double(in) / clients / secs);
    std::printf("entregas: %zu de %llu; latencia de reenvío p50 %.2f ms, p99 %.2f ms, máx %.2f ms\n", lat.size(),
                (unsigned long long)expected, pct(0.5), pct(0.99), pct(1.0));
    return 0;
}
