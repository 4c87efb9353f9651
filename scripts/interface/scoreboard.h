#pragma once
// The online scoreboard (overlay layer 11), held open by TAB: on the left the
// players in the city now by what they have earned, on the right the online
// server's all-time ranking. Offline it lists the player alone.
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "ui/control.h"

namespace eng {
class RichTextLabel;
}  // namespace eng

namespace vq {

class main;
struct ScoreRow;
struct TopEntry;

class scoreboard : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 11;
    static constexpr float WIDTH = 860.0f;
    static constexpr float TOP = 0.15f;  // of the screen height
    static constexpr float COLUMN_GAP = 30.0f;
    static constexpr float COLUMN_W = 390.0f, COLUMN_H = 120.0f;
    static constexpr int TEXT_SIZE = 17;
    static constexpr const char* LEFT_TITLE = "EN LA CIUDAD AHORA";
    static constexpr const char* RIGHT_TITLE = "RÉCORD DEL SERVIDOR";
    static constexpr const char* INVITE = "Juega online para entrar en el ranking.";

    scoreboard();

    vq::main* main = nullptr;

    eng::Weak<eng::Control> root;  // shown = the board is open
    eng::Weak<eng::Control> panel;
    eng::Weak<eng::RichTextLabel> left, right;

    bool is_open() const;
    // Both columns anew from the network layer.
    void fill();

    // The columns' markup.
    static std::string left_text(const std::vector<ScoreRow>& rows);
    static std::string right_text(const std::vector<TopEntry>& top);
    // The place mark of a line, numbered from 1.
    static std::string mark(int place);
    // Text from another player, unable to carry markup: every "[" becomes "(".
    static std::string plain(std::string_view s);

    void _process(double delta) override;
};

}  // namespace vq
