// Time to generate the facade picture sets of the whole city (8 plaster,
// 8 brick, 8 glass tower and 3 landmark identities) and the ground looks.
#include <chrono>
#include <cstdio>

#include "world/look.h"

namespace {
double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
    using eng::Color;
    using vq::look;
    constexpr Color towers[] = {{0.82f, 0.84f, 0.86f}, {0.32f, 0.34f, 0.38f}, {0.9f, 0.86f, 0.78f}, {0.55f, 0.6f, 0.66f}};
    constexpr Color landmarks[] = {{0.85f, 0.87f, 0.9f}, {0.3f, 0.32f, 0.36f}, {0.9f, 0.82f, 0.6f}};

    struct Id {
        int style;
        Color wall, glass;
    };
    std::vector<Id> ids;
    for (int w = 0; w < 4; ++w)
        for (int g = 0; g < 2; ++g) {
            // Plaster takes WALLS 0 to 3 and brick 4 to 7, both with GLASS 0 and 1; towers use the
            // local colours with GLASS 2 and 3. Four walls by two glasses by three styles makes 24
            // sets.
            ids.push_back({look::PLASTER, look::WALLS[w], look::GLASS[g]});
            ids.push_back({look::BRICK, look::WALLS[4 + w], look::GLASS[g]});
            ids.push_back({look::GLASS_TOWER, towers[w], look::GLASS[2 + g]});
        }
    // Landmarks count as glass towers, with GLASS 2, 3 and 2 in turn, bringing the total to 27.
    for (int k = 0; k < 3; ++k) ids.push_back({look::GLASS_TOWER, landmarks[k], look::GLASS[2 + k % 2]});

    // Indexed by the style constant itself, so styles must stay within 0 to 2; a further style
    // needs room here, in `count` and in `names`.
    double per_style[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& id : ids) {
        auto t1 = std::chrono::steady_clock::now();
        auto set = look::facade_images(id.style, id.wall, id.glass);
        per_style[id.style] += ms_since(t1);
        ++count[id.style];
        // An empty albedo ends the run with exit code 1, so no timings are printed for pictures
        // that weren't made.
        if (set.albedo.empty()) return 1;
    }
    std::printf("fachadas: %zu juegos de imágenes en %.1f ms\n", ids.size(), ms_since(t0));
    // The order must follow the values of the style constants, as `s` indexes the names and the
    // totals alike. Glass towers total 11, the other two 8 each, so the average never divides by
    // zero.
    const char* names[] = {"torre de cristal", "revoco", "ladrillo"};
    for (int s = 0; s < 3; ++s)
        std::printf("  %s: %d en %.1f ms (%.2f ms cada uno)\n", names[s], count[s], per_style[s],
                    per_style[s] / count[s]);

    auto t2 = std::chrono::steady_clock::now();
    // Goes through the same identities again, this time by way of `facade`; the number printed is
    // the size of `facade_mats()` afterwards, not the number of calls.
    for (const auto& id : ids) look::facade(id.style, id.wall, id.glass);
    std::printf("materiales de fachada: %zu en %.1f ms\n", look::facade_mats().size(), ms_since(t2));

    auto t3 = std::chrono::steady_clock::now();
    look::asphalt();
    look::sidewalk();
    look::grass();
    look::tiles(Color(0.9f, 0.9f, 0.88f), true);
    std::printf("asfalto, acera, césped y baldosas en %.1f ms\n", ms_since(t3));
    return 0;
}
