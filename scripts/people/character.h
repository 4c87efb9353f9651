#pragma once
// The one body of every person in the game: the shared skinned humanoid in
// one of four skins with a tint, scaled to 1.8 m, playing idle, run and jump
// with short blends, with accessories riding on its bones and a small hit
// reaction. No physics and no behaviour: its owner moves it and picks the clip.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"
#include "render/material.h"

namespace eng {
class AnimationPlayer;
class BoneAttachment3D;
class MeshInstance3D;
struct AnimationLibrary;
struct SkinnedModel;
}  // namespace eng

namespace vq {

class character : public eng::Node3D {
public:
    static constexpr const char* DIR = "assets/personajes/";
    static constexpr const char* MODEL_FILE = "characterMedium.glb";
    static constexpr std::array<const char*, 4> SKINS = {"criminalMaleA", "skaterMaleA", "skaterFemaleA",
                                                         "cyborgFemaleA"};
    static constexpr float HEIGHT = 1.8f;

    // Accessory parts, in the body's own space (origin at the feet, +z forward).
    enum class Shape : uint8_t { HalfSphere, Box, Torus, Cylinder };
    struct AccPart {
        Shape shape;
        // Box: the size. Half sphere: radius, height. Torus: inner, outer radius.
        // Cylinder: top radius, bottom radius, height.
        eng::Vec3 size;
        eng::Vec3 pos;
        eng::Color color;  // ignored for parts in the cap colour
        float rough = 0.7f;
        float metal = 0.0f;
        bool cap_color = false;
        eng::Vec3 scale{1.0f};
        float tilt_x = 0.0f;  // radians about x
        float glow = 0.0f;    // emission energy; the colour glows as `emission`
        eng::Color emission{0, 0, 0, 1};
    };
    struct Acc {
        const char* id;
        const char* name;  // as the clothes shop shows it
        const char* bone;
        size_t first, count;  // rows of ACC_PARTS
    };
    static const std::array<AccPart, 17> ACC_PARTS;
    static constexpr std::array<Acc, 6> ACCS = {{
        {"gorra", "Gorra", "Head", 0, 2},
        {"gafas", "Gafas de sol", "Head", 2, 3},
        {"mochila", "Mochila", "UpperChest", 5, 2},
        {"cadena", "Cadena de oro", "UpperChest", 7, 1},
        {"corona", "Corona de leyenda", "Head", 8, 8},
        {"aureola", "Aureola de prestigio", "Head", 16, 1},
    }};
    static const Acc* find_acc(std::string_view id);
    static bool is_skin(std::string_view s);

    std::string skin = "criminalMaleA";
    eng::Color tint{0.95f, 0.95f, 0.95f};
    eng::Color acc_color{0.12f, 0.12f, 0.14f};
    eng::Weak<eng::AnimationPlayer> anim;
    std::string current;
    std::shared_ptr<eng::StandardMaterial> skin_mat;
    std::map<std::string, eng::Weak<eng::BoneAttachment3D>> acc_nodes;

    character();
    ~character() override;

    void play(const std::string& n, float speed = 1.0f);
    void flinch(const eng::Vec3& dir);
    void set_skin(const std::string& s);
    void set_accessories(std::vector<std::string> list);
    void apply_look(std::string_view code);

    // True once the body has its model (creation done).
    bool created() const { return created_; }
    // The model instance under the body (null before creation or without a model).
    eng::Node3D* model() const { return model_.get(); }
    eng::MeshInstance3D* body_mesh() const;

    // Loads the model and the clips into the shared caches. Answers an error
    // text naming the first file that cannot be loaded, empty when all are in.
    // Bodies made while this fails stay empty; the root stops the game on it.
    static std::string preload();
    // Replaces the shared model (tests; null goes back to the file).
    static void use_model(std::shared_ptr<const eng::SkinnedModel> model);
    static std::shared_ptr<const eng::AnimationLibrary> anim_library();
    // Forgets every shared model, clip and skin (tests that change the resource folder).
    static void _clear_caches();

    void _ready() override;

    // ---- internal ----
    static std::shared_ptr<eng::StandardMaterial> _acc_mat(const eng::Color& c, float rough, float metal);
    static eng::MeshInstance3D* _acc_box(eng::Node3D* parent, const eng::Vec3& size, const eng::Vec3& pos,
                                         const eng::Color& c, float rough, float metal);
    void _apply_accessories(const std::vector<std::string>& list);
    void _flush_accessories();

private:
    void _create();
    std::shared_ptr<eng::Texture> skin_texture(const std::string& id) const;

    bool created_ = false;
    eng::Weak<eng::Node3D> model_;
    eng::Weak<eng::MeshInstance3D> body_;
    void _schedule_accessories();

    std::vector<std::vector<std::string>> pending_;
    bool scheduled_ = false;
};

}  // namespace vq
