// The city's surroundings and weather looks: far and near sea, hills, clouds,
// puddles and the wet look, and the top-down map layer. Everything here uses
// generators of its own or fixed noise seeds: the global generator is never
// touched, so none of it moves the world build's sequence of draws.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "os/random.h"
#include "os/switches.h"
#include "render/image.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/texture.h"
#include "world/city.h"
#include "world/look.h"

namespace vq {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

constexpr Color FAR_SEA{0.06f, 0.3f, 0.42f};
constexpr Color HILL_DRY{0.42f, 0.4f, 0.26f};
constexpr Color HILL_GREEN{0.3f, 0.38f, 0.22f};
constexpr Color PUDDLE{0.04f, 0.05f, 0.06f};

constexpr int HILLS = 26;
constexpr uint64_t HILL_SEED = 77;
constexpr uint64_t PUDDLE_SEED = 404;

// The near sea's division: its waves need the fine one.
constexpr int SEA_SEGMENTS_X = 430, SEA_SEGMENTS_Z = 270;
// About 9 m between vertices on the 1300 x 820 m sheet, against about 3 m for the fine division;
// both keep the cells close to square.
constexpr int SEA_SEGMENTS_X_MOBILE = 140, SEA_SEGMENTS_Z_MOBILE = 90;
// Room the water shader's vertex movement stays within.
constexpr float SEA_CULL_MARGIN = 2.0f;

// Wet look: roughness of the shared ground looks and the near sea's waves.
constexpr float ASPHALT_WET = 0.2f, ASPHALT_DRY = 0.82f;
constexpr float SIDEWALK_WET = 0.35f, SIDEWALK_DRY = 0.9f;
// Passed to the water shader as "choppy" by set_weather.
constexpr float CHOPPY_WET = 1.8f, CHOPPY_DRY = 1.0f;

// A threshold on the noise, so a higher value means fewer clouds: at 0.45 a noise value of 0.45 or
// less is clear sky, and 0.70 or more is full cloud.
constexpr float CLOUD_COVER = 0.45f;

// ---- seamless noise ----
// Gradient noise on a lattice that wraps: each octave gets a whole number of
// cells across the picture, so the picture tiles without a seam.

uint32_t mix32(uint32_t h) {
    // Each step can be undone (a shift-xor, or a multiply by an odd number), so different inputs
    // never give the same result. Zero maps to zero, which is why cell_hash adds a constant to the
    // row first.
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// Depends on nothing but the seed and the cell, so a cell gets the same value in whatever order
// cells are visited. The row is mixed before the column joins it, so swapping ix and iy gives an
// unrelated value. Callers pass cell numbers already inside the lattice; the wrapping is theirs.
uint32_t cell_hash(uint32_t seed, int ix, int iy) {
    const uint32_t row = mix32(static_cast<uint32_t>(iy) + 0x85ebca77U);
    return mix32(seed ^ mix32(static_cast<uint32_t>(ix) * 0x9e3779b1U ^ row));
}

// Picked by the low three bits of a cell's hash, so the table must keep eight entries. With these
// lengths one octave peaks at 1 in size, in the middle of a cell where four diagonals agree: each
// corner then gives 0.5 + 0.5.
constexpr float GRAD[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Runs from 0 to 1 with zero slope and zero curvature at both ends, so neighbouring cells join
// without a crease. A plain linear blend would show the lattice as lines in the normal maps made
// from this noise.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// About -1..1, `size` x `size` samples, row by row.
std::vector<float> tiling_noise(uint32_t seed, float frequency, int octaves, int size) {
    std::vector<float> sum(static_cast<size_t>(size) * size, 0.0f);
    float amp = 1.0f, total = 0.0f;
    // Rounded to a whole number so that the lattice closes on itself: 0.03 * 256 = 7.68 becomes 8
    // cells. At least one cell is kept, as the wrapping below divides by this count.
    int cells = std::max(1, static_cast<int>(std::lround(frequency * static_cast<float>(size))));
    std::vector<uint8_t> grads;
    // Cell, offset in the cell and blend weight for each sample position. The picture is square,
    // so one set of tables serves both columns and rows.
    std::vector<int> cx(static_cast<size_t>(size));
    std::vector<float> dx(static_cast<size_t>(size)), ux(static_cast<size_t>(size));
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed; with a shared one, the same corner cells would carry the
        // same gradients at every scale.
        const uint32_t s = seed + static_cast<uint32_t>(o) * 0x9e3779b9U;
        grads.resize(static_cast<size_t>(cells) * cells);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) grads[static_cast<size_t>(j) * cells + i] = cell_hash(s, i, j) & 7U;
        const float step = static_cast<float>(cells) / static_cast<float>(size);
        for (int i = 0; i < size; ++i) {
            const float p = static_cast<float>(i) * step;
            const float fl = std::floor(p);
            cx[i] = static_cast<int>(fl) % cells;
            dx[i] = p - fl;
            ux[i] = fade(dx[i]);
        }
        auto dot = [](uint8_t g, float x, float y) { return GRAD[g][0] * x + GRAD[g][1] * y; };
        for (int y = 0; y < size; ++y) {
            // The last cell blends toward the first: with 8 cells, y0 = 7 gives y1 = 0. Together
            // with the same wrap in x, this is what removes the seam.
            const int y0 = cx[y], y1 = (y0 + 1) % cells;
            const float fy = dx[y], uy = ux[y];
            const uint8_t* row0 = &grads[static_cast<size_t>(y0) * cells];
            const uint8_t* row1 = &grads[static_cast<size_t>(y1) * cells];
            float* out = &sum[static_cast<size_t>(y) * size];
            for (int x = 0; x < size; ++x) {
                const int x0 = cx[x], x1 = (x0 + 1) % cells;
                const float fx = dx[x];
                // Each corner's gradient is dotted with the offset from that corner, hence fx - 1
                // for the right-hand ones. a is the blend along the upper edge, b along the lower,
                // and uy then blends between them.
                const float a = dot(row0[x0], fx, fy) + (dot(row0[x1], fx - 1.0f, fy) - dot(row0[x0], fx, fy)) * ux[x];
                const float b = dot(row1[x0], fx, fy - 1.0f) +
                                (dot(row1[x1], fx - 1.0f, fy - 1.0f) - dot(row1[x0], fx, fy - 1.0f)) * ux[x];
                out[x] += amp * (a + (b - a) * uy);
            }
        }
        // Each octave has half the strength and twice the cells of the one before. Five octaves
        // from 8 cells end at 128 cells, with a total of 1.9375.
        total += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    // Dividing by the summed strengths keeps the range the same for any number of octaves. There
    // must be at least one, or the total is zero.
    for (float& v : sum) v /= total;
    return sum;
}

// Distance to the nearest of one random point per cell, wrapping: 0 at a point,
// about 1 far from every point.
std::vector<float> tiling_cells(uint32_t seed, float frequency, int size) {
    const int cells = std::max(1, static_cast<int>(std::lround(frequency * static_cast<float>(size))));
    std::vector<Vec2> points(static_cast<size_t>(cells) * cells);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint32_t h = cell_hash(seed, i, j);
            // One hash gives both coordinates: the low 16 bits are x and the high 16 bits y, each
            // scaled to 0..1 within the cell.
            points[static_cast<size_t>(j) * cells + i] =
                Vec2(static_cast<float>(h & 0xffffU) / 65535.0f, static_cast<float>(h >> 16) / 65535.0f);
        }
    std::vector<float> out(static_cast<size_t>(size) * size);
    const float step = static_cast<float>(cells) / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float px = static_cast<float>(x) * step, py = static_cast<float>(y) * step;
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            // Larger than any distance to the point in the sample's own cell, which is at most
            // about 1.41, so it is always replaced.
            float best = 4.0f;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    // The wrapped index chooses the point, while the unwrapped cell number places
                    // it, so a neighbour across the border is measured at its true distance. With
                    // 13 cells, column -1 reads the point of column 12 but sets it at -1. The
                    // remainder is taken twice because % keeps the minus sign in C++.
                    const int cxw = ((ix + ox) % cells + cells) % cells, cyw = ((iy + oy) % cells + cells) % cells;
                    const Vec2 q = points[static_cast<size_t>(cyw) * cells + cxw] + Vec2(ix + ox, iy + oy);
                    const float d = glm::distance(Vec2(px, py), q);
                    best = std::min(best, d);
                }
            // Cells outside the 3 x 3 block are at least 1 away, so cutting off at 1 makes the
            // search exact: a farther point could not change the result.
            out[static_cast<size_t>(y) * size + x] = std::min(best, 1.0f);
        }
    return out;
}

