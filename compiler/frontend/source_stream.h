// The in-memory source stream the lexer reads, and the two loaders that fill it.
//
// Layout of a loaded source: bytes 0..memsize-1 hold the text, byte memsize starts the end
// marker U+00FF in the stream's encoding followed by a zero character; length and capacity
// are memsize + 16, so the marker always fits and loaded sources never grow.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "language/source_text.h"
#include "language/text.h"

namespace qz {

struct CompileContext;

using ByteBuffer = std::vector<std::uint8_t>;

// A growable byte stream over a buffer that its loader owns.
struct SourceStream {
    std::int16_t atEnd = 0;  // 1 once a read reached the end; a seek before the end clears it
    std::uint8_t* buffer = nullptr;
    std::int64_t capacity = 0;
    std::int64_t length = 0;    // valid bytes
    std::int64_t position = 0;  // next read or write, 0 <= position <= length
    std::int32_t growBy = 4096;
    std::int32_t growFailed = 0;  // 1 once enlarging the buffer failed
};

// A stream never grows past this; a write that would need more is refused (growFailed).
inline constexpr std::int64_t kMaxStreamBytes = std::int64_t{1} << 30;

// Streams by number: numbers are handed out from 1 upward and never reused.
class StreamTable {
  public:
    // Opens a stream over buffer with capacity = length = size. The stream grows by resizing
    // the buffer in place of its owner, so the buffer must outlive the stream.
    int create(ByteBuffer& buffer, std::int64_t size, std::int32_t growBy);
    // Releases the stream record and empties its slot; the buffer is left to its owner.
    void free(int stream);
    SourceStream* get(int stream);
    const SourceStream* get(int stream) const;

    // 1 on success; 0 for a negative position or a failed growth.
    int seek(int stream, std::int64_t position);
    // Makes room for count bytes at the position: 1, or 0 when the buffer cannot grow.
    int ensure(int stream, std::int64_t count);
    // Decodes count characters at the position; a zero character ends the text returned.
    Text readText(int stream, std::int64_t count, TextEncoding encoding);
    // Writes text and a zero terminator at the position: 1, or 0 when there is no room.
    int writeText(int stream, TextView text, TextEncoding encoding);

    int lastNumber() const { return nextNumber_ - 1; }
    std::size_t openCount() const { return records_.size(); }

  private:
    struct Record {
        SourceStream stream;
        ByteBuffer* owner = nullptr;
    };
    // Only open streams have a record, so a long session of loads does not grow the table.
    std::map<int, Record> records_;
    int nextNumber_ = 1;
};

// The front end's current source. Lives as long as its context; stream numbers keep growing.
struct SourceState {
    StreamTable streams;
    int current = 0;  // the current stream's number, 0 when none
    TextEncoding encoding = TextEncoding::Utf16;
    std::int64_t memsize = 0;  // size in bytes of the source text, without the end marker
    // Held on the heap so that the stream's reference to it survives a move of the state.
    std::unique_ptr<ByteBuffer> buffer;
    // The current stream's record, so that reading a character costs no table lookup; null
    // when there is no current stream. Records stay in place while other streams come and go.
    SourceStream* stream = nullptr;
    std::int64_t lastCharBytes = 0;  // byte length of the character readChar delivered last
};

// Frees the loaded source and its stream; memsize stays. A build that keeps no syntax calls it
// once the lex is done, since nothing reads the characters again.
void releaseSource(SourceState& source);

// The lexer's reading interface on the current stream. A character is one code unit, except
// that a UTF-8 code point above U+FFFF is delivered whole as its two surrogate units.
Text readChar(CompileContext& context);
// What readChar delivers, without building a text: the character's code units in units (the
// count returned: 1 or 2, or 0 at the end of the stream or for a zero character).
int readUnits(CompileContext& context, char16_t (&units)[2]);
int readUnits(SourceState& source, char16_t (&units)[2]);

// readUnits with the common case inline: an ASCII byte of a one-byte or UTF-8 stream that is
// not the stream's last, so that the read can neither end the stream nor need decoding.
inline int readUnitsInline(SourceState& source, char16_t (&units)[2]) {
    SourceStream* stream = source.stream;
    if (stream != nullptr && source.encoding != TextEncoding::Utf16 &&
        stream->position + 1 < stream->length) {
        const std::uint8_t byte = stream->buffer[stream->position];
        if (byte != 0 && byte < 0x80) {
            ++stream->position;
            source.lastCharBytes = 1;
            units[0] = byte;
            return 1;
        }
    }
    return readUnits(source, units);
}
// Steps back over the character readChar delivered last.
void unreadChar(CompileContext& context);
// The same on the source itself, inline for the lexer: a seek within the stream without the
// table lookup, never past the length, so it never grows the stream.
inline void unreadChar(SourceState& source) {
    SourceStream* stream = source.stream;
    const std::int64_t position = stream == nullptr ? -1 : stream->position - source.lastCharBytes;
    if (position < 0) return;
    stream->position = position;
    if (position < stream->length) stream->atEnd = 0;
}
// Steps over one character without delivering it.
void skipChar(CompileContext& context);
// The current stream's position and end flag; no stream reads as an exhausted one.
std::int64_t streamPosition(const CompileContext& context);
bool streamAtEnd(const CompileContext& context);

// The end marker written behind every loaded source; it also ends a program where it occurs.
inline constexpr char16_t kEndMarker = u'\u00FF';

}  // namespace qz
