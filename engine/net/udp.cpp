/*
 * Wraps one non-blocking IPv4 datagram socket and walks the machine's interfaces so that an
 * announcement can leave through several of them. The descriptor fd_ is the central state: open()
 * sets it only once bind has worked, close() puts it back to -1, and joining, sending and
 * receiving test it before use. announce() fans out to send_to() and send_group(), which both end
 * in send_reported(). Sends share the list failing_, where a key stays from a destination's first
 * failure until a send under that key succeeds.
 */
#include "net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "os/log.h"

namespace eng {

namespace {
// The copy supplies the terminating zero inet_pton needs and a string_view may lack. Host names
// and empty text answer false, since nothing is resolved here.
bool parse_v4(std::string_view text, in_addr& out) {
    std::string s(text);
    return inet_pton(AF_INET, s.c_str(), &out) == 1;
}

std::string v4_text(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}
}  // namespace

std::vector<NetInterface> list_interfaces() {
    std::vector<NetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs gives one entry per address, so a name can come up twice, and ifa_addr may be
        // null, which has to be tested before the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        NetInterface n;
        n.name = i->ifa_name;
        n.address = v4_text(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
        n.loopback = i->ifa_flags & IFF_LOOPBACK;
        n.multicast = i->ifa_flags & IFF_MULTICAST;
        out.push_back(std::move(n));
    }
    freeifaddrs(list);
    return out;
}

UdpSocket::~UdpSocket() { close(); }

// The source is left at -1 so its destructor does not close the descriptor that now belongs to
// this object.
UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_), failing_(std::move(o.failing_)) { o.fd_ = -1; }

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        failing_ = std::move(o.failing_);
        o.fd_ = -1;
    }
    return *this;
}

std::string UdpSocket::open(int port, std::string_view bind_address) {
    // The old socket goes first, even if the new port or address is then refused, so every error
    // return leaves the object closed.
    close();
    if (port < 0 || port > 65535) return fmt::format("puerto UDP no válido: {}", port);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    if (!parse_v4(bind_address, sa.sin_addr)) return fmt::format("dirección UDP no válida: {}", bind_address);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fmt::format("no se pudo crear el socket UDP: {}", std::strerror(errno));
    int one = 1;
    // Address reuse has to be set before bind to have any effect on it.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // The text is built before ::close, which could overwrite errno.
        std::string err = fmt::format("no se pudo abrir el puerto UDP {}: {}", port, std::strerror(errno));
        ::close(fd);
        return err;
    }
    fd_ = fd;
    return {};
}

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int UdpSocket::local_port() const {
    if (fd_ < 0) return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Asking the kernel gives the real port even when open() was called with 0.
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

int UdpSocket::join_group(std::string_view group, const std::vector<std::string>& interfaces) {
    if (fd_ < 0) return 0;
    in_addr g{};
    if (!parse_v4(group, g)) return 0;
    int joined = 0;
    for (const NetInterface& n : list_interfaces()) {
        bool wanted = interfaces.empty()
                          ? n.multicast
                          : std::find(interfaces.begin(), interfaces.end(), n.name) != interfaces.end();
        if (!wanted) continue;
        ip_mreqn m{};
        m.imr_multiaddr = g;
        m.imr_ifindex = int(if_nametoindex(n.name.c_str()));
        // Index 0 means the name no longer matches an interface; passing it on would let the
        // kernel choose one itself.
        if (m.imr_ifindex == 0) continue;
        // EADDRINUSE means the socket is already a member on that interface, so joining again
        // counts as success.
        if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 || errno == EADDRINUSE) ++joined;
    }
    return joined;
}

void UdpSocket::report(const std::string& key, const std::string& line) {
    if (std::find(failing_.begin(), failing_.end(), key) != failing_.end()) return;
    failing_.push_back(key);
    print_line(line);
}

void UdpSocket::clear_report(const std::string& key) {
    auto it = std::find(failing_.begin(), failing_.end(), key);
    if (it != failing_.end()) failing_.erase(it);
}

bool UdpSocket::send_to(std::string_view address, int port, std::span<const uint8_t> data) {
    return send_reported(fmt::format("{}:{}", address, port), address, port, data);
}

bool UdpSocket::send_reported(const std::string& key, std::string_view address, int port,
                              std::span<const uint8_t> data) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    // The cast above wraps, turning 65537 into 1, so the range is tested on the original int
    // before anything is sent. Port 0 is fine for open() but is no destination.
    if (fd_ < 0 || port <= 0 || port > 65535 || !parse_v4(address, sa.sin_addr)) {
        report(key, fmt::format("[red] no se pudo enviar a {}: destino no válido", key));
        return false;
    }
    ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n < 0) {
        report(key, fmt::format("[red] no se pudo enviar a {}: {}", key, std::strerror(errno)));
        return false;
    }
    clear_report(key);
    return true;
}

bool UdpSocket::send_group(std::string_view group, std::string_view iface_address, int port,
                           std::span<const uint8_t> data) {
    // The interface is part of the key, so a group that fails on one interface is reported apart
    // from the same group on another.
    std::string key = fmt::format("{}:{} por {}", group, port, iface_address);
    in_addr iface{};
    if (fd_ < 0 || !parse_v4(iface_address, iface)) {
        report(key, fmt::format("[red] no se pudo enviar a {}: interfaz no válida", key));
        return false;
    }
    // The outgoing interface is a setting of the socket that outlasts the call, so it is set again
    // before each group send.
    if (setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0) {
        report(key, fmt::format("[red] no se pudo enviar a {}: {}", key, std::strerror(errno)));
        return false;
    }
    // With loopback on, members of the group on this same machine receive the datagram too.
    unsigned char loop = 1;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    return send_reported(key, group, port, data);
}

int UdpSocket::announce(std::span<const uint8_t> data, int port, const AnnounceTargets& to) {
    int sent = 0;
    for (const std::string& a : to.addresses) sent += send_to(a, port, data) ? 1 : 0;
    if (to.groups.empty()) return sent;
    // The interfaces are listed once for all groups. One address and two groups over three wanted
    // interfaces make at most 1 + 2 * 3 = 7 datagrams.
    std::vector<NetInterface> ifs = list_interfaces();
    for (const std::string& g : to.groups) {
        for (const NetInterface& n : ifs) {
            bool wanted = to.interfaces.empty()
                              ? n.multicast
                              : std::find(to.interfaces.begin(), to.interfaces.end(), n.name) != to.interfaces.end();
            if (wanted) sent += send_group(g, n.address, port, data) ? 1 : 0;
        }
    }
    return sent;
}

std::optional<Datagram> UdpSocket::receive() {
    if (fd_ < 0) return std::nullopt;
    // Larger than the biggest IPv4 UDP payload (65507 bytes), so no datagram is cut short.
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    // An empty queue and a real error look the same to the caller. A datagram of zero bytes is not
    // an error and comes back with empty data.
    if (n < 0) return std::nullopt;
    Datagram d;
    d.address = v4_text(from.sin_addr);
    d.port = ntohs(from.sin_port);
    d.data.assign(buf, buf + n);
    return d;
}

}  // namespace eng
