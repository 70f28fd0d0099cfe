// Program output: line-buffered or growing lines in the Debug list, and the timing line.
#include "machine/program_output.h"

#include <charconv>

#include "language/output.h"
#include "machine/conversions.h"

namespace qz {
namespace {

// Strips the two-character line end; reports whether the text ends a line.
bool takeLineEnd(TextView& text) {
    // A text of just backslash and n passes too: it becomes empty and still ends the line.
    if (text.size() > 1 && text.ends_with(u"\\n")) {
        text.remove_suffix(2);
        return true;
    }
    // A line feed at the end of a longer text does not count, so "abc" plus a line feed leaves the
    // line open.
    return text.size() == 1 && (text[0] == u'\n' || text[0] == u'\r');
}

void writeBuffered(OutputTarget& target, TextView text, bool endsLine) {
    target.pendingLine += text;
    if (!endsLine) return;
    target.debug.addLine(target.pendingLine, -1);
    target.debug.makeCurrent(target.debug.count() - 1);
    target.pendingLine.clear();
}

// The list's last entry serves as the open line, so ending a line means adding an empty entry for
// the next write to extend.
void writeInPlace(OutputTarget& target, TextView text, bool endsLine) {
    OutputList& list = target.debug;
    // Without an entry, last would be -1.
    if (list.count() == 0) list.addLine(u"", -1);
    const int last = list.count() - 1;
    list.setLine(last, list.line(last) + Text(text));
    if (!endsLine) return;
    list.addLine(u"", -1);
    // last still indexes the line just finished, not the empty one added after it.
    list.makeCurrent(last);
}

}  // namespace

void writeProgramOutput(OutputTarget* target, TextView text) {
    if (target == nullptr) return;
    const bool buffered = target->options[Options::kLineBuffered] != 0;
    if (buffered && !target->programOutputStarted) {
        target->programOutputStarted = true;
        target->debug.addLine(u"", -1);
    }
    // This must precede the write, since it also cuts the line end off text.
    const bool endsLine = takeLineEnd(text);
    if (buffered)
        writeBuffered(*target, text, endsLine);
    else
        writeInPlace(*target, text, endsLine);
    waitForEvent(target);
}

void endProgramLine(OutputTarget* target) {
    if (target == nullptr) return;
    OutputList& list = target->debug;
    if (target->options[Options::kLineBuffered] != 0) {
        if (target->pendingLine.empty()) return;
        list.addLine(target->pendingLine, -1);
        list.makeCurrent(list.count() - 1);
        target->pendingLine.clear();
    } else if (list.count() > 0 && !list.line(list.count() - 1).empty()) {
        list.addLine(u"", -1);
    }
}

void writeRunReport(OutputTarget* target, TextView line) {
    if (target == nullptr || !target->reportLine) return writeProgramOutput(target, line);
    // The result is not needed: reportLine gets one whole line, without its end.
    takeLineEnd(line);
    target->reportLine(line);
}

Text formatSeconds(std::int64_t milliseconds) {
    char digits[64];
    const double seconds = static_cast<double>(milliseconds) / 1000.0;
    // 64 characters are ample: the largest 64-bit count gives 16 integer digits, a sign, the point
    // and two decimals.
    const auto result =
        std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 2);
    const std::string_view plain(digits, static_cast<std::size_t>(result.ptr - digits));
    const std::size_t sign = plain.starts_with('-') ? 1 : 0;
    const std::size_t point = plain.find('.');
    Text text(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(sign));
    for (std::size_t position = sign; position < point; ++position) {
        // For "1234.57" point is 4, so the comma falls before position 1, where 3 digits remain.
        // Testing against sign keeps "-123.46" from becoming "-,123.46".
        if (position > sign && (point - position) % 3 == 0) text += u',';
        text += static_cast<char16_t>(plain[position]);
    }
    text.append(plain.begin() + static_cast<std::ptrdiff_t>(point), plain.end());
    return text;
}

Text runtimeLine(std::int64_t milliseconds, int sp) {
    // The closing backslash and n is the pair takeLineEnd recognizes, so the report completes its
    // line on either route of writeRunReport.
    return u"Runtime: " + formatSeconds(milliseconds) + u" seconds. SP = " + integerToText(sp) +
           u"\\n";
}

}  // namespace qz
