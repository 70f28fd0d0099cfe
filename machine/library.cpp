// The date, random, timer and EVAL built-ins.
#include "machine/library.h"

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "calculator/calculator.h"
#include "machine/calendar.h"
#include "machine/conversions.h"
#include "machine/machine_state.h"

namespace qz::library {
namespace {

// DATE reads year, month, day, hour, minute and second; another count means "now".
constexpr std::int64_t kMaxDateArguments = 6;
// Each INITTIMER without its ENDTIMER keeps an entry; past this depth the latest timer is
// restarted instead, so a loop that only opens timers cannot exhaust memory.
constexpr std::size_t kMaxOpenTimers = 65536;
// EVAL rescans its text after every replacement. A text whose references keep bringing in
// further references could do so for ever; rescanning as many code units as the longest text
// holds is far beyond any real expression, and stops such a text as too long.
constexpr std::uint64_t kSubstitutionWork = kMaxTextLength;

constexpr char16_t kReferenceMark = u'$';
constexpr std::size_t kNoField = TextView::npos;

// ---- shared ----

std::mt19937_64& generator(Machine& machine) {
    if (machine.environment.random != nullptr) return *machine.environment.random;
    if (!machine.runRandom) machine.runRandom.emplace();
    return *machine.runRandom;
}

bool pushInteger(Machine& machine, std::int64_t value) {
    if (!machine.push()) return false;
    machine.top().integer() = value;
    machine.top().flags = kFlagInteger;
    return true;
}

std::int64_t localTime(const Machine& machine) {
    if (machine.environment.localTime) return machine.environment.localTime();
    return calendar::localNow();
}

// Toward zero, saturating beyond the 64-bit range; an infinity or a NaN gives 0.
std::int64_t truncated(double value) {
    if (std::isnan(value) || std::isinf(value)) return 0;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

template <class T>
void shuffleElements(T elements, std::mt19937_64& random) {
    using std::swap;
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const std::size_t j = std::uniform_int_distribution<std::size_t>(0, i)(random);
        swap(elements[i], elements[j]);
    }
}

// ---- EVAL: fields of a text ----

// Where field `number` (counted from 1) of text cut at every "$" starts; kNoField when the
// text has fewer fields.
std::size_t referenceFieldStart(TextView text, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t field = 1; field < number; ++field) {
        const std::size_t mark = text.find(kReferenceMark, start);
        if (mark == TextView::npos) return kNoField;
        start = mark + 1;
    }
    return start;
}

// The field that starts at start and runs to the next separator or the text's end.
TextView fieldFrom(TextView text, std::size_t start, char16_t separator) {
    const std::size_t end = text.find(separator, start);
    return text.substr(start, end == TextView::npos ? TextView::npos : end - start);
}

// Where the field after the one at start begins; kNoField after the last field.
std::size_t nextFieldStart(TextView text, std::size_t start, char16_t separator) {
    const std::size_t end = text.find(separator, start);
    return end == TextView::npos ? kNoField : end + 1;
}

// ---- EVAL: variable references ----

// A local's key names its function; it is read only while that function runs, so that a key
// never reaches another function's slot at the same offset.
bool runningFunctionOwns(const Machine& machine, TextView key) {
    const SlotLayout* variable = machine.image.find(key);
    if (variable == nullptr || variable->function >= machine.templateByFunction.size())
        return false;
    const LocalTemplate* owner = machine.templateByFunction[variable->function];
    for (int frame = machine.frameIndex; frame > 0; --frame) {
        const Frame& candidate = machine.frames[frame];
        if (candidate.base == machine.dp && candidate.localTemplate == owner) return true;
    }
    return false;
}

// The record a reference names by its variable key, its text made current from its number;
// nullptr when the key names no variable that can be reached now.
Value* referencedRecord(Machine& machine, const Text& key) {
    NameMapEntry entry;
    if (!machine.findName(key, entry)) return nullptr;
    int address = entry.address;
    if ((entry.flags & kValueGlobal) == 0) {
        if (!runningFunctionOwns(machine, key)) return nullptr;
        address += machine.dp;
    }
    Value* record = address < kStoreSize ? machine.store[address] : nullptr;
    if (record == nullptr) return nullptr;
    if (entry.flags & kFlagInteger)
        record->setText(integerToText(record->integer()));
    else if (entry.flags & kFlagFloat)
        record->setText(floatToText(record->real()));
    return record;
}

// Whether pattern (lower case) stands at text[at], the text's letters in any case.
bool matchesAt(TextView text, std::size_t at, TextView pattern) {
    if (text.size() - at < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (toLowerUnit(text[at + i]) != pattern[i]) return false;
    return true;
}

// Replaces every occurrence of pattern (lower case), scanning from the left without overlap.
// False when the text would grow past the machine's limit.
bool replaceAll(Text& text, TextView pattern, TextView replacement) {
    Text result;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == kReferenceMark && matchesAt(text, at, pattern)) {
            result += replacement;
            at += pattern.size();
        } else {
            result += text[at++];
        }
        if (result.size() > kMaxTextLength) return false;
    }
    text = std::move(result);
    return true;
}

