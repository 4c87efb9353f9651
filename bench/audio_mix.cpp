// Cost of one frame of sound with no device: a full pool of looping
// positional voices mixed into memory, as on a dedicated server or in the
// headless run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/audio.h"

int main() {
    eng::AudioServer server{eng::AudioOptions{.force_memory_mix = true}};
    std::vector<int16_t> pcm(22050);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(0.12 * double(i)));
    auto tone = eng::AudioSample::make(pcm, 1, 22050, true);
    std::vector<std::unique_ptr<eng::AudioPlayer3D>> players;
    for (int i = 0; i < server.sources_total(); ++i) {
        auto p = std::make_unique<eng::AudioPlayer3D>();
        p->set_stream(tone);
        p->set_unit_size(5.0f);
        p->set_max_distance(200.0f);
        p->set_position(eng::Vec3(float(i % 8) * 10.0f, 0.0f, float(i / 8) * -10.0f));
        p->play();
        players.push_back(std::move(p));
    }
    constexpr int frames = 600;
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        for (auto& p : players) p->set_position(p->position() + eng::Vec3(0.01f, 0.0f, 0.0f));
        server.update(1.0 / 60.0);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("mezcla en memoria: %d voces, %.3f ms por fotograma de 1/60 s\n", server.sources_in_use(), ms / frames);
    return 0;
}
