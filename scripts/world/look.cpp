/*
 * Builds the game's materials, a tapered mesh and a grading ramp from code. Apart from the ramp,
 * each material or mesh function turns its parameters into a text id, returns the cached object if
 * there is one, and otherwise builds it, painting any pictures from seeded noise and draws, and
 * stores it. Callers therefore share objects, and editing one changes it everywhere. Facades and
 * neons are also kept in lists so that the night switch can alter them in place. The shared state
 * has no lock, so calls belong on one thread.
 */
#include "world/look.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "os/random.h"

namespace vq {

namespace {

using MatPtr = std::shared_ptr<eng::StandardMaterial>;
using MeshPtr = std::shared_ptr<eng::Mesh>;

// The night energy is kept beside the material because the switch overwrites the material's own
// emission_energy.
struct NeonEntry {
    MatPtr mat;
    float night_energy;
};

// The one cache of the whole game. Entries live until the program ends.
struct State {
    // Materials and meshes share one map, so the prefix of an id, such as "plain:" or "frustum:",
    // is what keeps the two kinds apart.
    std::unordered_map<std::string, std::variant<MatPtr, MeshPtr>> cache;
    std::vector<MatPtr> facades;
    std::vector<NeonEntry> neons;
};

State& state() {
    static State s;
    return s;
}

// Gives null for an unknown id and also when the id holds the other kind; the caller then builds
// the object and its store replaces the entry.
template <class T>
std::shared_ptr<T> cached(const std::string& id) {
    auto& c = state().cache;
    auto it = c.find(id);
    if (it == c.end()) return nullptr;
    if (auto* p = std::get_if<std::shared_ptr<T>>(&it->second)) return *p;
    return nullptr;
}

// ---- gradient noise ----

uint32_t mix32(uint32_t h) {
    // Each step can be undone, so different inputs never collide in 32 bits. Zero maps to zero, so
    // lattice_index offsets iy before mixing.
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// Gradients on the lattice: the four diagonals and the four axes.
constexpr float kGrad[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

uint32_t lattice_index(uint32_t seed, int32_t ix, int32_t iy) {
    // Hashing iy before ix joins keeps cells (1, 2) and (2, 1) from being treated alike. Negative
    // cells wrap to unsigned, which is well defined, and the low three bits pick one of the eight
    // gradients.
    return mix32(seed ^ mix32(static_cast<uint32_t>(ix) * 0x9e3779b1U ^ mix32(static_cast<uint32_t>(iy) + 0x85ebca77U))) &
           7U;
}

float lattice_grad(uint32_t seed, int32_t ix, int32_t iy, float dx, float dy) {
    const float* g = kGrad[lattice_index(seed, ix, iy)];
    return g[0] * dx + g[1] * dy;
}

uint32_t octave_seed(uint32_t seed, uint32_t octave) { return seed + octave * 0x9e3779b9U; }

// Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join without
// a crease; 0.25 gives about 0.104 and 0.5 gives 0.5.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float gradient_noise(uint32_t seed, float x, float y) {
    // floor rather than a plain cast, so negatives stay continuous: -0.25 lies in cell -1 at
    // offset 0.75. When both coordinates are whole numbers the offsets are 0 and so is the result.
    float fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    float dx = x - fx, dy = y - fy;
    float n00 = lattice_grad(seed, ix, iy, dx, dy);
    float n10 = lattice_grad(seed, ix + 1, iy, dx - 1.0f, dy);
    float n01 = lattice_grad(seed, ix, iy + 1, dx, dy - 1.0f);
    float n11 = lattice_grad(seed, ix + 1, iy + 1, dx - 1.0f, dy - 1.0f);
    float u = fade(dx), v = fade(dy);
    float a = n00 + (n10 - n00) * u;
    float b = n01 + (n11 - n01) * u;
    return a + (b - a) * v;
}

// ---- pictures ----

constexpr eng::Color kBlack{0, 0, 0, 1};

eng::Color opaque(eng::Color c) {
    c.a = 1.0f;
    return c;
}

eng::Color grey(float v) { return eng::Color(v, v, v, 1.0f); }

// set_pixel without the call, for the inner loops; callers stay in bounds.
inline void put(eng::Image& img, int x, int y, const eng::Color& c) {
    uint8_t* p = img.data() + (static_cast<size_t>(y) * static_cast<size_t>(img.width()) + static_cast<size_t>(x)) * 4;
    p[0] = eng::to_byte(c.r);
    p[1] = eng::to_byte(c.g);
    p[2] = eng::to_byte(c.b);
    p[3] = eng::to_byte(c.a);
}

// Lighten by n when n > 0, else darken by -n.
eng::Color shade(const eng::Color& c, float n) { return n > 0.0f ? look::lighten(c, n) : look::darken(c, -n); }

std::shared_ptr<eng::Texture> texture(eng::Image img, bool anisotropic) {
    auto t = eng::Texture::from_image(std::move(img), true);
    if (anisotropic) t->anisotropy = 16.0f;
    return t;
}

void set_triplanar(eng::StandardMaterial& m, eng::Vec3 scale) {
    // Texture coordinates come from world position, so neighbouring meshes line up without UVs;
    // the scale is pictures per metre, 0.1 giving one picture every 10 m.
    m.uv1_triplanar = true;
    m.uv1_world_triplanar = true;
    m.uv1_scale = scale;
}

// A ground look: colour picture, its normal map from the picture's red
// channel, one roughness.
MatPtr ground(const eng::Image& img, float rough, float scale, bool anisotropic, float normal_strength) {
    auto m = std::make_shared<eng::StandardMaterial>();
    m->albedo_texture = texture(img, anisotropic);
    m->roughness = rough;
    m->normal_enabled = true;
    m->normal_texture = texture(img.to_normal_map(normal_strength), anisotropic);
    m->normal_scale = 0.7f;
    set_triplanar(*m, eng::Vec3(scale));
    return m;
}

struct WindowRect {
    int dx, dy, w, h;
};

// One window per 64-pixel bay, indexed by the clamped style. Each rectangle must stay inside its
// bay because `put` does no bounds check; where sills are drawn, leave 2 pixels at the sides and 3
// below.
constexpr WindowRect kWindows[3] = {{2, 8, 60, 52}, {16, 16, 32, 32}, {12, 12, 38, 38}};
constexpr eng::Color kWarm{1.0f, 0.78f, 0.45f};
constexpr eng::Color kCool{0.75f, 0.88f, 1.0f};
constexpr eng::Color kMullion{0.15f, 0.16f, 0.18f};

// Keeps the kWindows index in range and lets out-of-range styles share the nearest style's cache
// entry: 7 becomes 2.
int clamp_style(int style) { return std::clamp(style, 0, 2); }

// fmt writes the shortest text that reads back as the same float, so two different values never
// share an id.
std::string num(float v) { return fmt::format("{}", v); }

}  // namespace

// ---- colour operations ----

eng::Color look::lighten(const eng::Color& c, float a) {
    return eng::Color(c.r + (1.0f - c.r) * a, c.g + (1.0f - c.g) * a, c.b + (1.0f - c.b) * a, c.a);
}

eng::Color look::darken(const eng::Color& c, float a) {
    float k = 1.0f - a;
    return eng::Color(c.r * k, c.g * k, c.b * k, c.a);
}

std::string look::hex(const eng::Color& c) {
    auto byte = [](float v) {
        // Rounds to bytes, so 0.5 becomes 128, written 80. Colours that round alike share a cached
        // look, which takes the first caller's values. Clamping comes before the cast since
        // converting an out-of-range float to unsigned is undefined.
        float s = std::round(v * 255.0f);
        if (!(s >= 0.0f)) s = 0.0f;  // also NaN
        return static_cast<unsigned>(std::min(s, 255.0f));
    };
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

uint32_t look::hash32(std::string_view text) {
    uint32_t h = 2166136261U;  // FNV-1a
    // Unsigned bytes keep characters above 127 from being sign-extended, so the hash, and the
    // facade seed taken from it, does not depend on the platform's char.
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 16777619U;
    }
    return h;
}

float look::noise(uint32_t seed, float frequency, float x, float y) {
    float sum = 0.0f, amp = 1.0f, total = 0.0f, f = frequency;
    for (uint32_t octave = 0; octave < 5; ++octave) {
        sum += amp * gradient_noise(octave_seed(seed, octave), x * f, y * f);
        total += amp;
        amp *= 0.5f;
        f *= 2.0f;
    }
    // The amplitudes 1, 0.5, 0.25, 0.125 and 0.0625 add up to 1.9375; dividing by that keeps the
    // sum within the range of a single octave.
    return sum / total;
}

std::vector<float> look::noise_field(uint32_t seed, float frequency, int width, int height) {
    // The same arithmetic as noise() sample by sample, with the lattice
    // gradients and the per-column and per-row terms worked out once.
    width = std::max(0, width);
    height = std::max(0, height);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> sum(count, 0.0f);
    // Needed before the octaves, where front() and back() would be undefined on an empty axis.
    if (count == 0) return sum;
    struct Axis {
        int32_t cell;
        float d, u;
    };
    auto axis = [](int n, float f) {
        std::vector<Axis> a(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            float p = static_cast<float>(i) * f;
            float fl = std::floor(p);
            a[static_cast<size_t>(i)] = {static_cast<int32_t>(fl), p - fl, fade(p - fl)};
        }
        return a;
    };
    float amp = 1.0f, total = 0.0f, f = frequency;
    std::vector<uint8_t> grads;
    for (uint32_t octave = 0; octave < 5; ++octave) {
        const uint32_t s = octave_seed(seed, octave);
        const std::vector<Axis> ax = axis(width, f), ay = axis(height, f);
        // Cells never fall along an axis as long as the frequency is not negative, so the first
        // and last entries bound the grid.
        const int32_t cx0 = ax.front().cell, cy0 = ay.front().cell;
        // One extra for counting both ends and one for the far corner: 256 samples at 0.04 reach
        // 10.2, cells 0 to 10, so 12 columns.
        const int32_t nx = ax.back().cell - cx0 + 2, ny = ay.back().cell - cy0 + 2;
        grads.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), 0);
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i)
                grads[static_cast<size_t>(j) * nx + i] = static_cast<uint8_t>(lattice_index(s, cx0 + i, cy0 + j));
        auto dot = [](uint8_t g, float dx, float dy) { return kGrad[g][0] * dx + kGrad[g][1] * dy; };
        for (int y = 0; y < height; ++y) {
            const Axis& Y = ay[static_cast<size_t>(y)];
            const uint8_t* row0 = &grads[static_cast<size_t>(Y.cell - cy0) * nx];
            const uint8_t* row1 = row0 + nx;
            float* out = &sum[static_cast<size_t>(y) * width];
            for (int x = 0; x < width; ++x) {
                const Axis& X = ax[static_cast<size_t>(x)];
                const int32_t c = X.cell - cx0;
                float n00 = dot(row0[c], X.d, Y.d);
                float n10 = dot(row0[c + 1], X.d - 1.0f, Y.d);
                float n01 = dot(row1[c], X.d, Y.d - 1.0f);
                float n11 = dot(row1[c + 1], X.d - 1.0f, Y.d - 1.0f);
                float a = n00 + (n10 - n00) * X.u;
                float b = n01 + (n11 - n01) * X.u;
                out[x] += amp * (a + (b - a) * Y.u);
            }
        }
        total += amp;
        amp *= 0.5f;
        f *= 2.0f;
    }
    for (float& v : sum) v /= total;
    return sum;
}

