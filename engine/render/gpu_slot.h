#pragma once
// Where a drawing backend keeps its copy of a mesh or texture. Data objects
// stay plain (constructible with no display); the backend fills the slot on
// first use and frees it with the object.
#include <cstdint>
#include <memory>

namespace eng {

struct GpuResource {
    virtual ~GpuResource() = default;
    uint64_t uploaded_version = 0;
};

struct GpuSlot {
    std::unique_ptr<GpuResource> resource;
};

}  // namespace eng
