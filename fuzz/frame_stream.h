// How the servers' fuzz targets feed a session: bytes in pieces to a frame reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "rpc/framing.h"

namespace qz::fuzz {

// Feeds bytes to reader in pieces of `piece` bytes and hands each whole frame to receive, until
// finished() holds or the bytes and the frames read from them run out.
template <typename Finished, typename Receive>
void feedInPieces(rpc::FrameReader& reader, std::string_view bytes, std::size_t piece,
                  Finished finished, Receive receive) {
    while (!finished()) {
        const rpc::Frame frame = reader.next();
        if (frame.status == rpc::FrameStatus::Incomplete) {
            if (bytes.empty()) return;
            const std::string_view chunk = bytes.substr(0, piece);
            bytes.remove_prefix(chunk.size());
            reader.feed(chunk);
            continue;
        }
        receive(frame);
    }
}

}  // namespace qz::fuzz
