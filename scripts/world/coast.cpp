#include "world/coast.h"

#include "world/city.h"

namespace vq {

// The beach closure, bridge, quay, pier, huts, sea walls and island are still to
// come; the two places already stand where they belong, after the city's own.
void coast::build(vq::city* c) {
    if (!c) return;
    city = c;
    size = c->size;
    kiosk = eng::Vec3(140.0f, 0.0f, size + 58.0f);
    nautica = eng::Vec3(108.0f, 0.0f, size + 58.0f);
    c->_add_poi("pesca", "CEBOS EL ANZUELO", kiosk + eng::Vec3(0, 0, -1.5f), {0.4f, 0.9f, 1.0f});
    c->_add_poi("nautica", "NÁUTICA SOMBRA", nautica + eng::Vec3(0, 0, -1.5f), {0.3f, 0.7f, 1.0f});
}

void coast::tick(double) {}

}  // namespace vq
