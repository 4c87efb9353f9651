/*
 * Takes the launcher from a frame-polled version request to handing its place over to the game
 * root. _ready either enters at once or builds the screen and starts the request; _on_version then
 * picks between entering, the full-version screen and a pack download, whose result _on_pack
 * checks and installs. The paths that enter the game meet in _go, which acts once and leaves the
 * swap itself to a deferred _replace. stage_ and entered_ are the shared state that makes late or
 * repeated callbacks harmless, and dl_ carries the accepted offer from the version step to the
 * install step.
 */
#include "root/boot.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/ui.h"
#include "net/http.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/hash.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "os/system_open.h"
#include "root/main.h"
#include "ui/ui.h"

namespace vq {

namespace {

// The status label wraps its text, so the column needs a minimum width for the lines to break at.
constexpr float COLUMN_WIDTH = 560.0f;
// Divisor for the progress line: 52428800 bytes read as 50.0 MB.
constexpr double MB = 1048576.0;

// A code as the version file gives it: missing reads as 0; anything but a
// whole number in range spoils the file.
bool read_code(const nlohmann::json& j, const char* key, int64_t& out) {
    auto it = j.find(key);
    if (it == j.end()) {
        out = 0;
        return true;
    }
    // Booleans are turned down before the integer conversion is tried. On failure out keeps its
    // old value, which does no harm because the caller drops the whole VersionFile.
    std::optional<int64_t> v = it->is_boolean() ? std::nullopt : eng::json_as_int(*it);
    if (!v || *v < 0 || *v > boot::MAX_CODE) return false;
    out = *v;
    return true;
}

// A text key: missing reads as empty, any other type spoils the file.
bool read_text(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) {
        out.clear();
        return true;
    }
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Derives the hover and pressed fills from one base colour, so a caller picks a single colour per
// button. The focus style is a gold outline with no centre, which leaves the fill of the current
// state visible.
void button_look(eng::Button& b, eng::Color base) {
    auto box = [](eng::Color c) { return ui::box(c, 10, ui::CLEAR, 0, 0, {18, 6, 18, 6}); };
    b.add_theme_stylebox_override("normal", box(base));
    b.add_theme_stylebox_override("hover", box(ui::lighten(base, 0.15f)));
    b.add_theme_stylebox_override("pressed", box(ui::darken(base, 0.15f)));
    eng::StyleBox focus = ui::box(ui::CLEAR, 10, ui::GOLD, 2, 0, {0, 0, 0, 0});
    focus.draw_center = false;
    b.add_theme_stylebox_override("focus", focus);
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
        b.add_theme_color_override(c, {1, 1, 1, 1});
}

}  // namespace

// The JSON library finds this by its name and namespace, which is what lets _install assign a
// PatchInfo straight to a json value. The keys "base" and "code" must stay the ones
// _installed_code reads back, or an installed pack would no longer be recognised.
void to_json(nlohmann::json& j, const PatchInfo& p) {
    j = nlohmann::json{{"base", p.base}, {"code", p.code}, {"ver", p.ver}};
}

// Reads the shared keys first, then the section named after the platform. An empty result means
// the file is malformed, and _on_version then enters the game without an update.
std::optional<VersionFile> VersionFile::read(const nlohmann::json& j, std::string_view platform) {
    if (!j.is_object()) return std::nullopt;
    VersionFile v;
    std::string ver;
    if (!read_code(j, "base", v.base) || !read_code(j, "code", v.code) || !read_text(j, "ver", ver))
        return std::nullopt;
    v.ver = boot::clean_version(ver);
    auto p = j.find(platform);
    // A file without this platform's section is still valid: its base alone can call for the
    // full-version screen. has_platform stays false, which rules out a pack download.
    if (p == j.end()) return v;
    if (!p->is_object()) return std::nullopt;
    if (!read_text(*p, "url", v.url) || !read_text(*p, "sha256", v.sha256)) return std::nullopt;
    // The downloaded file's hash is later compared by plain string equality, so the case has to be
    // settled here.
    v.sha256 = eng::to_lower(v.sha256);
    if (auto s = p->find("size"); s != p->end()) {
        std::optional<int64_t> n = s->is_boolean() ? std::nullopt : eng::json_as_int(*s);
        if (!n) return std::nullopt;
        // Unlike the codes, a size out of range is pulled into range instead of spoiling the file:
        // -5 becomes 0, and anything above 512 MiB becomes 536870912. It only feeds the progress
        // bar, where 0 means unknown.
        v.size = std::clamp<int64_t>(*n, 0, int64_t(boot::PACK_CAP));
    }
    v.has_platform = true;
    return v;
}

boot::boot(std::vector<std::string> args)
    : eng::CanvasLayer(40, "Boot"),
      version_url(fmt::format("{}/descargas/{}", main::UPDATE_SERVER, VERSION_FILE)),
      web_page(fmt::format("https://{}/", main::WEB_HOST)),
      args_(std::move(args)) {}

boot::~boot() = default;

bool boot::_has(std::string_view exact) const {
    return std::find(args_.begin(), args_.end(), exact) != args_.end();
}

std::string boot::platform() { return eng::has_feature("mobile") ? "android" : "pc"; }

std::string boot::patch_path(std::string_view name) {
    return eng::user_path(fmt::format("{}/{}", PATCH_DIR, name));
}

// Answers BASE_CODE whenever there is no usable pack: the record is unreadable, was written for
// another base, or has no pack file beside it. With BASE_CODE 90, a record of base 90 and code 93
// next to a pack gives 93, while one of base 89 gives 90. Callers therefore test for a mountable
// pack with a plain "greater than BASE_CODE".
int64_t boot::_installed_code() {
    eng::JsonFile<eng::Json> info = eng::json_load(patch_path(INFO_FILE), INFO_CAP);
    if (!info.ok() || eng::json_int(info.value, "base", 0) != BASE_CODE) return BASE_CODE;
    if (eng::file_size(patch_path(PACK_FILE)) < 0) return BASE_CODE;
    return eng::json_int_in(info.value, "code", BASE_CODE, 0, MAX_CODE);
}

// Walks the UTF-8 bytes and replaces each control character, whatever its byte length, with one
// space. The cut comes last, so the limit applies to the cleaned text. For example, "1.2", a line
// feed and "3" come out as "1.2 3".
std::string boot::clean_version(std::string_view text) {
    // Line breaks and other controls could forge console lines of their own.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            // The lead byte 0xC2 also starts printable characters, so the second byte decides: C2
            // 85 becomes a space, while C2 A9 is copied through one byte at a time.
            out += ' ';
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += ' ';  // the C1 controls, U+0080..U+009F
            ++i;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += ' ';  // the line and paragraph separators
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return eng::cut_text(out, VER_LIMIT);
}

// Checks the form only: 64 hex digits of either case. An empty or shortened hash from the version
// file stops the update before anything is downloaded.
bool boot::is_sha256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// ---- start ---------------------------------------------------------------------------

void boot::_ready() {
    // Headless and editor runs skip the update by default; the switches below can override this in
    // both directions.
    quick_ = eng::is_headless() || eng::has_feature("editor");
    for (const auto& a : args_)
        if (std::string_view(a).starts_with("--version-url=")) {
            // 14 is the length of "--version-url=", so the rest of the argument is the address.
            // The first such switch wins.
            version_url = a.substr(14);
            break;
        }
    // This switch beats everything else: it forces the update check even in a headless run or
    // beside a quick switch.
    if (_has("--forzar-actualizar")) {
        quick_ = false;
    } else {
        for (const auto& a : args_)
            for (const char* q : QUICK_SWITCHES)
                if (std::string_view(a).starts_with(q)) quick_ = true;
    }
    if (quick_) {
        // Entering is put off until _ready has returned. The weak handle covers the launcher being
        // freed before the call runs. Passing false means an installed pack is not loaded on a
        // quick start.
        eng::Weak<boot> self = this;
        tree()->call_deferred([self] {
            if (self) self->_go(false);
        });
        return;
    }

    _build_screen();
    // The buttons need a free pointer.
    eng::Gui::of(*tree()).set_mouse_captured(false);
    // The folder has to exist before the download can write its temporary file there.
    eng::make_dirs(patch_path(""));
    version_http_ = std::make_unique<eng::HttpDownload>();
    // Capturing this is sound because the launcher owns the download object, so the callback
    // cannot outlive it.
    version_http_->on_done = [this](const eng::HttpResult& r) { _on_version(r); };
    _set_status("Buscando actualizaciones…");
    eng::HttpRequest req;
    // The time in the query changes the address every second, so an HTTP cache on the way does not
    // answer with an older version file.
    req.url = fmt::format("{}?t={}", version_url, static_cast<int64_t>(std::floor(eng::clock().unix_time())));
    req.connect_timeout_s = VERSION_TIMEOUT_S;
    req.stall_timeout_s = VERSION_TIMEOUT_S;
    req.total_timeout_s = VERSION_TIMEOUT_S;
    req.max_bytes = VERSION_CAP;
    req.tls_only = true;
    // A request that cannot even start enters the game at once, with whatever pack is already
    // installed.
    if (std::string err = version_http_->start(req); !err.empty()) {
        eng::print_line("[actualizador] " + err);
        _go(true);
    }
}

void boot::_process(double) {
    if (version_http_) version_http_->poll();
    if (pack_http_) pack_http_->poll();
    // The stage is looked at after both polls, so a download whose result arrived during this
    // frame no longer gets its status line overwritten with progress.
    if (stage_ == Stage::downloading) _show_progress();
}

// ---- the version file ----------------------------------------------------------------

void boot::_on_version(const eng::HttpResult& r) {
    if (entered_ || stage_ != Stage::checking) return;
    std::optional<eng::Json> body;
    if (r.ok && r.status == 200) body = eng::json_try_parse(r.body);
    std::optional<VersionFile> v;
    if (body && body->is_object()) v = VersionFile::read(*body, platform());
    if (!v) {
        _go(true);
        return;
    }
    // The base is compared before the code, since a pack made for a newer base cannot be used by
    // this binary, however high its code.
    if (v->base > BASE_CODE) {
        _need_full(v->ver);
        return;
    }
    // A missing base or code was read as 0 and so ends here as nothing new.
    if (v->base < BASE_CODE || v->code <= _installed_code()) {
        _go(true);
        return;
    }
    if (!v->has_platform || v->url.empty() || !is_sha256(v->sha256)) {
        _go(true);
        return;
    }

    // Copied into the member because v ends with this call, while the progress line, the hash
    // check and the install need these values later. The order follows the fields of Download.
    dl_ = {v->code, v->ver, v->base, v->sha256, v->size};
    stage_ = Stage::downloading;
    _set_status(fmt::format("Descargando la versión {}…", dl_.ver));
    if (eng::ProgressBar* b = bar.get()) {
        b->set_value(0);
        b->show();
    }
    // What a killed run left behind is never taken for this download.
    eng::remove_path(patch_path(TEMP_FILE));
    pack_http_ = std::make_unique<eng::HttpDownload>();
    pack_http_->on_done = [this](const eng::HttpResult& res) { _on_pack(res); };
    eng::HttpRequest req;
    // The code in the query gives each version its own address, so a cached copy of an earlier
    // pack is not served for it.
    req.url = fmt::format("{}?v={}", v->url, dl_.code);
    req.file = patch_path(TEMP_FILE);
    // Only a stall limit is set here and no total one, so a slow connection may take as long as it
    // needs while bytes keep coming.
    req.stall_timeout_s = pack_stall_s;
    req.max_bytes = PACK_CAP;
    req.tls_only = true;
    if (std::string err = pack_http_->start(req); !err.empty()) {
        eng::print_line("[actualizador] " + err);
        _go(true);
    }
}

void boot::_show_progress() {
    if (!pack_http_) return;
    // Takes the larger of the transfer's own total and the size from the version file, so either
    // one is enough. With neither known the bar and text stay as they are, which also avoids a
    // division by zero.
    const uint64_t total = std::max<uint64_t>(pack_http_->total(), uint64_t(dl_.size));
    if (total == 0) return;
    const uint64_t got = pack_http_->received();
    // 50 MB out of 200 gives 25; the cap holds the bar at 100 if more arrives than was announced.
    if (eng::ProgressBar* b = bar.get()) b->set_value(std::min(100.0, 100.0 * double(got) / double(total)));
    if (eng::Label* s = status.get())
        s->set_text(fmt::format("Descargando la versión {}…  {:.1f} / {:.1f} MB", dl_.ver, double(got) / MB,
                                double(total) / MB));
}

// ---- the pack ------------------------------------------------------------------------

void boot::_on_pack(const eng::HttpResult& r) {
    if (entered_ || stage_ != Stage::downloading) return;
    // Leaving the downloading stage first stops _show_progress from replacing the messages set
    // below, and makes a second callback return at the guard above.
    stage_ = Stage::waiting;
    const std::string tmp = patch_path(TEMP_FILE);
    if (!r.ok || r.status != 200) {
        if (!r.error.empty()) eng::print_line("[actualizador] " + r.error);
        _set_status("No se pudo descargar la actualización. Entrando igualmente…");
        eng::remove_path(tmp);
        // The short wait gives the player time to read the message. Each failure branch removes
        // the temporary file and still enters the game.
        _go_after(1.2);
        return;
    }
    // The hash is taken from the file on disk, before _install moves it to where _go would load
    // it.
    if (eng::sha256_file_hex(tmp) != dl_.sha256) {
        _set_status("La actualización llegó dañada. Entrando con la versión actual…");
        eng::remove_path(tmp);
        _go_after(1.5);
        return;
    }
    if (std::string err = _install(); !err.empty()) {
        eng::print_line("[actualizador] " + err);
        _set_status("No se pudo instalar la actualización. Entrando con la versión actual…");
        eng::remove_path(tmp);
        _go_after(1.5);
        return;
    }
    if (eng::ProgressBar* b = bar.get()) b->set_value(100);
    _set_status(fmt::format("¡Actualizado a la versión {}!", dl_.ver));
    _go_after(0.6);
}

std::string boot::_install() {
    // The new record is safe on disk before anything is replaced; the old pack
    // is replaced by the rename, never deleted first.
    const std::string info = patch_path(INFO_FILE);
    nlohmann::json j = PatchInfo{BASE_CODE, dl_.code, dl_.ver};
    // Only the temporary copy of the record is written here; the old one stays in force until the
    // last step.
    if (std::string err = eng::write_temp_safely(info, eng::json_dump(j, 1)); !err.empty()) return err;
    // The pack goes before its record. A stop between the two leaves the new pack beside the old
    // record, whose lower code makes the next start download it again. In the opposite order the
    // record could claim a version whose pack never arrived.
    if (std::string err = eng::move_path(patch_path(TEMP_FILE), patch_path(PACK_FILE)); !err.empty()) {
        eng::remove_path(eng::safe_write_temp_path(info));
        return err;
    }
    return eng::replace_with_temp(info);
}

// ---- the full-version screen ---------------------------------------------------------

void boot::_need_full(const std::string& ver) {
    // No timer is started here: the launcher stays on this screen until the player presses the
    // play button. The download button opens the web page and leaves the screen up, so it can be
    // used again.
    stage_ = Stage::full_version;
    _set_status(fmt::format("Hay una versión nueva ({}) que hay que descargar entera desde la web.", ver));
    if (eng::HBoxContainer* row = button_row.get()) row->show();
}

// ---- entering ------------------------------------------------------------------------

void boot::_go_after(double seconds) {
    eng::Weak<boot> self = this;
    // The player or another path may have entered by the time this fires; the weak handle and the
    // entered_ check in _go make the late call do nothing.
    tree()->after(
        seconds,
        [self] {
            if (self) self->_go(true);
        },
        this, eng::TimeBase::Real);
}

void boot::_go(bool with_patch) {
    // Timers, buttons and callbacks may all lead here, and only the first call counts, including
    // its choice of with_patch.
    if (entered_) return;
    entered_ = true;
    stage_ = Stage::entered;
    if (with_patch) {
        const std::string pack = patch_path(PACK_FILE), info = patch_path(INFO_FILE);
        if (_installed_code() > BASE_CODE) {
            // The pack has to be mounted before _replace makes the root, so that the root's file
            // reads already see the patched data.
            if (std::string err = eng::mount_pack(pack); !err.empty()) {
                eng::print_line("[actualizador] " + err);
                // Pack and record go together. Without them _installed_code falls back to
                // BASE_CODE, so the next start can download the pack anew instead of failing on
                // the same file.
                eng::remove_path(pack);
                eng::remove_path(info);
            }
        } else if (eng::path_exists(info)) {
            // A pack for another base build, or one nobody can tell.
            eng::JsonFile<eng::Json> j = eng::json_load(info, INFO_CAP);
            if (!j.ok() || eng::json_int(j.value, "base", 0) != BASE_CODE) {
                eng::remove_path(pack);
                eng::remove_path(info);
            }
        }
    }
    // The fingerprint's output is compared verbatim between machines.
    if (!_has("--huella"))
        eng::printf_line("[actualizador] base={} instalada={} versión del juego={}", BASE_CODE, _installed_code(),
                         main::GAME_VERSION);
    visible = false;
    eng::Weak<boot> self = this;
    // _go can be running inside a button press, a download callback or a timer that belongs to
    // this node, so the swap waits until those have returned.
    tree()->call_deferred([self] {
        if (self) self->_replace();
    });
}

void boot::_replace() {
    eng::Node* parent = this->parent();
    // Without a parent there is nowhere to put the root, and root_made_ keeps a second call from
    // adding another.
    if (!parent || root_made_) return;
    root_made_ = true;
    std::unique_ptr<eng::Node> made = make_root ? make_root() : std::make_unique<main>(args_);
    // The node is only queued for deletion, so on_root and the other members can still be used
    // below. If make_root gave nothing, the launcher still goes.
    queue_free();
    if (!made) return;
    eng::Node* root = parent->add_child(std::move(made));
    if (root && on_root) on_root(root);
}

// The console gets every status; the label exists only when the screen was built, hence the check.
// Server text that is passed in must have been through clean_version already.
void boot::_set_status(const std::string& text) {
    eng::print_line("[actualizador] " + text);
    if (eng::Label* s = status.get()) s->set_text(text);
}

// ---- the screen ----------------------------------------------------------------------

void boot::_build_screen() {
    auto* root = make_child<eng::Control>("Screen");
    root->set_anchors_preset(eng::LayoutPreset::FullRect);
    root->theme = ui::theme();
    screen = root;

    auto* bg = root->make_child<eng::ColorRect>(BACKGROUND, "Background");
    bg->set_anchors_preset(eng::LayoutPreset::FullRect);

    auto* centre = root->make_child<eng::CenterContainer>("Centre");
    centre->set_anchors_preset(eng::LayoutPreset::FullRect);
    // The container covers the whole screen only to centre the column, so it lets the mouse
    // through.
    centre->mouse_filter = eng::MouseFilter::Ignore;

    auto* col = centre->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 16);
    col->set_custom_minimum_size({COLUMN_WIDTH, 0});

