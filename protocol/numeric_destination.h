// The controller's socket address for an IPv4 or IPv6 address given as numbers, shared by the POSIX
// and the Winsock channel. Included after the platform's socket headers; on Windows the sockets
// library must be started before it is called.
#pragma once

#include <cstdint>
#include <cstring>

#include "protocol/datagram_channel.h"

namespace tovrin {

// The resolver is asked only to read an IPv6 address, never to look anything up. `Length` is the
// platform's socket address length type.
template <typename Length>
bool numeric_destination(const char* text, std::uint16_t port, sockaddr_storage& destination,
                         Length& length) {
    destination = {};
    std::uint32_t ipv4 = 0;
    if (parse_ipv4_address(text, ipv4)) {
        auto& address = reinterpret_cast<sockaddr_in&>(destination);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(ipv4);
        length = sizeof address;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (std::strchr(text, ':') == nullptr || getaddrinfo(text, nullptr, &hints, &found) != 0) {
        return false;
    }
    std::memcpy(&destination, found->ai_addr, found->ai_addrlen);
    length = static_cast<Length>(found->ai_addrlen);
    freeaddrinfo(found);
    reinterpret_cast<sockaddr_in6&>(destination).sin6_port = htons(port);
    return true;
}

}  // namespace tovrin
