#pragma once
// Looks by control type and item name ("Button"/"hover", "LineEdit"/"focus"):
// style boxes, colours, numbers, fonts and font sizes, with a default font
// and size for everything else. A type may fall back to a base type.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/font.h"
#include "ui/style_box.h"

namespace eng {

class Theme {
public:
    void set_stylebox(const std::string& type, const std::string& name, const StyleBox& box);
    void set_color(const std::string& type, const std::string& name, Color c);
    void set_constant(const std::string& type, const std::string& name, float v);
    void set_font(const std::string& type, const std::string& name, std::shared_ptr<UiFont> f);
    void set_font_size(const std::string& type, const std::string& name, int size);
    // Lookups for `type` and then its base types; empty when no entry.
    const StyleBox* stylebox(const std::string& type, const std::string& name) const;
    std::optional<Color> color(const std::string& type, const std::string& name) const;
    std::optional<float> constant(const std::string& type, const std::string& name) const;
    std::shared_ptr<UiFont> font(const std::string& type, const std::string& name) const;
    std::optional<int> font_size(const std::string& type, const std::string& name) const;

    // "CheckBox" -> "Button" and the like: a type looked up with nothing of its own asks its base.
    void set_base_type(const std::string& type, const std::string& base);
    std::string base_type(const std::string& type) const;

    std::shared_ptr<UiFont> default_font;  // null: the system's default face
    int default_font_size = 16;

    // Bumped on every change; controls redraw when it moves.
    uint64_t version() const { return version_; }

    // The engine's own neutral look, used by controls with no theme above them.
    static std::shared_ptr<Theme> fallback();

private:
    template <class T>
    using Table = std::map<std::string, std::map<std::string, T>, std::less<>>;
    template <class T>
    const T* find(const Table<T>& t, const std::string& type, const std::string& name) const;

    Table<StyleBox> boxes_;
    Table<Color> colors_;
    Table<float> constants_;
    Table<std::shared_ptr<UiFont>> fonts_;
    Table<int> sizes_;
    std::map<std::string, std::string, std::less<>> bases_;
    uint64_t version_ = 1;
};

}  // namespace eng
