// The descriptor loop of the servers.
#include "rpc/channel.h"

#include <array>
#include <cerrno>

#include <unistd.h>

namespace qz::rpc {

bool FrameWriter::write(std::string_view body) {
    const std::string framed = frame(body);
    std::string_view rest = framed;
    while (!rest.empty()) {
        // The system may take only part of what is offered, so each pass drops the accepted bytes
        // and offers the remainder; an interrupted call retries with the same remainder.
        const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool readFrames(int descriptor, const std::function<bool(const Frame&)>& handle) {
    FrameReader reader;
    std::array<char, 1 << 16> chunk;
    for (;;) {
        // Empties the reader before blocking in read: one chunk can carry several frames, and
        // waiting first would leave them unhandled until the peer sent more.
        for (Frame frame = reader.next(); frame.status != FrameStatus::Incomplete;
             frame = reader.next())
            if (!handle(frame)) return true;
        const ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    }
}

}  // namespace qz::rpc