eng::Image grey_image(const std::vector<float>& v, int size, float scale, float bias) {
    eng::Image img(size, size);
    uint8_t* p = img.data();
    for (float f : v) {
        const uint8_t b = eng::to_byte(bias + scale * f);
        p[0] = p[1] = p[2] = b;
        p[3] = 255;
        p += 4;
    }
    return img;
}

// Treats the noise as a height picture and turns its slopes into normals; bump sets how steep they
// come out.
std::shared_ptr<eng::Texture> normal_noise(uint32_t seed, float frequency, int octaves, int size, float bump) {
    return eng::Texture::from_image(grey_image(tiling_noise(seed, frequency, octaves, size), size, 0.5f, 0.5f)
                                        .to_normal_map(bump),
                                    true);
}

// The pictures are the same for every city of the process: made once, on the
// first world build.
struct SeaPictures {
    std::shared_ptr<eng::Texture> far_normal, normal_a, normal_b, foam, clouds;
    double ms = 0.0;
};

// The first call makes all five pictures and pays the whole cost, which is kept in ms; later calls
// return the same object. The textures are shared by every city and must not be changed through
// one of them.
const SeaPictures& sea_pictures() {
    static const SeaPictures pics = [] {
        const auto t0 = std::chrono::steady_clock::now();
        SeaPictures p;
        p.far_normal = normal_noise(0, 0.03f, 5, 256, 6.0f);
        p.normal_a = normal_noise(40, 0.02f, 4, 512, 4.0f);
        p.normal_b = normal_noise(41, 0.045f, 5, 512, 7.0f);
        p.foam = eng::Texture::from_image(grey_image(tiling_cells(42, 0.05f, 256), 256, 1.0f, 0.0f), true);
        p.clouds = eng::Texture::from_image(grey_image(tiling_noise(6, 0.006f, 5, 512), 512, 0.75f, 0.5f), true);
        p.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return p;
    }();
    return pics;
}

