// The string built-ins.
#include "machine/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "machine/conversions.h"
#include "machine/machine_state.h"

namespace qz::strings {
namespace {

constexpr std::size_t kNotFound = TextView::npos;
// FORMAT prints at most this many decimals, whatever the program asks for.
constexpr std::int64_t kMaxDecimals = 512;
// The widest fixed-point double: a sign, 309 integer digits, the point and kMaxDecimals.
constexpr std::size_t kFormatBuffer = 1024;
// A split fills an array whose size is a 16-bit field: one more field stops the run.
constexpr std::int64_t kMaxFields = kMaxArraySize;

// ---- arguments ----

// The slot of the first of count arguments, or null when the stack holds fewer (the run stops).
Value* arguments(Machine& machine, int count) {
    if (!machine.needs(count)) return nullptr;
    return &machine.stack[machine.sp - count + 1];
}

// The result stays in the first argument's slot; the others go.
bool finish(Machine& machine, int count) {
    machine.drop(count - 1);
    return true;
}

// A text beyond the machine's limit stops the run instead of exhausting memory; a new one
// within it is charged to the run's memory budget.
bool fits(Machine& machine, std::uint64_t length) {
    if (length > kMaxTextLength) return machine.stop(u"text too long");
    return machine.chargeText(static_cast<std::size_t>(length));
}

void becomeText(Value& value, Text&& text) {
    value.takeText(std::move(text));
    value.flags = kFlagString;
}

// A number turns into its text (a float tested first) and the slot into a String.
const Text& asText(Value& value) {
    if (value.has(kFlagFloat))
        becomeText(value, floatToText(value.real()));
    else if (!value.has(kFlagString) && value.has(kFlagInteger))
        becomeText(value, integerToText(value.integer()));
    return value.text();
}

// A text is read as a number (tested first), a float rounded; the slot keeps its flags.
std::int64_t asInteger(const Value& value) {
    if (value.has(kFlagString)) return textToInteger(value.text());
    if (value.has(kFlagFloat)) return qz::nearestInteger(value.real());
    return value.integer();
}

// The variant of REPSTR and HEX: a float is tested before a text.
std::int64_t asIntegerFloatFirst(const Value& value) {
    if (value.has(kFlagFloat)) return qz::nearestInteger(value.real());
    if (value.has(kFlagString)) return textToInteger(value.text());
    return value.integer();
}

void setInteger(Value& value, std::int64_t number) {
    value.integer() = number;
    value.flags = kFlagInteger;
}

// The 0-based index of a 1-based position; positions below 1 count as 1.
std::size_t indexOf(std::int64_t position) {
    return position < 1 ? 0 : static_cast<std::size_t>(position - 1);
}

bool ignoresCase(std::int64_t mode) {
    return (mode & 1) != 0;
}

// ---- searching ----

// Finds a pattern in linear time however the texts repeat themselves, so a long text can never
// stall the machine; ignoring case compares both sides lower-cased, code unit by code unit.
class Matcher {
  public:
    Matcher(TextView pattern, bool ignoreCase) : ignoreCase_(ignoreCase) {
        pattern_.reserve(pattern.size());
        for (char16_t unit : pattern)
            pattern_.push_back(fold(unit));
        buildBorders();
    }

    std::size_t size() const { return pattern_.size(); }

    // The index of the first occurrence that starts at or after from; kNotFound when none.
    std::size_t find(TextView text, std::size_t from) const {
        if (pattern_.empty() || from > text.size() || pattern_.size() > text.size() - from)
            return kNotFound;
        std::size_t matched = 0;
        for (std::size_t position = from; position < text.size(); ++position) {
            const char16_t unit = fold(text[position]);
            while (matched > 0 && pattern_[matched] != unit)
                matched = borders_[matched - 1];
            if (pattern_[matched] == unit) ++matched;
            if (matched == pattern_.size()) return position + 1 - matched;
        }
        return kNotFound;
    }

  private:
    char16_t fold(char16_t unit) const { return ignoreCase_ ? toLowerUnit(unit) : unit; }

    // borders_[end]: the longest proper prefix of pattern_[0..end] that is also its suffix.
    void buildBorders() {
        static_assert(kMaxTextLength <= std::numeric_limits<std::uint32_t>::max());
        borders_.assign(pattern_.size(), 0);
        std::uint32_t length = 0;
        for (std::size_t end = 1; end < pattern_.size(); ++end) {
            while (length > 0 && pattern_[end] != pattern_[length])
                length = borders_[length - 1];
            if (pattern_[end] == pattern_[length]) ++length;
            borders_[end] = length;
        }
    }

