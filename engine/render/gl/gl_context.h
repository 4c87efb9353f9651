#pragma once
// Internal: whether the GL context that made a backend object still lives,
// so objects freed after the window never call into a dead context.
#include <cstdint>

namespace eng::gl {

// Changes every time a context is made or destroyed; 0 while none lives.
uint64_t context_generation();
void context_created();
void context_destroyed();

}  // namespace eng::gl
