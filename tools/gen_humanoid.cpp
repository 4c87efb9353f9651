// Makes the game's humanoid: one low-poly body skinned to one skeleton
// ("characterMedium.glb"), three clips in their own files ("idle.glb",
// "run.glb", "jump.glb") and four skins on the body's one UV layout.
//
//   gen_humanoid <output folder>
//
// The body stands 1.8 m tall on the origin, facing +z. Everything is computed
// from fixed numbers, so every run writes the same bytes.
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;
using json = nlohmann::json;

// ---- skeleton ----------------------------------------------------------------

struct BoneDef {
    const char* name;
    // Index into BONES, or -1 for the one bone that has no parent.
    int parent;
    vec3 pivot;  // rest position in body space
};

// These numbers index BONES, Pose::rot and the skin's joint list, and bone b becomes glTF node 1 +
// b. A new bone must take the same place here and in BONES.
enum Bone {
    Hips, Spine, UpperChest, Neck, Head,
    LeftUpperArm, LeftLowerArm, LeftHand, RightUpperArm, RightLowerArm, RightHand,
    LeftUpperLeg, LeftLowerLeg, LeftFoot, RightUpperLeg, RightLowerLeg, RightFoot,
    BoneCount
};

// The body's left is +x (it faces +z).
constexpr BoneDef BONES[BoneCount] = {
    {"Hips", -1, {0.0f, 0.90f, 0.0f}},
    {"Spine", Hips, {0.0f, 0.98f, 0.0f}},
    {"UpperChest", Spine, {0.0f, 1.10f, 0.0f}},
    {"Neck", UpperChest, {0.0f, 1.34f, 0.0f}},
    {"Head", Neck, {0.0f, 1.40f, 0.0f}},
    {"LeftUpperArm", UpperChest, {0.25f, 1.35f, 0.0f}},
    {"LeftLowerArm", LeftUpperArm, {0.265f, 1.08f, 0.0f}},
    {"LeftHand", LeftLowerArm, {0.275f, 0.83f, 0.0f}},
    {"RightUpperArm", UpperChest, {-0.25f, 1.35f, 0.0f}},
    {"RightLowerArm", RightUpperArm, {-0.265f, 1.08f, 0.0f}},
    {"RightHand", RightLowerArm, {-0.275f, 0.83f, 0.0f}},
    {"LeftUpperLeg", Hips, {0.10f, 0.86f, 0.0f}},
    {"LeftLowerLeg", LeftUpperLeg, {0.10f, 0.48f, 0.0f}},
    {"LeftFoot", LeftLowerLeg, {0.10f, 0.10f, 0.0f}},
    {"RightUpperLeg", Hips, {-0.10f, 0.86f, 0.0f}},
    {"RightLowerLeg", RightUpperLeg, {-0.10f, 0.48f, 0.0f}},
    {"RightFoot", RightLowerLeg, {-0.10f, 0.10f, 0.0f}},
};

// Translation of a bone relative to its parent. Plain subtraction is enough because no bone has a
// rest rotation: the left lower arm gets (0.265, 1.08, 0) - (0.25, 1.35, 0) = (0.015, -0.27, 0).
vec3 bone_offset(int b) {
    const BoneDef& d = BONES[b];
    return d.parent < 0 ? d.pivot : d.pivot - BONES[d.parent].pivot;
}

// ---- body parts: rounded boxes, each carried rigidly by one bone --------------

enum Kind { KHead, KNeck, KChest, KBelly, KPelvis, KUpperArm, KLowerArm, KHand, KUpperLeg, KLowerLeg, KFoot, KindCount };

// One box of the body, with centre and half extents in body space at rest, not relative to its
// bone.
struct PartDef {
    Kind kind;
    int bone;
    vec3 center;
    vec3 half;
    float round;  // fraction of the smallest half extent
    int cell_w, cell_h;  // texture cell per face, pixels
};

// Rows of the same kind must keep the same cell size. The layout and the painter read only the
// first row of a kind, while the mesh takes its texture coordinates from each row's own size.
constexpr PartDef PARTS[] = {
    {KHead, Head, {0.0f, 1.58f, 0.005f}, {0.22f, 0.22f, 0.245f}, 1.0f, 40, 40},
    {KNeck, Neck, {0.0f, 1.37f, 0.0f}, {0.075f, 0.06f, 0.075f}, 0.3f, 16, 12},
    {KChest, UpperChest, {0.0f, 1.215f, 0.0f}, {0.2f, 0.155f, 0.11f}, 0.35f, 40, 32},
    {KBelly, Spine, {0.0f, 1.0f, 0.0f}, {0.18f, 0.085f, 0.1f}, 0.3f, 40, 18},
    {KPelvis, Hips, {0.0f, 0.86f, 0.0f}, {0.19f, 0.075f, 0.105f}, 0.3f, 40, 16},
    {KUpperArm, LeftUpperArm, {0.26f, 1.22f, 0.0f}, {0.062f, 0.15f, 0.066f}, 0.4f, 16, 36},
    {KLowerArm, LeftLowerArm, {0.27f, 0.955f, 0.0f}, {0.055f, 0.135f, 0.06f}, 0.4f, 16, 32},
    {KHand, LeftHand, {0.277f, 0.775f, 0.005f}, {0.05f, 0.065f, 0.055f}, 0.45f, 12, 14},
    {KUpperArm, RightUpperArm, {-0.26f, 1.22f, 0.0f}, {0.062f, 0.15f, 0.066f}, 0.4f, 16, 36},
    {KLowerArm, RightLowerArm, {-0.27f, 0.955f, 0.0f}, {0.055f, 0.135f, 0.06f}, 0.4f, 16, 32},
    {KHand, RightHand, {-0.277f, 0.775f, 0.005f}, {0.05f, 0.065f, 0.055f}, 0.45f, 12, 14},
    {KUpperLeg, LeftUpperLeg, {0.1f, 0.665f, 0.0f}, {0.088f, 0.2f, 0.092f}, 0.35f, 20, 40},
    {KLowerLeg, LeftLowerLeg, {0.1f, 0.3f, -0.005f}, {0.076f, 0.2f, 0.082f}, 0.35f, 20, 40},
    {KFoot, LeftFoot, {0.1f, 0.05f, 0.04f}, {0.078f, 0.05f, 0.13f}, 0.35f, 20, 14},
    {KUpperLeg, RightUpperLeg, {-0.1f, 0.665f, 0.0f}, {0.088f, 0.2f, 0.092f}, 0.35f, 20, 40},
    {KLowerLeg, RightLowerLeg, {-0.1f, 0.3f, -0.005f}, {0.076f, 0.2f, 0.082f}, 0.35f, 20, 40},
    {KFoot, RightFoot, {-0.1f, 0.05f, 0.04f}, {0.078f, 0.05f, 0.13f}, 0.35f, 20, 14},
};
constexpr int PART_COUNT = sizeof(PARTS) / sizeof(PARTS[0]);

