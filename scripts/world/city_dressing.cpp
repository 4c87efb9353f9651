// The streets lived in: wear on the asphalt, one piece of street furniture per
// block and graffiti tags on the building walls. Each pass has its own
// generator; only the vendors' skins draw from the world's global one.
#include <cmath>
#include <numbers>
#include <string>

#include "world/city.h"
#include "world/look.h"
#include "people/character.h"
#include "os/random.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"

namespace vq {

using eng::Color;
using eng::Mat3;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr uint64_t WEAR_SEED = 99;
constexpr uint64_t FURNITURE_SEED = 777;
constexpr uint64_t GRAFFITI_SEED = 1312;
constexpr size_t MAX_TAGS = 60;

constexpr const char* TAGS[] = {"SOMBRA", "KRAZY", "ZETA 13", "CUERVOS", "NEÓN", "PUERTO",
                                "REY",    "TOXIC", "BOOM",    "VANDAL",  "LOCO", "S.P."};

constexpr Color METAL{0.3f, 0.32f, 0.33f};
constexpr Color SHELTER_GLASS{0.7f, 0.85f, 0.95f, 0.25f};
constexpr Color WOOD{0.5f, 0.35f, 0.2f};
constexpr Color STOP_BLUE{0.15f, 0.35f, 0.75f};
constexpr Color CART_WHITE{0.85f, 0.85f, 0.87f};
constexpr Color CART_BAND{0.85f, 0.15f, 0.1f};
constexpr Color CART_POLE{0.8f, 0.8f, 0.8f};
constexpr Color KIOSK{0.15f, 0.4f, 0.25f};
constexpr Color KIOSK_ROOF{0.12f, 0.3f, 0.2f};
constexpr Color BOOTH_GLASS{0.75f, 0.78f, 0.8f, 0.35f};
constexpr Color BOOTH_TOP{0.1f, 0.35f, 0.7f};

// Converts hue, saturation and value to RGB. The hue wraps, so values outside 0 to 1 are accepted:
// c is the spread between the strongest and weakest channel, x the channel in between and m the
// offset that lifts the result to v. For h 0.5, s 0.6, v 0.9, c and x are 0.54, m is 0.36 and k is
// 3, giving (0.36, 0.9, 0.9).
Color hsv_colour(float h, float s, float v) {
    h = h - std::floor(h);
    const float c = v * s, x = c * (1.0f - std::fabs(std::fmod(h * 6.0f, 2.0f) - 1.0f)), m = v - c;
    // The modulo catches a hue that rounds up to exactly 1, as a tiny negative one does; k would
    // otherwise be 6 and read past the table.
    const int k = static_cast<int>(h * 6.0f) % 6;
    const float rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    return {rgb[k][0] + m, rgb[k][1] + m, rgb[k][2] + m};
}

float uni(eng::Random& r, double a, double b) { return static_cast<float>(r.uniform(a, b)); }

// The caller tests this before drawing, so a block refused here uses no random numbers; changing
// the list therefore shifts the furniture of the blocks that follow it.
bool furnished(int bx, int bz) {
    // The chop shop's yard and the two parks.
    return !((bx == 5 && bz == 5) || (bx == 4 && bz == 4) || (bx == 6 && bz == 1));
}

std::string broken_lines(std::string s) {
    for (char& ch : s)
        if (ch == ' ') ch = '\n';
    return s;
}

}  // namespace

// ---- street wear -------------------------------------------------------------------------