// ---- facades ----

std::string look::facade_identity(int style, const eng::Color& wall, const eng::Color& glass) {
    // Serves both as the cache key and as the text hashed into the facade's seed, so changing its
    // format repaints every facade.
    return fmt::format("facade:{}:{}:{}", clamp_style(style), hex(wall), hex(glass));
}

look::FacadeImages look::facade_images(int style, const eng::Color& wall, const eng::Color& glass) {
    constexpr int kSize = 256, kBay = 64;
    style = clamp_style(style);
    const uint32_t seed = hash32(facade_identity(style, wall, glass));
    FacadeImages out;
    out.albedo = eng::Image(kSize, kSize);
    out.emission = eng::Image(kSize, kSize, kBlack);
    out.roughness = eng::Image(kSize, kSize, grey(0.85f));
    out.height = eng::Image(kSize, kSize);

    // Wall: a faint mottle, and bricks in mortar for brick.
    const std::vector<float> mottle = noise_field(seed, 0.04f, kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        // Bricks are 12 by 6 pixels, and alternate courses shift by half a brick: upright joints
        // fall at x = 6, 18, 30 in the first course and 0, 12, 24 in the next.
        const int shift = (y / 6) % 2 == 0 ? 6 : 0;
        for (int x = 0; x < kSize; ++x) {
            float n = mottle[static_cast<size_t>(y) * kSize + x] * 0.05f;
            eng::Color c = shade(wall, n);
            // Height follows the mottle around 0.75, leaving room for glass below it and sills at
            // 1.0 above, which is what the normal map turns into relief.
            float h = 0.75f + 1.5f * n;
            if (style == BRICK) {
                if (y % 6 == 0 || (x + shift) % 12 == 0) {
                    c = darken(c, 0.25f);
                    h = 0.45f;
                } else {
                    h = 0.75f + 2.0f * n;
                }
            }
            put(out.albedo, x, y, opaque(c));
            put(out.height, x, y, grey(h));
        }
    }

    // Windows: three draws per bay, always, so every bay keeps its place in
    // the sequence whatever the others drew.
    eng::Random gen(seed);
    const WindowRect r = kWindows[style];
    const eng::Color sill = opaque(lighten(wall, 0.3f));
    const eng::Color glass_height = grey(style == GLASS_TOWER ? 0.2f : 0.05f);
    const eng::Color glass_rough = grey(0.08f);
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            const bool lit = gen.randf() < 0.38;
            eng::Color light = gen.randf() < 0.75 ? kWarm : kCool;
            const auto k = static_cast<float>(gen.uniform(0.55, 1.0));
            light = eng::Color(light.r * k, light.g * k, light.b * k, 1.0f);

            const int wx = bx * kBay + r.dx, wy = by * kBay + r.dy;
            for (int j = 0; j < r.h; ++j) {
                const int y = wy + j;
                const float t = static_cast<float>(j) / static_cast<float>(r.h - 1);
                const eng::Color row = lighten(glass, 0.35f * (1.0f - t));
                for (int i = 0; i < r.w; ++i) {
                    const int x = wx + i;
                    eng::Color c = row;
                    // Diagonal glints 9 pixels wide every 70. x - y can be as low as -255, and
                    // adding 400 keeps the remainder from going negative; a negative one would
                    // always pass the test.
                    if ((x - y + 400) % 70 < 9) c = lighten(c, 0.18f);
                    if (style == GLASS_TOWER && i % 21 == 0) c = kMullion;
                    put(out.albedo, x, y, opaque(c));
                }
            }
            out.height.fill_rect(wx, wy, r.w, r.h, glass_height);
            out.roughness.fill_rect(wx, wy, r.w, r.h, glass_rough);
            if (lit) out.emission.fill_rect(wx, wy, r.w, r.h, light);
            if (style != GLASS_TOWER) {
                for (int y = wy + r.h; y < std::min(kSize, wy + r.h + 3); ++y)
                    for (int x = wx - 2; x <= wx + r.w + 1; ++x) {
                        out.albedo.set_pixel(x, y, sill);
                        out.height.set_pixel(x, y, grey(1.0f));
                    }
            }
        }

    // Must come after the last window and sill, as the relief is read from the finished height
    // picture.
    out.normal = out.height.to_normal_map(6.0f);
    return out;
}

