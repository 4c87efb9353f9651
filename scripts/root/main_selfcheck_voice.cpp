// Self-check: the voice codec's two tables.
#include <array>

#include "online/voice.h"
#include "os/log.h"
#include "root/main.h"

namespace vq {

void main::_check_voice_codec() {
    const std::array<uint8_t, 1> byte{VoiceScript::encode(0.5f)};
    eng::printf_line("[prueba] voz: tablas={:.4f}", VoiceScript::decode(byte).front().x);
}

}  // namespace vq
