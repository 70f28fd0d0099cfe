// Content-Length framing, the transport of the Language Server Protocol and the Debug Adapter
// Protocol alike: a header block of "Name: value" lines ended by an empty line, then the body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::rpc {

// A body longer than this is refused unread, so that no peer can make a server hold more.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;
// A header block longer than this is no header: it is dropped.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 10;

enum class FrameStatus {
    Message,     // body holds one message
    Incomplete,  // feed more bytes
    BadHeader,   // a header block without a valid Content-Length, dropped
    TooLarge,    // a body over kMaxMessageBytes, being skipped
};

struct Frame {
    FrameStatus status = FrameStatus::Incomplete;
    std::string body;
};

// Cuts framed messages out of bytes that arrive in pieces of any size. It holds at most one
// header block and one body beyond what it has handed out.
class FrameReader {
  public:
    void feed(std::string_view bytes);
    // The next message or fault; Incomplete when the bytes fed so far hold neither.
    Frame next();

  private:
    Frame readHeader();
    void compact();

    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t bodyBytes_ = 0;  // the length of the body after the header just read
    bool inBody_ = false;
    std::size_t skipping_ = 0;  // bytes of a refused body still to drop
};

// The body with its header block.
std::string frame(std::string_view body);

}  // namespace qz::rpc
