/*
 * Edits one line of text stored as UTF-8, with the caret counted in code points. Each edit decodes
 * the text, changes it by index, encodes it again and asks for a redraw. Input events end up in
 * the small editing methods; typing and deleting emit text_changed, while set_text stays silent.
 * Drawing also settles the sideways scroll, which the next click reads to turn a mouse position
 * into a caret position.
 */
#include "ui/line_edit.h"

#include <algorithm>
#include <cmath>

#include "ui/gui.h"

namespace eng {

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
    focus_mode = FocusMode::All;
    mouse_filter = MouseFilter::Stop;
}

std::u32string LineEdit::chars() const { return utf8_decode(text_); }

// The limit counts code points, so a cut never splits a multi-byte character. No text_changed is
// emitted, so a slot may call this without starting a loop.
void LineEdit::set_text(std::string t) {
    std::u32string c = utf8_decode(t);
    if (max_length_ > 0 && static_cast<int>(c.size()) > max_length_) c.resize(max_length_);
    text_ = utf8_encode(c);
    caret_ = static_cast<int>(c.size());
    queue_redraw();
}

void LineEdit::set_max_length(int n) {
    max_length_ = std::max(0, n);
    // Runs the present text through the cut again; this moves the caret to the end even when
    // nothing is cut.
    set_text(text_);
}

void LineEdit::set_caret(int c) {
    caret_ = std::clamp(c, 0, static_cast<int>(chars().size()));
    queue_redraw();
}

void LineEdit::insert_text(const std::string& utf8) {
    if (!editable) return;
    std::u32string c = chars();
    std::u32string add;
    for (char32_t ch : utf8_decode(utf8))
        if (ch >= 0x20 && ch != 0x7F) add.push_back(ch);  // one line: no control characters
    // Input that is too long is cut to the room left: with a limit of 5 and "abc" in the field,
    // adding "xyz" inserts "xy".
    if (max_length_ > 0) {
        int room = max_length_ - static_cast<int>(c.size());
        if (room <= 0) return;
        if (static_cast<int>(add.size()) > room) add.resize(room);
    }
    if (add.empty()) return;
    caret_ = std::clamp(caret_, 0, static_cast<int>(c.size()));
    c.insert(static_cast<size_t>(caret_), add);
    caret_ += static_cast<int>(add.size());
    text_ = utf8_encode(c);
    queue_redraw();
    text_changed.emit(text_);
}

void LineEdit::delete_char_before() {
    std::u32string c = chars();
    if (!editable || caret_ <= 0 || c.empty()) return;
    caret_ = std::min(caret_, static_cast<int>(c.size()));
    c.erase(static_cast<size_t>(caret_ - 1), 1);
    --caret_;
    text_ = utf8_encode(c);
    queue_redraw();
    text_changed.emit(text_);
}

void LineEdit::delete_char_after() {
    std::u32string c = chars();
    if (!editable || caret_ >= static_cast<int>(c.size())) return;
    c.erase(static_cast<size_t>(caret_), 1);
    text_ = utf8_encode(c);
    queue_redraw();
    text_changed.emit(text_);
}

Vec2 LineEdit::_minimum_size() const {
    auto f = get_font();
    int px = get_font_size();
    // Takes the larger margins of both looks, so gaining the focus doesn't change the minimum
    // size.
    Vec2 m = glm::max(get_stylebox("normal").minimum_size(), get_stylebox("focus").minimum_size());
    return m + Vec2(std::round(px * 2.0f), f->line_height(px));
}

float LineEdit::caret_x(int caret) const {
    std::u32string c = chars();
    auto f = get_font();
    int px = get_font_size();
    float x = 0.0f;
    for (int i = 0; i < caret && i < static_cast<int>(c.size()); ++i) x += f->glyph(c[i], px).advance;
    return x;
}

// Picks the gap nearest to x by comparing with the middle of each glyph: with advances of 10, x =
// 14 gives 1 and x = 16 gives 2.
int LineEdit::caret_from_x(float x) const {
    std::u32string c = chars();
    auto f = get_font();
    int px = get_font_size();
    float pos = 0.0f;
    for (int i = 0; i < static_cast<int>(c.size()); ++i) {
        float a = f->glyph(c[i], px).advance;
        if (x < pos + a * 0.5f) return i;
        pos += a;
    }
    return static_cast<int>(c.size());
}

