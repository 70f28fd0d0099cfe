// The terminal driver qz: commands, options, loading, and the exit statuses.
#include "driver/driver.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "dap/debug_adapter.h"
#include "driver/debug_console.h"
#include "language/files.h"
#include "language/source_text.h"
#include "lsp/language_server.h"
#include "machine/conversions.h"
#include "session/demo_check.h"
#include "session/demo_list.h"
#include "session/session.h"

namespace qz {
namespace {

// Messages are exact, but a terminal shows at most this much of one.
constexpr std::size_t kShownMessageLength = 400;

// FILE "-" reads the program from standard input, named so in messages.
constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kStandardInputName = "<stdin>";

// Lines converted to UTF-8, each with its line end, waiting to be written in one go.
class LineBytes {
  public:
    bool empty() const { return used_ == 0; }
    std::size_t size() const { return used_; }

    // Most lines are ASCII but for the odd literal: ASCII units are copied as bytes. Both loops
    // run without an early exit, so that the compiler can do them many units at a time.
    void addLine(TextView line) {
        char16_t allBits = 0;
        for (char16_t unit : line)
            allBits |= unit;
        if (allBits >= 0x80) {
            const std::string bytes = toUtf8(line);
            char* out = extend(bytes.size() + 1);
            std::memcpy(out, bytes.data(), bytes.size());
            out[bytes.size()] = '\n';
            return;
        }
        char* out = extend(line.size() + 1);
        for (char16_t unit : line)
            *out++ = static_cast<char>(unit);
        *out = '\n';
    }

    void writeTo(std::ostream& stream) {
        stream.write(pending_.get(), static_cast<std::streamsize>(used_));
        stream.flush();
        used_ = 0;
    }

  private:
    static constexpr std::size_t kRoom = std::size_t{1} << 16;

    // Room for count more bytes behind the pending ones; unlike a string's resize it does not
    // fill what the caller is about to write.
    char* extend(std::size_t count) {
        if (used_ + count > capacity_) {
            const std::size_t capacity = std::max(capacity_ * 2, used_ + count + kRoom);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (used_ != 0) std::memcpy(grown.get(), pending_.get(), used_);
            pending_ = std::move(grown);
            capacity_ = capacity;
        }
        char* out = pending_.get() + used_;
        used_ += count;
        return out;
    }

    std::unique_ptr<char[]> pending_;  // converted lines not yet written: used_ bytes
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

// While held, lines wait and go out in one write when the hold ends, or when this many bytes
// have gathered.
constexpr std::size_t kHeldBytes = std::size_t{1} << 16;

// An output list that prints each line to a stream as soon as it is added; with no stream it
// prints nothing (--quiet). It keeps none of its lines once converted: nothing reads them back.
class StreamList : public OutputList {
  public:
    explicit StreamList(std::ostream* stream) : stream_(stream) {}

    void addLine(TextView text, int) override {
        ++count_;
        if (stream_ == nullptr) return;
        bytes_.addLine(text);
        if (!holding_ || bytes_.size() >= kHeldBytes) write();
    }
    int count() const override { return static_cast<int>(count_); }
    Text line(int) const override { return {}; }
    void setLine(int, TextView) override {}
    void makeCurrent(int) override {}

    // A build's listings held would otherwise cost a write and a flush for each of their lines,
    // and a whole large listing held at once costs its size in memory.
    void hold() { holding_ = true; }
    void release() {
        holding_ = false;
        write();
    }
    // Runs before each write: another stream's waiting lines go out first, so that two streams
    // on one terminal keep the order of their lines.
    void writeAfter(std::function<void()> first) { first_ = std::move(first); }

  private:
    void write() {
        if (stream_ == nullptr) return;
        if (first_) first_();
        bytes_.writeTo(*stream_);
    }

