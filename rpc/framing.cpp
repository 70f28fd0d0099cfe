// Content-Length framing.
#include "rpc/framing.h"

#include <algorithm>
#include <charconv>

namespace qz::rpc {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthName = "content-length";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool namesLength(std::string_view name) {
    return std::equal(name.begin(), name.end(), kLengthName.begin(), kLengthName.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// The Content-Length of a header block (its lines without the final empty one), or npos when
// it has none, a malformed line or a value that is not a plain decimal number.
std::size_t contentLength(std::string_view header) {
    std::size_t length = std::string_view::npos;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::string_view::npos;
        if (!namesLength(trimmed(line.substr(0, colon)))) continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::size_t parsed = 0;
        const auto [rest, error] =
            std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error != std::errc() || rest != value.data() + value.size() || value.empty())
            return std::string_view::npos;
        length = parsed;
    }
    return length;
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
    if (skipping_ > 0) {
        const std::size_t dropped = std::min(skipping_, bytes.size());
        skipping_ -= dropped;
        bytes.remove_prefix(dropped);
    }
    buffer_.append(bytes);
}

Frame FrameReader::next() {
    if (skipping_ > 0) {
        // A refused body arriving: drop what came, keep nothing of it.
        const std::size_t dropped = std::min(skipping_, buffer_.size() - start_);
        skipping_ -= dropped;
        start_ += dropped;
        compact();
        if (skipping_ > 0) return {};
    }
    if (!inBody_) {
        Frame header = readHeader();
        if (header.status != FrameStatus::Message) return header;
    }
    if (buffer_.size() - start_ < bodyBytes_) return {};
    Frame message{FrameStatus::Message, buffer_.substr(start_, bodyBytes_)};
    start_ += bodyBytes_;
    inBody_ = false;
    compact();
    return message;
}

// Reads one header block; Message means the body's length is known and the body is next.
Frame FrameReader::readHeader() {
    const std::string_view pending = std::string_view(buffer_).substr(start_);
    const std::size_t end = pending.find(kHeaderEnd);
    if (end == std::string_view::npos) {
        if (pending.size() <= kMaxHeaderBytes) return {};
        // No header ends within the limit: drop all but what may begin the end marker.
        start_ = buffer_.size() - (kHeaderEnd.size() - 1);
        compact();
        return {FrameStatus::BadHeader, {}};
    }
    const std::size_t length = contentLength(pending.substr(0, end));
    start_ += end + kHeaderEnd.size();
    if (length == std::string_view::npos) {
        compact();
        return {FrameStatus::BadHeader, {}};
    }
    if (length > kMaxMessageBytes) {
        skipping_ = length;
        const std::size_t dropped = std::min(skipping_, buffer_.size() - start_);
        skipping_ -= dropped;
        start_ += dropped;
        compact();
        return {FrameStatus::TooLarge, {}};
    }
    bodyBytes_ = length;
    inBody_ = true;
    return {FrameStatus::Message, {}};
}

void FrameReader::compact() {
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

std::string frame(std::string_view body) {
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    return framed;
}

}  // namespace qz::rpc
