/*
 * Builds the pause screen and owns the player's settings: mouse sensitivity, volume, shadows,
 * frame counter and graphics preset. The fields of the class hold the current values; a control
 * writes its field and calls `_apply`, which pushes all of them to the game. The file is read once
 * in `_ready` and written on closing or quitting, not while a slider moves. `open` and `close` are
 * a pair: the first takes the input lock, frees the mouse and stops time when offline, and the
 * second undoes all three. The pause key reaches them through `on_pause_action`.
 */
#include "interface/pause.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "audio/audio_server.h"
#include "core/input.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/ui.h"
#include "online/net.h"
#include "os/files.h"
#include "os/json.h"
#include "people/player.h"
#include "render/light.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/ui.h"

namespace vq {

namespace {

constexpr eng::Color VEIL{0.01f, 0.015f, 0.05f, 0.72f};
constexpr eng::Color HINT{0.6f, 0.64f, 0.72f};
constexpr eng::Color CONTINUE_GREEN{0.16f, 0.55f, 0.26f};
constexpr eng::Color QUIT_RED{0.62f, 0.18f, 0.16f};
constexpr eng::Color PRESET_BASE{0.2f, 0.36f, 0.62f};
constexpr float PANEL_WIDTH = 620.0f;

// Labels ignore the mouse, so they do not take clicks from what lies around or beneath them.
eng::Label* text_label(eng::Node* parent, const std::string& text, int px, const char* name) {
    auto* l = parent->make_child<eng::Label>(text, name);
    l->set_font_size(px);
    l->mouse_filter = eng::MouseFilter::Ignore;
    return l;
}

// The range is set here, before the caller connects `value_changed`. An adjustment of the value
// during this setup therefore cannot reach a handler and overwrite `sens` or `volume`.
eng::HSlider* slider(eng::Node* parent, double lo, double hi, double step, const char* name) {
    auto* s = parent->make_child<eng::HSlider>(name);
    s->set_min(lo);
    s->set_max(hi);
    s->set_step(step);
    s->size_flags_horizontal = eng::kSizeExpandFill;
    s->set_custom_minimum_size({0, 26});
    return s;
}

}  // namespace

pause::pause() : eng::CanvasLayer(LAYER, "PauseMenu") {
    // Both are needed even while the panel is hidden: processing updates the frame counter during
    // play, and unhandled input catches the key that opens the menu.
    set_process(true);
    set_process_unhandled_input(true);

    auto* root = make_child<eng::Control>("Root");
    root->set_anchors_preset(eng::LayoutPreset::FullRect);
    root->mouse_filter = eng::MouseFilter::Ignore;
    root->theme = ui::theme();

    // The frame counter lives outside the panel, so it shows during play.
    auto* fl = text_label(root, "", 16, "Fps");
    fl->set_font_color(ui::TEXT);
    fl->set_outline(4, {0, 0, 0, 0.85f});
    fl->set_horizontal_alignment(eng::HAlign::Right);
    fl->set_anchor(eng::kLeft, 1.0f);
    fl->set_anchor(eng::kRight, 1.0f);
    fl->set_offset(eng::kLeft, -180.0f);
    fl->set_offset(eng::kRight, -14.0f);
    fl->set_offset(eng::kTop, 8.0f);
    fl->set_offset(eng::kBottom, 30.0f);
    fl->hide();
    fps_label = fl;

    // The veil takes every click that misses the panel, so nothing behind reacts.
    auto* full = root->make_child<eng::ColorRect>(VEIL, "Panel");
    full->set_anchors_preset(eng::LayoutPreset::FullRect);
    full->mouse_filter = eng::MouseFilter::Stop;
    full->hide();
    panel = full;

    auto* centre = full->make_child<eng::CenterContainer>("Centre");
    centre->set_anchors_preset(eng::LayoutPreset::FullRect);
    centre->mouse_filter = eng::MouseFilter::Ignore;

    auto* b = centre->make_child<eng::PanelContainer>("Box");
    b->add_theme_stylebox_override("panel", ui::box(ui::BG, 18, ui::darken(ui::GOLD, 0.15f), 2, 22, {28, 20, 28, 22}));
    // Only the width is fixed. The height follows the content, so the box grows when the
    // achievements text is long, and the centre container keeps it in the middle.
    b->set_custom_minimum_size({PANEL_WIDTH, 0});
    box = b;

    auto* col = b->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 8);
    col->mouse_filter = eng::MouseFilter::Ignore;