// Faces of a box in the order their cells lie in a part's texture strip.
enum Face { FFront, FLeft, FBack, FRight, FTop, FBottom };  // +z, +x, -z, -x, +y, -y

constexpr int TEX_W = 512;
constexpr int TEX_H = 256;
// Texels added on every side of a cell, so two neighbouring cells lie two texels apart.
constexpr int PAD = 1;

// Where each kind's strip of six cells lies in the texture (left and right
// limbs share one strip).
struct Strip {
    // Top left corner of the strip, padding included.
    int x = 0, y = 0;
};

// Packs the strips left to right in rows, in the order in which kinds first appear in PARTS, and
// starts a new row when a strip would pass the right edge. Mesh and skins each call it and agree
// only because it depends on nothing but the constants. The last row ends at texel row 156, so
// larger cells have the rest of the 256 to grow into.
std::array<Strip, KindCount> layout_strips() {
    std::array<Strip, KindCount> s{};
    std::array<bool, KindCount> done{};
    int x = 0, y = 0, row_h = 0;
    for (const PartDef& p : PARTS) {
        if (done[p.kind]) continue;
        done[p.kind] = true;
        int w = 6 * (p.cell_w + 2 * PAD), h = p.cell_h + 2 * PAD;
        // The head (252 wide) and the neck (108) fill the first row to 360. The chest needs
        // another 252, which would reach 612, so it starts a new row at y 42, the height of the
        // head's strip.
        if (x + w > TEX_W) {
            x = 0;
            y += row_h;
            row_h = 0;
        }
        s[p.kind] = {x, y};
        x += w;
        row_h = std::max(row_h, h);
    }
    return s;
}

// Cell rectangle (inside the padding) of one face of one kind.
struct Rect {
    int x, y, w, h;
};
// The face number picks the cell along the strip. The chest's back is face 2 in the strip at (0,
// 42), so its cell starts at x = 0 + 2 * 42 + 1 = 85, y = 43 and is 40 by 32 texels.
Rect cell_rect(const std::array<Strip, KindCount>& strips, const PartDef& p, int face) {
    const Strip& s = strips[p.kind];
    return {s.x + face * (p.cell_w + 2 * PAD) + PAD, s.y + PAD, p.cell_w, p.cell_h};
}

struct Vertex {
    vec3 pos, normal;
    vec2 uv;
    // One bone is enough, as every part moves rigidly with its own.
    int bone;
};

struct BodyMesh {
    std::vector<Vertex> vertices;
    // 16-bit indices limit the body to 65536 vertices; the present parts make 1686.
    std::vector<uint16_t> indices;
};

// Position of a face's grid point (s, t in -1..1) on the unit cube, and the
// face's texture coordinates of it (u right, v down, seen from outside).
void face_point(int face, float s, float t, vec3& c, vec2& uv) {
    // On each face the s direction crossed with the t direction points outward, which the triangle
    // winding in build_body relies on. v falls as t rises because image rows run downward: on the
    // front, s = -1, t = 1 is the corner (-1, 1, 1) and lands on uv (0, 0).
    switch (face) {
        case FFront: c = {s, t, 1}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
        case FLeft: c = {1, t, -s}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
        case FBack: c = {-s, t, -1}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
        case FRight: c = {-1, t, s}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
        case FTop: c = {s, 1, -t}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
        default: c = {s, -1, t}; uv = {(s + 1) / 2, (1 - t) / 2}; break;
    }
}

