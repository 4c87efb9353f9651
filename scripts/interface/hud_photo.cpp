// The display's keys, the chat line and photo mode.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "activities/collect.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/clock.h"
#include "os/files.h"
#include "render/environment.h"
#include "render/image.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "ui/line_edit.h"

namespace vq {

namespace {
constexpr eng::Color OUTLINE_BLACK{0, 0, 0, 1};
}  // namespace

void hud::_build_chat_and_photo(eng::Control* r) {
    // Under the chat log, hidden while nobody writes.
    auto* line = r->make_child<eng::LineEdit>("ChatLine");
    line->set_anchor(eng::kTop, 0.5f);
    line->set_anchor(eng::kBottom, 0.5f);
    line->set_offset(eng::kLeft, 16.0f);
    line->set_offset(eng::kRight, 16.0f + 520.0f);
    line->set_offset(eng::kTop, -14.0f);
    line->set_offset(eng::kBottom, 22.0f);
    line->set_max_length(CHAT_CHARS);
    line->placeholder = "Escribe y pulsa Enter (Esc para cancelar)";
    line->focus_mode = eng::FocusMode::All;
    // Like every readout it lets the mouse through; the keyboard reaches it by the focus.
    line->mouse_filter = eng::MouseFilter::Ignore;
    line->hide();
    eng::Weak<hud> self(this);
    line->text_submitted.connect([self](const std::string& text) {
        hud* h = self.get();
        if (!h) return;
        // Taken before closing: the line is emptied when it opens again, not now.
        std::string said = text;
        h->close_chat();
        if (net* n = h->main ? h->main->net.get() : nullptr) n->send_chat(said);
    });
    line->text_cancelled.connect([self] {
        if (hud* h = self.get()) h->close_chat();
    });
    // A line that loses the focus (hidden with the display, a click elsewhere) would
    // hold the input lock for ever: it closes.
    line->focus_exited.connect([self] {
        if (hud* h = self.get()) h->close_chat();
    });
    chat_line = line;

    // Bottom centre, outside the root so photo mode keeps it, over the bars.
    auto* pl = make_child<eng::Label>(PHOTO_LINE, "PhotoLine");
    pl->mouse_filter = eng::MouseFilter::Ignore;
    pl->set_font_size(18);
    pl->set_outline(6, OUTLINE_BLACK);
    pl->set_horizontal_alignment(eng::HAlign::Center);
    pl->set_vertical_alignment(eng::VAlign::Center);
    pl->set_anchor(eng::kLeft, 0.0f);
    pl->set_anchor(eng::kRight, 1.0f);
    pl->set_anchor(eng::kTop, 1.0f);
    pl->set_anchor(eng::kBottom, 1.0f);
    pl->set_offset(eng::kTop, -62.0f);
    pl->set_offset(eng::kBottom, -28.0f);
    pl->hide();
    photo_lbl = pl;
}

// ---- keys ----------------------------------------------------------------------

void hud::_unhandled_input(const eng::InputEvent& ev) {
    if (ev.type != eng::InputEventType::Key || !ev.pressed || ev.echo) return;
    const eng::KeyCode k = ev.physical_key();
    const bool locked = main && main->chat_open;
    const bool playing = main && main->game_started;
    bool took = false;
    if (!locked && playing && k == 'p') {
        _toggle_photo();
        took = true;
    } else if (!locked && playing && photo && k == 'c') {
        photo_filter = (photo_filter + 1) % static_cast<int>(FILTERS.size());
        _apply_filter();
        took = true;
    } else if (!locked && playing && photo && (k == eng::kKeyReturn || k == eng::kKeyKpEnter)) {
        save_photo();
        took = true;
    } else if (k == eng::kKeyF1) {
        help_t = help_t > 0.0 ? 0.0 : 9999.0;
        took = true;
    } else if (!locked && k >= '1' && k <= '4') {
        if (net* n = main ? main->net.get() : nullptr) n->send_chat(QUICK[static_cast<size_t>(k - '1')]);
        took = true;
    } else if (!locked && k == 't') {
        open_chat();
        took = true;
    }
    if (took)
        if (eng::SceneTree* t = tree()) t->set_input_as_handled();
}

// ---- chat line -----------------------------------------------------------------

void hud::open_chat() {
    // The lock at once; the focus at the end of the frame, so the T is not typed.
    if (main) main->chat_open = true;
    eng::LineEdit* line = chat_line.get();
    line->clear();
    line->show();
    eng::SceneTree* t = tree();
    if (!t) {
        line->grab_focus();
        return;
    }
    t->call_deferred([self = eng::Weak<hud>(this)] {
        hud* h = self.get();
        eng::LineEdit* e = h ? h->chat_line.get() : nullptr;
        if (!e || !e->visible()) return;
        // Hidden with the display (photo mode) it could never take the focus, nor give the lock back.
        if (!e->is_visible_in_tree())
            h->close_chat();
        else
            e->grab_focus();
    });
}

void hud::close_chat() {
    eng::LineEdit* line = chat_line.get();
    if (!line->visible()) return;
    line->hide();
    if (line->has_focus()) line->release_focus();
    // Released at the end of the frame: the Enter or Esc that closed it acts on nothing else.
    if (main) main->release_input_lock();
}

// ---- photo mode ----------------------------------------------------------------

eng::WorldEnvironment* hud::_environment() const {
    if (environment) return environment.get();
    return main ? main->env.get() : nullptr;
}

void hud::_toggle_photo() {
    photo = !photo;
    eng::SceneTree* t = tree();
    // The weapons have no overlay of their own yet; when they do, it hides here too.
    root->set_visible(!photo);
    photo_lbl->set_visible(photo && photos_pending == 0);
    if (photo) {
        photo_lbl->set_text(PHOTO_LINE);
        net* n = main ? main->net.get() : nullptr;
        // Time stands still offline; online the others' world runs on.
        if (t) {
            if (n && n->can_send())
                t->time_scale().restore(eng::TimeSource::PhotoMode);
            else
                t->time_scale().set(eng::TimeSource::PhotoMode, 0.0);
        }
        return;
    }
    // Only the photo's own hold ends: a bullet time or banner that was running goes on.
    if (t) t->time_scale().restore(eng::TimeSource::PhotoMode);
    photo_filter = 0;
    _apply_filter();
    filter_once_ = true;
}

void hud::_apply_filter() {
    eng::WorldEnvironment* we = _environment();
    if (!we || !we->environment) return;
    eng::Environment& e = *we->environment;
    const PhotoFilter& f = FILTERS[static_cast<size_t>(std::clamp(photo_filter, 0, 3))];
    e.adjustments_enabled = true;
    e.saturation = f.saturation;
    e.contrast = f.contrast;
    if (f.brightness >= 0.0f) e.brightness = f.brightness;
}

std::string hud::photo_dir() {
    std::string dir = eng::user_path("fotos");
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(dir, ec);
    return ec ? dir : p.lexically_normal().string();
}

std::string hud::photo_name(const std::string& dir, int year, int month, int day, int hour, int minute,
                            int second) {
    const std::string stem =
        fmt::format("foto_{:04d}{:02d}{:02d}_{:02d}{:02d}{:02d}", year, month, day, hour, minute, second);
    std::string name = stem + ".png";
    std::error_code ec;
    // Names have a resolution of one second: a second photo in it gets its own.
    for (int n = 2; std::filesystem::exists(std::filesystem::path(dir) / name, ec) && n < 10000; ++n)
        name = fmt::format("{}_{}.png", stem, n);
    return name;
}

void hud::save_photo() {
    ++photos_pending;
    photo_lbl->hide();
    bar_top->hide();
    bar_bottom->hide();
    if (eng::SceneTree* t = tree())
        t->start(_save_photo(), this);
    else
        --photos_pending;
}

eng::Task hud::_save_photo() {
    // The picture is of a frame drawn without the line and the bars.
    co_await tree()->end_of_drawing();
    std::optional<eng::Image> shot;
    if (main && main->capture_screen) shot = main->capture_screen();
    std::string err = shot && !shot->empty() ? std::string() : std::string("no hay pantalla");
    std::string dir = photo_dir();
    std::string path;
    if (err.empty()) err = eng::make_dirs(dir);
    if (err.empty()) {
        eng::LocalDateTime now = eng::clock().local_datetime();
        path = (std::filesystem::path(dir) /
                photo_name(dir, now.year, now.month, now.day, now.hour, now.minute, now.second))
                   .string();
        err = shot->save_png(path);
    }
    photos_pending = std::max(0, photos_pending - 1);
    bar_top->set_visible(bar_h > 0.0f && photos_pending == 0);
    bar_bottom->set_visible(bar_h > 0.0f && photos_pending == 0);
    photo_lbl->set_visible(photo && photos_pending == 0);
    if (!err.empty()) {
        _photo_note(PHOTO_FAILED);
        co_return;
    }
    photos_saved.push_back(path);
    if (main && main->sfx) main->sfx->play("click");
    if (main && main->collect) main->collect->on_photo();
    _photo_note(fmt::format("Foto guardada en {}", dir));
}

void hud::_photo_note(const std::string& text) {
    photo_lbl->set_text(text);
    // Only the last note puts the first text back.
    uint64_t n = ++photo_note_n_;
    eng::SceneTree* t = tree();
    if (!t) return;
    t->create_timer(PHOTO_NOTE_TIME, eng::TimeBase::Real, this)->then([this, n] {
        if (n == photo_note_n_) photo_lbl->set_text(PHOTO_LINE);
    });
}

}  // namespace vq
