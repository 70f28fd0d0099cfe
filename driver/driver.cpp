// The terminal driver qz: commands, options, loading, and the exit statuses.
#include "driver/driver.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/debug_console.h"
#include "language/files.h"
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

// An output list that prints each line to a stream as soon as it is complete. When lines grow
// in place (unbuffered program output) a line is complete once the next one starts. A list whose
// lines cannot grow keeps none of them once converted: nothing reads its lines back.
class StreamList : public OutputList {
  public:
    StreamList(std::ostream& stream, bool growsInPlace)
        : stream_(stream), growsInPlace_(growsInPlace) {}

    void addLine(TextView text, int) override {
        if (first_ != nullptr) first_->writeHeld();
        if (!growsInPlace_) {
            appendLine(text);
            ++count_;
            if (!holding_ || used_ >= kHeldBytes) write();
            return;
        }
        lines_.emplace_back(text);
        if (!holding_) flush(lines_.size() - 1);
    }
    int count() const override { return static_cast<int>(growsInPlace_ ? lines_.size() : count_); }
    Text line(int index) const override {
        return growsInPlace_ && index >= 0 && index < count() ? lines_[index] : Text{};
    }
    void setLine(int index, TextView text) override {
        if (growsInPlace_ && index >= 0 && index < count()) lines_[index] = text;
    }
    void makeCurrent(int) override {}

    // While held, complete lines wait and go out in one write when the hold ends (or when
    // kHeldBytes have gathered): a build's listings would otherwise cost a write and a flush
    // for each of their lines, and a whole large listing held at once costs its size in memory.
    void hold() { holding_ = true; }
    void release() {
        holding_ = false;
        if (growsInPlace_) flush(lines_.size() - 1);
        write();
    }

    // Writes the complete lines held so far.
    void writeHeld() {
        if (used_ != 0) write();
    }
    // The list whose held lines go out before each line of this one, so that two lists on two
    // streams keep the order of their lines.
    void writeAfter(StreamList& first) { first_ = &first; }

    // Prints what is left; an empty line still growing is not a line yet.
    void finish() {
        if (first_ != nullptr) first_->writeHeld();
        holding_ = false;
        if (printed_ < lines_.size() && growsInPlace_ && lines_.back().empty()) lines_.pop_back();
        flush(lines_.size());
    }

  private:
    static constexpr std::size_t kHeldBytes = std::size_t{1} << 16;

    void flush(std::size_t upTo) {
        for (; printed_ < upTo; ++printed_)
            appendLine(lines_[printed_]);
        write();
    }

    void write() {
        stream_.write(pending_.get(), static_cast<std::streamsize>(used_));
        stream_.flush();
        used_ = 0;
    }

    // Room for count more bytes behind the pending ones; unlike a string's resize it does not
    // fill what the caller is about to write.
    char* extend(std::size_t count) {
        if (used_ + count > capacity_) {
            const std::size_t capacity = std::max(capacity_ * 2, used_ + count + kHeldBytes);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (used_ != 0) std::memcpy(grown.get(), pending_.get(), used_);
            pending_ = std::move(grown);
            capacity_ = capacity;
        }
        char* out = pending_.get() + used_;
        used_ += count;
        return out;
    }

    // Listing lines are ASCII but for the odd literal: ASCII units are copied as bytes. Both
    // loops run without an early exit, so that the compiler can do them many units at a time.
    void appendLine(TextView line) {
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

    std::ostream& stream_;
    bool growsInPlace_;
    StreamList* first_ = nullptr;
    bool holding_ = false;
    std::vector<Text> lines_;  // only for lines that grow in place
    std::size_t printed_ = 0;
    std::size_t count_ = 0;            // lines added, for a list whose lines cannot grow
    std::unique_ptr<char[]> pending_;  // converted lines not yet written: used_ bytes
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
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
    int wait = 0;
    std::uint64_t maxSteps = 0;
};

Text shown(const Text& message) {
    if (message.size() <= kShownMessageLength) return message;
    return message.substr(0, kShownMessageLength) + u" ...";
}

// The file's name as messages show it.
std::string shownName(const Settings& settings) {
    return settings.file == kStandardInput ? std::string(kStandardInputName) : settings.file;
}

std::string readBytes(const std::string& path) {
    return readFile(path).value_or(std::string());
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

// Reads standard input as a file holding its bytes; pipes and here-documents carry LF line
// ends, so they are always converted. Empty input is refused as an empty file is.
int loadStandardInput(Session& session, std::istream& in, std::ostream& err) {
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) {
        err << "Invalid file: " << kStandardInputName << '\n';
        return -2;
    }
    const int result = session.loadBytes(withCrLf(bytes));
    if (result != 0)
        err << toUtf8(session.diagnostic().message) << ": " << kStandardInputName << '\n';
    return result;
}

// Loads the file into the session, converted to CR LF when asked. 0 on success.
int loadSource(Session& session, const Settings& settings, std::istream& in, std::ostream& err) {
    if (settings.file == kStandardInput) return loadStandardInput(session, in, err);
    const bool convert = settings.crlf && std::filesystem::is_regular_file(settings.file);
    const int result = convert ? session.loadBytes(withCrLf(readBytes(settings.file)))
                               : session.loadFile(settings.file);
    if (result != 0) err << toUtf8(session.diagnostic().message) << ": " << settings.file << '\n';
    return result;
}

// The diagnostic again as FILE:LINE:COLUMN: error: TEXT, the form editors jump to.
std::string locatedLine(const std::string& file, const Diagnostic& diagnostic) {
    return file + ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column) +
           ": error: " + toUtf8(shown(diagnostic.text));
}

