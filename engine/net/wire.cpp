/*
 * Turns calls, welcomes, peer notices and bundles into bytes and back. Encoding appends to a Bytes
 * through the put_ helpers; decoding runs a Reader over a span, moving pos only after a bounds
 * check. encode_value() and Reader::value() mirror each other and must change together, as must
 * each message encoder and the code that reads its kind. A bundle goes through split_bundle()
 * first and its parts then go to decode(), which does not accept the bundle kind itself. Both
 * return empty text for success and otherwise the reason for the refusal.
 */
#include "net/wire.h"

#include <cmath>
#include <cstring>

namespace eng::wire {

namespace {

// These numbers are the wire format, so renumbering one breaks exchanges with a peer built on the
// old table. A flag has two tags and no payload, which keeps it to one byte.
enum Tag : uint8_t {
    tag_nil = 0, tag_int = 1, tag_real = 2, tag_false = 3, tag_true = 4,
    tag_text = 5, tag_vec3 = 6, tag_bytes = 7, tag_list = 8, tag_map = 9, tag_real32 = 10,
};

// Shifting writes the lowest byte first whatever the byte order of the machine.
void put_u32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 is written as
// 0xAC 0x02. A 64-bit value takes at most ten bytes.
void put_varint(Bytes& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

void put_raw(Bytes& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void put_f64(Bytes& out, double d) {
    uint64_t u;
    // Copying the bits into an integer lets the shifts fix the byte order, as for whole numbers.
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

void put_f32(Bytes& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put_u32(out, u);
}

void put_text(Bytes& out, std::string_view s) {
    put_varint(out, s.size());
    put_raw(out, s.data(), s.size());
}

// A cursor over one message. pos never passes d.size(), which keeps left() from wrapping, so code
// that moves pos itself has to check left() or call length() first.
struct Reader {
    std::span<const uint8_t> d;
    size_t pos = 0;
    std::string err;

    bool fail(std::string e) {
        // The first error is kept, since it is the one that names the cause. Returning false lets
        // a reader write "return fail(...)".
        if (err.empty()) err = std::move(e);
        return false;
    }
    size_t left() const { return d.size() - pos; }
    bool u8(uint8_t& v) {
        if (left() < 1) return fail("mensaje cortado");
        v = d[pos++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return fail("mensaje cortado");
        v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(d[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    bool varint(uint64_t& v) {
        v = 0;
        // The shift runs 0, 7, ... 63, so ten bytes are read at most; if the tenth still announces
        // another, the number is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!u8(b)) return false;
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return fail("número demasiado largo");
    }
    bool f64(double& out) {
        if (left() < 8) return fail("mensaje cortado");
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= uint64_t(d[pos + i]) << (8 * i);
        pos += 8;
        std::memcpy(&out, &u, 8);
        // NaN and infinity stop here, so a decoded message holds only finite reals. f32() does the
        // same, which covers vectors.
        if (!std::isfinite(out)) return fail("real no finito");
        return true;
    }
    bool f32(float& out) {
        uint32_t u;
        if (!u32(u)) return false;
        std::memcpy(&out, &u, 4);
        if (!std::isfinite(out)) return fail("real no finito");
        return true;
    }
    bool length(uint64_t& n) {
        if (!varint(n)) return false;
        // Checked in 64 bits against what is really left, before callers cast it, allocate for it
        // or move pos by it.
        if (n > left()) return fail("longitud fuera del mensaje");
        return true;
    }
    bool text(std::string& s) {
        uint64_t n;
        if (!length(n)) return false;
        s.assign(reinterpret_cast<const char*>(d.data() + pos), size_t(n));
        pos += size_t(n);
        if (!valid_utf8(s)) return fail("texto no UTF-8");
        return true;
    }
    bool value(Variant& out, int depth) {
        uint8_t tag;
        if (!u8(tag)) return false;
        switch (tag) {
            case tag_nil: out = Variant(); return true;
            case tag_int: {
                uint64_t z;
                if (!varint(z)) return false;
                // Undoes the zigzag form, in which the lowest bit carries the sign. For z = 5 the
                // left part is 2 and the right part is all ones, so the result is ~2 = -3.
                out = int64_t((z >> 1) ^ (~(z & 1) + 1));
                return true;
            }
            case tag_real: {
                double r;
                if (!f64(r)) return false;
                out = r;
                return true;
            }
            case tag_real32: {
                float f;
                if (!f32(f)) return false;
                // Widened back to double, so the receiver sees a plain real and cannot tell which
                // of the two forms was sent.
                out = double(f);
                return true;
            }
            case tag_false: out = false; return true;
            case tag_true: out = true; return true;
            case tag_text: {
                std::string s;
                if (!text(s)) return false;
                out = std::move(s);
                return true;
            }
            case tag_vec3: {
                float x, y, z;
                if (!f32(x) || !f32(y) || !f32(z)) return false;
                out = glm::vec3(x, y, z);
                return true;
            }
            case tag_bytes: {
                uint64_t n;
                if (!length(n)) return false;
                out = Bytes(d.begin() + pos, d.begin() + pos + n);
                pos += size_t(n);
                return true;
            }
            case tag_list: {
                // Arguments start at depth 0, so MAX_DEPTH containers may nest and one more is
                // refused. This bounds the recursion, and with it the stack a message can use.
                if (depth >= MAX_DEPTH) return fail("anidado demasiado hondo");
                uint64_t n;
                // Every element takes at least one byte.
                if (!length(n)) return false;
                VariantList l;
                l.reserve(size_t(n));
                for (uint64_t i = 0; i < n; ++i) {
                    l.emplace_back();
                    // Decoded in place. The reference stays valid because the nested call works on
                    // its own list and never grows this one.
                    if (!value(l.back(), depth + 1)) return false;
                }
                out = std::move(l);
                return true;
            }
            case tag_map: {
                if (depth >= MAX_DEPTH) return fail("anidado demasiado hondo");
                uint64_t n;
                // An entry takes at least two bytes, a key length and a tag, so a count above the
                // bytes left cannot be honest.
                if (!length(n)) return false;
                VariantMap m;
                for (uint64_t i = 0; i < n; ++i) {
                    std::string k;
                    Variant v;
                    if (!text(k) || !value(v, depth + 1)) return false;
                    // When a key comes twice, the later value wins.
                    m.insert_or_assign(std::move(k), std::move(v));
                }
                out = std::move(m);
                return true;
            }
            default: return fail("tipo de valor desconocido");
        }
    }
};

}  // namespace

bool valid_utf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        uint8_t c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte gives the length and the first bits of the code point. 0xC3 0xA9 starts
        // with 3, takes in 0x29 and becomes 0xE9. A stray continuation byte matches none of the
        // three patterns and is refused.
        if ((c & 0xe0) == 0xc0) { len = 2; cp = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { len = 3; cp = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { len = 4; cp = c & 0x07; }
        else return false;
        // Checked before the loop, so a sequence cut off by the end of the text is never read past
        // it.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            uint8_t cc = uint8_t(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += len;
    }
    return true;
}

// Nothing is validated here: a NaN, text that is not UTF-8 or nesting beyond MAX_DEPTH is written
// as it is and refused by the receiver's decode(), so values have to be checked before this call.
void encode_value(Bytes& out, const Variant& v) {
    switch (v.type()) {
        case VariantType::nil:
        case VariantType::any: out.push_back(tag_nil); break;
        case VariantType::integer: {
            int64_t i = v.as_int();
            out.push_back(tag_int);
            // Zigzag keeps small negative numbers short. For -3 the shifted value is -6 and the
            // mask is all ones, giving 5, which fits in one byte; without it a negative number
            // would take ten.
            put_varint(out, (uint64_t(i) << 1) ^ uint64_t(i >> 63));
            break;
        }
        case VariantType::real: {
            // Most reals come from floats: those fit in four bytes exactly.
            double d = v.as_real();
            float f = float(d);
            // 0.5 survives the trip through float and takes five bytes with its tag; 0.1 does not
            // and takes nine.
            if (double(f) == d) {
                out.push_back(tag_real32);
                put_f32(out, f);
            } else {
                out.push_back(tag_real);
                put_f64(out, d);
            }
            break;
        }
        case VariantType::boolean: out.push_back(v.as_bool() ? tag_true : tag_false); break;
        case VariantType::text:
            out.push_back(tag_text);
            put_text(out, v.as_text());
            break;
        case VariantType::vec3: {
            glm::vec3 p = v.as_vec3();
            out.push_back(tag_vec3);
            put_f32(out, p.x);
            put_f32(out, p.y);
            put_f32(out, p.z);
            break;
        }
        case VariantType::bytes: {
            const Bytes& b = v.as_bytes();
            out.push_back(tag_bytes);
            put_varint(out, b.size());
            put_raw(out, b.data(), b.size());
            break;
        }
        case VariantType::list:
            out.push_back(tag_list);
            put_varint(out, v.as_list().size());
            for (const Variant& e : v.as_list()) encode_value(out, e);
            break;
        case VariantType::map:
            out.push_back(tag_map);
            put_varint(out, v.as_map().size());
            for (const auto& [k, e] : v.as_map()) {
                put_text(out, k);
                encode_value(out, e);
            }
            break;
    }
}

Bytes encode_call(const Call& c) {
    Bytes out;
    // The 2 covers the bytes for name length and argument count; 16 per argument is only an
    // estimate, and the buffer grows if it is short.
    out.reserve(CALL_HEADER + 2 + c.name.size() + 16 * c.args.size());
    out.push_back(kind_call);
    out.push_back(c.channel);
    out.push_back(c.delivery);
    put_u32(out, c.sender);
    put_u32(out, c.target);
    // Name length and argument count have one byte each, so a call must hold at most 255 arguments
    // and a name within MAX_NAME, or the counts no longer match what follows.
    out.push_back(uint8_t(c.name.size()));
    put_raw(out, c.name.data(), c.name.size());
    out.push_back(uint8_t(c.args.size()));
    for (const Variant& a : c.args) encode_value(out, a);
    return out;
}

Bytes encode_welcome(const Welcome& w) {
    Bytes out;
    out.push_back(kind_welcome);
    put_u32(out, w.id);
    put_u32(out, uint32_t(w.peers.size()));
    for (uint32_t p : w.peers) put_u32(out, p);
    return out;
}

Bytes encode_peer(const PeerNotice& p) {
    Bytes out;
    out.push_back(p.joined ? kind_joined : kind_left);
    put_u32(out, p.peer);
    return out;
}

Bytes encode_bundle(const std::vector<std::span<const uint8_t>>& parts) {
    // Ten bytes is the longest varint, so this bound covers the count and each length and the
    // buffer is allocated once.
    size_t total = 1 + 10;
    for (auto p : parts) total += p.size() + 10;
    Bytes out;
    out.reserve(total);
    out.push_back(kind_bundle);
    put_varint(out, parts.size());
    for (auto p : parts) {
        put_varint(out, p.size());
        put_raw(out, p.data(), p.size());
    }
    return out;
}

std::string split_bundle(std::span<const uint8_t> data, std::vector<std::span<const uint8_t>>& parts) {
    parts.clear();
    // The parts are views into data, not copies, so data must outlive them. After an error, parts
    // may still hold those found before it.
    Reader r{data, 0, {}};
    uint8_t kind;
    uint64_t n;
    if (!r.u8(kind)) return "mensaje vacío";
    if (kind != kind_bundle) return "no es un paquete";
    if (!r.varint(n)) return r.err;
    // Each part needs at least its length byte, so a count above the bytes left is refused before
    // the loop.
    if (n == 0 || n > r.left()) return "paquete sin mensajes";
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t len;
        if (!r.length(len)) return r.err;
        // A bundle inside a bundle is refused, so splitting is one level deep. The length is
        // tested first because an empty part has no kind byte to look at.
        if (len == 0 || data[r.pos] == kind_bundle) return "paquete dentro de otro";
        parts.push_back(data.subspan(r.pos, size_t(len)));
        r.pos += size_t(len);
    }
    // Parts of 3 bytes and 1 byte take 1 + 1 + (1 + 3) + (1 + 1) = 8 bytes in all; a ninth would
    // be refused.
    if (r.left()) return "bytes de más al final";
    return {};
}

// Overwrites the sender in place, so a relayed call need not be encoded again. Only the length is
// tested, so msg must already be an encoded call, and SENDER_OFFSET must match where encode_call()
// puts the sender, after kind, channel and delivery.
void stamp_sender(Bytes& msg, uint32_t sender) {
    if (msg.size() < CALL_HEADER) return;
    for (int i = 0; i < 4; ++i) msg[SENDER_OFFSET + i] = uint8_t(sender >> (8 * i));
}

// out is assigned only once a whole message has been accepted, so after an error it keeps its
// previous content. The sender in a call is whatever the message says.
std::string decode(std::span<const uint8_t> data, Message& out) {
    Reader r{data, 0, {}};
    uint8_t kind;
    if (!r.u8(kind)) return "mensaje vacío";
    switch (kind) {
        case kind_call: {
            Call c;
            uint8_t name_len, argc;
            if (!r.u8(c.channel) || !r.u8(c.delivery) || !r.u32(c.sender) || !r.u32(c.target) ||
                !r.u8(name_len))
                return r.err;
            // Delivery has three modes, 0 to 2.
            if (c.delivery > 2) return "modo de entrega desconocido";
            if (name_len == 0 || name_len > MAX_NAME) return "nombre de procedimiento no válido";
            // The name length is a plain byte and not a varint, so length() cannot check it and it
            // is compared here.
            if (r.left() < name_len) return "mensaje cortado";
            c.name.assign(reinterpret_cast<const char*>(data.data() + r.pos), name_len);
            r.pos += name_len;
            if (!valid_utf8(c.name)) return "nombre de procedimiento no válido";
            if (!r.u8(argc)) return r.err;
            // The count is one byte, so at most 255 empty values are made before the arguments are
            // read.
            c.args.resize(argc);
            for (Variant& a : c.args)
                if (!r.value(a, 0)) return r.err;
            if (r.left()) return "bytes de más al final";
            out = std::move(c);
            return {};
        }
        case kind_welcome: {
            Welcome w;
            uint32_t n;
            if (!r.u32(w.id) || !r.u32(n)) return r.err;
            // The product is taken in 64 bits: for n = 0x40000001 it would wrap to 4 in 32 bits
            // and match a list of one peer. The exact match also rules out trailing bytes, bounds
            // the resize and means the reads below cannot fail.
            if (uint64_t(n) * 4 != r.left()) return "lista de pares no válida";
            w.peers.resize(n);
            for (uint32_t& p : w.peers) r.u32(p);
            out = std::move(w);
            return {};
        }
        case kind_joined:
        case kind_left: {
            PeerNotice p;
            p.joined = kind == kind_joined;
            if (!r.u32(p.peer)) return r.err;
            if (r.left()) return "bytes de más al final";
            out = p;
            return {};
        }
        default: return "tipo de mensaje desconocido";
    }
}

}  // namespace eng::wire
