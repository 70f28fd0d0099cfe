// The texts the window moves between its editor, the compiler and files: line ends, blanks,
// the encodings of a loaded file and the bytes Save writes.
#pragma once

#include <string>
#include <string_view>

#include "language/source_text.h"
#include "language/text.h"

namespace qz {

// Load keeps at most this many characters of a file: the editor's historic capacity.
inline constexpr std::size_t kMaxLoadedCharacters = 65536;
// Enough bytes for that many characters in any of the encodings, with a byte-order mark.
inline constexpr std::size_t kMaxLoadedBytes = 4 + 4 * kMaxLoadedCharacters;

// How a file read into the editor was encoded: by its byte-order mark, or by its bytes.
enum class FileEncoding { Ansi, Utf8, Utf16LittleEndian };

struct LoadedText {
    FileEncoding encoding = FileEncoding::Ansi;
    Text text;  // line ends as in the file
};

// Decodes the bytes as the compiler reads a file (decodeSource: the mark, UTF-8 without one,
// else ANSI); zero characters are dropped and at most kMaxLoadedCharacters are kept.
LoadedText decodeLoadedFile(std::string_view bytes);

// The editor shows one line per line end: CR LF, CR and LF alone all become LF.
Text toEditorLines(TextView text);

// The compiler reads CR LF line ends (its line comments end at a CR, and it never sees an LF
// alone): every editor line break (LF, U+2028, U+2029, CR, CR LF) becomes CR LF.
Text toCrLfLines(TextView editorText);

// Removes leading and trailing U+0020 only; line ends and tabs stay.
Text trimBlanks(TextView text);

// The source text of Compile and Save: editor lines as CR LF, then blanks trimmed.
Text sourceFromEditor(TextView editorText);
// What Compile hands to the compiler: the same, ending with a line end, so that a comment on
// the last line ends there.
Text sourceToCompile(TextView editorText);

// What Save writes: UTF-8 without a mark, as other editors write it; Load reads it back as UTF-8
// (a text of ASCII alone reads the same in any encoding).
std::string encodeForSave(TextView text);

}  // namespace qz