    bool ignoreCase_;
    Text pattern_;
    std::vector<std::uint32_t> borders_;  // texts stay far below 4 Gi code units
};

constexpr std::uint64_t kEveryMatch = std::numeric_limits<std::uint64_t>::max();

// Visits the index of each occurrence at or after start, from the left and without overlap,
// at most limit of them; returns how many were visited.
template <class Visit>
std::uint64_t forEachMatch(const Matcher& matcher, TextView text, std::size_t start,
                           std::uint64_t limit, Visit visit) {
    std::uint64_t visited = 0;
    for (std::size_t at = matcher.find(text, start); at != kNotFound && visited < limit;
         at = matcher.find(text, at + matcher.size()), ++visited)
        visit(at);
    return visited;
}

// The text with the matches of matcher from start on replaced, the part before start kept.
Text replaceMatches(const Matcher& matcher, TextView text, std::size_t start, std::uint64_t limit,
                    TextView replacement, std::size_t length) {
    Text result;
    result.reserve(length);
    result.append(text.substr(0, start));
    std::size_t copied = start;
    forEachMatch(matcher, text, start, limit, [&](std::size_t at) {
        result.append(text.substr(copied, at - copied));
        result.append(replacement);
        copied = at + matcher.size();
    });
    result.append(text.substr(copied));
    return result;
}

// ---- formatting ----

// The parts of a number printed with a fixed count of decimals.
struct FixedDigits {
    char buffer[kFormatBuffer];
    std::string_view sign;
    std::string_view integer;
    std::string_view fraction;
};

void printFixed(double number, int decimals, FixedDigits& digits) {
    const auto result = std::to_chars(digits.buffer, digits.buffer + kFormatBuffer, number,
                                      std::chars_format::fixed, decimals);
    std::string_view all(digits.buffer, static_cast<std::size_t>(result.ptr - digits.buffer));
    if (all.starts_with('-')) {
        digits.sign = all.substr(0, 1);
        all.remove_prefix(1);
    }
    const std::size_t point = all.find('.');
    digits.integer = all.substr(0, point);
    digits.fraction = point == std::string_view::npos ? std::string_view{} : all.substr(point + 1);
}

// The integer digits with separator between groups of three, counted from the right.
void appendGrouped(Text& text, std::string_view digits, TextView separator) {
    for (std::size_t position = 0; position < digits.size(); ++position) {
        if (position > 0 && (digits.size() - position) % 3 == 0) text.append(separator);
        text.push_back(static_cast<char16_t>(digits[position]));
    }
}

Text specialNumber(double number) {
    if (std::isnan(number)) return u"NaN";
    return number > 0 ? u"+Infinity" : u"-Infinity";
}

// ---- alignment ----

// LSET and RSET: exactly width code units, the text's beginning with blanks on one side.
bool align(Machine& machine, bool blanksFirst) {
    Value* argument = arguments(machine, 2);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const std::int64_t width = std::max<std::int64_t>(asInteger(argument[1]), 0);
    if (!fits(machine, static_cast<std::uint64_t>(width))) return false;
    const auto total = static_cast<std::size_t>(width);
    becomeText(argument[0], blanksFirst ? padLeft(text, total) : padRight(text, total));
    return finish(machine, 2);
}

// ---- case ----

Text titleCase(TextView text) {
    Text result(text);
    bool upperNext = true;  // the first unit, and the one after a blank or tab
    for (char16_t& unit : result) {
        if (upperNext) {
            unit = toUpperUnit(unit);
            upperNext = false;
        } else if (unit == u' ' || unit == u'\t') {
            upperNext = true;
        } else {
            unit = toLowerUnit(unit);
        }
    }
    return result;
}

// ---- splitting ----

TextView withoutSpaces(TextView text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == kNotFound) return {};
    return text.substr(first, text.find_last_not_of(u' ') + 1 - first);
}

// Walks the fields of a text cut at every occurrence of a separator; an empty separator leaves
// the whole text as one field. Past the last field every field is empty.
class Fields {
  public:
    Fields(TextView text, TextView separator) : text_(text), separator_(separator, false) {}

    TextView next() {
        if (start_ > text_.size()) return {};
        const std::size_t end = separator_.find(text_, start_);
        const std::size_t fieldEnd = end == kNotFound ? text_.size() : end;
        const TextView field = text_.substr(start_, fieldEnd - start_);
        start_ = end == kNotFound ? text_.size() + 1 : end + separator_.size();
        return field;
    }

  private:
    TextView text_;
    Matcher separator_;
    std::size_t start_ = 0;
};

}  // namespace

bool nearestInteger(Machine& machine, const Instruction&) {
    Value* number = arguments(machine, 1);
    if (number == nullptr) return false;
    setInteger(*number, qz::nearestInteger(number->real()));
    return true;
}

