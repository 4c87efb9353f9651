#include "ui/font.h"

namespace eng {

// Until system faces are wired in, every request gets the fixed face.
std::shared_ptr<UiFont> system_font(const std::vector<std::string>&, int weight) {
    return std::make_shared<BoxFont>(weight);
}

}  // namespace eng
