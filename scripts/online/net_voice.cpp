// Voice packets between players: sent as they fill, played from the speaker's avatar.
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "online/voice.h"
#include "root/main.h"

namespace vq {

void net::_add_voice(eng::Multiplayer& link) {
    link.set_handler("ev_voice", [this](int sender, const eng::VariantList& a) {
        _on_voice(sender, a[0].as_bytes(), a[1].as_bool());
    });
}

void net::send_voice(const eng::Bytes& data, bool global) {
    if (data.empty() || !can_send()) return;
    link_->call("ev_voice", {data, global});
}

void net::_on_voice(int sender, const eng::Bytes& data, bool global) {
    if (!_with_player() || muted.count(sender) || data.size() > voice::MAX_PACKET) return;
    // Only an admin speaks to the whole map; anyone else's flag is plain speech.
    const bool megaphone = global && admins.count(sender) > 0;
    if (voice* v = main->voice.get()) ++v->received;
    if (remote_player* r = _avatar(sender)) r->voice_in(voice::decode(data), megaphone);
}

}  // namespace vq