// Summed over both mesh variants, and zero until the first near sea is made.
double near_sea_mesh_ms = 0.0;

// Keeps one mesh per variant for the life of the process, so rebuilding a city reuses it.
// Mesh::plane is handed one less than the segment count.
std::shared_ptr<eng::Mesh> near_sea_mesh(bool mobile) {
    static std::shared_ptr<eng::Mesh> meshes[2];
    auto& m = meshes[mobile ? 1 : 0];
    if (!m) {
        const int sx = mobile ? SEA_SEGMENTS_X_MOBILE : SEA_SEGMENTS_X;
        const int sz = mobile ? SEA_SEGMENTS_Z_MOBILE : SEA_SEGMENTS_Z;
        const auto t0 = std::chrono::steady_clock::now();
        m = eng::Mesh::plane({1300.0f, 820.0f}, sx - 1, sz - 1);
        near_sea_mesh_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return m;
}

// The weights 0.65 and 0.35 add up to 1, so n keeps the picture's range. Both reads use the same
// moving p, so the cloud shapes drift without changing. The edge fade runs from 0.3 to 0.5 in uv,
// which on the 4000 m sheet is 1200 m to 2000 m from the middle.
constexpr const char* CLOUD_CODE = R"(// Clouds: two reads of one noise picture drifting with time, thinned by the
// cover threshold and faded out toward the layer's round edge.
#pragma unshaded
#pragma transparent
#pragma cull_disabled
#pragma depth_write_disabled
uniform sampler2D cloud_noise;
uniform vec4 tint;
uniform float cover;

void fragment(inout Surface s) {
    vec2 p = 3.0 * s.uv + vec2(0.004, 0.0015) * u_time;
    float n = 0.65 * texture(cloud_noise, p).r + 0.35 * texture(cloud_noise, 2.7 * p + vec2(0.3)).r;
    float a = smoothstep(cover, cover + 0.25, n);
    a *= 1.0 - smoothstep(0.3, 0.5, length(s.uv - vec2(0.5)));
    s.albedo = tint.rgb * mix(0.85, 1.05, clamp(n, 0.0, 1.0));
    s.alpha = a * tint.a;
}
)";

}  // namespace