// Step 1 of EVAL: from field 2 of the text cut at "$", each field that names a variable is
// replaced, "$" marks included, wherever it occurs. The field after a replaced one is skipped,
// as the numbering goes on in the changed text.
bool substituteReferences(Machine& machine, Text& text) {
    std::uint64_t work = 0;
    std::size_t number = 2;
    std::size_t start = referenceFieldStart(text, number);
    while (start != kNoField) {
        const TextView field = fieldFrom(text, start, kReferenceMark);
        if (field.empty()) break;
        const Text key = toLower(field);
        const Value* record = referencedRecord(machine, key);
        if (record == nullptr) {
            start = nextFieldStart(text, start, kReferenceMark);
        } else {
            work += text.size();
            if (work > kSubstitutionWork) return machine.stop(u"text too long");
            if (!replaceAll(text, u"$" + key + u"$", record->text()))
                return machine.stop(u"text too long");
            start = referenceFieldStart(text, number + 1);
        }
        ++number;
    }
    return true;
}

// Step 2 of EVAL: the calculator evaluates the text's ":"-separated parts; the last value
// stays in the result register.
void evaluateParts(Machine& machine, TextView text) {
    Calculator* calculator = machine.environment.calculator;
    if (calculator == nullptr) return;
    machine.evalResult = calculator->evaluateParts(text, machine.evalResult);
}

}  // namespace

// ---- dates ----

bool date(Machine& machine, const Instruction&) {
    const std::int64_t count = std::int64_t{machine.pc} - machine.lastNoop - 1;
    if (count < 1 || count > kMaxDateArguments) return pushInteger(machine, localTime(machine));
    const int arguments = static_cast<int>(count);
    if (!machine.needs(arguments)) return false;
    auto& fields = machine.dateArguments;
    fields[1] = fields[2] = 1;
    fields[3] = fields[4] = fields[5] = 0;
    const int first = machine.sp - arguments + 1;
    for (int i = 0; i < arguments; ++i)
        fields[i] = machine.stack[first + i].integer();
    machine.drop(arguments - 1);
    // The slot keeps the flags of the first argument.
    machine.top().integer() = calendar::dateValue(
        calendar::DateTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    return true;
}

bool formatDate(Machine& machine, const Instruction&) {
    if (!machine.needs(2)) return false;
    Value& mask = machine.below();
    std::optional<Text> text =
        calendar::format(mask.text(), machine.top().integer(), kMaxTextLength);
    if (!text) return machine.stop(u"text too long");
    mask.takeText(std::move(*text));
    machine.drop();
    return true;
}

bool parseDate(Machine& machine, const Instruction&) {
    if (!machine.needs(2)) return false;
    Value& mask = machine.below();
    mask.integer() = calendar::parse(mask.text(), machine.top().text());
    mask.flags = kFlagInteger;
    machine.drop();
    return true;
}

// ---- random ----

bool random(Machine& machine, const Instruction&) {
    if (!machine.needs(2)) return false;
    Value& result = machine.below();
    // Compared as unsigned numbers: a maximum below the minimum is the result itself.
    const auto maximum = static_cast<std::uint64_t>(result.integer());
    const auto minimum = static_cast<std::uint64_t>(machine.top().integer());
    if (maximum >= minimum) {
        std::uniform_int_distribution<std::uint64_t> range(0, maximum - minimum);
        result.integer() = static_cast<std::int64_t>(minimum + range(generator(machine)));
    }
    result.flags = kFlagInteger;
    machine.drop();
    return true;
}

bool shuffle(Machine& machine, const Instruction& instruction) {
    Value* variable = machine.varA(instruction);
    if (variable == nullptr) return false;
    if (variable->has(kFlagInteger))
        shuffleElements(variable->ints(), generator(machine));
    else if (variable->has(kFlagFloat))
        shuffleElements(variable->floats(), generator(machine));
    else if (variable->has(kFlagString))
        shuffleElements(variable->texts(), generator(machine));
    return true;
}

// ---- timers ----

bool startTimer(Machine& machine, const Instruction&) {
    if (!machine.startTimes.empty() && machine.startTimes.size() >= kMaxOpenTimers)
        machine.startTimes.back() = machine.now();
    else
        machine.startTimes.push_back(machine.now());
    return true;
}

bool endTimer(Machine& machine, const Instruction&) {
    const std::int64_t now = machine.now();
    std::int64_t elapsed = 0;
    if (!machine.startTimes.empty()) {
        elapsed = wrappingSub(now, machine.startTimes.back());
        // The entry made at start-up is never removed.
        if (machine.startTimes.size() > 1) machine.startTimes.pop_back();
    }
    return pushInteger(machine, elapsed);
}

// ---- EVAL ----

bool evaluate(Machine& machine, const Instruction&) {
    if (!machine.needs(1)) return false;
    Text text = machine.top().text();
    if (!substituteReferences(machine, text)) return false;
    evaluateParts(machine, text);
    const double value = machine.evalResult;
    Value& result = machine.top();
    result.takeText(integerToText(nearestInteger(value)));
    result.integer() = truncated(value);
    result.real() = value;
    result.flags |= kFlagInteger | kFlagFloat | kFlagString;
    return true;
}

}  // namespace qz::library
