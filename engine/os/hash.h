#pragma once
// Hashing and secure random numbers.
#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

// SHA-256 in lower-case hexadecimal; empty when the file cannot be read.
std::string sha256_file_hex(const std::string& path);
std::string sha256_hex(std::string_view data);

// n cryptographically secure random bytes as lower-case hexadecimal
// (2n characters); empty if the system source fails.
std::string secure_random_hex(std::size_t n);
// HMAC-SHA256 of data under key, lower-case hexadecimal; empty on failure.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
// Equal texts, compared in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace eng