    // 1. Title.
    auto* title = text_label(col, "PAUSA", 54, "Title");
    title->add_theme_font_override("font", ui::font("big"));
    title->set_font_color(ui::GOLD);
    title->set_outline(8, {0, 0, 0, 0.85f});
    title->set_horizontal_alignment(eng::HAlign::Center);

    // 2. Sensitivity.
    sens_label = text_label(col, "", 19, "SensLabel");
    auto* ss = slider(col, SENS_MIN, SENS_MAX, 0.1, "Sens");
    // Runs for every step of a drag, so it only applies the value; `close` or `_quit_game` writes
    // it to the file.
    ss->value_changed.connect([this](double v) {
        sens = v;
        _apply();
    });
    sens_slider = ss;

    // 3. Volume.
    volume_label = text_label(col, "", 19, "VolumeLabel");
    auto* vs = slider(col, 0.0, VOLUME_MAX, 1.0, "Volume");
    vs->value_changed.connect([this](double v) {
        volume = v;
        _apply();
    });
    volume_slider = vs;

    // 4. Graphics preset.
    text_label(col, "Calidad gráfica", 19, "QualityLabel");
    auto* row = col->make_child<eng::HBoxContainer>("Quality");
    row->add_theme_constant_override("separation", 8);
    // A button's position is its quality number: the index is what `_apply` compares, what goes to
    // `apply_quality` and what is stored in the file. Reordering the names would change the
    // meaning of saved settings.
    for (size_t i = 0; i < QUALITY_NAMES.size(); ++i) {
        auto* qb = row->make_child<eng::Button>(QUALITY_NAMES[i]);
        qb->toggle_mode = true;
        qb->size_flags_horizontal = eng::kSizeExpandFill;
        qb->set_custom_minimum_size({0, 40});
        ui::button_styles(*qb, PRESET_BASE);
        int q = static_cast<int>(i);
        // Clicking the preset already in use would toggle its button off; `_apply` presses it
        // again and skips the preset itself because nothing changed.
        qb->pressed.connect([this, q] {
            quality = q;
            _apply();
        });
        quality_buttons[i] = qb;
    }
    auto* hint = text_label(col, "Alta: niebla con rayos de sol y luz rebotada · Ultra: iluminación global (PC potente)",
                            14, "QualityHint");
    hint->set_font_color(HINT);
    hint->set_autowrap(true);

    // 5-6. Check boxes.
    auto* sb = col->make_child<eng::CheckBox>("Sombras (desactívalas si va lento)", "Shadows");
    sb->toggled.connect([this](bool on) {
        shadows = on;
        _apply();
    });
    shadows_box = sb;
    auto* fb = col->make_child<eng::CheckBox>("Mostrar FPS", "ShowFps");
    fb->toggled.connect([this](bool on) {
        show_fps = on;
        _apply();
    });
    fps_box = fb;

    // 7. Counters.
    auto* c1 = text_label(col, "", 16, "Counters");
    c1->set_font_color(ui::MUTED);
    c1->set_autowrap(true);
    c1->set_horizontal_alignment(eng::HAlign::Center);
    counters = c1;
    auto* c2 = text_label(col, "", 16, "Earnings");
    c2->set_font_color(ui::MUTED);
    c2->set_autowrap(true);
    c2->set_horizontal_alignment(eng::HAlign::Center);
    earnings = c2;

    // 8. Achievements.
    auto* lg = text_label(col, "", 15, "Logros");
    lg->set_font_color(ui::TEXT);
    lg->set_autowrap(true);
    logros = lg;

    // 9. Buttons.
    auto* buttons = col->make_child<eng::HBoxContainer>("Buttons");
    buttons->add_theme_constant_override("separation", 12);
    auto* cont = buttons->make_child<eng::Button>("Continuar", "Continue");
    cont->size_flags_horizontal = eng::kSizeExpandFill;
    cont->set_custom_minimum_size({0, 48});
    ui::button_styles(*cont, CONTINUE_GREEN);
    cont->pressed.connect([this] { close(); });
    continue_button = cont;
    auto* qt = buttons->make_child<eng::Button>("Salir del juego", "Quit");
    qt->size_flags_horizontal = eng::kSizeExpandFill;
    qt->set_custom_minimum_size({0, 48});
    ui::button_styles(*qt, QUIT_RED);
    qt->pressed.connect([this] { _quit_game(); });
    quit_button = qt;
}