// Asking for the cost before any sea exists makes the pictures there and then.
city::SeaCost city::sea_cost() { return {sea_pictures().ms, near_sea_mesh_ms}; }

// ---- sea and hills ----------------------------------------------------------------------

void city::_sea(float c) {
    const SeaPictures& pics = sea_pictures();

    // Far sea: out to the horizon, 1500 m seaward of the beach's edge.
    far_sea_mat = std::make_shared<eng::StandardMaterial>(FAR_SEA);
    // Set in full before the near sea's material is made, because its fallback takes a copy of
    // these values.
    far_sea_mat->roughness = 0.04f;
    far_sea_mat->metallic = 0.35f;
    far_sea_mat->normal_enabled = true;
    far_sea_mat->normal_texture = pics.far_normal;
    far_sea_mat->normal_scale = 0.6f;
    far_sea_mat->uv1_scale = Vec3(120.0f, 60.0f, 1.0f);
    // The z position is the beach's edge at size + 86 plus half the 1500 m depth, so the sheet
    // starts exactly at the beach.
    auto* far = _place_m(eng::Mesh::plane({size + 3000.0f, 1500.0f}), std::nullopt,
                         {c, -0.95f, size + 86.0f + 750.0f}, far_sea_mat, render_layer::WORLD, nullptr, false);
    far->set_name("FarSea");

    // Near sea: the boating waters, finely divided for the water shader's waves.
    near_sea_mat = eng::ShaderMaterial::load("water");
    near_sea_mat->set_param("normal_a", pics.normal_a);
    near_sea_mat->set_param("normal_b", pics.normal_b);
    near_sea_mat->set_param("foam_noise", pics.foam);
    // Drawn like the far sea when the shader cannot be.
    near_sea_mat->fallback = *far_sea_mat;
    const bool mobile = eng::has_feature("mobile");
    // Starts at the same beach edge and reaches 820 m out, on top of the far sea. It lies 0.2 m
    // higher so that it covers the far sheet instead of flickering against it. The cast is needed
    // to reach the cull margin.
    auto* near = static_cast<eng::MeshInstance3D*>(
        _place_m(near_sea_mesh(mobile), std::nullopt, {320.0f, -0.75f, size + 86.0f + 410.0f}, near_sea_mat,
                 render_layer::WORLD, nullptr, false));
    // The shader moves vertices after the mesh's bounds are known; without the margin the sea
    // could be culled while its waves are still in view.
    near->extra_cull_margin = SEA_CULL_MARGIN;
    near->set_name("NearSea");
}

// The offset is worked out from the total time, held as a double, so small frame steps are not
// lost to rounding. After 100 seconds it is (1.0, 0.6). Does nothing until _sea has made the
// material.
void city::_drift_sea(double delta) {
    if (!far_sea_mat) return;
    sea_drift_s_ += delta;
    far_sea_mat->uv1_offset =
        Vec3(static_cast<float>(0.01 * sea_drift_s_), static_cast<float>(0.006 * sea_drift_s_), 0.0f);
}