bool length(Machine& machine, const Instruction&) {
    Value* text = arguments(machine, 1);
    if (text == nullptr) return false;
    setInteger(*text, static_cast<std::int64_t>(text->text().size()));
    return true;
}

bool mid(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 3);
    if (argument == nullptr) return false;
    const Text& text = argument[0].text();
    const std::size_t start = indexOf(argument[1].integer());
    const std::int64_t wanted = argument[2].integer();
    Text part;
    if (start < text.size()) {
        const std::size_t available = text.size() - start;
        const std::size_t count =
            wanted < 0 ? available : std::min<std::uint64_t>(available, wanted);
        part = text.substr(start, count);
    }
    becomeText(argument[0], std::move(part));
    return finish(machine, 3);
}

bool format(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 4);
    if (argument == nullptr) return false;
    double number = argument[0].real();
    const auto decimals =
        static_cast<int>(std::clamp<std::int64_t>(argument[1].integer(), 0, kMaxDecimals));
    const TextView point = argument[2].text();
    const TextView separator = argument[3].text();
    if (!std::isfinite(number)) {
        becomeText(argument[0], specialNumber(number));
        return finish(machine, 4);
    }
    if (number == 0) number = 0;  // negative zero prints as 0
    FixedDigits digits;
    printFixed(number, decimals, digits);
    const std::uint64_t groups = (digits.integer.size() - 1) / 3;
    const std::uint64_t length = digits.sign.size() + digits.integer.size() +
                                 groups * separator.size() +
                                 (decimals > 0 ? point.size() + digits.fraction.size() : 0);
    if (!fits(machine, length)) return false;
    Text text(digits.sign.begin(), digits.sign.end());
    text.reserve(length);
    appendGrouped(text, digits.integer, separator);
    if (decimals > 0) {
        text.append(point);
        text.append(digits.fraction.begin(), digits.fraction.end());
    }
    becomeText(argument[0], std::move(text));
    return finish(machine, 4);
}

bool trim(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 2);
    if (argument == nullptr) return false;
    const Value& character = argument[1];
    // A character text never assigned means a blank; an assigned empty one removes nothing.
    if (character.textAssigned && character.text().empty()) return finish(machine, 2);
    const char16_t removed = character.textAssigned ? character.text().front() : u' ';
    Text& text = argument[0].editText();
    const std::size_t first = text.find_first_not_of(removed);
    if (first == kNotFound)
        text.clear();
    else
        text = text.substr(first, text.find_last_not_of(removed) + 1 - first);
    return finish(machine, 2);
}

bool leftAlign(Machine& machine, const Instruction&) {
    return align(machine, false);
}

bool rightAlign(Machine& machine, const Instruction&) {
    return align(machine, true);
}

bool changeCase(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 2);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const std::int64_t mode = asInteger(argument[1]);
    Text changed = mode == 0 ? toUpper(text) : mode == 1 ? toLower(text) : titleCase(text);
    becomeText(argument[0], std::move(changed));
    return finish(machine, 2);
}

bool find(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 4);
    if (argument == nullptr) return false;
    const Text& text = argument[0].text();
    const Text& pattern = argument[1].text();
    const std::size_t start = indexOf(argument[2].integer());
    std::int64_t position = 0;
    if (!text.empty() && !pattern.empty() && start < text.size()) {
        const std::size_t found =
            Matcher(pattern, ignoresCase(argument[3].integer())).find(text, start);
        if (found != kNotFound) position = static_cast<std::int64_t>(found) + 1;
    }
    setInteger(argument[0], position);
    return finish(machine, 4);
}

bool repeat(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 2);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const std::int64_t times = asInteger(argument[1]);
    argument[0].flags = kFlagString;
    // A negative count leaves the text as it is.
    if (times < 0) return finish(machine, 2);
    if (!text.empty() && static_cast<std::uint64_t>(times) > kMaxTextLength / text.size())
        return machine.stop(u"text too long");
    // Doubling what is there already copies in large blocks, even for a one-unit text.
    const std::size_t total = text.size() * static_cast<std::size_t>(times);
    if (!machine.chargeText(total)) return false;
    Text repeated;
    repeated.reserve(total);
    if (total > 0) repeated.assign(text);
    while (repeated.size() < total)
        repeated.append(repeated, 0, std::min(repeated.size(), total - repeated.size()));
    becomeText(argument[0], std::move(repeated));
    return finish(machine, 2);
}

