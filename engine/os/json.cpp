/*
 * Turns JSON text and files into nlohmann trees and writes them back, reporting failures as
 * states, reasons or console lines. A file passes through read_text_capped, which bounds its
 * bytes, and parse_capped, which bounds its nesting; load_capped folds both outcomes into one
 * JsonFile. An update reads first, moves a damaged file out of the way and only then writes
 * through write_file_safely. The getters look up a key and fall back to the caller's default when
 * the value is absent or unsuitable. No state is kept between calls.
 */
#include "os/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "os/files.h"
#include "os/log.h"
#include "os/safe_write.h"

namespace eng {
namespace {

// The pointer leads into obj, so it lasts only while obj stays alive and unchanged. Null covers
// both a non-object and an absent key, which lets the getters treat them alike.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Builds the tree like the library's own reader, but refuses to open a level
// past the cap, so a deeper tree never exists.
template <class J>
class CappedDom {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    // dom_ fills root through a reference, so root must outlive this object.
    CappedDom(J& root, int cap) : dom_(root, /*allow_exceptions=*/false), cap_(cap) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
    bool string(string_t& v) { return dom_.string(v); }
    bool binary(binary_t& v) { return dom_.binary(v); }
    bool key(string_t& k) { return dom_.key(k); }
    // open() runs first and short-circuits: past the cap the library's builder is not told of the
    // level, and the false result stops the parse.
    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    // The error is not passed on to dom_; parse_capped learns of it from broken and from the false
    // result.
    bool parse_error(std::size_t, const std::string&, const typename J::exception&) {
        broken = true;
        return false;
    }

