#pragma once
// A small non-blocking IPv4 UDP socket for the home-network announcement:
// broadcast allowed, multicast group membership per interface, and sends to
// groups with the outbound interface set explicitly (Linux refuses otherwise).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct NetInterface {
    std::string name;      // "eth0", "lo"
    std::string address;   // IPv4 dotted quad
    bool loopback = false;
    bool multicast = false;
};

// IPv4 interfaces that are up and have an address.
std::vector<NetInterface> list_interfaces();

struct Datagram {
    std::string address;  // sender's IPv4 address
    int port = 0;
    std::vector<uint8_t> data;
};

// Where an announcement goes: plain destinations (the broadcast address, or a
// unicast address) and multicast groups sent once per interface.
struct AnnounceTargets {
    std::vector<std::string> addresses{"255.255.255.255"};
    std::vector<std::string> groups;
    std::vector<std::string> interfaces;  // names for the groups; empty = every multicast interface
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;

    // Binds bind_address:port (port 0 = any) with address reuse and broadcast
    // allowed. Error text on failure (the socket stays closed).
    std::string open(int port = 0, std::string_view bind_address = "0.0.0.0");
    void close();
    bool is_open() const { return fd_ >= 0; }
    int local_port() const;

    // Joins a group on the named interfaces (empty = every multicast one).
    // Answers how many joins succeeded.
    int join_group(std::string_view group, const std::vector<std::string>& interfaces = {});

    // One datagram; a failure prints one console line per destination until it
    // works again, and is never fatal. True when the datagram went out.
    bool send_to(std::string_view address, int port, std::span<const uint8_t> data);
    // Same, with the outgoing interface for a multicast group.
    bool send_group(std::string_view group, std::string_view iface_address, int port,
                    std::span<const uint8_t> data);
    // Sends to every target; answers how many datagrams went out.
    int announce(std::span<const uint8_t> data, int port, const AnnounceTargets& to);

    // Never blocks: the next waiting datagram, if any.
    std::optional<Datagram> receive();

private:
    void report(const std::string& key, const std::string& line);
    void clear_report(const std::string& key);
    // Sends to address:port; a failure is reported once under `key`.
    bool send_reported(const std::string& key, std::string_view address, int port, std::span<const uint8_t> data);

    int fd_ = -1;
    std::vector<std::string> failing_;  // destinations whose failure was already printed
};

}  // namespace eng
