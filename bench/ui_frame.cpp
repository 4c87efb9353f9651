// Cost of the interface's frame work: the layout pass and the frame's drawing
// of a menu of cards and a display of labels, inside a tree that also holds
// thousands of other nodes, as in play.
#include <chrono>
#include <cstdio>

#include "core/scene_tree.h"
#include "ui/ui.h"

int main() {
    using namespace eng;
    set_default_font(system_font({"DejaVu Sans", "Roboto"}, 600));
    SceneTree tree;
    for (int i = 0; i < 5000; ++i) tree.root()->make_child<Node>();
    Gui& gui = Gui::of(tree);
    gui.set_viewport_size({1280, 720});
    auto* layer = tree.root()->make_child<CanvasLayer>(10);
    auto* screen = layer->make_child<Control>();
    screen->set_anchors_preset(LayoutPreset::FullRect);
    auto* scroll = screen->make_child<ScrollContainer>();
    scroll->set_rect({40, 40, 420, 600});
    auto* col = scroll->make_child<VBoxContainer>();
    for (int i = 0; i < 60; ++i) {
        auto* card = col->make_child<PanelContainer>();
        auto* inside = card->make_child<VBoxContainer>();
        inside->make_child<Label>("Tarjeta " + std::to_string(i));
        auto* desc = inside->make_child<Label>("Una descripción que se parte en dos líneas para caber en la tarjeta.");
        desc->set_autowrap(true);
        inside->make_child<Button>("Comprar");
    }
    std::vector<Label*> readouts;
    for (int i = 0; i < 40; ++i) {
        auto* l = screen->make_child<Label>("0 €");
        l->set_position({800.0f, 20.0f + 16.0f * i});
        l->set_outline(5);
        readouts.push_back(l);
    }
    gui.draw();
    constexpr int frames = 300;
    auto t0 = std::chrono::steady_clock::now();
    size_t tris = 0;
    for (int f = 0; f < frames; ++f) {
        // A few readouts change every frame, as the display's do.
        for (int k = 0; k < 5; ++k) readouts[(f + k) % readouts.size()]->set_text(std::to_string(f * 37 + k) + " €");
        scroll->set_scroll_vertical(static_cast<float>(f % 200));
        gui.update();
        tris = gui.draw().triangle_count();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    std::printf("interfaz: %zu controles, %.3f ms por fotograma (diseño y dibujo), %zu triángulos\n",
                gui.controls_in_order().size(), ms, tris);
    return 0;
}
