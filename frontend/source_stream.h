// The in-memory source stream the lexer reads, and the two loaders that fill it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "language/text.h"

namespace qz {

struct CompileContext;

enum class TextEncoding { Utf16, Utf8, Ansi };

// A growable byte stream over a buffer that its loader owns.
struct SourceStream {
    std::int16_t atEnd = 0;
    std::uint8_t* buffer = nullptr;
    std::int64_t capacity = 0;
    std::int64_t length = 0;
    std::int64_t position = 0;
    std::int32_t growBy = 4096;
    std::int32_t growFailed = 0;
};

// Streams by number: numbers are handed out from 1 upward and never reused.
class StreamTable {
public:
    int create(std::vector<std::uint8_t>& buffer, std::int64_t size, std::int32_t growBy);
    void free(int stream);
    SourceStream* get(int stream);
    int seek(int stream, std::int64_t position);
    int ensure(int stream, std::int64_t count);
    Text readText(int stream, int count, TextEncoding encoding);
    int writeText(int stream, TextView text, TextEncoding encoding);

private:
    struct Record {
        SourceStream stream;
        std::vector<std::uint8_t>* owner = nullptr;  // grows through its owner
    };
    std::vector<std::unique_ptr<Record>> records_;  // slot 0 unused
};

// The front end's current source. Lives for the process (stream numbers keep growing).
struct SourceState {
    StreamTable streams;
    int current = 0;  // the current stream's number, 0 when none
    TextEncoding encoding = TextEncoding::Utf16;
    std::int64_t memsize = 0;  // size in bytes of the source text, without the end marker
    std::vector<std::uint8_t> buffer;
};

// Loads text (the editor's) as UTF-16 and runs the front-end reset. Returns 0.
int loadText(CompileContext& context, TextView text);
// Loads a file as given (no shell, no expansion): 0, -2 "Invalid file", -3 "Could not open file".
int loadFile(CompileContext& context, const std::string& path);

// The lexer's reading interface on the current stream.
Text readChar(CompileContext& context);
void unreadChar(CompileContext& context);
void skipChar(CompileContext& context);

// The end marker written behind every loaded source; it also ends a program where it occurs.
inline constexpr char16_t kEndMarker = u'\u00FF';

}  // namespace qz