// Builds each part as six separate face grids. Every grid point starts on the plain box, is pulled
// back to a smaller inner box and pushed out again by the rounding radius, which gives both the
// rounded position and a smooth normal. Faces share no vertices, since the same corner needs other
// texture coordinates on each face.
BodyMesh build_body() {
    BodyMesh m;
    auto strips = layout_strips();
    for (const PartDef& p : PARTS) {
        // Measured against the smallest half extent, so with round at most 1 the inner box cannot
        // turn negative. For the chest r = 0.35 * 0.11 = 0.0385, leaving an inner box of (0.1615,
        // 0.1165, 0.0715).
        float r = p.round * std::min(p.half.x, std::min(p.half.y, p.half.z));
        vec3 inner = p.half - vec3(r);
        for (int face = 0; face < 6; ++face) {
            // Face axes: which body axes s and t run along.
            vec3 probe_s, probe_t, dummy_c;
            vec2 dummy_uv;
            // Stepping one unit along s and then along t, and taking away the face's centre below,
            // leaves the body axis each of them moves on.
            face_point(face, 1, 0, probe_s, dummy_uv);
            face_point(face, 0, 1, probe_t, dummy_uv);
            (void)dummy_c;
            auto axis_of = [](vec3 v, int skip) {
                for (int a = 0; a < 3; ++a)
                    if (a != skip && v[a] != 0.0f) return a;
                return 0;
            };
            vec3 nrm;
            face_point(face, 0, 0, nrm, dummy_uv);
            int na = std::fabs(nrm.x) > 0 ? 0 : (std::fabs(nrm.y) > 0 ? 1 : 2);
            int sa = axis_of(probe_s - nrm, na), ta = axis_of(probe_t - nrm, na);
            // Grid lines where the rounding starts, plus the middle for the head's face.
            auto grid = [&](int axis) {
                // Share of the half extent that stays flat; for the chest along x it is 0.1615 /
                // 0.2 = 0.81.
                float k = inner[axis] / p.half[axis];
                // A shape rounded all over (the head) is a cube sphere of even rows.
                if (k < 0.25f) return std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
                return std::vector<float>{-1.0f, -k, k, 1.0f};
            };
            std::vector<float> gs = grid(sa), gt = grid(ta);
            Rect cr = cell_rect(strips, p, face);
            // Start of this face's own vertices; the indices below count from here.
            auto base = static_cast<uint16_t>(m.vertices.size());
            for (float t : gt)
                for (float s : gs) {
                    vec3 c;
                    vec2 uv;
                    face_point(face, s, t, c, uv);
                    vec3 P = c * p.half;
                    // The nearest point of the inner box. In the flat middle of a face only the
                    // normal's axis is clamped, so the normal stays straight. At a box corner all
                    // three axes are, and the normal points out diagonally.
                    vec3 Q = glm::clamp(P, -inner, inner);
                    vec3 d = P - Q;
                    // With a radius of zero P and Q coincide and there is no direction to
                    // normalize, so the face's own normal is used.
                    vec3 n = glm::length(d) > 1e-6f ? glm::normalize(d) : nrm;
                    Vertex v;
                    // At the chest's front corner n is 0.577 on each axis, so x ends at 0.1615 +
                    // 0.577 * 0.0385 = 0.184 instead of the box's 0.2.
                    v.pos = p.center + Q + n * r;
                    v.normal = n;
                    // The outermost grid lines fall exactly on the cell's border, where filtering
                    // also reads the padding next to it.
                    v.uv = {(static_cast<float>(cr.x) + uv.x * static_cast<float>(cr.w)) / TEX_W,
                            (static_cast<float>(cr.y) + uv.y * static_cast<float>(cr.h)) / TEX_H};
                    v.bone = p.bone;
                    m.vertices.push_back(v);
                }
            const size_t W = gs.size();
            for (size_t j = 0; j + 1 < gt.size(); ++j)
                for (size_t i = 0; i + 1 < W; ++i) {
                    // a is the quad's low corner, b one step along s, c one row along t and d
                    // both. Rows are W vertices long because the inner loop runs over s.
                    auto a = static_cast<uint16_t>(base + j * W + i);
                    auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + W),
                         d = static_cast<uint16_t>(a + W + 1);
                    // Counter-clockwise seen from outside.
                    m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
                }
        }
    }
    return m;
}

// ---- skins ---------------------------------------------------------------------

struct Rgb {
    // Channels run from 0 to 1; they are clamped only when written as bytes.
    float r, g, b;
};
// k = 0 gives a and k = 1 gives b. The stubble takes a red of 0.62 towards 0.25 by 0.35, giving
// 0.49.
Rgb mix(Rgb a, Rgb b, float k) { return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k}; }
Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// One character's look. The colours and flags are plain inputs to paint(), while style selects the
// details that are drawn by hand for one character.
struct SkinDef {
    // Also the name of the PNG file, without its ending.
    const char* id;
    Rgb skin, hair, top, top_trim, legs, shoes, eyes;
    // Changes only the sides and the back of the head; the fringe depends on style.
    bool long_hair;
    bool short_sleeves;
    bool shorts;
    int style;  // 0 criminal, 1 skater male, 2 skater female, 3 cyborg
};

constexpr SkinDef SKIN_DEFS[] = {
    {"criminalMaleA", {0.62f, 0.45f, 0.34f}, {0.07f, 0.06f, 0.06f}, {0.1f, 0.1f, 0.11f}, {0.85f, 0.85f, 0.82f},
     {0.16f, 0.2f, 0.32f}, {0.08f, 0.07f, 0.07f}, {0.15f, 0.1f, 0.05f}, false, false, false, 0},
    {"skaterMaleA", {0.93f, 0.76f, 0.64f}, {0.45f, 0.28f, 0.12f}, {0.95f, 0.5f, 0.12f}, {0.98f, 0.95f, 0.85f},
     {0.72f, 0.62f, 0.42f}, {0.8f, 0.12f, 0.1f}, {0.2f, 0.4f, 0.7f}, false, true, true, 1},
    {"skaterFemaleA", {0.45f, 0.3f, 0.2f}, {0.16f, 0.08f, 0.14f}, {0.1f, 0.62f, 0.6f}, {0.95f, 0.9f, 0.3f},
     {0.55f, 0.68f, 0.85f}, {0.96f, 0.96f, 0.96f}, {0.12f, 0.08f, 0.04f}, true, false, false, 2},
    {"cyborgFemaleA", {0.72f, 0.78f, 0.85f}, {0.9f, 0.92f, 0.95f}, {0.12f, 0.13f, 0.18f}, {0.1f, 0.95f, 0.95f},
     {0.2f, 0.21f, 0.27f}, {0.55f, 0.58f, 0.62f}, {1.0f, 0.15f, 0.1f}, true, false, false, 3},
};

// The border counts as inside. Radii are shares of the cell, so equal radii look round only on a
// square cell such as the head's, not on the chest's 40 by 32.
bool in_ellipse(float u, float v, float cu, float cv, float ru, float rv) {
    float a = (u - cu) / ru, b = (v - cv) / rv;
    return a * a + b * b <= 1.0f;
}

