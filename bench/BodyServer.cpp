// A loopback HTTP/1.1 server for the sender's benchmarks, so that bodies with
// a declared length and without one come from the same server. Every body is
// ASCII lines of 100 bytes. Prints its port, then serves each connection on a
// thread of its own until it is killed:
//   /length/N      N bytes with a Content-Length
//   /chunked/N     N bytes in chunks of 16,000 bytes
//   /close/N       N bytes ended by closing the connection
//   /endless       chunks of 16,000 bytes until the client goes
//   /endless/R     the same at R MB per second
//   /small         100 bytes with a Content-Length
// N is a multiple of 100.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::size_t LineSize = 100;
constexpr std::size_t ChunkSize = 16'000;
// Bytes handed to the kernel per call.
constexpr std::size_t Burst = 64 * ChunkSize;

std::string Lines(std::size_t size)
{
    std::string line(LineSize - 1, 'b');
    line += '\n';
    std::string lines;
    while (lines.size() < size)
        lines += line;
    return lines;
}

const std::string Plain = Lines(Burst);
// Burst / ChunkSize whole chunks, framed.
const std::string Chunks = [] {
    std::string chunks;
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", ChunkSize);
    for (std::size_t i = 0; i < Burst / ChunkSize; ++i)
        chunks += size + Plain.substr(0, ChunkSize) + "\r\n";
    return chunks;
}();

bool SendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool SendPlain(int socket, std::size_t size)
{
    for (std::size_t left = size; left > 0;) {
        const std::size_t now = std::min(left, Burst);
        if (!SendAll(socket, std::string_view(Plain).substr(0, now)))
            return false;
        left -= now;
    }
    return true;
}

// size bytes as chunks; endless when size is 0, at most megabytesPerSecond
// when that is not 0.
bool SendChunked(int socket, std::size_t size, double megabytesPerSecond)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::size_t sent = 0;
    for (;;) {
        const std::size_t left = size - sent;
        if (size != 0 && left < Burst) {
            std::string tail;
            for (std::size_t at = 0; at < left; at += ChunkSize) {
                const std::size_t length = std::min(ChunkSize, left - at);
                char header[16];
                std::snprintf(header, sizeof header, "%zx\r\n", length);
                tail += header + Plain.substr(0, length) + "\r\n";
            }
            return SendAll(socket, tail + "0\r\n\r\n");
        }
        if (!SendAll(socket, Chunks))
            return false;
        sent += Burst;
        if (megabytesPerSecond > 0)
            std::this_thread::sleep_until(start + std::chrono::duration<double>(sent / (megabytesPerSecond * 1e6)));
    }
}

std::string Head(std::string_view extra)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + std::string(extra) + "\r\n";
}

// Answers one request; false when the connection is to close.
bool Answer(int socket, std::string_view target)
{
    const auto number = [&target](std::string_view prefix) {
        return std::strtod(std::string(target.substr(prefix.size())).c_str(), nullptr);
    };
    if (target == "/small")
        return SendAll(socket, Head("Content-Length: 100\r\n")) && SendPlain(socket, 100);
    if (target.starts_with("/length/")) {
        const auto size = static_cast<std::size_t>(number("/length/"));
        return SendAll(socket, Head("Content-Length: " + std::to_string(size) + "\r\n")) && SendPlain(socket, size);
    }
    if (target.starts_with("/chunked/"))
        return SendAll(socket, Head("Transfer-Encoding: chunked\r\n")) && SendChunked(socket, static_cast<std::size_t>(number("/chunked/")), 0);
    if (target.starts_with("/close/")) {
        if (SendAll(socket, Head("Connection: close\r\n")))
            SendPlain(socket, static_cast<std::size_t>(number("/close/")));
        return false;
    }
    if (target == "/endless" || target.starts_with("/endless/")) {
        if (SendAll(socket, Head("Transfer-Encoding: chunked\r\n")))
            SendChunked(socket, 0, target == "/endless" ? 0 : number("/endless/"));
        return false;
    }
    SendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    return true;
}

void Serve(int socket)
{
    const int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string buffer;
    char bytes[4096];
    for (;;) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            const ssize_t count = recv(socket, bytes, sizeof bytes, 0);
            if (count <= 0)
                break;
            buffer.append(bytes, static_cast<std::size_t>(count));
            continue;
        }
        const std::string request = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        const std::size_t first = request.find(' ');
        const std::size_t second = request.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos || !Answer(socket, std::string_view(request).substr(first + 1, second - first - 1)))
            break;
    }
    close(socket);
}

} // namespace

int main()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("body_server");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int socket = accept(listener, nullptr, nullptr);
        if (socket >= 0)
            std::thread(Serve, socket).detach();
    }
}
