#include "activities/tutorial.h"

#include "root/main.h"

namespace vq {

void tutorial::skip() {
    if (!main) return;
    main->stats["tuto"] = 99;
    main->_save();
}

}  // namespace vq