std::shared_ptr<eng::StandardMaterial> look::facade(int style, const eng::Color& wall, const eng::Color& glass) {
    style = clamp_style(style);
    const std::string id = facade_identity(style, wall, glass);
    if (auto m = cached<eng::StandardMaterial>(id)) return m;

    FacadeImages img = facade_images(style, wall, glass);
    auto m = std::make_shared<eng::StandardMaterial>();
    m->albedo_texture = texture(std::move(img.albedo), true);
    m->roughness = 1.0f;
    m->roughness_texture = texture(std::move(img.roughness), true);
    m->roughness_texture_channel = 0;
    m->metallic = style == GLASS_TOWER ? 0.25f : 0.1f;
    m->specular = 0.6f;
    m->emission_texture = texture(std::move(img.emission), true);
    m->emission = eng::Color(1, 1, 1, 1);
    m->emission_energy = 2.2f;
    m->emission_enabled = false;  // lit by the night switch
    m->normal_enabled = true;
    m->normal_texture = texture(std::move(img.normal), true);
    m->normal_scale = 0.9f;
    // One picture covers four bays across and four storeys of 3.5 m up.
    const float bay = style == GLASS_TOWER ? 3.0f : 3.5f;
    // Four bays of 3.5 m make 14 m, a scale of about 0.071; a glass tower's 3 m bays make 12 m,
    // about 0.083.
    const float across = 1.0f / (4.0f * bay);
    set_triplanar(*m, eng::Vec3(across, 1.0f / 14.0f, across));

    state().cache[id] = m;
    // Reached only on a cache miss, so the list holds each facade once.
    state().facades.push_back(m);
    return m;
}