void city::_street_wear() {
    eng::Random r(WEAR_SEED);
    std::vector<Transform3D> holes, patches, stains;
    // There is one more road line than there are blocks, hence the inclusive bound; p serves as z
    // for the street running along x and as x for the one running along z.
    for (int i = 0; i <= BLOCKS; ++i) {
        const float p = road_line(i);
        for (int b = 0; b < BLOCKS; ++b) {
            const float a = CELL * b + ROAD + uni(r, 8.0, 48.0);
            const float off = uni(r, -3.5, 3.5);
            holes.push_back({Mat3(1.0f), r.chance(0.5) ? Vec3(a, 0.045f, p + off) : Vec3(p + off, 0.045f, a)});
            for (int k = 0; k < 2; ++k) {
                const float t = CELL * b + ROAD + uni(r, 2.0, 54.0);
                const float sx = uni(r, 1.5, 5.0), sz = uni(r, 1.0, 3.0);
                const float turn = PI * static_cast<float>(r.randf());
                const float lat = p + uni(r, -5.0, 5.0);
                const Vec3 at = k == 0 ? Vec3(t, 0.043f, lat) : Vec3(lat, 0.043f, t);
                const bool patch = r.chance(0.6);
                const float f = patch ? 1.0f : 0.6f;
                Mat3 basis = eng::basis_from_euler({0.0f, turn, 0.0f});
                // Only the x and z axes are scaled, so the thickness given to _multi survives. The
                // batch box is 1 by 1 m, so a stain drawn as 3 by 2 ends up 1.8 by 1.2 after the
                // factor 0.6.
                basis[0] *= sx * f;
                basis[2] *= sz * f;
                (patch ? patches : stains).push_back({basis, at});
            }
        }
    }
    // The heights keep the tops in separate planes where marks overlap: stains end at 0.045,
    // patches at 0.0455 and these discs at 0.055.
    _multi(holes, {}, look::plain({0.2f, 0.19f, 0.18f}, 0.5f, 0.7f), eng::Mesh::cylinder(0.45f, 0.45f, 0.02f, 16));
    _multi(patches, {1.0f, 0.005f, 1.0f}, look::plain({0.11f, 0.11f, 0.115f}, 0.9f));
    _multi(stains, {1.0f, 0.004f, 1.0f}, look::plain({0.05f, 0.05f, 0.06f}, 0.15f, 0.3f));
}

// ---- street furniture ----------------------------------------------------------------------

void city::_street_furniture() {
    eng::Random r(FURNITURE_SEED);
    for (int bx = 0; bx < BLOCKS; ++bx)
        for (int bz = 0; bz < BLOCKS; ++bz) {
            if (!furnished(bx, bz)) continue;
            // Kinds 0 and 1 both mean a shelter, so it turns up in two of five cases. How many
            // draws follow t depends on the kind: one for a shelter's advert, eight for a
            // newsstand, none from r for the others.
            const uint32_t kind = r.index(5);
            const float t = uni(r, 10.0, 46.0);
            // 2.2 m inside the block's +z edge, open toward the street.
            const Vec3 at = block_origin(bx, bz) + Vec3(t, 0.08f, 53.8f);
            // The parts below take positions relative to this node, so dropping it later removes
            // them together.
            auto* piece = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Furniture")));
            piece->set_position(at);

            if (kind <= 1) {
                piece->set_name("Shelter");
                _box({4.2f, 0.12f, 1.7f}, {0.0f, 2.6f, 0.0f}, METAL, false, 0.0f, 1, piece);
                _box({4.0f, 2.3f, 0.06f}, {0.0f, 1.3f, -0.75f}, SHELTER_GLASS, true, 0.0f, 1, piece);
                _box({0.06f, 2.3f, 1.5f}, {-2.0f, 1.3f, 0.0f}, SHELTER_GLASS, false, 0.0f, 1, piece);
                for (float x : {-2.05f, 2.05f}) _box({0.1f, 2.6f, 0.1f}, {x, 1.3f, -0.8f}, METAL, false, 0.0f, 1, piece);
                _box({2.6f, 0.08f, 0.5f}, {0.2f, 0.5f, -0.4f}, WOOD, false, 0.0f, 1, piece);
                const AdRow& ad = ADS[r.index(static_cast<uint32_t>(std::size(ADS)))];
                _box({1.3f, 1.9f, 0.12f}, {2.0f, 1.3f, 0.1f}, METAL, true, 0.0f, 1, piece);
                // The frame's front face is at z 0.16; the lit panel fills 0.16 to 0.18 and the
                // text floats at 0.19, so none hides another.
                _box({1.1f, 1.7f, 0.02f}, {2.0f, 1.3f, 0.17f}, look::lighten(ad.color, 0.2f), false, 1.2f, 1, piece);
                auto* brand = _text3d(broken_lines(ad.brand), {2.0f, 1.5f, 0.19f}, {1, 1, 1}, piece);
                brand->font_size = 48;
                brand->pixel_size = 0.006f;
                brand->outline_size = 8;
                _box({0.08f, 2.8f, 0.08f}, {-2.6f, 1.4f, 0.6f}, METAL, false, 0.0f, 1, piece);
                _box({0.7f, 0.5f, 0.05f}, {-2.6f, 2.7f, 0.6f}, STOP_BLUE, false, 0.6f, 1, piece);
            } else if (kind == 2) {
                piece->set_name("Cart");
                _box({2.0f, 1.0f, 1.0f}, {0.0f, 0.75f, 0.0f}, CART_WHITE, true, 0.0f, 1, piece);
                _box({2.02f, 0.25f, 1.02f}, {0.0f, 0.95f, 0.0f}, CART_BAND, false, 0.0f, 1, piece);
                _cyl(0.05f, 2.4f, {0.0f, 1.5f, 0.0f}, CART_POLE, false, 0.0f, piece);
                _place_m(eng::Mesh::cylinder(0.05f, 1.4f, 0.5f, 8), std::nullopt, {0.0f, 2.75f, 0.0f},
                         look::plain({1.0f, 0.85f, 0.2f}, 0.8f), 1, piece, true);
                // The vendor's skin is the one global draw of these passes.
                character* vendor = _clerk(at + Vec3(0.0f, 0.0f, 0.9f));
                vendor->set_name("Vendor");
                vendor->set_rotation({0.0f, 0.0f, 0.0f});
                // The vendor is the city's own child, placed in world coordinates, so removing
                // piece would leave them standing; hence this separate test.
                if (in_podium(at.x, at.z)) remove_child(vendor);
            } else if (kind == 3) {
                piece->set_name("Newsstand");
                _box({2.4f, 2.4f, 1.6f}, {0.0f, 1.2f, -0.2f}, KIOSK, true, 0.0f, 1, piece);
                _box({2.8f, 0.12f, 2.2f}, {0.0f, 2.5f, 0.1f}, KIOSK_ROOF, false, 0.0f, 1, piece);
                // Two rows of four covers just in front of the kiosk's face at z 0.6. For k 5 the
                // column is 1 and the row 1, giving x -0.3 and y 1.75.
                for (int k = 0; k < 8; ++k) {
                    const Color c = hsv_colour(static_cast<float>(r.randf()), 0.6f, 0.9f);
                    _box({0.24f, 0.32f, 0.03f}, {-0.9f + 0.6f * static_cast<float>(k % 4), 1.3f + 0.45f * static_cast<float>(k / 4), 0.62f},
                         c, false, 0.0f, 1, piece);
                }
            } else {
                piece->set_name("Booth");
                _box({1.0f, 2.3f, 1.0f}, {0.0f, 1.15f, 0.0f}, BOOTH_GLASS, true, 0.0f, 1, piece);
                _box({1.05f, 0.25f, 1.05f}, {0.0f, 2.35f, 0.0f}, BOOTH_TOP, false, 0.8f, 1, piece);
                _box({0.35f, 0.5f, 0.15f}, {0.0f, 1.4f, -0.4f}, METAL, false, 0.0f, 1, piece);
            }
            // Built for its draws, then dropped when it would stand inside a landmark's podium.
            if (in_podium(at.x, at.z)) remove_child(piece);
        }
}

