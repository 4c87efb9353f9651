// Wall time of the whole world build with no display, and what it leaves:
// nodes, meshes, instanced batches, labels, materials and colliders.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "world/city.h"
#include "world/coast.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "render/label3d.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"
#include "world/scenery.h"

namespace {

// Builds the complete world six times, each in a new tree, and reports the build times along with
// what the first build left behind. The tally walks a node tree and adds to one set of counters,
// so its caller must start from a fresh set. Timing covers only the construction, since counting
// and tearing down the tree happen after the clock is read. A last, separate tree holds nothing
// but grass, which is timed and tallied on its own.
struct Counts {
    size_t nodes = 0, mesh_nodes = 0, batches = 0, instances = 0, labels = 0;
    // Keyed by address, so a mesh shared by many nodes or batches counts once.
    std::set<const eng::Mesh*> meshes;
};

// Visits the node itself and then its children recursively, so the root passed in is counted too.
// A node goes into at most one of the mesh, batch and label groups, and a batch without a
// multimesh still counts as a batch with no copies.
void count(eng::Node* n, Counts& c) {
    ++c.nodes;
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) {
        ++c.mesh_nodes;
        c.meshes.insert(mi->mesh.get());
    } else if (auto* mm = dynamic_cast<eng::MultiMeshInstance3D*>(n)) {
        ++c.batches;
        c.instances += mm->multimesh ? mm->multimesh->instance_count() : 0;
        if (mm->multimesh) c.meshes.insert(mm->multimesh->mesh.get());
    } else if (dynamic_cast<eng::Label3D*>(n)) {
        ++c.labels;
    }
    for (auto& ch : n->children()) count(ch.get(), c);
}

// Seeds the shared generator first so that each build starts from the same random state. The city
// is built before the scenery and the coast, which are both given it. The pointer handed back
// through out is owned by the tree and dies with it.
double build_once(eng::SceneTree& tree, vq::city*& out) {
    auto t0 = std::chrono::steady_clock::now();
    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_ramps();
    c->build_atms();
    c->build_props();
    auto* s = tree.root()->make_child<vq::scenery>();
    s->city = c;
    s->build();
    auto* co = tree.root()->make_child<vq::coast>();
    co->build(c);
    out = c;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    // The first build also makes the shared surface looks, which later builds find cached.
    double first = 0;
    std::vector<double> times;
    Counts counts;
    size_t colliders = 0, materials = 0, draws = 0;
    for (int i = 0; i < 6; ++i) {
        // Declared inside the loop so that each world is destroyed before the next is built;
        // whatever is needed from it must be read in the same round.
        eng::SceneTree tree;
        vq::city* c = nullptr;
        double ms = build_once(tree, c);
        if (i == 0) {
            first = ms;
            // These are draws from the random generator, not draw calls.
            draws = eng::rng().draws();
            count(tree.root(), counts);
            colliders = c->world().body_count();
            materials = c->material_count();
        } else {
            times.push_back(ms);
        }
    }
    std::sort(times.begin(), times.end());
    // Five times remain after the first is set aside, so index 2 of the sorted list is the true
    // median.
    std::printf("world build: first %.1f ms (surface looks made), then median %.1f ms, best %.1f ms\n", first,
                times[times.size() / 2], times.front());
    const vq::city::SeaCost sea = vq::city::sea_cost();
    std::printf("of the first build: sea and cloud noise pictures %.1f ms, near sea mesh %.1f ms\n", sea.pictures_ms,
                sea.mesh_ms);
    std::printf("generator draws %zu\n", draws);
    std::printf("nodes %zu, mesh nodes %zu, distinct meshes %zu, labels %zu\n", counts.nodes, counts.mesh_nodes,
                counts.meshes.size(), counts.labels);
    std::printf("instanced batches %zu holding %zu copies; toolkit materials %zu; colliders %zu\n", counts.batches,
                counts.instances, materials, colliders);
    {
        // What the parks and the island plant: two parks of 14000 blades and 7000 on the island.
        eng::SceneTree tree;
        // build() is not called on this city, so the tally below finds no streets or buildings
        // beside the grass.
        auto* c = tree.root()->make_child<vq::city>();
        auto t0 = std::chrono::steady_clock::now();
        c->grass_blades({322, 0.14f, 322}, 26, 5, 14000, 300 + 588);
        c->grass_blades({462, 0.14f, 112}, 26, 5, 14000, 300 + 518);
        c->grass_blades({330, 0.5f, 1004}, 34, 0, 7000, 9, true);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        Counts g;
        count(tree.root(), g);
        std::printf("grass: %zu blades in %zu batches, %.1f ms\n", g.instances, g.batches, ms);
    }
    // Labels are left out of this sum.
    std::printf("draws before culling: at most %zu (one per mesh node and batch)\n", counts.mesh_nodes + counts.batches);
    return 0;
}