void LineEdit::_draw(DrawList& dl) {
    const StyleBox& sb = get_stylebox(has_focus() ? "focus" : "normal");
    Rect2 r(Vec2(0.0f), size());
    dl.style_box(sb, r);
    Rect2 c = sb.content_rect(r);
    auto font = get_font();
    int px = get_font_size();
    // Keep the caret in view when the text is wider than the box.
    float cx = caret_x(caret_);
    // cx is measured from the start of the text: with a box 100 wide and the caret at 130, scroll_
    // becomes 30 and the caret lands on the right edge.
    if (cx - scroll_ > c.size.x) scroll_ = cx - c.size.x;
    if (cx < scroll_) scroll_ = cx;
    if (font->measure(text_, px) <= c.size.x) scroll_ = 0.0f;
    float y = c.position.y + std::floor((c.size.y - font->line_height(px)) * 0.5f);
    auto saved = dl.clip;
    if (text_.empty()) {
        if (!placeholder.empty())
            dl.text(placeholder, Vec2(c.position.x, y), font, px, get_color("font_placeholder_color", Color(0.6f, 0.6f, 0.6f)));
    } else {
        TextBlock b = layout_text(text_, font, px);
        // Drop glyphs scrolled out to the left or right.
        TextBlock shown = b;
        // The copy keeps the runs, which the glyphs refer to by index. A glyph that sticks out by
        // more than half a pixel is left out whole, not cut at the edge.
        shown.glyphs.clear();
        for (const LaidGlyph& g : b.glyphs) {
            float gx = g.pen.x - scroll_;
            float adv = font->glyph(g.cp, px).advance;
            if (gx < -0.5f || gx + adv > c.size.x + 0.5f) continue;
            LaidGlyph m = g;
            m.pen.x = gx;
            shown.glyphs.push_back(m);
        }
        dl.text(shown, Vec2(c.position.x, y), TextDrawStyle{get_color("font_color", Color(1, 1, 1, 1))});
    }
    dl.clip = saved;
    if (has_focus() && editable) {
        float x = c.position.x + cx - scroll_;
        dl.rect(Rect2(Vec2(std::floor(x), y), Vec2(2.0f, font->line_height(px))), get_color("caret_color", Color(1, 1, 1, 1)));
    }
}

void LineEdit::_focus_changed(bool focused) {
    if (Gui* g = gui()) g->set_text_input(focused && editable);
}

void LineEdit::_gui_input(const InputEvent& ev) {
    if (ev.type == InputEventType::MouseButton && ev.pressed && ev.button == 1) {
        accept_event();
        const StyleBox& sb = get_stylebox(has_focus() ? "focus" : "normal");
        // Undoes the shift made in _draw: the left margin comes off and the scroll goes back on.
        set_caret(caret_from_x(ev.position.x - sb.margin(kLeft) + scroll_));
        return;
    }
    if (!has_focus()) return;
    if (ev.type == InputEventType::Text) {
        accept_event();
        insert_text(ev.text);
        return;
    }
    if (ev.type != InputEventType::Key) return;
    if (!ev.pressed) {
        // Releases of keys the field took are its own as well.
        accept_event();
        return;
    }
    accept_event();
    switch (ev.key) {
        case kKeyBackspace: delete_char_before(); break;
        case kKeyDelete: delete_char_after(); break;
        case kKeyLeft: set_caret(caret_ - 1); break;
        case kKeyRight: set_caret(caret_ + 1); break;
        case kKeyHome: set_caret(0); break;
        case kKeyEnd: set_caret(static_cast<int>(chars().size())); break;
        case kKeyReturn:
        case kKeyKpEnter: {
            // Slots get a copy, since one of them may change text_ while the signal is still
            // running and the argument is a reference.
            std::string t = text_;
            text_submitted.emit(t);
            break;
        }
        case kKeyEscape: {
            // A slot may destroy the field, so the weak handle is tested before the member call.
            Weak<LineEdit> self(this);
            text_cancelled.emit();
            if (self) release_focus();
            break;
        }
        default: break;
    }
}

}  // namespace eng