// ---- ground looks ----

std::shared_ptr<eng::StandardMaterial> look::asphalt() {
    const std::string id = "asphalt";
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    constexpr int kSize = 256;
    eng::Image img(kSize, kSize);
    eng::Random gen(11);
    const std::vector<float> a = noise_field(7, 0.08f, kSize, kSize), b = noise_field(3, 0.012f, kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const size_t i = static_cast<size_t>(y) * kSize + x;
            float v = 0.17f + 0.03f * a[i] + 0.035f * b[i];
            // One draw per pixel, row by row, from a fixed seed keeps the grit the same in each
            // run.
            if (gen.randf() < 0.04) v += 0.05f;  // grit
            put(img, x, y, eng::Color(v, v, 1.03f * v, 1.0f));
        }
    auto m = ground(img, 0.82f, 0.1f, true, 3.0f);
    state().cache[id] = m;
    return m;
}

std::shared_ptr<eng::StandardMaterial> look::sidewalk() {
    const std::string id = "sidewalk";
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    constexpr int kSize = 128;
    eng::Image img(kSize, kSize);
    const std::vector<float> n = noise_field(5, 0.1f, kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float v = 0.6f + 0.04f * n[static_cast<size_t>(y) * kSize + x];
            // With 128 pixels over 4 m, a joint every 64 pixels makes 2 m slabs. Darkening also
            // lowers the red channel, so the normal map shows the joints as grooves.
            if (x % 64 < 2 || y % 64 < 2) v -= 0.14f;  // slab joints
            put(img, x, y, eng::Color(v, 0.98f * v, 0.93f * v, 1.0f));
        }
    auto m = ground(img, 0.9f, 0.25f, true, 4.0f);
    state().cache[id] = m;
    return m;
}