// The stop again as FILE:LINE: stopped: REASON (FILE: stopped: REASON before any instruction).
std::string stoppedLine(const std::string& file, const RunResult& result) {
    const std::string place = result.line != 0 ? ':' + std::to_string(result.line) : "";
    return file + place + ": stopped: " + toUtf8(shown(result.stopReason));
}

// The line table, one instruction a line: index, source line, column.
void printLineTable(const CodeImage& image, std::ostream& out) {
    for (std::size_t index = 0; index < image.code.size(); ++index) {
        const SourcePlace place = image.placeOf(index);
        out << index << ' ' << place.line << ' ' << place.column << '\n';
    }
}

void setOptions(Session& session, const Settings& settings, bool run) {
    Options& options = session.options();
    options.set(Options::kWait, settings.wait);
    options.set(Options::kTrace, settings.trace);
    options.set(Options::kTokenListing, settings.tokens);
    options.set(Options::kSyntaxListing, settings.syntax);
    options.set(Options::kLineBuffered, settings.unbuffered ? 0 : 1);
    options.set(Options::kCodeListing, run ? settings.listing : 1);
    // Without a window there is no event to wait for; the wait still paces the output.
    session.target().eventWait = [](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

// The diagnostic of a failed build, again in the form editors read, and a hint for LF files.
int reportBuildFailure(const Session& session, const Settings& settings, StreamList& output,
                       std::ostream& err) {
    output.finish();
    err << toUtf8(shown(session.diagnostic().message)) << '\n';
    err << locatedLine(shownName(settings), session.diagnostic()) << '\n';
    const bool converted = settings.crlf || settings.file == kStandardInput;
    if (!converted && hasBareLineFeeds(readBytes(settings.file)))
        err << "hint: this file ends its lines with LF alone; QZLang line comments and line "
               "ends need CR LF (try --crlf)\n";
    return kExitBuildFailed;
}

int buildAndRun(const Settings& settings, bool run, std::istream& in, std::ostream& out,
                std::ostream& err) {
    StreamList output(err, false);
    StreamList debug(out, settings.unbuffered);
    Session session(output, debug);
    setOptions(session, settings, run);
    // The terminal prints the listing lines and reads neither tokens nor trees after a build.
    session.keepListingText(false);
    session.keepSyntax(false);
    // Only a run or the line table reads the image.
    session.makeImages(run || settings.lines);
    if (loadSource(session, settings, in, err) != 0) return kExitUsage;
    output.hold();
    const int built = session.build();
    output.release();
    if (built != 0) return reportBuildFailure(session, settings, output, err);
    if (!run) {
        output.finish();
        if (settings.lines) printLineTable(*session.image(), out);
        return kExitOk;
    }
    // A line of program output at a time would cost a write and a flush each: the lines wait
    // while the run goes and go out whenever it polls (at least every 50 ms), before any line
    // of the Output list, and at its end.
    output.writeAfter(debug);
    if (!settings.unbuffered) debug.hold();
    const RunResult result = session.run(
        [&debug]() -> std::optional<Text> {
            debug.writeHeld();
            return std::nullopt;
        },
        settings.maxSteps);
    debug.finish();
    output.finish();
    if (result.status == kRunEnded) return kExitOk;
    err << stoppedLine(shownName(settings), result) << '\n';
    return kExitRunStopped;
}

// The source as loading reads it, for the debugger's listings.
Text sourceText(const std::string& bytes) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    const std::string_view text =
        std::string_view(bytes).starts_with(kUtf8Mark) ? std::string_view(bytes).substr(3) : bytes;
    return readsAsUtf8(text) ? fromUtf8(text) : fromCodePage(text);
}

// Builds FILE, then reads debugger commands from in; the program reads nothing.
int debugFile(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err,
              bool echo) {
    if (settings.file == kStandardInput) {
        err << "debug reads its commands from standard input; give the program as a file\n";
        return kExitUsage;
    }
    StreamList output(err, false);
    StreamList debug(out, false);
    Session session(output, debug);
    setOptions(session, settings, true);
    if (loadSource(session, settings, in, err) != 0) return kExitUsage;
    if (session.build() != 0) return reportBuildFailure(session, settings, output, err);
    const std::vector<Text> lines = sourceLinesOf(sourceText(readBytes(settings.file)));
    const int status = debugConsole(session, lines, in, out, echo);
    output.finish();
    debug.finish();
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

int evaluate(const std::vector<std::string>& statements, std::ostream& out, std::ostream& err) {
    Calculator calculator;
    for (const std::string& statement : statements) {
        const double value = calculator.evaluate(fromUtf8(statement));
        out << toUtf8(floatToText(value)) << '\n';
        if (!calculator.lastError().empty()) err << toUtf8(calculator.lastError()) << '\n';
    }
    return kExitOk;
}

void addCompileOptions(CLI::App& command, Settings& settings, bool run) {
    command.add_option("FILE", settings.file, "QZLang source file (.qz), or - for standard input")
        ->required();
    command.add_flag("--trace", settings.trace, "list each instruction as the machine runs it");
    command.add_flag("--tokens", settings.tokens, "print the token and variable listing");
    command.add_flag("--syntax", settings.syntax, "print the syntax listing");
    command.add_flag("--listing", settings.listing,
                     run ? "print the code listing" : "print the code listing (build always does)");
    command.add_flag("--crlf", settings.crlf,
                     "turn every LF not after a CR into CR LF before loading (line comments "
                     "end only at a CR)");
    if (!run)
        command.add_flag("--lines", settings.lines,
                         "print the line table: each instruction's index, source line and column");
    if (run) {
        command.add_flag("--unbuffered", settings.unbuffered,
                         "write program output as it comes instead of in whole lines");
        command.add_option("--max-steps", settings.maxSteps,
                           "stop the run after this many instructions");
    }
    command.add_option("--wait", settings.wait, "milliseconds to pause after each output line")
        ->check(CLI::Range(0, 10000));
}

}  // namespace

int runDriver(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err) {
    CLI::App app(
        "qz: compiles and runs QZLang programs.\n"
        "The program's output (the Debug list) goes to standard output; listings, the "
        "trace and messages (the Output list) go to standard error.\n"
        "Exit status: 0 done, 1 the build failed (for test: a demo failed), 2 usage or file "
        "error, 3 the run was stopped.",
        "qz");
    app.footer(
        "Examples:\n"
        "  qz hello.qz                        run hello.qz (the same as qz run hello.qz)\n"
        "  printf 'print(1+1);\\n' | qz run -   run a program read from standard input\n"
        "  qz build --syntax hello.qz         compile only and print the syntax listing");
    app.set_version_flag("--version", "qz 0.1.0");
    app.require_subcommand(1);

    Settings settings;
    CLI::App* run = app.add_subcommand("run", "compile FILE and run it");
    addCompileOptions(*run, settings, true);
    CLI::App* build = app.add_subcommand("build", "compile FILE and print its code listing");
    addCompileOptions(*build, settings, false);
    std::vector<std::string> statements;
    CLI::App* eval = app.add_subcommand("eval", "evaluate calculator statements in order");
    eval->add_option("TEXT", statements, "one calculator statement per argument")->required();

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

    if (argc < 2) {
        err << app.help();
        return kExitUsage;
    }
    // A first argument that is neither a command nor an option is a file to run.
    std::vector<const char*> arguments(argv, argv + argc);
    const std::string first = argv[1];
    const bool isCommand = run->check_name(first) || build->check_name(first) ||
                           eval->check_name(first) || test->check_name(first) ||
                           debug->check_name(first);
    if (!isCommand && (first == kStandardInput || !first.starts_with('-'))) {
        std::error_code unreadable;
        if (first != kStandardInput && !std::filesystem::exists(first, unreadable)) {
            err << first << " is neither a command (run, build, debug, eval, test) nor a file\n"
                << "Run with --help for more information.\n";
            return kExitUsage;
        }
        arguments.insert(arguments.begin() + 1, "run");
    }

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::ParseError& error) {
        // --help and --version end here with status 0; every real parse error is a usage error.
        const int status = app.exit(error, out, err);
        return status == 0 ? kExitOk : kExitUsage;
    }
    if (*run) return buildAndRun(settings, true, in, out, err);
    if (*build) return buildAndRun(settings, false, in, out, err);
    // A terminal shows the commands typed; a script's commands are written into the transcript.
    if (*debug) return debugFile(settings, in, out, err, &in != &std::cin || !isatty(STDIN_FILENO));
    if (*test) {
        if (folder.empty()) folder = findExamplesFolder(runningProgramFolder()).string();
        return testDemos(folder, out);
    }
    return evaluate(statements, out, err);
}

}  // namespace qz
