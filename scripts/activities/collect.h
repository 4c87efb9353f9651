#pragma once
// Collectibles: graffiti on the sidewalks, photo spots, the beach shooting
// gallery and the locked container on the port quay.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "root/activity.h"

namespace vq {

class target;

class collect : public activity {
public:
    collect() : activity("Collect") {}

    static constexpr int N_TAGS = 15;
    static constexpr int N_PHOTOS = 6;
    static constexpr uint64_t TAG_SEED = 6262;
    static constexpr double TAG_HOLD = 3.0;
    static constexpr double TAG_REACH = 2.5;
    static constexpr double SPRAY_EVERY = 0.12;
    static constexpr int64_t TAG_PAY = 300, ALL_TAGS_PAY = 10000;
    static constexpr size_t NAME_CUT = 10;

    static constexpr double PHOTO_REACH = 70.0;
    static constexpr int64_t PHOTO_PAY = 800, ALL_PHOTOS_PAY = 5000;

    static constexpr int64_t GALLERY_PRICE = 200;
    static constexpr double GALLERY_TIME = 30.0;
    static constexpr double TARGET_LIFE = 2.6;
    static constexpr int64_t HIT_PAY = 100, BONUS_HITS = 20, BONUS_PAY = 2000;

    static constexpr double CONT_HOLD = 6.0;
    static constexpr double CONT_REACH = 3.0;
    static constexpr int64_t CONT_COOLDOWN = 600;
    static constexpr int CONT_STARS = 3;

    static constexpr eng::Color PINK{1.0f, 0.35f, 0.75f};
    static constexpr eng::Color LIGHT_BLUE{0.55f, 0.8f, 1.0f};
    static constexpr eng::Color ORANGE{1.0f, 0.6f, 0.15f};
    static constexpr eng::Color AMBER{1.0f, 0.75f, 0.2f};

    struct Goods {
        const char* what;
        int64_t value;
    };
    static constexpr std::array<Goods, 5> GOODS{{{"televisores", 3000},
                                                 {"motos de agua desmontadas", 5000},
                                                 {"perfumes caros", 4000},
                                                 {"relojes de lujo", 8000},
                                                 {"zapatillas de marca", 3500}}};

    struct GraffitiTag {
        eng::Vec3 pos{0.0f};
        eng::Weak<eng::Node3D> node;
        int i = 0;
    };
    struct PhotoSpot {
        std::string name;
        eng::Vec3 pos{0.0f};
    };
    struct GalleryTarget {
        eng::Weak<vq::target> node;
        double age = 0.0;
    };
    struct ShootingGallery {
        double t = GALLERY_TIME;
        int hits = 0;
        eng::Vec3 base{0.0f};
        double spawn = 0.0;
        std::vector<GalleryTarget> targets;
    };
    struct PortContainer {
        eng::Vec3 pos{0.0f};
        eng::Weak<eng::Node3D> node;
    };

    // Only the spots not yet signed.
    std::vector<GraffitiTag> tags;
    // Empty until the frame after creation.
    std::vector<PhotoSpot> photos;
    std::optional<ShootingGallery> gallery;
    std::optional<PortContainer> cont;
    double tag_t = 0.0;
    double spray_t = 0.0;
    double cont_t = 0.0;
    // Signatures made in this run; they are not saved.
    std::vector<eng::Weak<eng::Node3D>> signatures;

    // Where every spot lies, signed or not: a generator of its own, so nothing moves them.
    static std::array<eng::Vec3, N_TAGS> tag_spots();
    // The first n code points of a text; broken bytes are dropped.
    static std::string cut_name(const std::string& name, size_t n = NAME_CUT);
    static int64_t gallery_prize(int hits) { return HIT_PAY * hits + (hits >= BONUS_HITS ? BONUS_PAY : 0); }

    std::optional<PlaceItem> gallery_item();
    void start_gallery();
    void on_target_hit(eng::Node* target);
    // A photo was saved: the photo challenge rewards one taken near its spots.
    void on_photo();
    // How many of the n lowest bits of a stats mask are set.
    int count(const std::string& key, int n) const;

    void tick(double delta) override;
    void _ready() override;

    void _build_photos();
    void _container(double delta);
    void _gallery(double delta);
    void _graffiti(double delta);
    void _sign(GraffitiTag& tag);
    void _place_container();
    void _open_container();
    void _end_gallery();
    void _clear_container();

private:
    void _spray(const eng::Vec3& hand, const eng::Vec3& toward);
    eng::Node3D* _tag_node(const eng::Vec3& pos);
    bool ticked_ = false;
};

}  // namespace vq