std::shared_ptr<eng::StandardMaterial> look::grass() {
    const std::string id = "grass";
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    constexpr int kSize = 128;
    eng::Image img(kSize, kSize);
    const std::vector<float> field = noise_field(9, 0.06f, kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float n = field[static_cast<size_t>(y) * kSize + x];
            put(img, x, y, eng::Color(0.3f + 0.06f * n, 0.46f + 0.08f * n, 0.2f + 0.03f * n, 1.0f));
        }
    auto m = ground(img, 0.95f, 0.08f, false, 2.5f);
    state().cache[id] = m;
    return m;
}

std::shared_ptr<eng::StandardMaterial> look::tiles(const eng::Color& c, bool checker) {
    const std::string id = fmt::format("tiles:{}:{}", hex(c), checker ? 1 : 0);
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    constexpr int kSize = 128;
    eng::Image img(kSize, kSize);
    const eng::Color dark = darken(c, 0.45f);
    const std::vector<float> field = noise_field(21, 0.15f, kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Two tiles each way make the pattern repeat without a seam; at 0.5 pictures per metre
            // each tile is 1 m. Tiles (1, 0) and (0, 1) are the dark ones when checker is on.
            eng::Color p = checker && (x / 64 + y / 64) % 2 == 1 ? dark : c;
            p = shade(p, field[static_cast<size_t>(y) * kSize + x] * 0.03f);
            if (x % 64 < 2 || y % 64 < 2) p = darken(p, 0.3f);  // grout
            put(img, x, y, opaque(p));
        }
    auto m = std::make_shared<eng::StandardMaterial>();
    m->albedo_texture = texture(std::move(img), true);
    m->roughness = 0.25f;
    m->specular = 0.7f;
    set_triplanar(*m, eng::Vec3(0.5f));
    state().cache[id] = m;
    return m;
}

// ---- plain and neon ----

std::shared_ptr<eng::StandardMaterial> look::plain(const eng::Color& c, float rough, float metal) {
    const std::string id = fmt::format("plain:{}:{}:{}", hex(c), num(rough), num(metal));
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->roughness = rough;
    m->metallic = metal;
    m->transparent = false;
    state().cache[id] = m;
    return m;
}

std::shared_ptr<eng::StandardMaterial> look::neon(const eng::Color& c, float energy) {
    const std::string id = fmt::format("neon:{}:{}", hex(c), num(energy));
    if (auto m = cached<eng::StandardMaterial>(id)) return m;
    auto m = std::make_shared<eng::StandardMaterial>(darken(c, 0.3f));
    m->roughness = 0.4f;
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = NEON_DAY;  // night energy only through the switch
    state().cache[id] = m;
    // Registered once, on creation, with the energy the switch will apply at night; two energies
    // of one colour are two materials.
    state().neons.push_back({m, energy});
    return m;
}

