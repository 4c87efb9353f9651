#include "interface/shop.h"

#include "root/main.h"

namespace vq {

void shop::show_place(const std::string& t, const std::string& i, std::vector<PlaceItem> rows,
                      std::vector<PlaceTab> /*tabs*/) {
    title = t;
    info = i;
    items = std::move(rows);
    open_ = true;
    if (main) main->chat_open = true;
}

void shop::close() {
    if (!open_) return;
    open_ = false;
    if (main) main->release_input_lock();
}

}  // namespace vq
