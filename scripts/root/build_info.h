#pragma once
// What this build is; the launcher compares these codes with the update server's.
namespace vq {
inline constexpr const char* GAME_NAME = "Vorsa Quelmo";
}
