#include "golden/golden_record.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "calculator/calculator.h"
#include "compiler/compile_context.h"
#include "compiler/compiler.h"
#include "language/output.h"
#include "machine/machine.h"
#include "support/compile_support.h"

namespace qz::golden {
namespace {

// Any fixed values keep runs repeatable: a clock that never moves (every timing reads 0),
// 2024-03-01 12:00 as the local date and time, and one seed for RND.
constexpr std::int64_t kFixedClock = 1000;
constexpr std::int64_t kFixedNow = 1709294400;
constexpr std::uint64_t kSeed = 1;

// The editor's text as the window hands it over: CR LF line ends, blanks trimmed.
Text editorText(const std::string& source) {
    const Text text = test::crlf(source);
    const std::size_t first = text.find_first_not_of(u' ');
    const std::size_t last = text.find_last_not_of(u' ');
    return first == Text::npos ? Text{} : text.substr(first, last - first + 1);
}

int load(CompileContext& context, const Program& program) {
    switch (program.loader) {
        case Loader::File: return loadFile(context, program.source);
        case Loader::Bytes: return loadBytes(context, program.source);
        case Loader::EditorText: return loadText(context, editorText(program.source));
    }
    return kInvalidFile;
}

std::vector<std::string> printableLines(const MemoryOutputList& list) {
    std::vector<std::string> lines;
    for (const Text& line : list.lines())
        lines.push_back(printable(line));
    return lines;
}

struct Build {
    std::unique_ptr<CompileContext> context = std::make_unique<CompileContext>();
    int code = 0;
    bool loaded = false;
    std::vector<std::string> listing;
};

// A fresh compiler loads and builds program with only the one listing option set; keep says
// whether it keeps the token list and the listing text after the build, as the window does.
Build buildWithListing(const Program& program, Options::Index listing, bool keep = true) {
    MemoryOutputList output, debug;
    Options options;
    options.set(Options::kWait, 0);
    options.set(Options::kCodeListing, 0);
    options.set(listing, 1);
    OutputTarget target(output, debug, options);
    Build result;
    result.context->keepSyntax = keep;
    result.context->codegen.keepListingText = keep;
    result.code = load(*result.context, program);
    result.loaded = result.code == 0;
    if (result.loaded) result.code = build(*result.context, &target);
    result.listing = printableLines(output);
    return result;
}

Part diagnosticPart(const Diagnostic& diagnostic) {
    return {"diagnostic",
            {"code " + std::to_string(diagnostic.code) + " line " +
                 std::to_string(diagnostic.line) + " column " + std::to_string(diagnostic.column),
             "message " + printable(diagnostic.message)}};
}

// QZ_GOLDEN_PLAIN_LOOP=1 runs every program through the machine's plain loop instead of the
// threaded one: both must leave the same records.
bool plainLoopAsked() {
    const char* value = std::getenv("QZ_GOLDEN_PLAIN_LOOP");
    return value != nullptr && std::string(value) == "1";
}

// Runs the build in context and adds the Output lines, the Debug lines and the result.
int recordRun(const CompileContext& context, std::vector<Part>& parts) {
    MemoryOutputList output, debug;
    Options options;
    options.set(Options::kWait, 0);
    OutputTarget target(output, debug, options);
    Calculator calculator;
    std::mt19937_64 random(kSeed);
    RunEnvironment environment;
    environment.calculator = &calculator;
    environment.random = &random;
    environment.clock = [] { return kFixedClock; };
    environment.localTime = [] { return kFixedNow; };
    environment.maxSteps = kStepBudget;
    environment.plainLoop = plainLoopAsked();
    const RunResult result = runMachine(codeImage(context), &target, environment);
    parts.push_back({"output", printableLines(output)});
    parts.push_back({"debug", printableLines(debug)});
    parts.push_back(
        {"run",
         {"status " + std::to_string(result.status), "reason " + printable(result.stopReason)}});
    return result.status == kRunEnded ? 0 : 3;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string printable(std::u16string_view text) {
    std::string out;
    std::size_t plainStart = 0;
    auto flushPlain = [&](std::size_t end) {
        out += toUtf8(text.substr(plainStart, end - plainStart));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        const bool control = unit < 0x20 || unit == 0x7F;
        if (!control && !isHighSurrogate(unit) && !isLowSurrogate(unit)) continue;
        flushPlain(i);
        appendEscape(out, control ? "\\x%02X" : "\\u%04X", unit);
        plainStart = i + 1;
    }
    flushPlain(text.size());
    return out;
}

Record recordProgram(const Program& program) {
    Record record{program.name, program.location, 0, {}};
    if (program.recordSource) {
        std::vector<std::string> lines;
        std::istringstream source(program.source);
        for (std::string line; std::getline(source, line);)
            lines.push_back(printable(fromUtf8(line)));
        record.parts.push_back({"source", lines});
    }
    const Build tokens = buildWithListing(program, Options::kTokenListing);
    const Build syntax = buildWithListing(program, Options::kSyntaxListing);
    // The build that is run goes as the terminal driver's does, keeping neither the token list
    // nor the listing text, so that the records hold for that way too.
    const Build code = buildWithListing(program, Options::kCodeListing, false);
    record.parts.push_back({"tokens", tokens.listing});
    record.parts.push_back({"syntax", syntax.listing});
    record.parts.push_back({"code", code.listing});
    if (code.code != 0) {
        record.parts.push_back(diagnosticPart(code.context->diagnostic));
        record.exitStatus = code.loaded ? 1 : 2;
        return record;
    }
    record.exitStatus = recordRun(*code.context, record.parts);
    return record;
}

}  // namespace qz::golden
