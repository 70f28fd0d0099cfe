// The source stream: loading texts and files, decoding characters for the lexer.
#include "compiler/frontend/source_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "compiler/compile_context.h"
#include "language/files.h"

namespace qz {
namespace {

// Bytes reserved behind a loaded source for the end marker and its zero terminator.
constexpr std::int64_t kMarkerRoom = 16;
// Growth step handed to each loaded stream. ensure rounds a shortfall up to whole steps, so a
// stream one byte short would gain 4096.
constexpr std::int32_t kSourceGrowBy = 4096;

// Reverse lookup: the byte is the index of the first table entry equal to the unit, found by a
// linear search. A unit the table lacks becomes '?', so the conversion can lose text but does not
// fail.
std::uint8_t toCodePage(char16_t unit) {
    const auto& table = codePageTable();
    const auto found = std::find(table.begin(), table.end(), unit);
    return found == table.end() ? std::uint8_t{'?'}
                                : static_cast<std::uint8_t>(found - table.begin());
}

// The character at the stream's position, by the one decoder of source bytes.
DecodedCharacter decodeAt(const SourceStream& stream, TextEncoding encoding) {
    return decodeCharacter(stream.buffer, stream.position, stream.length, encoding);
}

// Splits a code point above U+FFFF into two surrogates. U+1F600 gives offset 0xF600, whose upper
// bits 0x3D make 0xD83D and whose lower ten bits 0x200 make 0xDE00.
void appendCodePoint(Text& text, char32_t codePoint) {
    if (codePoint <= 0xFFFF) {
        text += static_cast<char16_t>(codePoint);
        return;
    }
    const char32_t offset = codePoint - 0x10000;
    text += static_cast<char16_t>(0xD800 + (offset >> 10));
    text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

// The text's bytes in the encoding, followed by its zero terminator.
ByteBuffer encode(TextView text, TextEncoding encoding) {
    ByteBuffer bytes;
    switch (encoding) {
        case TextEncoding::Utf8: {
            const std::string utf8 = toUtf8(text);
            bytes.assign(utf8.begin(), utf8.end());
            bytes.push_back(0);
            return bytes;
        }
        case TextEncoding::Ansi:
            for (char16_t unit : text)
                bytes.push_back(toCodePage(unit));
            bytes.push_back(0);
            return bytes;
        case TextEncoding::Utf16: break;
    }
    // Low byte first, the order blankScriptLine reads back: U+00FF becomes FF 00.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // The terminator is one whole code unit, hence two zero bytes here and one in the other
    // encodings.
    bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

}  // namespace

// A negative size counts as zero. The buffer is enlarged to size but not shrunk, so it may be
// longer than the stream's capacity.
int StreamTable::create(ByteBuffer& buffer, std::int64_t size, std::int32_t growBy) {
    size = std::max<std::int64_t>(size, 0);
    if (static_cast<std::int64_t>(buffer.size()) < size) buffer.resize(static_cast<size_t>(size));
    Record& record = records_[nextNumber_];
    record.owner = &buffer;
    // Taken only after the resize above, which may move the bytes.
    record.stream.buffer = buffer.data();
    record.stream.capacity = size;
    record.stream.length = size;
    record.stream.growBy = growBy;
    return nextNumber_++;
}

void StreamTable::free(int stream) {
    records_.erase(stream);
}

// The pointer leads into a map node, so it stays valid while other streams are opened or freed,
// and dies when this stream is freed.
SourceStream* StreamTable::get(int stream) {
    const auto found = records_.find(stream);
    return found == records_.end() ? nullptr : &found->second.stream;
}

const SourceStream* StreamTable::get(int stream) const {
    return const_cast<StreamTable*>(this)->get(stream);
}

// A position up to the length only moves the cursor; landing exactly on the length leaves atEnd as
// it was. A position beyond it extends the stream, and the length follows.
int StreamTable::seek(int stream, std::int64_t position) {
    SourceStream* record = get(stream);
    if (record == nullptr || position < 0) return 0;
    if (position <= record->length) {
        record->position = position;
        if (position < record->length) record->atEnd = 0;
        return 1;
    }
    // ensure counts from the current position, so it gets the distance: from 10 to 50 asks for 40
    // bytes.
    const int grown = ensure(stream, position - record->position);
    if (grown) record->position = record->length = position;
    record->atEnd = 0;
    return grown;
}

int StreamTable::ensure(int stream, std::int64_t count) {
    SourceStream* record = get(stream);
    if (record == nullptr) return 0;
    // A negative count asks for no room, so it cannot lower the need below the current position.
    const std::int64_t needed = record->position + std::max<std::int64_t>(count, 0);
    if (needed <= record->capacity) return 1;
    const std::int64_t step = std::max<std::int64_t>(record->growBy, 1);
    const std::int64_t excess = needed - record->capacity;
    // Rounds the shortfall up to whole steps: capacity 100, growBy 64 and a need of 170 give an
    // excess of 70, two steps, and a new capacity of 228.
    const std::int64_t grown = record->capacity + (excess + step - 1) / step * step;
    if (grown > kMaxStreamBytes) {
        record->growFailed = 1;
        return 0;
    }
    ByteBuffer& owner = *records_.find(stream)->second.owner;
    // The owner may already be longer than the stream's capacity; the maximum keeps the resize
    // from cutting it.
    owner.resize(std::max(owner.size(), static_cast<size_t>(grown)));
    // The resize may have moved the bytes. The address is refreshed in the record itself, so
    // holders of the SourceStream pointer see the new one.
    record->buffer = owner.data();
    record->capacity = grown;
    return 1;
}

Text StreamTable::readText(int stream, std::int64_t count, TextEncoding encoding) {
    SourceStream* record = get(stream);
    if (record == nullptr || record->position >= record->length) return {};
    Text text;
    bool ended = false;  // a zero character ends the text; the rest is still passed over
    for (std::int64_t read = 0; read < count && record->position < record->length; ++read) {
        const DecodedCharacter character = decodeAt(*record, encoding);
        record->position += character.bytes;
        if (character.codePoint == 0)
            ended = true;
        else if (!ended)
            appendCodePoint(text, character.codePoint);
    }
    // The last character's byte count may reach past the end; pulling the position back keeps it
    // within the length.
    if (record->position >= record->length) {
        record->position = record->length;
        record->atEnd = 1;
    }
    return text;
}

// Encodes first, because the number of bytes to make room for depends on the encoding. When room
// is refused, nothing is written and the position stays.
int StreamTable::writeText(int stream, TextView text, TextEncoding encoding) {
    const ByteBuffer bytes = encode(text, encoding);
    const auto count = static_cast<std::int64_t>(bytes.size());
    if (!ensure(stream, count)) return 0;
    SourceStream& record = *get(stream);
    std::memcpy(record.buffer + record.position, bytes.data(), bytes.size());
    record.position += count;
    // Overwriting inside the stream leaves the length alone: 4 bytes written at position 2 of an
    // 18-byte stream move the position to 6 and keep 18.
    record.length = std::max(record.length, record.position);
    return 1;
}

// The stream goes before the buffer because its record points into it. With nothing loaded,
// current is 0, a number no stream gets, so the call changes nothing.
void releaseSource(SourceState& source) {
    source.streams.free(source.current);
    source.current = 0;
    source.stream = nullptr;
    source.buffer.reset();
    source.lastCharBytes = 0;
}

namespace {

// Opens the current stream over the filled buffer and writes the end marker behind the text.
void openLoadedStream(SourceState& source) {
    // The length covers the marker room as well. A UTF-16 text of four units has memsize 8 and
    // length 24, with the marker in bytes 8 and 9 and its terminator in 10 and 11.
    source.current =
        source.streams.create(*source.buffer, source.memsize + kMarkerRoom, kSourceGrowBy);
    source.streams.seek(source.current, source.memsize);
    // The result needs no check: marker and terminator take at most 4 bytes in these encodings,
    // and 16 are reserved.
    source.streams.writeText(source.current, TextView(&kEndMarker, 1), source.encoding);
    source.streams.seek(source.current, 0);
    source.stream = source.streams.get(source.current);
}

// The size of a regular file, or -1 for a missing path, a folder or a device.
std::int64_t regularFileSize(const std::filesystem::path& path) {
    // The error_code overloads report a failure through error instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return -1;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return -1;
    // Clamped before the cast, so that a huge size cannot turn negative and pass for the failure
    // value.
    return static_cast<std::int64_t>(std::min<std::uintmax_t>(size, INT64_MAX));
}

// A first line that starts with "#!" names the program that runs the file as a script: the
// lexer reads it as blanks up to its line end, so it still counts as a line.
void blankScriptLine(ByteBuffer& bytes, std::int64_t size, TextEncoding encoding) {
    const std::size_t step = encoding == TextEncoding::Utf16 ? 2 : 1;
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
    const auto unitAt = [&](std::size_t at) {
        return step == 2 ? bytes[at] | (bytes[at + 1] << 8) : bytes[at];
    };
    if (length < 2 * step || unitAt(0) != u'#' || unitAt(step) != u'!') return;
    // Stops in front of the line end, which stays for the line count. Each byte is replaced in
    // place, so the size is unchanged; a three-byte UTF-8 character becomes three blanks.
    for (std::size_t at = 0; at + step <= length && unitAt(at) != u'\r' && unitAt(at) != u'\n';
         at += step) {
        bytes[at] = ' ';
        if (step == 2) bytes[at + 1] = 0;
    }
}

int cannotOpen(CompileContext& context) {
    context.source.encoding = TextEncoding::Ansi;
    return report(context.diagnostic, kCannotOpenFile, u"Could not open file");
}

}  // namespace

// The old buffer is freed before the text is copied, so text must not view it. The encoding has to
// be set before the stream is opened, since the end marker is written in it.
int loadText(CompileContext& context, TextView text) {
    SourceState& source = context.source;
    source.encoding = TextEncoding::Utf16;
    releaseSource(source);
    source.memsize = 2 * static_cast<std::int64_t>(text.size());
    source.buffer = std::make_unique<ByteBuffer>(source.memsize + kMarkerRoom, 0);
    ByteBuffer& bytes = *source.buffer;
    for (size_t index = 0; index < text.size(); ++index) {
        bytes[2 * index] = static_cast<std::uint8_t>(text[index] & 0xFF);
        bytes[2 * index + 1] = static_cast<std::uint8_t>(text[index] >> 8);
    }
    blankScriptLine(bytes, source.memsize, source.encoding);
    openLoadedStream(source);
    return frontEndReset(context);
}

int loadBytes(CompileContext& context, std::string_view bytes) {
    SourceState& source = context.source;
    // Checked before the old source is released and before a buffer is allocated.
    if (static_cast<std::int64_t>(bytes.size()) > kMaxSourceBytes) return cannotOpen(context);
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const SourceEncoding mark = detectEncoding(bytes);
    source.encoding = mark.encoding;

    // An encoding mark is not part of the text: 10 bytes with a 3-byte mark give a memsize of 7.
    // With the mark gone, a "#!" behind it still stands at the start.
    source.memsize = static_cast<std::int64_t>(bytes.size() - mark.markBytes);
    releaseSource(source);
    source.buffer = std::make_unique<ByteBuffer>(source.memsize + kMarkerRoom, 0);
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (source.memsize > 0)
        std::memcpy(source.buffer->data(), head + mark.markBytes,
                    static_cast<size_t>(source.memsize));
    blankScriptLine(*source.buffer, source.memsize, source.encoding);
    openLoadedStream(source);
    return frontEndReset(context);
}

int loadFile(CompileContext& context, const std::string& path) {
    SourceState& source = context.source;
    const std::filesystem::path filePath(path);
    source.memsize = regularFileSize(filePath);
    // Catches the -1 of regularFileSize and also an empty file, although loadBytes itself accepts
    // empty input.
    if (source.memsize <= 0) return report(context.diagnostic, kInvalidFile, u"Invalid file");
    // Tested before reading, so an oversized file is not brought into memory.
    if (source.memsize > kMaxSourceBytes) return cannotOpen(context);

    std::optional<std::string> bytes = readFile(filePath, static_cast<std::size_t>(source.memsize));
    if (!bytes) return cannotOpen(context);
    // A file that shrank since its size was taken leaves zeros, which read as blank space.
    bytes->resize(static_cast<std::size_t>(source.memsize), '\0');
    // loadBytes sets memsize again, this time without an encoding mark.
    return loadBytes(context, *bytes);
}

int readUnits(CompileContext& context, char16_t (&units)[2]) {
    return readUnits(context.source, units);
}

int readUnits(SourceState& source, char16_t (&units)[2]) {
    SourceStream* stream = source.stream;
    if (stream == nullptr || stream->position >= stream->length) {
        // With a zero width, an unreadChar after a read at the end moves nothing.
        source.lastCharBytes = 0;
        return 0;
    }
    const DecodedCharacter character = decodeAt(*stream, source.encoding);
    stream->position += character.bytes;
    source.lastCharBytes = character.bytes;
    if (stream->position >= stream->length) {
        stream->position = stream->length;
        // Set together with the delivery of the last character, not by the read after it. In a
        // loaded source the end marker comes earlier, as its terminator and padding follow it.
        stream->atEnd = 1;
    }
    // The zero character has been consumed although 0 is returned; its width in lastCharBytes
    // tells it from the end of the stream.
    if (character.codePoint == 0) return 0;
    if (character.codePoint <= 0xFFFF) {
        units[0] = static_cast<char16_t>(character.codePoint);
        return 1;
    }
    const char32_t offset = character.codePoint - 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    return 2;
}

Text readChar(CompileContext& context) {
    char16_t units[2];
    const int count = readUnits(context, units);
    return Text(units, static_cast<std::size_t>(count));
}

// Call it at most once per read: lastCharBytes is kept, so a second call would step back by the
// same width again.
void unreadChar(CompileContext& context) {
    unreadChar(context.source);
}

// Goes through readChar, so unreadChar can take the skipped character back.
void skipChar(CompileContext& context) {
    readChar(context);
}

std::int64_t streamPosition(const CompileContext& context) {
    const SourceStream* stream = context.source.stream;
    return stream == nullptr ? 0 : stream->position;
}

bool streamAtEnd(const CompileContext& context) {
    const SourceStream* stream = context.source.stream;
    return stream == nullptr || stream->atEnd != 0;
}

}  // namespace qz
