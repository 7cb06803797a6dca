// The channel over POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/datagram_channel.h"
#include "protocol/numeric_destination.h"

namespace tovrin {

namespace {

int fd_of(const DatagramChannel& channel) {
    return static_cast<int>(channel.socket);
}

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

bool resolve_address(const char* name, char (&address)[ADDRESS_TEXT_SIZE],
                     char (&reason)[RESOLVE_REASON_SIZE]) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Text with a colon is an IPv6 address or nothing: never a name to ask a name server about.
    hints.ai_flags = std::strchr(name, ':') != nullptr ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result == 0) {
        result = ::getnameinfo(found->ai_addr, found->ai_addrlen, address, sizeof address, nullptr,
                               0, NI_NUMERICHOST);
        ::freeaddrinfo(found);
    }
    if (result != 0) {
        std::snprintf(reason, sizeof reason, "%s",
                      result == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(result));
        return false;
    }
    return true;
}

bool open_channel(DatagramChannel& channel, const char* address_text, std::uint16_t port) {
    sockaddr_storage destination{};
    socklen_t length = 0;
    if (!numeric_destination(address_text, port, destination, length)) {
        return false;
    }
    const int fd = ::socket(destination.ss_family, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    // A connected socket receives only the controller's datagrams.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&destination), length) != 0) {
        ::close(fd);
        return false;
    }
    channel.socket = fd;
    return true;
}

bool send_datagram(DatagramChannel& channel, const std::uint8_t* bytes, std::size_t length) {
    return ::send(fd_of(channel), bytes, length, 0) >= 0;
}

void set_nonblocking(DatagramChannel& channel) {
    const int flags = ::fcntl(fd_of(channel), F_GETFL, 0);
    ::fcntl(fd_of(channel), F_SETFL, flags | O_NONBLOCK);
}

int await_reply(DatagramChannel& channel, ReplyBuffer& reply,
                const std::atomic<std::uint32_t>& abort_requested, ReplyDeadline deadline) {
    for (;;) {
        // A datagram larger than the buffer is taken cut short.
        const ssize_t received =
            ::recv(fd_of(channel), reply.bytes.data(), reply.bytes.size(), MSG_DONTWAIT);
        if (received >= 0) {
            reply.length = static_cast<std::size_t>(received);
            return static_cast<int>(received);
        }
        if (errno == ECONNREFUSED) {
            return AWAIT_UNREACHABLE;
        }
        if (!would_block(errno) || abort_requested.load() != 0) {
            return AWAIT_FAILED;
        }
        const int slice_ms = next_wait_slice_ms(deadline);
        if (slice_ms < 0) {
            return AWAIT_TIMED_OUT;
        }
        pollfd waiting{fd_of(channel), POLLIN, 0};
        ::poll(&waiting, 1, slice_ms);
    }
}

void close_channel(DatagramChannel& channel) {
    if (channel.socket >= 0) {
        ::close(fd_of(channel));
        channel.socket = -1;
    }
}

}  // namespace tovrin