// Every hill takes six draws in a fixed order. Adding, removing or reordering a draw changes the
// shape and place of the hills that follow.
void city::_hills(float c) {
    eng::Random r(HILL_SEED);
    for (int i = 0; i < HILLS; ++i) {
        // The half of the circle toward -z, behind the city.
        const float a = static_cast<float>(r.uniform(1.05 * PI, 1.95 * PI));
        const float dist = size / 2.0f + static_cast<float>(r.uniform(380.0, 650.0));
        const float hh = static_cast<float>(r.uniform(70.0, 190.0));
        const float top = static_cast<float>(r.uniform(10.0, 40.0));
        const float bottom = static_cast<float>(r.uniform(160.0, 300.0));
        const float m = static_cast<float>(r.randf());
        // One weight for all three channels keeps each hill on the straight blend between the dry
        // and the green colour.
        const Color col(HILL_DRY.r + (HILL_GREEN.r - HILL_DRY.r) * m, HILL_DRY.g + (HILL_GREEN.g - HILL_DRY.g) * m,
                        HILL_DRY.b + (HILL_GREEN.b - HILL_DRY.b) * m);
        // The ring is stretched along x; the foot stands 2 m below the ground.
        auto* hill = _place_m(eng::Mesh::cylinder(top, bottom, hh, 9), std::nullopt,
                              {c + 1.25f * dist * std::cos(a), hh / 2.0f - 2.0f, c + dist * std::sin(a)},
                              look::plain(col, 1.0f), render_layer::WORLD, nullptr, false);
        hill->set_name("Hill");
    }
}

// ---- clouds -----------------------------------------------------------------------------

void city::_clouds() {
    cloud_mat = eng::ShaderMaterial::from_code(CLOUD_CODE, "clouds");
    cloud_mat->set_param("cloud_noise", sea_pictures().clouds);
    cloud_mat->set_param("tint", Color(1, 1, 1, 1));
    cloud_mat->set_param("cover", CLOUD_COVER);
    // With zero alpha the fallback draws nothing, so without the shader the sky is empty rather
    // than covered by a white sheet.
    cloud_mat->fallback.albedo_color = Color(1, 1, 1, 0.0f);
    cloud_mat->fallback.transparent = true;
    cloud_mat->fallback.unshaded = true;
    auto* layer = _place_m(eng::Mesh::plane({4000.0f, 4000.0f}), std::nullopt, {size / 2.0f, 420.0f, size / 2.0f},
                           cloud_mat, render_layer::WORLD, nullptr, false);
    layer->set_name("Clouds");
}

// The tint's alpha scales the opacity of the clouds. A call before _clouds is dropped, not
// remembered.
void city::set_cloud_tint(const Color& c, float cover) {
    if (!cloud_mat) return;
    cloud_mat->set_param("tint", c);
    cloud_mat->set_param("cover", cover);
}

// ---- weather look -----------------------------------------------------------------------

void city::_make_puddles() {
    // Five draws per puddle in a fixed order, so the puddles lie in the same places each time they
    // are made.
    eng::Random r(PUDDLE_SEED);
    std::vector<eng::Transform3D> xforms;
    // Two puddles for each block along each road line: one on the road running along x, one on the
    // road along z.
    xforms.reserve((BLOCKS + 1) * BLOCKS * 2);
    for (int i = 0; i <= BLOCKS; ++i) {
        const float p = road_line(i);
        for (int b = 0; b < BLOCKS; ++b)
            for (int k = 0; k < 2; ++k) {
                const float t = static_cast<float>(b) * CELL + ROAD + static_cast<float>(r.uniform(3.0, 53.0));
                const float rx = static_cast<float>(r.uniform(1.2, 3.5));
                const float rz = static_cast<float>(r.uniform(0.8, 2.2));
                const float off = static_cast<float>(r.uniform(-5.5, 5.5));
                // Half a turn is enough, since an ellipse looks the same after it.
                const float turn = PI * static_cast<float>(r.randf());
                eng::Mat3 scale(1.0f);
                scale[0][0] = rx;
                scale[2][2] = rz;
                const Vec3 at = k == 0 ? Vec3(t, 0.046f, p + off) : Vec3(p + off, 0.046f, t);
                // The scale applies first and the turn after it, so the unit disc becomes an
                // ellipse with radii rx and rz and is then rotated. The other order would skew it.
                xforms.push_back({eng::basis_from_euler({0.0f, turn, 0.0f}) * scale, at});
            }
    }
    auto m = std::make_shared<eng::StandardMaterial>(PUDDLE);
    m->roughness = 0.0f;
    m->metallic = 0.6f;
    auto* batch = _multi(xforms, {}, m, eng::Mesh::cylinder(1.0f, 1.0f, 0.004f, 14), false);
    batch->set_name("Puddles");
    // Hidden until set_weather decides.
    batch->set_visible(false);
    puddles = batch;
}