// Colour of one point of one face of one kind of part, u right and v down.
Rgb paint(const SkinDef& s, Kind kind, int face, float u, float v) {
    const bool side = face == FLeft || face == FRight;
    // A little shading noise so flat colours read as cloth.
    float grain = 0.96f + 0.04f * std::sin(u * 37.0f + v * 53.0f) * std::sin(v * 71.0f - u * 13.0f);
    // Within each case the first matching test returns, so details tested earlier lie on top of
    // those tested later. On the upright faces v = 0 is the upper edge of the part, and "v < x"
    // means the upper share of it.
    switch (kind) {
        case KHead: {
            Rgb c = s.skin;
            if (face == FTop) return s.hair;
            if (face == FBottom) return s.skin;
            if (face == FBack) {
                if (s.style == 2) return v < 0.98f ? s.hair : s.skin;
                return v < (s.long_hair ? 0.95f : 0.62f) ? s.hair : s.skin;
            }
            if (side) {
                float line = s.long_hair ? 0.92f : 0.35f;
                // u runs towards the back of the head on the left face but towards the front on
                // the right face, so the test is mirrored to find the back on both.
                bool behind_ear = (face == FLeft) ? u > 0.55f : u < 0.45f;
                // Short hair ends at 0.35 all the way across. Long hair does so only in front of
                // the ear and falls to 0.92 behind it.
                if (v < line && (s.long_hair ? (behind_ear || v < 0.35f) : true)) return s.hair;
                if (in_ellipse(u, v, 0.5f, 0.55f, 0.12f, 0.14f)) return scale(s.skin, 0.85f);  // ear
                if (s.style == 0 && v > 0.6f) c = mix(c, {0.25f, 0.2f, 0.18f}, 0.35f);       // stubble
                if (s.style == 3 && std::fabs(v - 0.7f) < 0.02f) return s.top_trim;         // seam
                return c;
            }
            // Front: the face.
            float fringe = s.style == 1 ? 0.3f : (s.style == 2 ? 0.26f : 0.2f);
            // The wave swings the hairline between 0.24 and 0.36, but the plain fringe test below
            // fills everything above 0.3. The visible edge therefore moves only between 0.3 and
            // 0.36.
            if (s.style == 1 && v < fringe + 0.06f * std::sin(u * 18.0f)) return s.hair;
            if (v < fringe) {
                if (s.style == 2 && u > 0.45f && v > 0.08f) return c;  // side parting
                return s.hair;
            }
            if (s.style == 0 && v > 0.8f) c = mix(c, {0.25f, 0.2f, 0.18f}, 0.35f);  // stubble
            // The front's u grows towards +x, the body's left, so 0.73 is the character's own left
            // eye.
            for (float eu : {0.27f, 0.73f}) {
                if (in_ellipse(u, v, eu, 0.64f, 0.08f, 0.065f)) {
                    if (s.style == 3 && eu > 0.5f) return s.eyes;  // the implant glows red
                    // The iris is tested before the white is returned, because its ellipse lies
                    // inside the larger one.
                    if (in_ellipse(u, v, eu, 0.65f, 0.04f, 0.05f)) return scale(s.eyes, 0.6f);
                    return {0.96f, 0.96f, 0.94f};
                }
                if (std::fabs(v - 0.53f) < 0.02f && std::fabs(u - eu) < 0.1f) return scale(s.hair, 0.8f);
            }
            // A slanted line whose u falls from 0.25 at v = 0.52 to 0.16 at v = 0.82. It comes
            // after the eyes and brows, so they cover it where they cross.
            if (s.style == 0 && std::fabs(u - 0.2f + (v - 0.7f) * 0.3f) < 0.014f && v > 0.52f && v < 0.82f)
                return {0.42f, 0.22f, 0.2f};  // scar
            if (s.style == 3 && std::fabs(u - 0.85f) < 0.014f && v > 0.7f) return s.top_trim;
            if (std::fabs(v - 0.88f) < 0.025f && std::fabs(u - 0.5f) < 0.12f)
                return s.style == 2 ? Rgb{0.7f, 0.18f, 0.3f} : scale(s.skin, 0.55f);  // mouth
            if (std::fabs(u - 0.5f) < 0.035f && v > 0.68f && v < 0.8f) return scale(s.skin, 0.86f);  // nose
            if (s.style == 2 && in_ellipse(u, v, 0.16f, 0.8f, 0.06f, 0.04f)) return mix(s.skin, {0.8f, 0.3f, 0.35f}, 0.35f);
            return c;
        }
        case KNeck:
            if (s.style == 0 && v < 0.5f) return s.top;  // collar
            if (s.style == 3 && std::fabs(v - 0.5f) < 0.1f) return s.top_trim;
            return s.skin;
        case KChest:
        case KBelly: {
            // The grain lies between 0.92 and 1, so it darkens the cloth slightly and cannot push
            // a colour above its set value.
            Rgb c = scale(s.top, grain);
            if (face == FTop && kind == KChest) return s.style == 0 ? s.top : s.top;
            if (s.style == 0) {
                // Open jacket over a light tee.
                if (face == FFront && std::fabs(u - 0.5f) < 0.22f) {
                    // The neck opening narrows as it goes down: half as wide at v = 0.2 (0.06 each
                    // side) as at the top (0.12).
                    if (kind == KChest && v < 0.22f && std::fabs(u - 0.5f) < 0.12f - v * 0.3f) return s.skin;
                    return scale(s.top_trim, grain);
                }
                // A thin strip on each side, from 0.22 to 0.26 off the middle, directly beside the
                // edge of the tee.
                if (face == FFront && std::fabs(std::fabs(u - 0.5f) - 0.24f) < 0.02f) return {0.25f, 0.25f, 0.27f};
                return c;
            }
            if (s.style == 1) {
                // Striped tee.
                int band = static_cast<int>((v + (kind == KBelly ? 1.0f : 0.0f)) * 5.0f);
                // The belly counts on from the chest's five bands, so the stripes keep alternating
                // over the join: the chest ends with band 4, plain, and the belly starts with band
                // 5, in the trim colour.
                if (band % 2 == 1) c = scale(s.top_trim, grain);
                if (face == FFront && kind == KChest && in_ellipse(u, v, 0.5f, 0.45f, 0.16f, 0.2f))
                    return {0.1f, 0.1f, 0.12f};  // logo
                if (face == FFront && kind == KChest && v < 0.1f && std::fabs(u - 0.5f) < 0.15f) return s.skin;
                return c;
            }
            if (s.style == 2) {
                // Hoodie with a front pocket and strings.
                if (kind == KBelly && face == FFront && u > 0.2f && u < 0.8f && v > 0.2f) return scale(s.top, 0.78f);
                // The nested distance makes two strings from one test, at u = 0.4 and u = 0.6.
                if (kind == KChest && face == FFront && v < 0.55f && std::fabs(std::fabs(u - 0.5f) - 0.1f) < 0.015f)
                    return s.top_trim;
                if (kind == KChest && face == FBack && v < 0.35f) return scale(s.top, 0.85f);  // hood
                if (kind == KBelly && v > 0.8f) return scale(s.top, 0.7f);
                return c;
            }
            // Bodysuit with glowing lines.
            if (face == FFront && kind == KChest && std::fabs(v - 0.6f + std::fabs(u - 0.5f) * 0.8f) < 0.03f)
                return s.top_trim;
            // Runs down the middle of the four upright faces of both chest and belly, so the line
            // continues across the two parts.
            if (std::fabs(u - 0.5f) < 0.02f && face != FTop && face != FBottom) return s.top_trim;
            if (face == FFront && kind == KChest && in_ellipse(u, v, 0.5f, 0.35f, 0.07f, 0.08f)) return s.top_trim;
            return c;
        }
        case KPelvis:
            if (v < 0.25f && face != FBottom) return s.style == 3 ? s.top_trim : Rgb{0.12f, 0.09f, 0.07f};  // belt
            if (face == FFront && v < 0.3f && std::fabs(u - 0.5f) < 0.06f) return {0.75f, 0.7f, 0.5f};
            return scale(s.legs, grain);
        case KUpperArm:
            if (s.short_sleeves) return v < 0.45f ? scale(s.top, grain) : s.skin;
            if (s.style == 3) return std::fabs(v - 0.5f) < 0.03f ? s.top_trim : Rgb{0.62f, 0.65f, 0.7f};
            return scale(s.top, grain);
        case KLowerArm:
            if (s.short_sleeves) return s.skin;
            if (s.style == 3) {
                if (side && std::fabs(u - 0.5f) < 0.06f) return s.top_trim;
                return Rgb{0.62f, 0.65f, 0.7f};
            }
            // The last 15 percent before the wrist.
            if (v > 0.85f) return s.style == 0 ? s.top_trim : scale(s.top, 0.75f);  // cuff
            return scale(s.top, grain);
        case KHand:
            if (s.style == 0) return {0.1f, 0.09f, 0.09f};  // gloves
            if (s.style == 3) return {0.7f, 0.72f, 0.76f};
            return s.skin;
        case KUpperLeg:
            // Shorts cover the thigh down to 0.78, and the lower leg has its own bare stretch
            // before the socks start at 0.62.
            if (s.shorts) return v < 0.78f ? scale(s.legs, grain) : s.skin;
            if (s.style == 2 && face == FFront && in_ellipse(u, v, 0.5f, 0.75f, 0.25f, 0.06f)) return s.skin;  // rip
            if (s.style == 3 && side && std::fabs(u - 0.5f) < 0.05f) return s.top_trim;
            return scale(s.legs, grain);
        case KLowerLeg:
            if (s.shorts) return v > 0.62f ? Rgb{0.95f, 0.95f, 0.95f} : s.skin;  // socks
            if (s.style == 3 && side && std::fabs(u - 0.5f) < 0.05f) return s.top_trim;
            // The lower end of the leg takes the shoe colour, so boot and foot read as one piece.
            if (s.style == 0 && v > 0.7f) return s.shoes;  // boots
            return scale(s.legs, grain);
        case KFoot: {
            if (face == FBottom) return {0.1f, 0.1f, 0.1f};
            // The sole's edge goes round the four upright faces; the top face is left out because
            // there v runs from heel to toe, not downward.
            if (v > 0.7f && face != FTop) return s.style == 1 || s.style == 2 ? Rgb{0.95f, 0.95f, 0.92f} : scale(s.shoes, 0.7f);
            if (s.style == 1 && side && std::fabs(v - 0.45f) < 0.1f) return {0.95f, 0.95f, 0.92f};
            if (face == FFront && s.style == 2) return scale(s.shoes, 0.85f);
            return s.shoes;
        }
        default:
            return s.skin;
    }
}