// ---- night switch ----

void look::set_night(bool on) {
    // Reaches materials already built; one made later starts in its day state until the switch is
    // called again.
    for (auto& m : state().facades) m->emission_enabled = on;
    set_neon_night(on);
}

void look::set_neon_night(bool on) {
    for (auto& n : state().neons) n.mat->emission_energy = on ? n.night_energy : NEON_DAY;
}

// ---- grading ramp ----

std::shared_ptr<eng::Texture> look::grade() {
    // Black is lifted to a dark blue and white drops to a warm cream. The texture is not cached,
    // so each call makes a new one for the caller to keep.
    eng::Gradient g{
        {0.0f, eng::Color(0.0f, 0.015f, 0.03f)},
        {0.25f, eng::Color(0.15f, 0.19f, 0.21f)},
        {0.6f, eng::Color(0.6f, 0.58f, 0.53f)},
        {1.0f, eng::Color(1.0f, 0.96f, 0.88f)},
    };
    return eng::make_gradient_texture(g, 256, 1);
}

// ---- tapered box ----

std::shared_ptr<eng::Mesh> look::frustum(const eng::Vec3& sz, float ix, float ifront, float iback) {
    const std::string id =
        fmt::format("frustum:{},{},{}:{}:{}:{}", num(sz.x), num(sz.y), num(sz.z), num(ix), num(ifront), num(iback));
    if (auto m = cached<eng::Mesh>(id)) return m;

    // The box is centred on its origin with the front at -z. For a size of (2, 1, 4), ix 0.2,
    // ifront 0.5 and iback 0.25, the top spans x -0.8 to 0.8 and z -1.5 to 1.75.
    const float hx = sz.x * 0.5f, hy = sz.y * 0.5f, hz = sz.z * 0.5f;
    const eng::Vec3 b0(-hx, -hy, -hz), b1(hx, -hy, -hz), b2(hx, -hy, hz), b3(-hx, -hy, hz);
    const eng::Vec3 t0(-hx + ix, hy, -hz + ifront), t1(hx - ix, hy, -hz + ifront), t2(hx - ix, hy, hz - iback),
        t3(-hx + ix, hy, hz - iback);

    eng::SurfaceArrays s;
    // Each quad counter-clockwise seen from outside, from its bottom-left corner.
    auto quad = [&s](eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d, eng::Vec3 axis) {
        // The cross product of the diagonals still gives a normal when one edge has shrunk to a
        // point. Sides inset to a ridge turn the front into such a triangle and leave the top with
        // no area, where `axis` is used.
        eng::Vec3 n = glm::cross(c - a, d - b);
        float len = glm::length(n);
        n = len > 1e-12f ? n / len : axis;
        // Taken before the insert, so the indices start at this face's own four vertices; faces
        // share none, which keeps the edges hard.
        auto base = static_cast<uint32_t>(s.positions.size());
        s.positions.insert(s.positions.end(), {a, b, c, d});
        s.normals.insert(s.normals.end(), {n, n, n, n});
        s.uvs.insert(s.uvs.end(), {eng::Vec2(0, 1), eng::Vec2(1, 1), eng::Vec2(1, 0), eng::Vec2(0, 0)});
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    quad(t3, t2, t1, t0, {0, 1, 0});   // top
    quad(b0, b1, b2, b3, {0, -1, 0});  // bottom
    quad(b1, b0, t0, t1, {0, 0, -1});  // front
    quad(b3, b2, t2, t3, {0, 0, 1});   // back
    quad(b2, b1, t1, t2, {1, 0, 0});   // right
    quad(b0, b3, t3, t0, {-1, 0, 0});  // left

    auto m = eng::Mesh::from_arrays(std::move(s));
    state().cache[id] = m;
    return m;
}

// ---- lists ----

const std::vector<std::shared_ptr<eng::StandardMaterial>>& look::facade_mats() { return state().facades; }

std::vector<std::shared_ptr<eng::StandardMaterial>> look::neon_mats() {
    std::vector<MatPtr> out;
    out.reserve(state().neons.size());
    for (auto& n : state().neons) out.push_back(n.mat);
    return out;
}

void look::_clear_cache() {
    auto& s = state();
    // All three go together: entries left in the lists would keep being switched while a rebuilt
    // look was added beside them. Materials still held elsewhere survive but no longer follow the
    // switch.
    s.cache.clear();
    s.facades.clear();
    s.neons.clear();
}

}  // namespace vq