    std::ostream* stream_;
    bool holding_ = false;
    std::size_t count_ = 0;
    LineBytes bytes_;
    std::function<void()> first_;
};

// The Debug list on standard output: the program's output and nothing else. Line-buffered
// output adds whole lines; while the run holds them they wait and go out in one write when it
// polls (at least every 50 ms), when kHeldBytes have gathered, before any line of standard
// error and at the end, instead of a conversion, a write and a flush for each. Unbuffered
// output grows the last line in place, and each piece is written as it is printed, the line
// end once the next line starts. Only that growing last line is kept.
class ProgramStream : public OutputList {
  public:
    explicit ProgramStream(std::ostream& stream) : stream_(stream) {}

    void addLine(TextView text, int) override {
        ++count_;
        if (!growing_) {
            bytes_.addLine(text);
            if (!holding_ || bytes_.size() >= kHeldBytes) writeHeld();
            return;
        }
        if (count_ > 1) stream_ << '\n';
        last_ = text;
        stream_ << toUtf8(text);
        stream_.flush();
    }
    int count() const override { return static_cast<int>(count_); }
    Text line(int index) const override {
        return growing_ && count_ > 0 && index == count() - 1 ? last_ : Text{};
    }
    void setLine(int index, TextView text) override {
        if (!growing_ || count_ == 0 || index != count() - 1) return;
        // Program output only ever adds to the last line.
        const TextView added = text.starts_with(last_) ? text.substr(last_.size()) : text;
        stream_ << toUtf8(added);
        stream_.flush();
        last_ = text;
    }
    void makeCurrent(int) override {}

    // Whether lines grow in place (option 4 off, --unbuffered).
    void growInPlace(bool growing) { growing_ = growing; }
    void hold() { holding_ = true; }
    // Writes the complete lines waiting.
    void writeHeld() {
        if (!bytes_.empty()) bytes_.writeTo(stream_);
    }

    // The end of the run: a line-buffered run may leave an unfinished line behind, which is
    // the program's output all the same.
    void finish(TextView pendingLine) {
        holding_ = false;
        writeHeld();
        if (growing_ || pendingLine.empty()) return;
        stream_ << toUtf8(pendingLine);
        stream_.flush();
    }

  private:
    std::ostream& stream_;
    bool growing_ = false;
    bool holding_ = false;
    std::size_t count_ = 0;
    LineBytes bytes_;
    Text last_;
};

struct Settings {
    std::string file;
    bool trace = false;
    bool tokens = false;
    bool syntax = false;
    bool listing = false;
    bool unbuffered = false;
    bool crlf = false;
    bool lines = false;  // build prints the line table
    bool quiet = false;  // stderr keeps only diagnostics, warnings and stops
    bool noWarnings = false;
    int wait = 0;
    std::int64_t maxSteps = 0;                                    // 0: no limit
    std::size_t maxMemoryMegabytes = kDefaultMemoryBudget >> 20;  // 0: no limit
};

Text shown(const Text& message) {
    if (message.size() <= kShownMessageLength) return message;
    return message.substr(0, kShownMessageLength) + u" ...";
}

// The file's name as messages show it.
std::string shownName(const Settings& settings) {
    return settings.file == kStandardInput ? std::string(kStandardInputName) : settings.file;
}

bool hasBareLineFeeds(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    return false;
}

// Every LF that does not follow a CR becomes CR LF, in the file's own encoding.
std::string withCrLf(const std::string& bytes) {
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                       static_cast<unsigned char>(bytes[1]) == 0xFE;
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 16);
    if (utf16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const bool lineFeed = bytes[i] == '\n' && bytes[i + 1] == 0;
            const bool afterCr = i >= 2 && bytes[i - 2] == '\r' && bytes[i - 1] == 0;
            if (lineFeed && !afterCr) result += std::string("\r\0", 2);
            result += bytes.substr(i, 2);
        }
        if (bytes.size() % 2 != 0) result += bytes.back();
        return result;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) result += '\r';
        result += bytes[i];
    }
    return result;
}