// Paints one skin as RGBA bytes, row by row from the top, over the same layout the mesh uses. The
// whole image is filled first, then each strip is painted over it.
std::vector<uint8_t> paint_skin(const SkinDef& s) {
    auto strips = layout_strips();
    // Unused texels carry the skin tone, so a stray sample never shows a hole.
    std::vector<uint8_t> px(static_cast<size_t>(TEX_W) * TEX_H * 4);
    auto put = [&](int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= TEX_W || y >= TEX_H) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * TEX_W + x) * 4];
        // Adding 0.5 rounds to the nearest byte instead of cutting off: 0.5 becomes 128 and 1
        // stays 255.
        auto b = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
        p[0] = b(c.r);
        p[1] = b(c.g);
        p[2] = b(c.b);
        p[3] = 255;
    };
    for (int y = 0; y < TEX_H; ++y)
        for (int x = 0; x < TEX_W; ++x) put(x, y, s.skin);
    std::array<bool, KindCount> done{};
    for (const PartDef& p : PARTS) {
        // Left and right limbs share a strip, so painting the second one would only repeat the
        // first.
        if (done[p.kind]) continue;
        done[p.kind] = true;
        for (int face = 0; face < 6; ++face) {
            Rect r = cell_rect(strips, p, face);
            // The padding repeats the cell's edge so mipmaps and filtering stay in colour.
            for (int y = -PAD; y < r.h + PAD; ++y)
                for (int x = -PAD; x < r.w + PAD; ++x) {
                    // Padding texels lie outside 0 to w - 1, and clamping gives them the colour of
                    // the nearest cell texel.
                    int cx = std::clamp(x, 0, r.w - 1), cy = std::clamp(y, 0, r.h - 1);
                    // Colours are taken at texel centres, so in a cell 40 wide u runs from 0.0125
                    // to 0.9875 and does not reach 0 or 1.
                    float u = (static_cast<float>(cx) + 0.5f) / static_cast<float>(r.w);
                    float v = (static_cast<float>(cy) + 0.5f) / static_cast<float>(r.h);
                    put(r.x + x, r.y + y, paint(s, p.kind, face, u, v));
                }
        }
    }
    return px;
}

// ---- clips -------------------------------------------------------------------------

struct Pose {
    // Turns relative to the parent bone, so a turn of the hips or chest carries everything below
    // it.
    std::array<quat, BoneCount> rot;
    vec3 hips_offset{0.0f};  // added to the hips' rest position
    // glm's constructor takes w first, so this is no rotation. Pose functions set only the bones
    // they move and rely on the rest standing still.
    Pose() { rot.fill(quat(1, 0, 0, 0)); }
};

