#pragma once
// Internal: whether the GL context that made a backend object still lives,
// so objects freed after the window never call into a dead context.
#include <cstdint>

namespace eng::gl {

// The id of the current context (each context gets its own); 0 while none is current.
uint64_t context_generation();
uint64_t new_context_id();
void set_current_context(uint64_t id);

}  // namespace eng::gl
