// A server's loop over a pair of file descriptors: framed messages in, framed messages out.
#pragma once

#include <functional>
#include <string_view>

#include "rpc/framing.h"

namespace qz::rpc {

// Writes framed bodies to a descriptor, whole, however the system splits the writes.
class FrameWriter {
  public:
    explicit FrameWriter(int descriptor) : descriptor_(descriptor) {}
    // False once the peer has gone.
    bool write(std::string_view body);

  private:
    int descriptor_;
};

// Reads the descriptor to its end and hands each frame (message or fault) to handle, until
// handle returns false. Returns false when the input ended first.
bool readFrames(int descriptor, const std::function<bool(const Frame&)>& handle);

}  // namespace qz::rpc
