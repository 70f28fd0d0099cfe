/*
 * Turns records into the text of a recorded file and compares such a text with fresh records. Both
 * directions meet in Entry: entryOf builds it from a record, the render functions write it out and
 * the parse functions read it back, so a writer and its reader must change together. Parsing does
 * not stop at a bad line; it adds a message and goes on, and the comparison adds its own messages
 * to the same list. An empty list therefore means that the text was readable and everything
 * agreed.
 */
#include "golden/golden_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace qz::golden {
namespace {

// Shown of a new text that differs; enough to see what happened, short enough to read.
constexpr std::size_t kExcerptLines = 30;

// A program as a recorded file holds it: each part as lines (full text) or one hash (compact).
struct Entry {
    std::string name;
    int exitStatus = 0;
    // In compact form each part has exactly one line, its hash, so code for that form may call
    // lines.front() without a check.
    std::vector<Part> parts;
};

// The line end added to each line keeps the division into lines in the hash: the lines "a", "b"
// hash as "a\nb\n" but the single line "ab" as "ab\n", and a part without lines differs from one
// with a single empty line.
std::string partHash(const Part& part) {
    std::string text;
    for (const std::string& line : part.lines)
        text += line + "\n";
    return hexHash(text);
}

Entry entryOf(const Record& record, Form form) {
    Entry entry{record.name, record.exitStatus, {}};
    for (const Part& part : record.parts)
        entry.parts.push_back(form == Form::FullText ? part : Part{part.name, {partHash(part)}});
    return entry;
}

// The "| " before each line keeps part text apart from the markers: a text line "--- code" is
// written as "| --- code" and cannot be read back as a new part.
void renderFullText(const Entry& entry, std::string& out) {
    out += "=== " + entry.name + " (exit " + std::to_string(entry.exitStatus) + ")\n";
    for (const Part& part : entry.parts) {
        out += "--- " + part.name + "\n";
        for (const std::string& line : part.lines)
            out += line.empty() ? "|\n" : "| " + line + "\n";
    }
}

void renderCompact(const Entry& entry, std::string& out) {
    out += entry.name + " exit=" + std::to_string(entry.exitStatus);
    for (const Part& part : entry.parts)
        out += " " + part.name + "=" + part.lines.front();
    out += "\n";
}

// The whole text must be a number that fits an int. Empty text, a leading blank or plus sign,
// trailing characters as in "1x" and overflow give nothing; a minus sign is accepted.
std::optional<int> parseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "=== NAME (exit N)" as an empty entry; nothing for any other line.
std::optional<Entry> parseHeader(std::string_view line) {
    // Searching from the right lets a name contain the same words: "=== a (exit 1) (exit 0)" gives
    // the name "a (exit 1)" and status 0.
    const std::size_t exit = line.rfind(" (exit ");
    if (!line.starts_with("=== ") || exit == std::string_view::npos || !line.ends_with(")"))
        return std::nullopt;
    // Seven is the length of " (exit "; the number runs from there to just before the closing
    // bracket.
    const std::size_t digits = exit + 7;
    const auto status = parseInteger(line.substr(digits, line.size() - 1 - digits));
    if (!status) return std::nullopt;
    return Entry{std::string(line.substr(4, exit - 4)), *status, {}};
}

// Each line belongs to the latest header and part above it, so a part before any header, or text
// before any part, is reported as unreadable and dropped. Reading then goes on with the entries
// found so far.
std::vector<Entry> parseFullText(std::string_view text, std::vector<std::string>& errors) {
    std::vector<Entry> entries;
    std::istringstream stream{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        // A checkout that turned line ends into CR LF; recorded lines never hold a raw CR.
        if (line.ends_with('\r')) line.pop_back();
        // Blank lines only separate programs; an empty line inside a part is written as "|" and so
        // is not lost here.
        if (line.empty()) continue;
        if (auto header = parseHeader(line)) {
            entries.push_back(std::move(*header));
        } else if (!entries.empty() && line.starts_with("--- ")) {
            entries.back().parts.push_back({line.substr(4), {}});
        } else if (!entries.empty() && !entries.back().parts.empty() &&
                   (line == "|" || line.starts_with("| "))) {
            entries.back().parts.back().lines.push_back(line == "|" ? "" : line.substr(2));
        } else {
            errors.push_back("recorded file, line " + std::to_string(number) + ": unreadable");
        }
    }
    return entries;
}

// "NAME exit=N PART=HASH ..." as an entry; nothing when a field does not read.
std::optional<Entry> parseCompactLine(const std::string& line) {
    std::istringstream fields(line);
    Entry entry;
    std::string field;
    if (!(fields >> entry.name >> field) || !field.starts_with("exit=")) return std::nullopt;
    const auto status = parseInteger(std::string_view(field).substr(5));
    if (!status) return std::nullopt;
    entry.exitStatus = *status;
    while (fields >> field) {
        // The first equals sign ends the part name; any later one goes to the hash.
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos) return std::nullopt;
        entry.parts.push_back({field.substr(0, equals), {field.substr(equals + 1)}});
    }
    return entry;
}

// Unlike the full text, this form has no blank separators, so an empty line counts as unreadable.
std::vector<Entry> parseCompact(std::string_view text, std::vector<std::string>& errors) {
    std::vector<Entry> entries;
    std::istringstream stream{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        // A checkout that turned line ends into CR LF; recorded lines never hold a raw CR.
        if (line.ends_with('\r')) line.pop_back();
        if (auto entry = parseCompactLine(line))
            entries.push_back(std::move(*entry));
        else
            errors.push_back("recorded file, line " + std::to_string(number) + ": unreadable");
    }
    return entries;
}

