#pragma once
// The launcher, the game's first node: it asks the update server whether a
// newer patch pack exists for this base build, downloads it, checks it against
// the SHA-256 the version file gives, installs it in the per-user folder,
// loads the installed pack over the game's files and then puts the game root
// in its own place. Development and server runs go straight to the root.
//
// A pack carries data only: it shadows the files read through the resource
// folder, never the code, so the version the console names is the binary's.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node.h"
#include "ui/control.h"

namespace eng {
class Button;
class HBoxContainer;
class HttpDownload;
class Label;
class ProgressBar;
struct HttpResult;
}  // namespace eng

namespace vq {

// "info.json" of the patch folder: what the installed pack is.
struct PatchInfo {
    int64_t base = 0;
    int64_t code = 0;
    std::string ver;
};
void to_json(nlohmann::json& j, const PatchInfo& p);

// The version file as this platform reads it. Only well-formed files give one:
// every key present has its type, codes lie in 0..MAX_CODE.
struct VersionFile {
    int64_t base = 0;
    int64_t code = 0;
    std::string ver;  // cleaned for the console and the status line
    bool has_platform = false;
    std::string url;
    std::string sha256;  // lower case
    int64_t size = 0;    // clamped to the pack's cap

    static std::optional<VersionFile> read(const nlohmann::json& j, std::string_view platform);
};

class boot : public eng::CanvasLayer {
public:
    static constexpr int64_t BASE_CODE = 90;
    static constexpr int64_t MAX_CODE = 1'000'000'000;
    static constexpr const char* VERSION_FILE = "vorsa-version.json";
    static constexpr const char* PATCH_DIR = "parche";
    static constexpr const char* PACK_FILE = "parche.pck";
    static constexpr const char* TEMP_FILE = "descarga.tmp";
    static constexpr const char* INFO_FILE = "info.json";
    // The version request: all of it within this time, at most this much.
    static constexpr double VERSION_TIMEOUT_S = 6.0;
    static constexpr uint64_t VERSION_CAP = 64u * 1024;
    static constexpr uint64_t PACK_CAP = 512ull << 20;
    static constexpr std::size_t INFO_CAP = 64u * 1024;
    // What of the server's version text reaches the console and the screen.
    static constexpr std::size_t VER_LIMIT = 40;
    // Any switch beginning with one of these starts the game at once.
    static constexpr std::array<const char*, 8> QUICK_SWITCHES{
        "--prueba", "--servidor", "--bot", "--captura", "--solo", "--unir", "--sin-actualizar", "--huella"};

    static constexpr eng::Color BACKGROUND{0.03f, 0.035f, 0.05f};
    static constexpr eng::Color TITLE_GOLD{1.0f, 0.74f, 0.26f};
    static constexpr eng::Color TITLE_WHITE{0.97f, 0.97f, 0.95f};
    static constexpr eng::Color DOWNLOAD_GREEN{0.16f, 0.55f, 0.26f};
    static constexpr eng::Color PLAY_SLATE{0.2f, 0.24f, 0.32f};

    enum class Stage : uint8_t { checking, downloading, full_version, waiting, entered };

    explicit boot(std::vector<std::string> args = {});
    ~boot() override;

    // Set before the launcher enters the tree. make_root makes the game root
    // (empty: a plain root of the launcher's switches); on_root hears of it
    // once it has entered the tree in the launcher's place.
    std::function<std::unique_ptr<eng::Node>()> make_root;
    std::function<void(eng::Node* root)> on_root;
    // Where the version file is asked for and the whole game is offered.
    std::string version_url;
    std::string web_page;
    // No byte of the pack for this long ends its download.
    double pack_stall_s = 20.0;

    Stage stage() const { return stage_; }
    bool quick_start() const { return quick_; }
    // Whether the root has been made (from the end of the frame that entered).
    bool root_made() const { return root_made_; }

    // "android" on a handheld build, else "pc".
    static std::string platform();
    // A file of the patch folder in the per-user data folder.
    static std::string patch_path(std::string_view name);
    static int64_t _installed_code();
    // Control characters become spaces, then the text is cut to VER_LIMIT.
    static std::string clean_version(std::string_view text);
    static bool is_sha256(std::string_view text);

    void _on_version(const eng::HttpResult& r);
    void _on_pack(const eng::HttpResult& r);
    void _need_full(const std::string& ver);
    // Enters the game once: loads the installed pack when with_patch, then the
    // root takes the launcher's place at the end of the frame.
    void _go(bool with_patch);
    void _set_status(const std::string& text);

    // ---- the screen (built only when the launcher shows) ----
    eng::Weak<eng::Control> screen;
    eng::Weak<eng::Label> status;
    eng::Weak<eng::ProgressBar> bar;
    eng::Weak<eng::HBoxContainer> button_row;
    eng::Weak<eng::Button> download_button;
    eng::Weak<eng::Button> play_button;

protected:
    void _ready() override;
    void _process(double delta) override;

private:
    struct Download {
        int64_t code = 0;
        std::string ver;
        int64_t base = 0;
        std::string sha256;
        int64_t size = 0;
    };

    bool _has(std::string_view exact) const;
    void _build_screen();
    void _show_progress();
    // Writes PatchInfo and moves the checked download into place; an error text.
    std::string _install();
    void _go_after(double seconds);
    void _replace();

    std::vector<std::string> args_;
    std::unique_ptr<eng::HttpDownload> version_http_;
    std::unique_ptr<eng::HttpDownload> pack_http_;
    Download dl_;
    Stage stage_ = Stage::checking;
    bool quick_ = false;
    bool entered_ = false;
    bool root_made_ = false;
};

}  // namespace vq