// Angles are in radians. In a product such as rz(a) * rx(b) the right-hand turn is applied first.
quat rx(float a) { return glm::angleAxis(a, vec3(1, 0, 0)); }
quat ry(float a) { return glm::angleAxis(a, vec3(0, 1, 0)); }
quat rz(float a) { return glm::angleAxis(a, vec3(0, 0, 1)); }

// Swinging a limb forward (toward +z) is a negative turn about x.
constexpr float TAU = 6.28318530718f;

// One breath per clip. Every term has the same value at t = 0 and t = length, which a new term
// must keep for the loop to close.
Pose idle_pose(float t, float length) {
    Pose p;
    float w = TAU * t / length;
    float breathe = std::sin(w);
    p.hips_offset = {0.0f, -0.006f * (1.0f - std::cos(w)), 0.0f};
    p.rot[Spine] = rx(0.02f * breathe);
    p.rot[UpperChest] = rx(-0.03f * breathe);
    p.rot[Neck] = rx(0.01f * breathe);
    // The half-speed turn still closes, since its sine is zero at both ends; the head looks to one
    // side and comes back.
    p.rot[Head] = rx(0.02f * std::sin(w + 0.6f)) * ry(0.05f * std::sin(w * 0.5f));
    // A positive turn about z moves a hanging arm towards +x, outward for the left arm; the right
    // arm needs the opposite sign.
    p.rot[LeftUpperArm] = rz(0.1f + 0.02f * breathe) * rx(-0.03f * breathe);
    p.rot[RightUpperArm] = rz(-0.1f - 0.02f * breathe) * rx(0.03f * breathe);
    p.rot[LeftLowerArm] = rx(-0.12f);
    p.rot[RightLowerArm] = rx(-0.12f);
    p.rot[LeftUpperLeg] = rx(0.0f);
    return p;
}

// One cycle is two steps. The right limbs repeat the left ones half a cycle later, by flipping the
// sign of the sine.
Pose run_pose(float t, float length) {
    Pose p;
    float w = TAU * t / length;
    float s = std::sin(w), c = std::cos(w);
    // Two footfalls a cycle: the body bobs twice.
    p.hips_offset = {0.0f, -0.05f + 0.04f * std::fabs(c), 0.0f};
    p.rot[Hips] = ry(0.12f * s) * rx(0.18f);
    p.rot[Spine] = rx(0.08f);
    // The chest turns against the hips. With the head's turn they add up to 0.12 - 0.2 + 0.08 = 0,
    // so the face keeps about straight ahead; the head's tilt of -0.22 likewise undoes most of the
    // forward lean.
    p.rot[UpperChest] = ry(-0.2f * s);
    p.rot[Head] = rx(-0.22f) * ry(0.08f * s);
    // The thigh swings 0.95 forward but only 0.75 back, because of the constant -0.1.
    p.rot[LeftUpperLeg] = rx(-0.85f * s - 0.1f);
    p.rot[RightUpperLeg] = rx(0.85f * s - 0.1f);
    // The knee folds most while the leg swings forward.
    p.rot[LeftLowerLeg] = rx(0.25f + 0.95f * std::max(0.0f, std::sin(w + 1.2f)));
    // The knee goes from 0.25 to 1.2 and is not straightened further. The negated sine is the left
    // knee's wave, half a cycle on.
    p.rot[RightLowerLeg] = rx(0.25f + 0.95f * std::max(0.0f, -std::sin(w + 1.2f)));
    p.rot[LeftFoot] = rx(-0.25f * s);
    p.rot[RightFoot] = rx(0.25f * s);
    // The same sine with the sign opposite to the leg on this side, so arm and leg swing against
    // each other.
    p.rot[LeftUpperArm] = rz(0.12f) * rx(0.75f * s);
    p.rot[RightUpperArm] = rz(-0.12f) * rx(-0.75f * s);
    p.rot[LeftLowerArm] = rx(-1.25f);
    p.rot[RightLowerArm] = rx(-1.25f);
    return p;
}

// Eases from 0 at a to 1 at b and holds those values outside. b must differ from a, as their
// difference divides. A quarter of the way gives 0.0625 * 2.5 = 0.16, halfway gives 0.5.
float smooth(float a, float b, float x) {
    float k = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return k * k * (3.0f - 2.0f * k);
}

// The times are fixed seconds, not shares of the length, so the clip must last at least 1.05 for
// the landing crouch to end.
Pose jump_pose(float t, float /*length*/) {
    Pose p;
    // Crouch, push off, tuck in the air, reach down and land, stand up.
    float crouch = smooth(0.0f, 0.15f, t) * (1.0f - smooth(0.15f, 0.3f, t)) + smooth(0.75f, 0.85f, t) * (1.0f - smooth(0.85f, 1.05f, t));
    // Product of a rise and a fall: 0 until 0.25, fully 1 from 0.45 to 0.55, back to 0 at 0.8.
    float tuck = smooth(0.25f, 0.45f, t) * (1.0f - smooth(0.55f, 0.8f, t));
    float arms_up = smooth(0.15f, 0.3f, t) * (1.0f - smooth(0.6f, 0.9f, t));
    // The hips only sink below their rest height, by 0.22 at t = 0.15 and t = 0.85. The clip
    // itself holds no rise into the air.
    p.hips_offset = {0.0f, -0.22f * crouch, 0.0f};
    p.rot[Hips] = rx(0.25f * crouch);
    p.rot[Spine] = rx(0.1f * crouch + 0.15f * tuck);
    p.rot[Head] = rx(-0.15f * crouch);
    for (int side = 0; side < 2; ++side) {
        int ul = side ? RightUpperLeg : LeftUpperLeg, ll = side ? RightLowerLeg : LeftLowerLeg;
        int ua = side ? RightUpperArm : LeftUpperArm, la = side ? RightLowerArm : LeftLowerArm;
        // Only the sideways turn of the arms is mirrored; bends about x are the same on both
        // sides.
        float sign = side ? -1.0f : 1.0f;
        p.rot[ul] = rx(-0.7f * crouch - 0.9f * tuck);
        p.rot[ll] = rx(1.3f * crouch + 1.5f * tuck);
        p.rot[ua] = rz(sign * (0.15f + 0.9f * arms_up)) * rx(-1.9f * arms_up + 0.5f * crouch);
        p.rot[la] = rx(-0.4f - 0.4f * tuck);
    }
    p.rot[LeftFoot] = rx(-0.4f * crouch);
    p.rot[RightFoot] = rx(-0.4f * crouch);
    return p;
}

