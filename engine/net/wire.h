#pragma once
// The bytes of one WebSocket binary message of the game link.
//
// Every message starts with a kind byte. Integers are little-endian.
//   call    (0x01): u8 channel, u8 delivery (0 reliable, 1 unreliable,
//                   2 unreliable ordered), u32 sender, u32 target (0 = every
//                   other peer), u8 name length (1..64), name bytes,
//                   u8 argument count, then the arguments as values.
//                   A client writes sender 0 (or its own id); the server
//                   stamps the real sender before relaying.
//   welcome (0x02): server to a newcomer: u32 its id, u32 count, count x u32
//                   peers already there (1 first).
//   joined  (0x03): u32 peer id that arrived.     (server to clients)
//   left    (0x04): u32 peer id that went away.   (server to clients)
//   bundle  (0x05): server to a client: varint count (1..), then count x
//                   (varint length, one message of the kinds above); the
//                   server packs what queued up for a peer into one frame.
// A value is a tag byte and its body:
//   0 nil | 1 int: zigzag varint | 2 real: f64 | 3 false | 4 true
//   5 text: varint length, UTF-8 bytes | 6 vec3: 3 x f32
//   7 bytes: varint length, bytes | 8 list: varint count, values
//   9 map: varint count, (varint key length, key bytes, value) pairs
//   10 real: f32, for a real that a float holds exactly
// Lists and maps nest at most 16 deep. Anything else, trailing bytes,
// invalid UTF-8 and non-finite reals make the message malformed.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/variant.h"

namespace eng::wire {

enum Kind : uint8_t { kind_call = 1, kind_welcome = 2, kind_joined = 3, kind_left = 4, kind_bundle = 5 };

inline constexpr size_t CALL_HEADER = 11;     // kind .. target, before the name
inline constexpr size_t SENDER_OFFSET = 3;    // where the server stamps the sender
inline constexpr int MAX_DEPTH = 16;
inline constexpr size_t MAX_NAME = 64;

struct Call {
    uint8_t channel = 0;
    uint8_t delivery = 0;
    uint32_t sender = 0;
    uint32_t target = 0;
    std::string name;
    VariantList args;
};

struct Welcome {
    uint32_t id = 0;
    std::vector<uint32_t> peers;
};

struct PeerNotice {
    bool joined = true;
    uint32_t peer = 0;
};

Bytes encode_call(const Call& c);
Bytes encode_welcome(const Welcome& w);
Bytes encode_peer(const PeerNotice& p);
void encode_value(Bytes& out, const Variant& v);

using Message = std::variant<Call, Welcome, PeerNotice>;
// Empty error text on success; else why the message is malformed.
std::string decode(std::span<const uint8_t> data, Message& out);

// Packs messages into one bundle, and splits one back into its messages
// (empty error text on success; parts point into data).
Bytes encode_bundle(const std::vector<std::span<const uint8_t>>& parts);
std::string split_bundle(std::span<const uint8_t> data, std::vector<std::span<const uint8_t>>& parts);

// Overwrites the sender of an encoded call in place.
void stamp_sender(Bytes& msg, uint32_t sender);

bool valid_utf8(std::string_view s);

}  // namespace eng::wire
