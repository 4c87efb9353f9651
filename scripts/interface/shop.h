#pragma once
// The one modal place menu that every shop and activity menu fills.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/node.h"

namespace vq {

class main;

struct PlaceItem {
    std::string name;
    std::string desc;
    int64_t price = -1;  // below 0: no price; 0: "Gratis"
    std::string label = "Comprar";
    bool enabled = true;
    std::function<void()> cb;
};

struct PlaceTab {
    std::string text;
    std::function<void()> cb;
    bool active = false;
};

class shop : public eng::Node {
public:
    shop() : eng::Node("Shop") {}

    vq::main* main = nullptr;

    void show_place(const std::string& title, const std::string& info, std::vector<PlaceItem> items,
                    std::vector<PlaceTab> tabs = {});
    void close();
    bool open_now() const { return open_; }

    // The last menu shown, for tests and the self-check.
    std::string title;
    std::string info;
    std::vector<PlaceItem> items;

private:
    bool open_ = false;
};

}  // namespace vq
