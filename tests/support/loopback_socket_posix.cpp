// The test peers' sockets over POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tests/support/loopback_endpoint.h"
#include "tests/support/loopback_socket.h"

namespace tovrin::testing {

LoopbackSocket::LoopbackSocket(std::uint32_t address, std::uint16_t port)
    : LoopbackSocket(Endpoint{address, port}) {}

LoopbackSocket::LoopbackSocket(const Endpoint& local) {
    if (!is_loopback(local.address)) {
        throw std::invalid_argument("test sockets stay on 127.0.0.0/8 and ::1");
    }
    const int fd = ::socket(local.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "loopback socket");
    }
    sockaddr_storage bound{};
    socklen_t length = socket_address<socklen_t>(local, bound);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "loopback socket bind");
    }
    handle_ = fd;
    local_ = endpoint_of(bound);
}

LoopbackSocket::~LoopbackSocket() {
    ::close(static_cast<int>(handle_));
}

bool LoopbackSocket::send_to(const std::vector<std::uint8_t>& bytes, const Endpoint& to) const {
    if (!is_loopback(to.address)) {
        return false;
    }
    sockaddr_storage address{};
    const socklen_t length = socket_address<socklen_t>(to, address);
    return ::sendto(static_cast<int>(handle_), bytes.data(), bytes.size(), 0,
                    reinterpret_cast<const sockaddr*>(&address), length) >= 0;
}

std::optional<Datagram> LoopbackSocket::take_queued() {
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t received = ::recvfrom(static_cast<int>(handle_), buffer.data(), buffer.size(),
                                        MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(received));
    return Datagram{std::move(buffer), endpoint_of(from)};
}

bool wait_until_readable(std::intptr_t socket, std::chrono::milliseconds limit) {
    pollfd waiting{static_cast<int>(socket), POLLIN, 0};
    const int timeout = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    for (;;) {
        const int ready = ::poll(&waiting, 1, timeout);
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

}  // namespace tovrin::testing