    bool too_deep = false;
    bool broken = false;

private:
    // With a cap of 2, [[1]] reaches depth 2 and passes, while [[[1]]] is refused at its third
    // bracket.
    bool open() {
        if (++depth_ <= cap_) return true;
        too_deep = true;
        return false;
    }
    nlohmann::detail::json_sax_dom_parser<J> dom_;
    int cap_;
    int depth_ = 0;
};

template <class J>
std::optional<J> parse_capped(std::string_view text, std::string* why, int max_depth) {
    auto say = [&](std::string s) {
        if (why) *why = std::move(s);
        return std::nullopt;
    };
    // Running out of memory is told apart from bad text; in both cases the partly built tree is
    // dropped and nullopt goes back.
    try {
        J out;
        // A negative cap counts as 0, which still admits a bare value such as 7 but no array or
        // object.
        CappedDom<J> sax(out, std::max(0, max_depth));
        const char* begin = text.data();
        bool ok = J::sax_parse(begin, begin + text.size(), &sax, nlohmann::detail::input_format_t::json,
                               /*strict=*/true);
        // Tested before the general failure, because a refused level also makes sax_parse return
        // false and would otherwise be reported as invalid JSON.
        if (sax.too_deep) return say(fmt::format("anida más de {} niveles", max_depth));
        if (!ok || sax.broken || out.is_discarded()) return say("no es JSON válido");
        return out;
    } catch (const std::bad_alloc&) {
        return say("no cabe en memoria");
    } catch (const std::exception&) {
        return say("no es JSON válido");
    }
}

template <class J>
JsonFile<J> load_capped(const std::string& path, std::size_t max_bytes) {
    JsonFile<J> out;
    // Set before the early return, so value is an object in every state; a default-built J would
    // be null.
    out.value = J::object();
    TextFile f = read_text_capped(path, max_bytes);
    out.state = f.state;
    out.why = std::move(f.why);
    if (f.state != FileState::ok) return out;
    std::string why;
    auto j = parse_capped<J>(f.text, &why, JSON_DEPTH_CAP);
    // Text such as [1] parses but is refused here. When parsing itself failed, why keeps the
    // parser's reason.
    if (j && !j->is_object()) why = "no es un objeto JSON";
    if (!j || !j->is_object()) {
        out.state = FileState::damaged;
        out.why = std::move(why);
        return out;
    }
    out.value = std::move(*j);
    return out;
}

}  // namespace

std::optional<Json> json_try_parse(std::string_view text, std::string* why, int max_depth) {
    return parse_capped<Json>(text, why, max_depth);
}

std::optional<OrderedJson> json_try_parse_ordered(std::string_view text, std::string* why, int max_depth) {
    return parse_capped<OrderedJson>(text, why, max_depth);
}

std::optional<Json> json_parse(std::string_view text, std::string_view what) {
    std::string why;
    auto j = json_try_parse(text, &why);
    if (!j) print_error(fmt::format("[archivos] {} {}", what, why));
    return j;
}

std::optional<Json> json_parse_object(std::string_view text, std::string_view what) {
    auto j = json_parse(text, what);
    // json_parse has already printed the reason, so no second line is added.
    if (!j) return std::nullopt;
    if (!j->is_object()) {
        print_error(fmt::format("[archivos] {} no es un objeto JSON", what));
        return std::nullopt;
    }
    return j;
}

TextFile read_text_capped(const std::string& path, std::size_t max_bytes) {
    TextFile out;
    // Non-blocking, so a pipe at the path cannot hold the game; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the stat below may overwrite errno.
        int err = errno;
        struct stat st {};
        if (err == ENOENT || err == ENOTDIR) {
            out.state = FileState::missing;
        } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            // Some non-regular files, such as sockets, fail to open at all and end here; those
            // that do open are caught by fstat below.
            out.state = FileState::not_a_file;
            out.why = "no es un archivo";
        } else {
            out.state = FileState::damaged;
            out.why = std::string("no se puede leer: ") + std::strerror(err);
        }
        return out;
    }
    // Closes the descriptor on every return from here on.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks the open descriptor rather than the path, so the check concerns the very file being
    // read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.state = FileState::not_a_file;
        out.why = "no es un archivo";
        return out;
    }
    auto too_big = [&] {
        out.state = FileState::damaged;
        out.why = fmt::format("ocupa más de {} bytes", max_bytes);
        return out;
    };
    // Refuses by the reported size before allocating. That size is only a hint, so the loop below
    // counts the bytes itself.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > max_bytes) return too_big();
    // One byte past the cap tells a file that grew since.
    std::string text;
    text.resize(std::min<std::size_t>(max_bytes, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0))) + 1);
    std::size_t have = 0;
    for (;;) {
        // A full buffer means more may follow. With a cap of 100 and a reported size of 10, the
        // buffer starts at 11 bytes and, if filled, grows to min(101, 4118) = 101; once that is
        // full too, the file is over the cap and reading stops.
        if (have == text.size()) {
            if (text.size() > max_bytes) break;
            text.resize(std::min(max_bytes + 1, text.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.state = FileState::damaged;
            out.why = std::string("no se puede leer: ") + std::strerror(errno);
            return out;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > max_bytes) return too_big();
    text.resize(have);
    out.state = FileState::ok;
    out.text = std::move(text);
    return out;
}

JsonFile<Json> json_load(const std::string& path, std::size_t max_bytes) {
    return load_capped<Json>(path, max_bytes);
}

JsonFile<OrderedJson> json_load_ordered(const std::string& path, std::size_t max_bytes) {
    return load_capped<OrderedJson>(path, max_bytes);
}

std::optional<Json> json_read_file(const std::string& path, bool quiet_if_missing) {
    auto f = json_load(path, SETTINGS_FILE_CAP);
    switch (f.state) {
        case FileState::ok: return std::move(f.value);
        case FileState::missing:
            if (!quiet_if_missing) print_error("[archivos] no se puede leer " + path);
            break;
        case FileState::not_a_file:
        case FileState::damaged: print_error(fmt::format("[archivos] {} {}", path, f.why)); break;
    }
    return std::nullopt;
}

std::string set_aside_damaged(const std::string& path, std::string* moved_to) {
    std::string to = path + ".dañada";
    // lstat: even a dangling link holds its name.
    struct stat st {};
    for (int i = 2; ::lstat(to.c_str(), &st) == 0; ++i) to = path + ".dañada" + std::to_string(i);
    std::string err = move_path(path, to);
    // moved_to stays untouched when the move fails, so look at the error text first.
    if (err.empty() && moved_to) *moved_to = to;
    return err;
}

// The order matters: a damaged file must be out of the way before path is replaced, and failing to
// move it returns early so that its bytes survive. change edits only the tree in memory, after
// those checks. The text ends without a newline, unlike that of json_write_file.
std::string json_update_file(const std::string& path, const std::function<void(OrderedJson&)>& change,
                             std::size_t max_bytes, int indent) {
    auto f = json_load_ordered(path, max_bytes);
    if (f.state == FileState::not_a_file) {
        std::string err = path + " no es un archivo: no se escribe encima";
        print_error("[archivos] " + err);
        return err;
    }
    if (f.state == FileState::damaged) {
        std::string to;
        if (std::string err = set_aside_damaged(path, &to); !err.empty()) {
            print_error(fmt::format("[archivos] {} {}: no se puede apartar ({}), no se escribe encima", path, f.why,
                                    err));
            return err;
        }
        print_error(fmt::format("[archivos] {} {}: guardado aparte como {}", path, f.why, to));
    }
    OrderedJson j = f.ok() ? std::move(f.value) : OrderedJson::object();
    change(j);
    return write_file_safely(path, json_dump(j, indent));
}

// By default dump throws on a string holding broken UTF-8, hence the replace handler. Valid
// non-ASCII characters are written as they are, not as escapes.
std::string json_dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string json_dump(const OrderedJson& j, int indent) {
    return j.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string json_write_file(const std::string& path, const Json& j, int indent) {
    return write_file_safely(path, json_dump(j, indent) + "\n");
}

// Counts lead bytes and cuts just before the one that would exceed the limit. For "año" with a
// limit of 2, the two bytes of ñ count once, the cut falls at byte 3 and "añ" remains.
std::string cut_text(std::string_view s, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A new character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == max_chars)
            return std::string(s.substr(0, i));
    }
    return std::string(s);
}

std::optional<int64_t> json_as_int(const Json& v) {
    if (v.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here
        // and is refused instead of wrapping to a negative number.
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 itself is out of range; -2^63 is in.
        if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// Integers convert too, but past 2^53 they may be rounded: 9007199254740993 reads as
// 9007199254740992.
std::optional<double> json_as_real(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

int64_t json_int(const Json& obj, std::string_view key, int64_t fallback) {
    const Json* v = member(obj, key);
    if (!v) return fallback;
    return json_as_int(*v).value_or(fallback);
}

double json_real(const Json& obj, std::string_view key, double fallback) {
    const Json* v = member(obj, key);
    if (!v) return fallback;
    return json_as_real(*v).value_or(fallback);
}

bool json_bool(const Json& obj, std::string_view key, bool fallback) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string json_str(const Json& obj, std::string_view key, std::string_view fallback) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

// Returns a copy, so editing the result leaves obj unchanged.
Json json_obj(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_object() ? *v : Json::object();
}

Json json_arr(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_array() ? *v : Json::array();
}

// std::clamp is undefined when hi is below lo, hence the swap: clamp_int(12, 10, 0) works on [0,
// 10] and gives 10.
int64_t clamp_int(int64_t v, int64_t lo, int64_t hi) {
    if (hi < lo) std::swap(lo, hi);
    return std::clamp(v, lo, hi);
}

double clamp_real(double v, double lo, double hi) {
    if (hi < lo) std::swap(lo, hi);
    // std::clamp would hand NaN back, as comparisons with it are false. Testing after the swap
    // makes the answer the smaller bound.
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// The default is clamped too: 50 in [0, 10] gives 10. A stored 1e30 does not fit int64, so it
// yields the clamped default rather than hi.
int64_t json_int_in(const Json& obj, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
    return clamp_int(json_int(obj, key, fallback), lo, hi);
}

double json_real_in(const Json& obj, std::string_view key, double fallback, double lo, double hi) {
    return clamp_real(json_real(obj, key, fallback), lo, hi);
}

}  // namespace eng
