// An endpoint as a socket address and back, shared by the POSIX and the Winsock test sockets.
// Included after the platform's socket headers.
#pragma once

#include "tests/support/loopback_socket.h"

namespace tovrin::testing {

// The length of the address written, in the platform's socket address length type.
template <typename Length>
Length socket_address(const Endpoint& endpoint, sockaddr_storage& storage) {
    storage = {};
    if (endpoint.ipv6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(endpoint.port);
        return sizeof address;
    }
    auto& address = reinterpret_cast<sockaddr_in&>(storage);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return sizeof address;
}

// An IPv6 sender other than ::1 gets address 0, which is no loopback address.
inline Endpoint endpoint_of(const sockaddr_storage& storage) {
    if (storage.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(storage);
        const bool loopback = IN6_IS_ADDR_LOOPBACK(&address.sin6_addr);
        return {loopback ? LOOPBACK_ADDRESS : 0, ntohs(address.sin6_port), true};
    }
    const auto& address = reinterpret_cast<const sockaddr_in&>(storage);
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

}  // namespace tovrin::testing
