// Cost of one second of talking: packing a second of 48 kHz capture into voice
// packets and decoding the 25 packets a listener gets, with the allocations
// made on the way.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "online/voice.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    constexpr int MIX = 48000;
    constexpr int BATCH = 800;  // one frame at 60 fps
    std::vector<eng::Vec2> second(MIX);
    for (int i = 0; i < MIX; ++i) {
        const float v = 0.4f * static_cast<float>(std::sin(0.05 * i));
        second[static_cast<size_t>(i)] = {v, 0.9f * v};
    }
    vq::voice v;
    // The listener's side of each packet, decoded as it arrives.
    std::vector<eng::Vec2> decoded;
    decoded.reserve(vq::voice::PACKET);
    size_t frames_out = 0;
    bool decoding = false;
    v.sink = [&](const std::vector<uint8_t>& data, bool) {
        if (!decoding) return;
        decoded.clear();
        vq::voice::decode(data, decoded);
        frames_out += decoded.size();
    };
    auto one_second = [&] {
        for (int at = 0; at < MIX; at += BATCH)
            v.pack(std::span<const eng::Vec2>(second).subspan(static_cast<size_t>(at), BATCH), MIX);
    };
    decoding = true;
    one_second();  // warms the tables and the buffers

    constexpr int ROUNDS = 400;
    frames_out = 0;
    const long before = allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < ROUNDS; ++r) one_second();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const long allocs = allocations.load() - before;
    std::printf("voz: 1 s de captura a 48 kHz empaquetado y %.1f paquetes descodificados en %.4f ms (objetivo < 0.5 ms)\n",
                static_cast<double>(frames_out) / vq::voice::PACKET / ROUNDS, ms / ROUNDS);
    std::printf("voz: %.2f reservas de memoria por segundo de voz\n", static_cast<double>(allocs) / ROUNDS);
    return 0;
}
