/*
 * Builds a zip archive in memory, with its entries stored uncompressed. make_pack goes through the
 * files once, adding each local header, name and content to one string while the matching central
 * directory records gather in a second. That second string goes after the last entry, and the end
 * record then points back to it.
 */
#pragma once
// Packs for tests, as our patch tool writes them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace zip_detail {
// Bit by bit CRC-32 with the reflected polynomial. Empty data gives 0, as the all-ones start is
// inverted on return.
inline uint32_t crc32(const std::string& data) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : data) {
        c ^= b;
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first on any host: 0x1234 goes out as 34 12. Higher bits are dropped.
inline void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

}  // namespace zip_detail

// A pack as our patch tool writes it: a zip archive with stored entries.
inline std::string make_pack(const std::vector<std::pair<std::string, std::string>>& files) {
    using namespace zip_detail;
    std::string out, central;
    for (const auto& [name, data] : files) {
        // Read before the local header is added, so the central record points at that header's
        // first byte.
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t crc = crc32(data);
        auto size = static_cast<uint32_t>(data.size());
        put32(out, 0x04034b50);
        put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
        put32(out, crc), put32(out, size), put32(out, size);
        put16(out, static_cast<uint32_t>(name.size())), put16(out, 0);
        out += name + data;
        put32(central, 0x02014b50);
        put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0x21);
        put32(central, crc), put32(central, size), put32(central, size);
        put16(central, static_cast<uint32_t>(name.size())), put16(central, 0), put16(central, 0);
        put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
        central += name;
    }
    uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<uint32_t>(files.size())), put16(out, static_cast<uint32_t>(files.size()));
    put32(out, static_cast<uint32_t>(central.size())), put32(out, cd_offset), put16(out, 0);
    return out;
}


}  // namespace testing_support