    auto* title = col->make_child<eng::HBoxContainer>("Title");
    title->alignment = eng::BoxAlign::Center;
    title->add_theme_constant_override("separation", 16);
    for (auto [word, colour] : {std::pair{"VORSA", TITLE_GOLD}, std::pair{"QUELMO", TITLE_WHITE}}) {
        auto* w = title->make_child<eng::Label>(word);
        w->add_theme_font_override("font", ui::font("big"));
        w->set_font_size(64);
        w->set_font_color(colour);
    }

    auto* st = col->make_child<eng::Label>("", "Status");
    st->set_font_size(20);
    st->set_font_color(TITLE_WHITE);
    st->set_autowrap(true);
    st->set_horizontal_alignment(eng::HAlign::Center);
    status = st;

    auto* pb = col->make_child<eng::ProgressBar>("Bar");
    pb->show_percentage = false;
    pb->set_custom_minimum_size({0, 22});
    pb->hide();
    bar = pb;

    auto* row = col->make_child<eng::HBoxContainer>("Buttons");
    row->add_theme_constant_override("separation", 16);
    row->hide();
    button_row = row;
    // Both buttons expand, so they share the width of the row equally whatever the length of their
    // text.
    auto make_button = [&](const char* text, eng::Color colour) {
        auto* b = row->make_child<eng::Button>(text);
        b->size_flags_horizontal = eng::kSizeExpandFill;
        b->set_custom_minimum_size({0, 52});
        b->add_theme_font_size_override("font_size", 20);
        button_look(*b, colour);
        return b;
    };
    auto* dl = make_button("DESCARGAR VERSIÓN NUEVA", DOWNLOAD_GREEN);
    dl->pressed.connect([this] {
        if (std::string err = eng::open_with_system(web_page); !err.empty()) eng::print_line("[actualizador] " + err);
    });
    download_button = dl;
    auto* play = make_button("JUGAR IGUALMENTE", PLAY_SLATE);
    // Enters with the installed pack, if there is one, so declining the full download does not
    // lose earlier patches.
    play->pressed.connect([this] { _go(true); });
    play_button = play;
}

}  // namespace vq