// A source's bytes as the driver read them, or why they could not be read.
struct SourceBytes {
    std::string bytes;
    std::string problem;  // empty when the bytes are the source
};

// Reads FILE (or standard input for "-"); a missing file, a folder, an unreadable file and an
// empty one each have their own message. Pipes and process substitutions read like files.
SourceBytes readSource(const Settings& settings, std::istream& in) {
    const std::string name = shownName(settings);
    if (settings.file == kStandardInput) {
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (bytes.empty()) return {{}, "Empty file: " + name};
        return {std::move(bytes), {}};
    }
    std::error_code error;
    const auto status = std::filesystem::status(settings.file, error);
    if (!std::filesystem::exists(status)) return {{}, "No such file: " + name};
    if (std::filesystem::is_directory(status)) return {{}, "Is a folder, not a file: " + name};
    std::optional<std::string> bytes =
        readFile(settings.file, static_cast<std::size_t>(kMaxSourceBytes) + 1);
    if (!bytes) return {{}, "Cannot read file: " + name};
    if (bytes->empty()) return {{}, "Empty file: " + name};
    if (bytes->size() > static_cast<std::size_t>(kMaxSourceBytes))
        return {{}, "File too large (more than 64 MiB): " + name};
    return {std::move(*bytes), {}};
}

// Loads the source into the session: standard input always and a file with --crlf have their
// LF line ends turned into CR LF. The bytes stay for the hint about line ends. 0 on success.
int loadSource(Session& session, const Settings& settings, const SourceBytes& source,
               std::ostream& err) {
    if (!source.problem.empty()) {
        err << source.problem << '\n';
        return kExitUsage;
    }
    const bool convert = settings.crlf || settings.file == kStandardInput;
    const int result = session.loadBytes(convert ? withCrLf(source.bytes) : source.bytes);
    if (result == 0) return kExitOk;
    err << toUtf8(session.diagnostic().message) << ": " << shownName(settings) << '\n';
    return kExitUsage;
}

// The diagnostic again as FILE:LINE:COLUMN: error: TEXT, the form editors jump to, at the true
// place of the token it is about.
std::string locatedLine(const std::string& file, const Diagnostic& diagnostic) {
    // A diagnostic of no place (the allocator refusing the build) names the file alone.
    const std::string place = diagnostic.place.known()
                                  ? ':' + std::to_string(diagnostic.place.line) + ':' +
                                        std::to_string(diagnostic.place.column)
                                  : std::string();
    return file + place + ": error: " + toUtf8(shown(diagnostic.text));
}

// Each warning of the build as FILE:LINE:COLUMN: warning: TEXT at its true place, after the
// listings; --quiet keeps them.
void reportWarnings(const std::vector<Diagnostic>& warnings, const Settings& settings,
                    std::ostream& err) {
    for (const Diagnostic& warning : warnings)
        err << shownName(settings) << ':' << warning.place.line << ':' << warning.place.column
            << ": warning: " << toUtf8(shown(warning.text)) << '\n';
}

// The stop again as FILE:LINE: stopped: REASON (FILE: stopped: REASON before any instruction),
// then its chain of calls, innermost first: FILE:LINE: CALLEE called from CALLER, a line
// repeated at once shown once with its count.
void printStop(const std::string& file, const RunResult& result, std::ostream& err) {
    const std::string place = result.line != 0 ? ':' + std::to_string(result.line) : "";
    err << file << place << ": stopped: " << toUtf8(shown(result.stopReason)) << '\n';
    const std::vector<CallFrame>& frames = result.frames;
    for (std::size_t index = 1; index < frames.size();) {
        const auto sameCall = [&](std::size_t other) {
            return frames[other].line == frames[index].line &&
                   frames[other].function == frames[index].function &&
                   frames[other - 1].function == frames[index - 1].function;
        };
        std::size_t repeated = 1;
        while (index + repeated < frames.size() && sameCall(index + repeated))
            ++repeated;
        err << file << ':' << frames[index].line << ": " << toUtf8(frames[index - 1].function)
            << " called from " << toUtf8(frames[index].function);
        if (repeated > 1) err << " (" << repeated << " times)";
        err << '\n';
        index += repeated;
    }
}