void city::set_weather(bool wet) {
    // The first call builds the puddles even for dry weather. After that only their visibility
    // changes.
    if (!puddles.get()) _make_puddles();
    if (auto* p = puddles.get()) p->set_visible(wet);
    // Every road, pavement and the backdrop's highway share these two.
    look::asphalt()->roughness = wet ? ASPHALT_WET : ASPHALT_DRY;
    look::sidewalk()->roughness = wet ? SIDEWALK_WET : SIDEWALK_DRY;
    // A city without a near sea still gets the other wet looks.
    if (near_sea_mat) near_sea_mat->set_param("choppy", wet ? CHOPPY_WET : CHOPPY_DRY);
}

// ---- map layer --------------------------------------------------------------------------

eng::Node3D* city::_map_quad(const Vec2& sz, const Vec3& pos, const Color& c) {
    // A material per quad, since each has its own colour. Light, fog and shadows are switched off
    // so that the map shows that colour unchanged at any hour or weather.
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->unshaded = true;
    m->no_fog = true;
    m->receive_shadows = false;
    auto* q = _place_m(eng::Mesh::plane(sz), std::nullopt, pos, std::move(m), render_layer::MAP, nullptr, false);
    q->set_name("MapQuad");
    map_quads.emplace_back(q);
    return q;
}

// The quads overlap, and the heights in map_height decide which one shows from above, not the
// order of the calls.
void city::_map_layer() {
    const float c = size / 2.0f;
    _map_quad({size + 1400.0f, size + 1400.0f}, {c, map_height::SEA, c}, {0.16f, 0.36f, 0.5f});
    // Land ends at the beach's seaward edge; its landward edge stays 1355 m inland of it.
    const float land_far = c - 245.0f - (size + 900.0f) / 2.0f;
    // The size cancels out of land_far, which is always -695, so the land is size + 781 deep. The
    // sea quad runs from -700 to size + 700 and shows beyond both ends.
    const float land_sea = size + 86.0f;
    _map_quad({size + 1400.0f, land_sea - land_far}, {c, map_height::LAND, (land_far + land_sea) / 2.0f},
              {0.24f, 0.3f, 0.24f});
    // Reaches from size + 40 to size + 86, ending level with the land.
    _map_quad({size + 600.0f, 46.0f}, {c, map_height::BEACH, size + 63.0f}, {0.75f, 0.68f, 0.48f});
    _map_quad({size + 700.0f, 22.0f}, {c, map_height::HIGHWAY, -46.0f}, {0.62f, 0.62f, 0.6f});
    _map_quad({size, size}, {c, map_height::GROUND, c}, {0.2f, 0.22f, 0.26f});
    for (int bx = 0; bx < BLOCKS; ++bx)
        for (int bz = 0; bz < BLOCKS; ++bz) {
            Color col(0.3f, 0.33f, 0.38f);
            // Parks and the bank are written out by block index, not looked up from the city, so
            // moving one means changing it here too.
            if ((bx == 4 && bz == 4) || (bx == 6 && bz == 1)) col = Color(0.28f, 0.55f, 0.3f);  // parks
            if (bx == 3 && bz == 3) col = Color(0.45f, 0.42f, 0.32f);                           // the bank
            // One metre smaller than the block, which leaves a thin rim of the ground colour
            // around it.
            _map_quad({BLOCK - 1.0f, BLOCK - 1.0f}, block_origin(bx, bz) + Vec3(HALF, map_height::BLOCKS, HALF), col);
        }
    // One more line than blocks, as roads also close the outer edges. Crossing strips share one
    // height and one colour, so their overlap does not show.
    for (int i = 0; i <= BLOCKS; ++i) {
        const float p = road_line(i);
        _map_quad({size, ROAD * 0.75f}, {c, map_height::ROADS, p}, {0.82f, 0.83f, 0.85f});
        _map_quad({ROAD * 0.75f, size}, {p, map_height::ROADS, c}, {0.82f, 0.83f, 0.85f});
    }
}

}  // namespace vq
