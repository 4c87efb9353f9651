/*
 * Builds a person from a skinned model, scales him to a fixed height, plays his clips and hangs
 * accessories on his bones. Model, clips, skin textures and accessory meshes sit in one shared
 * store that characters draw from, while materials are made per character. _ready builds the body
 * through _create; skin and accessories may be set before that, the skin being read during the
 * build and the accessory lists waiting in pending_. A list is applied on the next frame, by way
 * of _schedule_accessories and _flush_accessories, and replaces the one before.
 */
#include "people/character.h"

#include <algorithm>
#include <cmath>

#include "core/scene_tree.h"
#include "core/task.h"
#include "core/tween.h"
#include "combat/fx.h"
#include "os/files.h"
#include "render/animation_player.h"
#include "render/image.h"
#include "render/mesh_instance.h"
#include "render/skinned_mesh.h"
#include "render/skinned_model.h"
#include "render/texture.h"

namespace vq {

using eng::Color;
using eng::Vec3;
using Shape = character::Shape;

// An accessory takes a run of this table by first index and count, so inserting or moving a row
// shifts the runs behind it. Positions are in the character's own space, not the bone's. What size
// holds depends on the shape: a half sphere reads radius and height and ignores the third number.
// The crown's points lie on a circle of radius 0.15, so the one at 60 degrees has x = 0.15 * 0.5 =
// 0.075 and z = 0.15 * 0.866 = 0.1299.
const std::array<character::AccPart, 17> character::ACC_PARTS = {{
    // gorra: crown and peak in the cap colour
    {Shape::HalfSphere, {0.235f, 0.47f, 0}, {0, 1.62f, -0.01f}, {}, 0.7f, 0.0f, true, {1.0f, 0.75f, 1.12f}},
    {Shape::Box, {0.36f, 0.025f, 0.2f}, {0, 1.625f, 0.31f}, {}, 0.7f, 0.0f, true},
    // gafas: two lenses and the bridge
    {Shape::Box, {0.15f, 0.08f, 0.02f}, {-0.095f, 1.52f, 0.262f}, {0.03f, 0.03f, 0.04f}, 0.05f, 0.8f},
    {Shape::Box, {0.15f, 0.08f, 0.02f}, {0.095f, 1.52f, 0.262f}, {0.03f, 0.03f, 0.04f}, 0.05f, 0.8f},
    {Shape::Box, {0.42f, 0.02f, 0.02f}, {0, 1.55f, 0.262f}, {0.1f, 0.1f, 0.1f}, 0.3f, 0.8f},
    // mochila: pack and pocket
    {Shape::Box, {0.34f, 0.4f, 0.17f}, {0, 0.92f, -0.2f}, {0.2f, 0.28f, 0.45f}},
    {Shape::Box, {0.26f, 0.14f, 0.05f}, {0, 0.84f, -0.3f}, {0.15f, 0.2f, 0.33f}},
    // cadena: one gold ring on the chest
    {Shape::Torus, {0.12f, 0.14f, 0}, {0, 1.1f, 0.1f}, {1.0f, 0.8f, 0.25f}, 0.25f, 1.0f, false, {1, 1, 1}, 1.2f},
    // corona: band, six points at 60 degree steps, jewel
    {Shape::Cylinder, {0.17f, 0.16f, 0.09f}, {0, 1.74f, 0}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {0.15f, 1.82f, 0.0f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {0.075f, 1.82f, 0.129904f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {-0.075f, 1.82f, 0.129904f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {-0.15f, 1.82f, 0.0f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {-0.075f, 1.82f, -0.129904f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.05f, 0.08f, 0.05f}, {0.075f, 1.82f, -0.129904f}, {1.0f, 0.8f, 0.2f}, 0.2f, 1.0f},
    {Shape::Box, {0.045f, 0.045f, 0.045f}, {0, 1.75f, 0.17f}, {0.9f, 0.1f, 0.2f}, 0.1f, 0.3f},
    // aureola: a glowing halo above the head
    {Shape::Torus, {0.17f, 0.2f, 0}, {0, 2.0f, 0}, {1.0f, 0.85f, 0.3f}, 0.2f, 1.0f, false, {1, 1, 1}, 0.0f, 2.5f,
     {1.0f, 0.8f, 0.3f}},
}};

namespace {

// One instance serves the whole program. The skins map may hold null textures, which mark a
// picture that failed to load.
struct Shared {
    std::shared_ptr<const eng::SkinnedModel> model;
    bool model_injected = false;
    std::shared_ptr<const eng::AnimationLibrary> library;
    std::string error;
    std::map<std::string, std::shared_ptr<eng::Texture>, std::less<>> skins;
    std::map<std::string, std::shared_ptr<eng::Mesh>, std::less<>> acc_meshes;
};

Shared& shared() {
    static Shared s;
    return s;
}

constexpr std::array<std::pair<const char*, const char*>, 3> CLIPS = {{
    {"idle", "Root|Idle"},
    {"run", "Root|Run"},
    {"jump", "Root|Jump"},
}};

std::string load_model_cached() {
    Shared& s = shared();
    // A model already there, loaded or given through use_model, means no file is read. After a
    // failure the pointer stays null, so the next call tries again.
    if (s.model) return {};
    std::string path = std::string(character::DIR) + character::MODEL_FILE, err;
    s.model = eng::SkinnedModelCache::get(path, &err);
    if (!s.model) return "no se pudo cargar el modelo " + err;
    return {};
}

std::string load_library_cached() {
    Shared& s = shared();
    if (s.library) return {};
    // The clips are gathered in a local library that is shared only once all three are in, so a
    // failure halfway leaves no partial library behind and a later call starts over.
    auto lib = std::make_shared<eng::AnimationLibrary>();
    for (auto [name, clip] : CLIPS) {
        std::string path = std::string(character::DIR) + name + ".glb", err;
        // The file is opened for its clip only and let go afterwards.
        auto file = eng::load_skinned_model(path, &err);
        if (!file) return "no se pudo cargar la animación " + err;
        const eng::Animation* a = file->find_animation(clip);
        if (!a) return "no se pudo cargar la animación " + path + ": falta el clip " + clip;
        // Copied because the clip belongs to the file, which goes away at the end of this pass.
        // The copy takes the short name that play uses, and only "jump" runs once instead of
        // looping.
        auto copy = std::make_shared<eng::Animation>(*a);
        copy->name = name;
        copy->loop = std::string_view(name) != "jump";
        lib->clips[name] = std::move(copy);
    }
    s.library = std::move(lib);
    return {};
}

// A dome over a flat base: radius across x and z, `height` from base to top.
std::shared_ptr<eng::Mesh> half_sphere(float radius, float height) {
    // The dome has 7 rings of 17 vertices; the 17th repeats the first position so that the texture
    // can run from 0 to 1 without a seam. Radius and height must not be zero, since the normals
    // divide by them.
    eng::SurfaceArrays a;
    const int seg = 16, rings = 6;
    for (int r = 0; r <= rings; ++r) {
        float phi = 1.5707963f * static_cast<float>(r) / rings;  // 0 at the top
        for (int i = 0; i <= seg; ++i) {
            float th = 6.2831853f * static_cast<float>(i) / seg;
            Vec3 n(std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th));
            a.positions.emplace_back(n.x * radius, n.y * height, n.z * radius);
            // A dome whose height differs from its radius is a stretched sphere, so its normals
            // need the inverse stretch; n itself would tilt the shading.
            a.normals.push_back(glm::normalize(Vec3(n.x / radius, n.y / height, n.z / radius)));
            a.uvs.emplace_back(static_cast<float>(i) / seg, static_cast<float>(r) / rings);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < seg; ++i) {
            uint32_t p = static_cast<uint32_t>(r * (seg + 1) + i), q = p + seg + 1;
            a.indices.insert(a.indices.end(), {p, q, q + 1, p, q + 1, p + 1});
        }
    // The base gets its own centre (index 119) and rim (120 to 136), because its normals point
    // down while the dome's rim vertices, at the same places, point outwards.
    auto centre = static_cast<uint32_t>(a.positions.size());
    a.positions.emplace_back(0, 0, 0);
    a.normals.emplace_back(0, -1, 0);
    a.uvs.emplace_back(0.5f, 0.5f);
    for (int i = 0; i <= seg; ++i) {
        float th = 6.2831853f * static_cast<float>(i) / seg;
        a.positions.emplace_back(std::sin(th) * radius, 0, std::cos(th) * radius);
        a.normals.emplace_back(0, -1, 0);
        a.uvs.emplace_back(0.5f, 0.5f);
    }
    for (int i = 0; i < seg; ++i) {
        uint32_t p = centre + 1 + static_cast<uint32_t>(i);
        // This order faces the triangle down; centre, p, p + 1 would turn it into the dome.
        a.indices.insert(a.indices.end(), {centre, p + 1, p});
    }
    return eng::Mesh::from_arrays(std::move(a));
}

std::shared_ptr<eng::Mesh> acc_mesh(const character::AccPart& p) {
    // The key is shape and size only, as colour and scale are set on the material and the node.
    // Both lenses of the glasses thus share one mesh, and so do the six points of the crown.
    // to_string keeps six decimals, so sizes that differ by less count as equal.
    std::string key = std::to_string(static_cast<int>(p.shape)) + ":" + std::to_string(p.size.x) + "," +
                      std::to_string(p.size.y) + "," + std::to_string(p.size.z);
    auto& m = shared().acc_meshes[key];
    if (m) return m;
    switch (p.shape) {
        case Shape::HalfSphere: m = half_sphere(p.size.x, p.size.y); break;
        case Shape::Torus: m = eng::Mesh::torus(p.size.x, p.size.y, 24, 8); break;
        case Shape::Cylinder: m = eng::Mesh::cylinder(p.size.x, p.size.y, p.size.z, 16); break;
        default: m = eng::Mesh::box(p.size); break;
    }
    return m;
}

// Accessory lists wait for the start of the next frame (the skeleton is posed by then).
eng::Task accessories_next_frame(character* self) {
    // self is used again after the wait, so the character must still exist then.
    co_await self->tree()->next_frame();
    self->_flush_accessories();
}

}  // namespace

const character::Acc* character::find_acc(std::string_view id) {
    for (const Acc& a : ACCS)
        if (id == a.id) return &a;
    return nullptr;
}

bool character::is_skin(std::string_view s) {
    return std::find(SKINS.begin(), SKINS.end(), s) != SKINS.end();
}

character::character() { set_name("character"); }

eng::MeshInstance3D* character::body_mesh() const { return body_.get(); }
character::~character() = default;

std::string character::preload() {
    // The clips are not tried when the model fails, so the stored and returned error is the first
    // one; an empty string means both are ready.
    std::string err = load_model_cached();
    if (err.empty()) err = load_library_cached();
    shared().error = err;
    return err;
}

void character::use_model(std::shared_ptr<const eng::SkinnedModel> model) {
    // Passing nullptr removes the shared model, and the next load goes back to the file.
    shared().model = std::move(model);
    shared().model_injected = shared().model != nullptr;
}

void character::_clear_caches() {
    shared() = Shared();
    eng::SkinnedModelCache::clear();
}

std::shared_ptr<const eng::AnimationLibrary> character::anim_library() {
    // The error text is dropped here; a failed load shows as a null library.
    load_library_cached();
    return shared().library;
}

std::shared_ptr<eng::Texture> character::skin_texture(const std::string& id) const {
    auto& cache = shared().skins;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    std::shared_ptr<eng::Texture> tex;
    // Any other id would name a file of its own choosing.
    if (!is_skin(id)) return tex;
    std::string real = eng::res_real_path(std::string(DIR) + id + ".png");
    if (!real.empty())
        if (auto img = eng::Image::load(real)) tex = eng::Texture::from_image(std::move(*img));
    // A failure is kept too: the body then shows its tint alone.
    cache[id] = tex;
    return tex;
}

void character::_ready() {
    _create();
    // Accessory lists given before the body existed wait one more frame from now.
    if (!pending_.empty()) _schedule_accessories();
}

void character::_schedule_accessories() {
    // Several lists set within one frame share a single waiting task. Without a tree nothing is
    // started and the lists stay in pending_ for a later call.
    if (scheduled_ || !tree()) return;
    scheduled_ = true;
    tree()->start(accessories_next_frame(this), this);
}

void character::_create() {
    if (created_) return;
    // Set before the model is checked, so the build is attempted once. If the model is missing,
    // the character stays without body, material and player, and play, set_skin and the
    // accessories cope with that.
    created_ = true;
    load_model_cached();
    const eng::SkinnedModel* data = shared().model.get();
    if (!data) return;

    auto* holder = make_child<eng::Node3D>("Model");
    model_ = holder;
    auto* inst = static_cast<eng::Node3D*>(holder->add_child(eng::instantiate_skinned_model(*data)));

    // The body is the first mesh of the model's tree.
    auto* mesh = inst->find_child_of_type<eng::MeshInstance3D>();
    // The search above looks below inst, so a model whose top node is itself the mesh is caught
    // here.
    if (auto* m = dynamic_cast<eng::MeshInstance3D*>(static_cast<eng::Node*>(inst))) mesh = m;
    body_ = mesh;
    skin_mat = std::make_shared<eng::StandardMaterial>();
    skin_mat->albedo_texture = skin_texture(skin);
    skin_mat->albedo_color = tint;
    skin_mat->roughness = 0.88f;
    skin_mat->specular = 0.2f;
    skin_mat->rim_enabled = true;
    skin_mat->rim = 0.3f;
    skin_mat->rim_tint = 0.8f;
    if (mesh) mesh->material_override = skin_mat;

    fx::blob_shadow(this, 1.1f, 1.1f, 0.04f);

    auto* player = holder->make_child<eng::AnimationPlayer>();
    player->set_skeleton(inst->find_child_of_type<eng::Skeleton3D>());
    player->set_library(anim_library());
    anim = player;
    play("idle");

    // Measure: the body mesh's box carried by the model's node "Root".
    if (mesh && mesh->mesh) {
        eng::Node3D* root_node = nullptr;
        if (inst->name() == "Root")
            root_node = inst;
        else
            root_node = dynamic_cast<eng::Node3D*>(inst->find_child("Root"));
        eng::Transform3D t;
        if (root_node) {
            // Walks up from the node and puts each parent's transform in front, which carries the
            // box into the holder's space. The holder itself is left out because its scale and
            // position are what is being worked out.
            for (eng::Node* n = root_node; n && n != holder; n = n->parent())
                if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) t = n3->transform() * t;
        } else {
            for (eng::Node* n = mesh; n && n != holder; n = n->parent())
                if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) t = n3->transform() * t;
        }
        // Scales the body to HEIGHT and puts its lowest point at y = 0. A box from y = -0.5 to 1.5
        // gives k = HEIGHT / 2 and lifts the holder by HEIGHT / 4. The floor of 0.001 prevents a
        // division by zero for a flat box.
        eng::AABB box = mesh->mesh->aabb().transformed(t);
        float k = HEIGHT / std::max(box.size.y, 0.001f);
        holder->set_scale(Vec3(k));
        holder->set_position(Vec3(0, -box.position.y * k, 0));
    }
}

void character::play(const std::string& n, float speed) {
    auto* a = anim.get();
    if (!created_ || !a) return;
    // The speed is set before the check below, so a caller can change the pace of a running clip
    // without restarting it. For the same reason "jump" does not start over until another clip has
    // been played in between.
    a->speed_scale = speed;
    if (n == current) return;
    current = n;
    a->play(n, eng::AnimationPlayer::kDefaultBlend);
}

// Tilts and shoves the character for 0.06 s, then brings both back over 0.25 s, each pair running
// side by side. The shove is 0.25 against dir with the height dropped: dir (0, 0, 2) moves him to
// z - 0.25. A dir of almost no length only tilts, since it cannot be normalized. The way back ends
// at the position held when the call was made.
void character::flinch(const Vec3& dir) {
    if (!tree()) return;
    Vec3 start = position();
    Vec3 back(0.0f);
    if (glm::length(dir) > 1e-6f) back = -glm::normalize(dir) * 0.25f;
    Vec3 hit = start + Vec3(back.x, 0.0f, back.z);
    auto tilt_get = [this] { return rotation().x; };
    auto tilt_set = [this](float x) {
        // Reads the rotation afresh at each step, so turning during the flinch is kept.
        Vec3 r = rotation();
        set_rotation({x, r.y, r.z});
    };
    auto pos_set = [this](Vec3 p) { set_position(p); };
    auto pos_get = [this] { return position(); };
    auto tw = tree()->create_tween(this);
    tw->tween_property(tilt_get, tilt_set, -0.35f, 0.06)
        .parallel()
        .tween_property(pos_get, pos_set, hit, 0.06)
        .tween_property(tilt_get, tilt_set, 0.0f, 0.25, eng::Ease::BackOut)
        .parallel()
        .tween_property(pos_get, pos_set, start, 0.25, eng::Ease::QuadOut);
}

void character::set_skin(const std::string& s) {
    // Stored even without a material, because _create reads it when it builds one.
    skin = s;
    if (skin_mat) skin_mat->albedo_texture = skin_texture(s);
}

void character::set_accessories(std::vector<std::string> list) {
    pending_.push_back(std::move(list));
    if (created_) _schedule_accessories();
}

void character::_flush_accessories() {
    // Lowered first, so that a list set from now on can schedule its own frame.
    scheduled_ = false;
    // Carried out in call order; each list replaces what the one before built.
    auto lists = std::move(pending_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    pending_.clear();
    for (const auto& l : lists) _apply_accessories(l);
}

std::shared_ptr<eng::StandardMaterial> character::_acc_mat(const Color& c, float rough, float metal) {
    // A new material for each part, so the glow given to one part cannot spread to others.
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->roughness = rough;
    m->metallic = metal;
    return m;
}

eng::MeshInstance3D* character::_acc_box(eng::Node3D* parent, const Vec3& size, const Vec3& pos, const Color& c,
                                         float rough, float metal) {
    AccPart p{Shape::Box, size, pos, c, rough, metal};
    auto* mi = parent->make_child<eng::MeshInstance3D>(acc_mesh(p), _acc_mat(c, rough, metal));
    mi->set_position(pos);
    return mi;
}

void character::_apply_accessories(const std::vector<std::string>& list) {
    // The old accessories go before the skeleton is looked up, so an empty list strips the
    // character bare. Nodes are held weakly and may already be gone.
    for (auto& [id, node] : acc_nodes)
        if (auto* n = node.get()) n->queue_free();
    acc_nodes.clear();
    eng::Skeleton3D* skel = model_ ? model_->find_child_of_type<eng::Skeleton3D>() : nullptr;
    if (!skel) return;
    for (const auto& id : list) {
        const Acc* acc = find_acc(id);
        // Unknown ids, repeats within the list and, below, bones this skeleton lacks are skipped
        // without affecting the rest.
        if (!acc || acc_nodes.count(id)) continue;
        if (skel->find_bone(acc->bone) < 0) continue;
        auto* att = skel->make_child<eng::BoneAttachment3D>(acc->bone);
        att->set_name(std::string("acc_") + acc->id);
        // Has to come before the holder is placed: the holder's global transform is kept relative
        // to the attachment, and moving that afterwards would carry the parts along.
        att->follow();
        auto* holder = att->make_child<eng::Node3D>("holder");
        // The parts keep the body-space layout they have now and ride with the bone from here on.
        holder->set_global_transform(global_transform());
        for (size_t i = acc->first; i < acc->first + acc->count; ++i) {
            const AccPart& p = ACC_PARTS[i];
            // acc_color is read while building, so a later change shows only once a list is
            // applied again.
            Color c = p.cap_color ? acc_color : p.color;
            eng::MeshInstance3D* mi = nullptr;
            if (p.shape == Shape::Box) {
                mi = _acc_box(holder, p.size, p.pos, c, p.rough, p.metal);
            } else {
                mi = holder->make_child<eng::MeshInstance3D>(acc_mesh(p), _acc_mat(c, p.rough, p.metal));
                mi->set_position(p.pos);
            }
            if (p.glow > 0.0f) {
                // The cast relies on both branches above having handed _acc_mat's material to the
                // mesh.
                auto* m = static_cast<eng::StandardMaterial*>(mi->material_override.get());
                m->emission_enabled = true;
                m->emission = p.emission;
                m->emission_energy = p.glow;
            }
            if (p.tilt_x != 0.0f) mi->set_rotation({p.tilt_x, 0, 0});
            if (p.scale != Vec3(1.0f)) mi->set_scale(p.scale);
        }
        acc_nodes[id] = att;
    }
}

// Reads "skin|item,item". "a|b,,c" asks for skin a and the accessories b and c, the empty item
// being dropped. An unknown or empty skin leaves the present one, but accessories are always
// replaced, so a code without a bar removes them all. Item ids are not checked here but when the
// list is applied.
void character::apply_look(std::string_view code) {
    auto bar = code.find('|');
    std::string_view skin_part = bar == std::string_view::npos ? code : code.substr(0, bar);
    if (!skin_part.empty() && is_skin(skin_part)) set_skin(std::string(skin_part));
    std::vector<std::string> list;
    if (bar != std::string_view::npos) {
        std::string_view rest = code.substr(bar + 1);
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            if (!item.empty()) list.emplace_back(item);
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    set_accessories(std::move(list));
}

}  // namespace vq