bool split(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(2)) return false;
    Value* array = machine.varA(instruction);
    if (array == nullptr) return false;
    // Anything but a string array is left alone, the arguments included.
    if (!array->has(kFlagString) || !array->has(kFlagArray)) return true;
    Fields fields(machine.below().text(), machine.top().text());
    array->size = 1;
    array->texts().resize(2);
    for (std::int64_t field = 1;; ++field) {
        const TextView text = fields.next();
        if (text.empty()) break;
        if (field > kMaxFields) return machine.checkArraySize(field);
        if (field > 1) {
            array->texts().resize(static_cast<std::size_t>(field) + 1);
            array->size = static_cast<std::int16_t>(field);
        }
        const TextView trimmed = withoutSpaces(text);
        if (!machine.chargeText(trimmed.size())) return false;
        if (field == 1)
            array->setText(trimmed);
        else
            array->texts()[static_cast<std::size_t>(field) - 1].assign(trimmed);
    }
    machine.drop(2);
    return true;
}

bool reverse(Machine& machine, const Instruction&) {
    Value* value = arguments(machine, 1);
    if (value == nullptr) return false;
    if (value->has(kFlagInteger))
        value->takeText(integerToText(value->integer()));
    else if (value->has(kFlagFloat))
        value->takeText(floatToText(value->real()));
    Text reversed(value->text().rbegin(), value->text().rend());
    becomeText(*value, std::move(reversed));
    return true;
}

bool count(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 2);
    if (argument == nullptr) return false;
    Value& value = argument[0];
    if (value.has(kFlagInteger)) {
        value.takeText(integerToText(value.integer()));
    } else {
        if (value.has(kFlagFloat)) value.takeText(floatToText(value.real()));
        value.flags = kFlagInteger;
    }
    Value& pattern = argument[1];
    if (pattern.has(kFlagInteger))
        pattern.takeText(integerToText(pattern.integer()));
    else if (pattern.flags == kFlagFloat)
        pattern.takeText(floatToText(pattern.real()));
    const Matcher matcher(pattern.text(), false);
    const std::uint64_t occurrences =
        forEachMatch(matcher, value.text(), 0, kEveryMatch, [](std::size_t) {});
    value.integer() = static_cast<std::int64_t>(occurrences);
    return finish(machine, 2);
}

bool replace(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 5);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const Text& pattern = asText(argument[1]);
    const Text& replacement = asText(argument[2]);
    // Bit 1 would ask for a replacement in place, which makes no difference here.
    const bool ignoreCase = ignoresCase(asIntegerFloatFirst(argument[3]));
    const std::size_t start = std::min(indexOf(asIntegerFloatFirst(argument[4])), text.size());
    if (pattern.empty()) return finish(machine, 5);
    const Matcher matcher(pattern, ignoreCase);
    // Counting first refuses a result beyond the limit before any of it is built.
    const std::uint64_t matches =
        forEachMatch(matcher, text, start, kEveryMatch, [](std::size_t) {});
    const std::uint64_t length =
        text.size() - matches * pattern.size() + matches * replacement.size();
    if (!fits(machine, length)) return false;
    argument[0].takeText(replaceMatches(matcher, text, start, kEveryMatch, replacement, length));
    return finish(machine, 5);
}

bool hexadecimal(Machine& machine, const Instruction&) {
    Value* value = arguments(machine, 1);
    if (value == nullptr) return false;
    std::uint64_t bits = static_cast<std::uint64_t>(asIntegerFloatFirst(*value));
    Text digits;
    do {
        digits.push_back(u"0123456789ABCDEF"[bits % 16]);
        bits /= 16;
    } while (bits != 0);
    std::reverse(digits.begin(), digits.end());
    becomeText(*value, std::move(digits));
    return true;
}

bool remove(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 5);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const Text& pattern = asText(argument[1]);
    const bool ignoreCase = ignoresCase(asInteger(argument[2]));
    const std::int64_t from = asInteger(argument[3]);
    const std::int64_t wanted = asInteger(argument[4]);
    // -1 removes every occurrence, 2 or more at most that many, anything else the first.
    const std::uint64_t limit = wanted == -1  ? kEveryMatch
                                : wanted >= 2 ? static_cast<std::uint64_t>(wanted)
                                              : 1;
    const std::size_t start = from < 2 ? 0 : std::min(indexOf(from), text.size());
    if (text.empty() || pattern.empty()) return finish(machine, 5);
    const Matcher matcher(pattern, ignoreCase);
    argument[0].takeText(replaceMatches(matcher, text, start, limit, u"", text.size()));
    return finish(machine, 5);
}

bool insert(Machine& machine, const Instruction&) {
    Value* argument = arguments(machine, 3);
    if (argument == nullptr) return false;
    const Text& text = asText(argument[0]);
    const Text& insertion = asText(argument[1]);
    const std::size_t at = std::min(indexOf(asInteger(argument[2])), text.size());
    if (!fits(machine, std::uint64_t{text.size()} + insertion.size())) return false;
    Text result = text;
    result.insert(at, insertion);
    argument[0].takeText(std::move(result));
    return finish(machine, 3);
}

}  // namespace qz::strings