// Each line starts with its own line break, so the result can follow "its text:" directly. With 32
// lines, 30 are shown and then "... and 2 more lines".
std::string excerpt(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kExcerptLines; ++i)
        text += "\n  | " + lines[i];
    if (lines.size() > kExcerptLines)
        text += "\n  ... and " + std::to_string(lines.size() - kExcerptLines) + " more lines";
    return lines.empty() ? "\n  (no lines)" : text;
}

// The quotes tell an empty line, shown as "", from a line that does not exist.
std::string lineOrNone(const std::vector<std::string>& lines, std::size_t index) {
    return index < lines.size() ? "\"" + lines[index] + "\"" : "(no line)";
}

std::string lineDifference(const Part& recorded, const Part& fresh) {
    const auto [recordedLine, freshLine] = std::mismatch(
        recorded.lines.begin(), recorded.lines.end(), fresh.lines.begin(), fresh.lines.end());
    const auto index = static_cast<std::size_t>(recordedLine - recorded.lines.begin());
    return "part \"" + fresh.name + "\" differs at its line " + std::to_string(index + 1) +
           ":\n  recorded: " + lineOrNone(recorded.lines, index) +
           "\n  now:      " + lineOrNone(fresh.lines, index);
}

// The first part that differs between the recorded entry and the fresh record, or the exit
// status when only that differs; nothing when they agree.
std::optional<std::string> firstDifference(const Entry& recorded, const Record& record, Form form) {
    const Entry fresh = entryOf(record, form);
    // Parts are paired by position, not by name. With "tokens", "code" recorded and "tokens",
    // "syntax", "code" made now, the message says that "syntax" is new where "code" was recorded.
    const std::size_t count = std::max(recorded.parts.size(), fresh.parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Part* old = i < recorded.parts.size() ? &recorded.parts[i] : nullptr;
        const Part* now = i < fresh.parts.size() ? &fresh.parts[i] : nullptr;
        if (old != nullptr && now != nullptr && old->name == now->name && old->lines == now->lines)
            continue;
        if (now == nullptr) return "part \"" + old->name + "\" is recorded but no longer made";
        // Taken from the record, because in compact form the fresh entry holds only the hash. The
        // index fits both, since entryOf makes one part for each part of the record.
        const std::vector<std::string>& newText = record.parts[i].lines;
        if (old == nullptr || old->name != now->name)
            return "part \"" + now->name + "\" is new" +
                   (old != nullptr ? " where \"" + old->name + "\" was recorded" : "") +
                   "; its text:" + excerpt(newText);
        if (form == Form::FullText) return lineDifference(*old, *now);
        return "part \"" + now->name + "\" differs (recorded hash " + old->lines.front() +
               ", now " + now->lines.front() + "); its new text:" + excerpt(newText);
    }
    // Reached only when all parts agree, so a changed status is not mentioned beside a changed
    // part.
    if (recorded.exitStatus == fresh.exitStatus) return std::nullopt;
    return "exit status differs: recorded " + std::to_string(recorded.exitStatus) + ", now " +
           std::to_string(fresh.exitStatus);
}

std::string titleOf(const Record& record) {
    return record.location.empty() ? record.name : record.name + " (" + record.location + ")";
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char byte : bytes) {
        // Where char is signed, a byte such as 0xE9 would otherwise widen to 0xFFFFFFFFFFFFFFE9
        // and change the upper bits of the hash too. Compact files store these values, so any
        // change to the calculation makes their recorded hashes differ.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hexHash(std::string_view bytes) {
    // Sixteen digits and the closing null. Leading zeros are kept, so the width is fixed.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
    return digits;
}

std::string renderFile(const std::vector<Record>& records, Form form) {
    std::string out;
    for (const Record& record : records) {
        if (form == Form::Compact) {
            renderCompact(entryOf(record, form), out);
            continue;
        }
        // A blank line goes between programs but not before the first; parseFullText skips it.
        if (!out.empty()) out += "\n";
        renderFullText(entryOf(record, form), out);
    }
    return out;
}

// Messages come in a fixed order: unreadable lines, names recorded twice, then the fresh records
// in their order, and last the vanished programs in file order.
std::vector<std::string> compareWithFile(std::string_view recorded,
                                         const std::vector<Record>& records, Form form) {
    std::vector<std::string> messages;
    const std::vector<Entry> entries = form == Form::FullText ? parseFullText(recorded, messages)
                                                              : parseCompact(recorded, messages);
    // The map points into entries, which must stay alive and unchanged while it is used. For a
    // name recorded twice, emplace keeps the first entry, and that one is compared.
    std::map<std::string, const Entry*> byName;
    for (const Entry& entry : entries)
        if (!byName.emplace(entry.name, &entry).second)
            messages.push_back(entry.name + ": recorded twice");
    std::set<std::string> current;
    for (const Record& record : records) {
        current.insert(record.name);
        const auto found = byName.find(record.name);
        if (found == byName.end())
            messages.push_back(titleOf(record) + ": not recorded");
        else if (auto difference = firstDifference(*found->second, record, form))
            messages.push_back(titleOf(record) + ": " + *difference);
    }
    for (const Entry& entry : entries)
        if (!current.contains(entry.name))
            messages.push_back(entry.name + ": recorded, but no longer among the programs");
    return messages;
}

}  // namespace qz::golden