// The order matters: the file is loaded first, then the controls are brought in line with the
// fields, and one `_apply` at the end sends everything out. The sliders are set without a signal
// so they do not each trigger an `_apply` of their own.
void pause::_ready() {
    _load();
    if (eng::HSlider* s = sens_slider.get()) s->set_value_no_signal(sens);
    if (eng::HSlider* s = volume_slider.get()) s->set_value_no_signal(volume);
    if (eng::CheckBox* c = shadows_box.get()) c->set_pressed(shadows, true);
    if (eng::CheckBox* c = fps_box.get()) c->set_pressed(show_fps, true);
    _apply();
}

// Turns a percentage into decibels: 100 gives 0 dB, 50 about -6 dB and 10 gives -20 dB. The floor
// of 0.001 stops the scale at -60 dB, since the logarithm of 0 would be minus infinity.
double pause::volume_db(double v) { return 20.0 * std::log10(std::max(v / 100.0, 0.001)); }

// ---- settings file ----------------------------------------------------------------

void pause::_load() {
    // The root's current preset is the starting value, taken before the file is read. With no
    // file, or no "calidad" in it, the menu shows what is already running and `_apply` changes
    // nothing.
    if (main) quality = std::clamp(main->quality, 0, QUALITY_MAX);
    eng::JsonFile<eng::Json> file = eng::json_load(eng::user_path(SETTINGS), eng::SETTINGS_FILE_CAP);
    // A file that cannot be read leaves every field at the value it had.
    if (!file.ok()) return;
    const eng::Json& j = file.value;
    // A wrong type keeps the default; a number out of range is pulled in.
    sens = eng::json_real_in(j, "sens", sens, SENS_MIN, SENS_MAX);
    volume = eng::json_real_in(j, "volume", volume, 0.0, VOLUME_MAX);
    shadows = eng::json_bool(j, "shadows", shadows);
    show_fps = eng::json_bool(j, "fps", show_fps);
    quality = static_cast<int>(eng::json_int_in(j, "calidad", quality, 0, QUALITY_MAX));
}

void pause::_save() {
    // The five keys first, in their order; keys of other builds stay after them.
    (void)eng::json_update_file(eng::user_path(SETTINGS), [&](eng::OrderedJson& old) {
        eng::OrderedJson j;
        // Removes the noise of floating point steps: 1.2999999 is stored as 1.3. Only the file
        // gets the rounded number; the field keeps its own.
        j["sens"] = std::round(sens * 10.0) / 10.0;
        j["volume"] = std::round(volume);
        j["shadows"] = shadows;
        j["fps"] = show_fps;
        j["calidad"] = quality;
        // What is left of the old file is moved over, except the keys just written, whose old
        // values are dropped.
        for (auto it = old.begin(); it != old.end(); ++it)
            if (!j.contains(it.key())) j[it.key()] = std::move(it.value());
        old = std::move(j);
    });
}

// Every control ends here, and each call pushes all settings, so repeating it does no harm. A
// target that does not exist yet is skipped and its value stays in the field for the next call.
// The preset is the exception: it is compared with the root's first, so moving a slider does not
// apply the graphics again.
void pause::_apply() {
    // 1. Slider labels.
    if (eng::Label* l = sens_label.get()) l->set_text(fmt::format("Sensibilidad del ratón: {:.1f}", sens));
    if (eng::Label* l = volume_label.get())
        l->set_text(fmt::format("Volumen: {} %", static_cast<int>(std::lround(volume))));
    // 2. Look sensitivity.
    if (main && main->player) main->player->sens = sens;
    // 3. Master output.
    if (eng::AudioServer* a = eng::AudioServer::current()) a->set_master_volume_db(static_cast<float>(volume_db(volume)));
    // 4. Sun shadows.
    if (main && main->sun) main->sun->shadow = shadows;
    // 5. The preset buttons.
    for (size_t i = 0; i < quality_buttons.size(); ++i)
        if (eng::Button* b = quality_buttons[i].get()) b->set_pressed(static_cast<int>(i) == quality, true);
    // 6. The preset itself, only when it changes.
    if (main && main->quality != quality) main->apply_quality(quality);
}

// ---- opening and closing -------------------------------------------------------------