struct ClipDef {
    const char* file;
    const char* name;
    float length;
    // Must be at least 2, as the key spacing divides by samples - 1.
    int samples;  // keys over the clip, both ends included
    // Called with a key's time and the clip's length, both in seconds.
    std::function<Pose(float, float)> pose;
};

// ---- glTF 2.0 writer ----------------------------------------------------------------

struct Glb {
    // Collects one file: the JSON tree in doc and all binary data in bin. view() and accessor()
    // append and answer the new entry's index, by which later JSON refers to it, so data must be
    // added before what uses it.
    json doc;
    std::vector<uint8_t> bin;

    Glb() {
        doc["asset"] = {{"version", "2.0"}, {"generator", "gen_humanoid"}};
        doc["buffers"] = json::array();
        doc["bufferViews"] = json::array();
        doc["accessors"] = json::array();
    }

    // Starts every view on a multiple of four, as glTF wants offsets that fit the component size.
    void align() {
        while (bin.size() % 4) bin.push_back(0);
    }
    // Copies the bytes, so the caller's array need not outlive the call. A target of 0 is left out
    // of the JSON, as for matrices and animation keys, which are not vertex or index data.
    int view(const void* data, size_t bytes, int target = 0) {
        align();
        size_t off = bin.size();
        bin.resize(off + bytes);
        std::memcpy(bin.data() + off, data, bytes);
        json v = {{"buffer", 0}, {"byteOffset", off}, {"byteLength", bytes}};
        if (target) v["target"] = target;
        doc["bufferViews"].push_back(v);
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    int accessor(int view_index, int component, size_t count, const char* type, json min = nullptr,
                 json max = nullptr) {
        json a = {{"bufferView", view_index}, {"componentType", component}, {"count", count}, {"type", type}};
        if (!min.is_null()) a["min"] = min;
        if (!max.is_null()) a["max"] = max;
        doc["accessors"].push_back(a);
        return static_cast<int>(doc["accessors"].size()) - 1;
    }
    // f must hold count * comps values, element after element. glTF requires bounds for positions
    // and for animation key times, so those calls ask for them.
    int floats(const std::vector<float>& f, size_t count, const char* type, int comps, bool bounds, int target = 0) {
        int v = view(f.data(), f.size() * sizeof(float), target);
        json mn = nullptr, mx = nullptr;
        if (bounds) {
            mn = json::array();
            mx = json::array();
            for (int c = 0; c < comps; ++c) {
                float lo = 1e30f, hi = -1e30f;
                for (size_t i = 0; i < count; ++i) {
                    lo = std::min(lo, f[i * comps + c]);
                    hi = std::max(hi, f[i * comps + c]);
                }
                mn.push_back(lo);
                mx.push_back(hi);
            }
        }
        return accessor(v, 5126, count, type, mn, mx);
    }

    // Call it once, last: it adds the buffer entry, whose length is known only when all data is
    // in.
    bool write(const std::string& path) {
        align();
        doc["buffers"].push_back({{"byteLength", bin.size()}});
        // The JSON is then filled up with spaces, which keep it valid, because GLB chunks must end
        // on a multiple of four.
        std::string text = doc.dump();
        while (text.size() % 4) text.push_back(' ');
        // Writes the low byte first whatever the machine's own order, so 0x46546C67 comes out as
        // the letters g, l, T, F.
        auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        std::vector<uint8_t> out;
        u32(out, 0x46546C67);  // "glTF"
        u32(out, 2);
        // Whole file: 12 bytes of header, then 8 bytes of chunk header before each of the two
        // chunks.
        u32(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
        u32(out, static_cast<uint32_t>(text.size()));
        u32(out, 0x4E4F534A);  // "JSON"
        out.insert(out.end(), text.begin(), text.end());
        u32(out, static_cast<uint32_t>(bin.size()));
        u32(out, 0x004E4942);  // "BIN"
        out.insert(out.end(), bin.begin(), bin.end());
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // If the file could not be opened, the stream is already in a failed state, the write does
        // nothing and this is false.
        return static_cast<bool>(f);
    }
};

// Node 0 is "Root" (the armature); bone b is node 1 + b. Answers the bone nodes' indices.
void add_skeleton_nodes(Glb& g) {
    // Replaces any nodes in the document, so call it before adding others. Model and clips both
    // use it, which gives their bones the same names and node numbers.
    json nodes = json::array();
    json root = {{"name", "Root"}, {"children", json::array({1})}};
    nodes.push_back(root);
    for (int b = 0; b < BoneCount; ++b) {
        vec3 o = bone_offset(b);
        json n = {{"name", BONES[b].name}, {"translation", {o.x, o.y, o.z}}};
        json kids = json::array();
        for (int c = 0; c < BoneCount; ++c)
            if (BONES[c].parent == b) kids.push_back(1 + c);
        // Bones without children leave the key out, since glTF does not allow an empty list.
        if (!kids.empty()) n["children"] = kids;
        nodes.push_back(n);
    }
    g.doc["nodes"] = nodes;
    g.doc["scenes"] = json::array({{{"nodes", json::array({0})}}});
    g.doc["scene"] = 0;
}

bool write_model(const std::string& path) {
    Glb g;
    add_skeleton_nodes(g);
    BodyMesh body = build_body();
    std::vector<float> pos, nrm, uv, wts;
    std::vector<uint16_t> joints;
    for (const Vertex& v : body.vertices) {
        pos.insert(pos.end(), {v.pos.x, v.pos.y, v.pos.z});
        nrm.insert(nrm.end(), {v.normal.x, v.normal.y, v.normal.z});
        uv.insert(uv.end(), {v.uv.x, v.uv.y});
        // glTF wants four joints per vertex; the last three have weight 0. The number counts
        // within the skin's joint list, so it is the bone itself and not node 1 + bone.
        joints.insert(joints.end(), {static_cast<uint16_t>(v.bone), 0, 0, 0});
        wts.insert(wts.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    size_t n = body.vertices.size();
    int a_pos = g.floats(pos, n, "VEC3", 3, true, 34962);
    int a_nrm = g.floats(nrm, n, "VEC3", 3, false, 34962);
    int a_uv = g.floats(uv, n, "VEC2", 2, false, 34962);
    int a_wts = g.floats(wts, n, "VEC4", 4, false, 34962);
    int a_jnt = g.accessor(g.view(joints.data(), joints.size() * 2, 34962), 5123, n, "VEC4");
    int a_idx = g.accessor(g.view(body.indices.data(), body.indices.size() * 2, 34963), 5123, body.indices.size(),
                           "SCALAR");
    // Inverse bind matrices: bones carry no rest rotation, so each is a plain shift.
    std::vector<float> ibm;
    for (int b = 0; b < BoneCount; ++b) {
        vec3 p = BONES[b].pivot;
        // glTF stores matrices column by column, so the shift stands in the last four values. It
        // takes a vertex from body space to the bone's own; for the head it is -1.40 in y.
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p.x, -p.y, -p.z, 1};
        ibm.insert(ibm.end(), m, m + 16);
    }
    int a_ibm = g.floats(ibm, BoneCount, "MAT4", 16, false);

    g.doc["materials"] = json::array(
        {{{"name", "Skin"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.9}}}}});
    g.doc["meshes"] = json::array({{{"name", "Body"},
                                    {"primitives", json::array({{{"attributes",
                                                                  {{"POSITION", a_pos},
                                                                   {"NORMAL", a_nrm},
                                                                   {"TEXCOORD_0", a_uv},
                                                                   {"JOINTS_0", a_jnt},
                                                                   {"WEIGHTS_0", a_wts}}},
                                                                 {"indices", a_idx},
                                                                 {"material", 0}}})}}});
    json joint_nodes = json::array();
    // Must stay in enum order, because the vertex joints and the inverse bind matrices both count
    // in it.
    for (int b = 0; b < BoneCount; ++b) joint_nodes.push_back(1 + b);
    g.doc["skins"] = json::array({{{"name", "Skeleton"}, {"joints", joint_nodes}, {"inverseBindMatrices", a_ibm}, {"skeleton", 1}}});
    int body_node = static_cast<int>(g.doc["nodes"].size());
    g.doc["nodes"].push_back({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    // The body hangs under Root beside the hips, since a node outside the scene's tree would not
    // be shown.
    g.doc["nodes"][0]["children"].push_back(body_node);
    return g.write(path);
}

// Samples the pose function at evenly spaced times and writes the skeleton with one animation. The
// idle's 25 keys over 2.4 s lie 0.1 s apart.
bool write_clip(const std::string& path, const ClipDef& clip) {
    Glb g;
    add_skeleton_nodes(g);
    std::vector<float> times;
    for (int i = 0; i < clip.samples; ++i)
        times.push_back(clip.length * static_cast<float>(i) / static_cast<float>(clip.samples - 1));
    std::vector<Pose> poses;
    for (float t : times) poses.push_back(clip.pose(t, clip.length));
    // Looping clips end exactly where they start.
    int a_time = g.floats(times, times.size(), "SCALAR", 1, true);
    json samplers = json::array(), channels = json::array();
    // Every bone gets a channel, even one the pose leaves at rest, so each clip states the full
    // pose.
    for (int b = 0; b < BoneCount; ++b) {
        std::vector<float> r;
        for (const Pose& p : poses) {
            quat q = glm::normalize(p.rot[b]);
            // glTF stores w last, unlike glm's constructor.
            r.insert(r.end(), {q.x, q.y, q.z, q.w});
        }
        int a = g.floats(r, poses.size(), "VEC4", 4, false);
        samplers.push_back({{"input", a_time}, {"output", a}, {"interpolation", "LINEAR"}});
        channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", 1 + b}, {"path", "rotation"}}}});
    }
    std::vector<float> tr;
    for (const Pose& p : poses) {
        // An animated translation replaces the node's own, so the rest position has to be added
        // in. At the jump's deepest crouch y is 0.90 - 0.22 = 0.68.
        vec3 o = bone_offset(Hips) + p.hips_offset;
        tr.insert(tr.end(), {o.x, o.y, o.z});
    }
    int a_tr = g.floats(tr, poses.size(), "VEC3", 3, false);
    samplers.push_back({{"input", a_time}, {"output", a_tr}, {"interpolation", "LINEAR"}});
    channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", 1 + Hips}, {"path", "translation"}}}});
    g.doc["animations"] = json::array({{{"name", clip.name}, {"samplers", samplers}, {"channels", channels}}});
    return g.write(path);
}

}  // namespace

// Answers 2 when the folder argument is missing and 1 when a folder or file could not be written.
// Files written before a failure stay in place.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: gen_humanoid <carpeta de salida>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "[humanoide] no se pudo crear %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = write_model(dir + "/characterMedium.glb");
    // Run at speed 1 carries the body about 8 m/s: two strides of 2.4 m in 0.6 s.
    const ClipDef clips[] = {
        {"idle.glb", "Root|Idle", 2.4f, 25, idle_pose},
        {"run.glb", "Root|Run", 0.6f, 17, run_pose},
        {"jump.glb", "Root|Jump", 1.1f, 23, jump_pose},
    };
    // The writer stands before "&& ok", so the remaining files are still tried after one fails.
    for (const ClipDef& c : clips) ok = write_clip(dir + "/" + c.file, c) && ok;
    for (const SkinDef& s : SKIN_DEFS) {
        std::vector<uint8_t> px = paint_skin(s);
        std::string p = dir + "/" + s.id + ".png";
        ok = stbi_write_png(p.c_str(), TEX_W, TEX_H, 4, px.data(), TEX_W * 4) != 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "[humanoide] no se pudieron escribir los archivos en %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