// The line table, one instruction a line: index, source line, column.
void printLineTable(const CodeImage& image, std::ostream& out) {
    for (std::size_t index = 0; index < image.code.size(); ++index) {
        const SourcePlace place = image.placeOf(index);
        out << index << ' ' << place.line << ' ' << place.column << '\n';
    }
}

// The command a build serves: qz run, qz build or qz debug.
enum class Command { Run, Build, Debug };

void setOptions(Session& session, const Settings& settings, Command command) {
    Options& options = session.options();
    options.set(Options::kWait, settings.wait);
    options.set(Options::kTrace, settings.trace);
    options.set(Options::kTokenListing, settings.tokens);
    options.set(Options::kSyntaxListing, settings.syntax);
    options.set(Options::kLineBuffered, settings.unbuffered ? 0 : 1);
    // qz build makes the code listing unless the line table takes its place.
    const bool listing =
        command == Command::Build ? !settings.lines || settings.listing : settings.listing;
    options.set(Options::kCodeListing, listing);
    session.showWarnings(!settings.noWarnings);
    session.setMemoryBudget(settings.maxMemoryMegabytes << 20);
    // Without a window there is no event to wait for; the wait still paces the output.
    session.target().eventWait = [](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

// The diagnostic of a failed build, again in the form editors read, and a hint for LF files.
int reportBuildFailure(const Session& session, const Settings& settings, const SourceBytes& source,
                       std::ostream& err) {
    err << toUtf8(shown(session.diagnostic().message)) << '\n';
    err << locatedLine(shownName(settings), session.diagnostic()) << '\n';
    const bool converted = settings.crlf || settings.file == kStandardInput;
    if (!converted && hasBareLineFeeds(source.bytes))
        err << "hint: this file ends its lines with LF alone; QZLang line comments and line "
               "ends need CR LF (try --crlf)\n";
    return kExitBuildFailed;
}

// qz build: the listings it makes go to standard output, diagnostics to standard error.
int buildFile(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err) {
    StreamList listings(&out);
    MemoryOutputList debug;
    Session session(listings, debug);
    setOptions(session, settings, Command::Build);
    // The terminal prints the listing lines and reads neither tokens nor trees after a build.
    session.keepListingText(false);
    session.keepSyntax(false);
    // Only the line table reads the image.
    session.makeImages(settings.lines);
    const SourceBytes source = readSource(settings, in);
    if (loadSource(session, settings, source, err) != 0) return kExitUsage;
    // The warnings go to stderr alone, not into the listing.
    session.showWarnings(false);
    listings.hold();
    const int built = session.build();
    listings.release();
    if (!settings.noWarnings) reportWarnings(warnings(session.compiler()), settings, err);
    if (built != 0) return reportBuildFailure(session, settings, source, err);
    if (settings.lines) printLineTable(*session.image(), out);
    return kExitOk;
}

// qz run: the program's output alone on standard output; the listings asked for, the trace,
// "VM Ended." and the timing line on standard error, unless --quiet leaves only the
// diagnostics and the stop there.
int runFile(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err) {
    StreamList listings(settings.quiet ? nullptr : &err);
    ProgramStream program(out);
    program.growInPlace(settings.unbuffered);
    Session session(listings, program);
    setOptions(session, settings, Command::Run);
    OutputTarget& target = session.target();
    // The empty line that starts line-buffered output in the window is none of the program's.
    target.programOutputStarted = true;
    target.reportLine = [&listings](TextView line) { listings.addLine(line, -1); };
    session.keepListingText(false);
    session.keepSyntax(false);
    const SourceBytes source = readSource(settings, in);
    if (loadSource(session, settings, source, err) != 0) return kExitUsage;
    listings.hold();
    const int built = session.build();
    listings.release();
    reportWarnings(session.warnings(), settings, err);
    if (built != 0) return reportBuildFailure(session, settings, source, err);
    listings.writeAfter([&program] { program.writeHeld(); });
    program.hold();
    const RunResult result = session.run(
        [&program]() -> std::optional<Text> {
            program.writeHeld();
            return std::nullopt;
        },
        static_cast<std::uint64_t>(settings.maxSteps));
    program.finish(target.pendingLine);
    if (result.status == kRunEnded) return kExitOk;
    printStop(shownName(settings), result, err);
    return kExitRunStopped;
}

// Builds FILE, then reads debugger commands from in; the program reads nothing.
int debugFile(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err,
              bool echo) {
    if (settings.file == kStandardInput) {
        err << "debug reads its commands from standard input; give the program as a file\n";
        return kExitUsage;
    }
    StreamList output(&err);
    ProgramStream debug(out);
    Session session(output, debug);
    setOptions(session, settings, Command::Debug);
    const SourceBytes source = readSource(settings, in);
    if (loadSource(session, settings, source, err) != 0) return kExitUsage;
    if (session.build() != 0) return reportBuildFailure(session, settings, source, err);
    // The lines as the compiler read them, for the debugger's listings.
    const std::vector<Text> lines = sourceLinesOf(decodeSource(source.bytes));
    const int status = debugConsole(session, lines, in, out, echo);
    debug.finish(session.target().pendingLine);
    return status;
}

// Compiles and runs the demo list in order, as the window's Test button does without the
// countdown, and compares each demo's Debug lines with NAME.out beside it. Stops at the first
// demo that fails to load or build.
int testDemos(const std::string& folder, std::ostream& out) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    int passed = 0, failed = 0;
    for (std::string_view name : kDemoList) {
        if (name == kDemoListEnd) break;
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        const std::string label(name);
        if (session.loadFile(path.string()) != 0) {
            out << label << ": " << toUtf8(session.diagnostic().message) << '\n';
            ++failed;
            break;
        }
        if (session.build() != 0) {
            out << label << ": build failed: " << toUtf8(shown(session.diagnostic().message))
                << '\n';
            ++failed;
            break;
        }
        const int first = debug.count();
        const bool started = session.target().programOutputStarted;
        const RunResult result = session.run({}, 0);
        const bool ended = result.status == kRunEnded;
        const bool wroteStartLine = !started && session.target().programOutputStarted;
        const std::vector<std::string> lines = programLines(debug, first, wroteStartLine, ended);

        std::filesystem::path expectedPath = path;
        expectedPath.replace_extension(".out");
        std::string verdict;
        if (!ended)
            verdict = "run stopped: " + toUtf8(result.stopReason);
        else if (const auto expected = expectedLines(expectedPath))
            verdict = compareLines(lines, *expected);
        else
            verdict = "no " + expectedPath.filename().string();
        out << label << ": " << verdict << '\n';
        ++(verdict == "ok" ? passed : failed);
    }
    out << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? kExitOk : kExitBuildFailed;
}

// Evaluates one text as the language's eval does and prints its value, and each error text on
// standard error. False when a part recorded an error.
bool evaluateText(Calculator& calculator, double& result, const std::string& text,
                  std::ostream& out, std::ostream& err) {
    std::vector<Text> errors;
    result = calculator.evaluateParts(fromUtf8(text), result, &errors);
    out << toUtf8(floatToText(result)) << '\n';
    out.flush();
    for (const Text& error : errors)
        err << toUtf8(error) << '\n';
    return errors.empty();
}

// qz eval: each argument as one eval text, or with none one text per line of standard input
// (blank lines skipped). The calculator's variables and the last value live for the whole
// command, as they do for a run. Exit 1 when any text met one of the calculator's errors.
int evaluateTexts(const std::vector<std::string>& texts, std::istream& in, std::ostream& out,
                  std::ostream& err, bool prompt) {
    Calculator calculator;
    double result = 0;
    bool clean = true;
    for (const std::string& text : texts)
        clean = evaluateText(calculator, result, text, out, err) && clean;
    if (!texts.empty()) return clean ? kExitOk : kExitBuildFailed;
    for (;;) {
        if (prompt) err << "> " << std::flush;
        std::string line;
        if (!std::getline(in, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        clean = evaluateText(calculator, result, line, out, err) && clean;
    }
    if (prompt) err << '\n';
    return clean ? kExitOk : kExitBuildFailed;
}

// The options qz run, qz build and qz debug share, and those each takes alone. An option a
// command would ignore is not offered there, so giving it is a usage error.
void addFileOption(CLI::App& command, Settings& settings) {
    command.add_option("FILE", settings.file, "QZLang source file (.qz), or - for standard input")
        ->required();
    command.add_flag("--crlf", settings.crlf,
                     "turn every LF not after a CR into CR LF before loading (line comments "
                     "end only at a CR)");
}

void addListingOptions(CLI::App& command, Settings& settings, Command which) {
    command.add_flag("--no-warnings", settings.noWarnings, "report no warnings, only errors");
    const char* where = which == Command::Run ? " on standard error" : "";
    command.add_flag("--tokens", settings.tokens,
                     std::string("print the token and variable listing") + where);
    command.add_flag("--syntax", settings.syntax, std::string("print the syntax listing") + where);
}

void addRunOptions(CLI::App& command, Settings& settings) {
    command.add_flag("--listing", settings.listing, "print the code listing on standard error");
    command.add_flag("--trace", settings.trace,
                     "list each instruction on standard error as the machine runs it");
    command.add_flag("--unbuffered", settings.unbuffered,
                     "write each piece of program output as it is printed instead of in whole "
                     "lines");
    command.add_flag("-q,--quiet", settings.quiet,
                     "keep only diagnostics and the stop on standard error");
    command
        .add_option("--max-steps", settings.maxSteps,
                    "stop the run after this many instructions (at least 1)")
        ->check(CLI::Range(std::int64_t{1}, std::numeric_limits<std::int64_t>::max()));
    command
        .add_option("--max-memory", settings.maxMemoryMegabytes,
                    "stop the run when the program's data would pass this many MiB (0: no "
                    "limit; default 1024)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1} << 24));
    command.add_option("--wait", settings.wait, "milliseconds to pause after each output line")
        ->check(CLI::Range(0, 10000));
}

// The command a parse error belongs to, for its message: "qz run", or "qz" at the top.
std::string commandName(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands())
        if (command->parsed()) return "qz " + command->get_name();
    return "qz";
}

}  // namespace

int runDriver(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err) {
    CLI::App app(
        "qz: compiles and runs QZLang programs.\n"
        "qz run writes the program's output, and nothing else, on standard output; listings, "
        "the trace, the end-of-run report and messages go to standard error. qz build writes "
        "the listing it makes on standard output.\n"
        "Exit status: 0 done, 1 the build failed (for test: a demo failed; for eval: a "
        "calculator error), 2 usage or file error, 3 the run was stopped.",
        "qz");
    app.set_version_flag("--version", "qz 0.1.0");
    app.require_subcommand(1);

    Settings settings;
    CLI::App* run = app.add_subcommand("run", "compile FILE and run it");
    addFileOption(*run, settings);
    addListingOptions(*run, settings, Command::Run);
    addRunOptions(*run, settings);
    CLI::App* build =
        app.add_subcommand("build", "compile FILE and print its code listing on standard output");
    addFileOption(*build, settings);
    addListingOptions(*build, settings, Command::Build);
    build->add_flag("--lines", settings.lines,
                    "print the line table (each instruction's index, source line and column) "
                    "instead of the code listing");
    build->add_flag("--listing", settings.listing,
                    "print the code listing also with --lines (without it build always does)");

    std::vector<std::string> texts;
    CLI::App* eval = app.add_subcommand(
        "eval", "evaluate each TEXT as eval does, or with none each line of standard input");
    eval->add_option("TEXT", texts,
                     "calculator statements separated by \":\"; the last one's value is printed");

    CLI::App* debug = app.add_subcommand(
        "debug", "compile FILE and debug it with commands read from standard input");
    debug->add_option("FILE", settings.file, "QZLang source file (.qz)")->required();
    debug->add_flag("--crlf", settings.crlf,
                    "turn every LF not after a CR into CR LF before loading");
    debug->footer(
        "Commands: break LINE, delete LINE, run, continue, next, step, finish, print NAME, "
        "locals, globals, backtrace, frame N, list [LINE], help, quit.\n"
        "Example: printf 'break 12\\nrun\\nlocals\\ncontinue\\n' | qz debug prog.qz");

    std::string folder;
    CLI::App* test = app.add_subcommand(
        "test", "compile and run the demo list and compare each demo with its .out file");
    test->add_option("FOLDER", folder,
                     "the examples folder (default: \"QZ Examples\" in the working folder, else "
                     "the installed examples)");

    CLI::App* lsp = app.add_subcommand(
        "lsp", "serve the Language Server Protocol on standard input and output");
    CLI::App* dap =
        app.add_subcommand("dap", "serve the Debug Adapter Protocol on standard input and output");

    // Set once the commands are made, which would otherwise show it too.
    app.footer(
        "Examples:\n"
        "  qz hello.qz                        run hello.qz (the same as qz run hello.qz)\n"
        "  qz run -q report.qz | sort         the program's output alone, sorted\n"
        "  printf 'print(1+1);\\n' | qz run -   run a program read from standard input\n"
        "  qz build --syntax hello.qz         compile only and print the syntax listing\n"
        "See man qz for every command and option.");

    if (argc < 2) {
        err << app.help();
        return kExitUsage;
    }
    // A first argument that is neither a command nor an option is a file to run.
    std::vector<const char*> arguments(argv, argv + argc);
    const std::string first = argv[1];
    const std::vector<CLI::App*> commands{run, build, eval, debug, test, lsp, dap};
    const bool isCommand = std::any_of(commands.begin(), commands.end(), [&](CLI::App* command) {
        return command->check_name(first);
    });
    if (!isCommand && (first == kStandardInput || !first.starts_with('-'))) {
        std::error_code unreadable;
        if (first != kStandardInput && !std::filesystem::exists(first, unreadable)) {
            err << "qz: " << first
                << " is neither a command (run, build, debug, eval, test, lsp) nor a file\n"
                << "Run 'qz --help' for the commands.\n";
            return kExitUsage;
        }
        arguments.insert(arguments.begin() + 1, "run");
    } else if (!isCommand && first != "-h" && first != "--help" && first != "--version") {
        err << "qz: unknown option " << first << " (options follow the command)\n"
            << "Run 'qz --help' for the commands.\n";
        return kExitUsage;
    }

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, out, err) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version, out, err) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::ParseError& error) {
        // Every real parse error is a usage error, named with its command and its help.
        const std::string command = commandName(app);
        err << command << ": " << error.what() << '\n'
            << "Run '" << command << " --help' for its options.\n";
        return kExitUsage;
    }
    if (*lsp) return lsp::runLanguageServer();
    if (*dap) return dap::runDebugAdapter();
    if (*run) return runFile(settings, in, out, err);
    if (*build) return buildFile(settings, in, out, err);
    const bool interactive = &in == &std::cin && isatty(STDIN_FILENO);
    // A terminal shows the commands typed; a script's commands are written into the transcript.
    if (*debug) return debugFile(settings, in, out, err, !interactive);
    if (*test) {
        if (folder.empty()) folder = findExamplesFolder(runningProgramFolder()).string();
        return testDemos(folder, out);
    }
    return evaluateTexts(texts, in, out, err, interactive);
}

}  // namespace qz