void pause::_fill_counters() {
    // The figures are read once for each opening. Online the world goes on behind the menu, but
    // the numbers stay as they were when it opened.
    if (!main) return;
    if (eng::Label* l = counters.get())
        l->set_text(fmt::format("Atracos: {}   ·   Coches vendidos: {}   ·   Fugas: {}   ·   Detenciones: {}",
                                main->stat("robos"), main->stat("coches"), main->stat("escapes"),
                                main->stat("detenciones")));
    if (eng::Label* l = earnings.get())
        l->set_text(fmt::format("Ganado en total: {} €   ·   Rango: {}", vq::main::fmt(main->stat("ganado")),
                                main->rank_name()));
    if (eng::Label* l = logros.get()) {
        std::string text = main->logros_text();
        l->set_text(text);
        // With no achievements text the label is hidden, so it leaves no empty row in the column.
        l->set_visible(!text.empty());
    }
}

void pause::open() {
    // A second call while open must not replay the sound or queue the deferred steps again.
    if (open_) return;
    open_ = true;
    if (eng::Control* p = panel.get()) p->show();
    // The same flag the chat line uses as its lock: while it is set, the display ignores its
    // photo, chat and quick message keys.
    if (main) main->chat_open = true;
    _fill_counters();
    eng::SceneTree* t = tree();
    if (t) {
        eng::Gui::of(*t).set_mouse_captured(false);
        // A lock released earlier in this frame comes free at its end; this menu keeps it.
        t->call_deferred([h = eng::Weak<pause>(this)] {
            // `open_` is tested again because the menu may have been closed within the same frame;
            // taking the lock then would leave the player without controls and with no screen to
            // give them back.
            if (h && h->open_ && h->main) h->main->chat_open = true;
        });
        // The pivot comes from the laid-out size, known at the end of the frame.
        t->call_deferred([h = eng::Weak<pause>(this)] {
            if (h && h->open_) ui::pop_in(h->box.get(), 0.9f);
        });
    }
    if (main && main->sfx) main->sfx->play("click");
    // Online the others' world runs on.
    const bool online = main && main->net && main->net->can_send();
    // The stop is filed under the pause's own source, so `close` can lift it without touching the
    // others. `close` restores that source online too, where no stop was set.
    if (t && !online) t->time_scale().set(eng::TimeSource::Pause, 0.0);
}

void pause::close() {
    // Without this test a stray call would capture the mouse and release a lock that another
    // screen holds.
    if (!open_) return;
    // Cleared first, so the deferred calls queued by `open` find it false and do nothing.
    open_ = false;
    if (eng::Control* p = panel.get()) p->hide();
    // Only the pause's own hold ends: photo mode keeps its stop, bullet time its slow motion.
    if (eng::SceneTree* t = tree()) {
        t->time_scale().restore(eng::TimeSource::Pause);
        eng::Gui::of(*t).set_mouse_captured(true);
    }
    // The lock comes free at the end of the frame, so the key press that closed the menu does not
    // also act on the game.
    if (main) main->release_input_lock();
    _save();
}

void pause::_quit_game() {
    if (!main) return;
    // Settings changed in this visit would otherwise be lost with the program.
    _save();
    // Progress is saved before `quit` is called, while the game is still whole.
    main->save_now();
    main->quit(0);
}

// Returns whether the action was used; the input handler marks the event as handled only then.
bool pause::on_pause_action() {
    // The open menu is tested before the lock because `open` sets that lock itself. The other way
    // round, the menu would take its own lock for another screen's and refuse to close.
    if (open_) {
        close();
        return true;
    }
    // Another screen holds the lock: the action is that screen's to close it.
    if (!main || !main->game_started || main->chat_open) return false;
    open();
    return true;
}

void pause::_unhandled_input(const eng::InputEvent& ev) {
    if (!tree() || !ui::is_pause_press(tree()->input(), ev)) return;
    // When the action is refused, the event is left unhandled so that the screen holding the lock
    // can still receive it.
    if (on_pause_action()) tree()->set_input_as_handled();
}

void pause::_process(double) {
    eng::Label* l = fps_label.get();
    if (!l) return;
    // The tick box alone is not enough: the counter also waits until a game has started, so it
    // stays off the start menu.
    const bool on = show_fps && main && main->game_started;
    l->set_visible(on);
    // The text is built only while it can be seen, as this runs every frame.
    if (!on) return;
    const double fps = tree() ? tree()->frames_per_second() : 0.0;
    l->set_text(fmt::format("{} FPS", static_cast<int>(std::lround(fps))));
}

}  // namespace vq