// ---- graffiti -------------------------------------------------------------------------------

void city::_graffiti() {
    eng::Random r(GRAFFITI_SEED);
    size_t tags = 0;
    // Needs roofs filled beforehand; its order matters too, since the draws are handed out
    // building by building.
    for (const RoofRecord& roof : roofs) {
        if (tags >= MAX_TAGS) break;  // no further draw once the wall space is used up
        if (r.randf() > 0.35) continue;
        const float side = r.chance(0.5) ? 1.0f : -1.0f;
        const char* text = TAGS[r.index(static_cast<uint32_t>(std::size(TAGS)))];
        const float px = uni(r, 0.01, 0.016);
        const Color fill = hsv_colour(static_cast<float>(r.randf()), 0.85f, 1.0f);
        const Color edge = hsv_colour(static_cast<float>(r.randf()), 0.7f, 0.25f);
        // Keeps the tag's centre within the middle 60 percent of the wall's width and 8 cm outside
        // its face. With dd 20 and side -1, z is roof.pos.z - 10.08.
        const Vec3 at = roof.pos + Vec3(uni(r, -0.3 * roof.ww, 0.3 * roof.ww), uni(r, 1.4, 2.4),
                                        side * (roof.dd * 0.5f + 0.08f));
        const float roll = uni(r, -0.12, 0.12);

        auto* tag = _text3d(text, at, fill, this);
        tag->set_name("Graffiti");
        tag->font_size = 150;
        tag->pixel_size = px;
        tag->outline_size = 24;
        tag->outline_modulate = edge;
        tag->font_families = {"Impact", "Arial Black"};
        tag->italic = true;
        tag->shaded = true;
        // On the -z wall the text is turned half round so that it reads from outside; the roll
        // tilts it by up to about 7 degrees.
        tag->set_rotation({0.0f, side < 0.0f ? PI : 0.0f, roll});
        ++tags;
    }
    // Records the generator's draw count after the loop, so skipped roofs are included.
    graffiti_draws = r.draws();
}

}  // namespace vq
