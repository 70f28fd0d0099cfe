// `qz debug`: commands, the transcript's texts and the run they drive.
#include "driver/debug_console.h"

#include <charconv>
#include <string>

#include "driver/driver.h"
#include "machine/conversions.h"
#include "machine/debugger.h"

namespace qz {
namespace {

// `list` shows this many lines on either side of its centre.
constexpr std::uint32_t kListReach = 5;

const char* const kHelp =
    "Commands: break LINE, delete LINE, run, continue, next, step, finish, print NAME, "
    "locals, globals, backtrace, frame N, list [LINE], quit";

struct Command {
    std::string word;
    std::string argument;
};

Command parseCommand(const std::string& line) {
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    const auto end = line.find_first_of(" \t\r", start);
    Command command{line.substr(start, end - start), {}};
    if (end == std::string::npos) return command;
    const auto argumentStart = line.find_first_not_of(" \t\r", end);
    const auto argumentEnd = line.find_last_not_of(" \t\r");
    if (argumentStart != std::string::npos)
        command.argument = line.substr(argumentStart, argumentEnd - argumentStart + 1);
    return command;
}

bool is(const Command& command, std::string_view word, std::string_view shortWord = {}) {
    return command.word == word || (!shortWord.empty() && command.word == shortWord);
}

std::optional<std::uint32_t> lineNumber(const std::string& text) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0)
        return std::nullopt;
    return number;
}

// "(integer)", "(integer, parameter by reference)" ...
std::string qualifiers(const DebugValue& value) {
    std::string text = toUtf8(value.type);
    if (value.flags & kFlagArray)
        text += ", " + std::to_string(value.children.size()) + " element" +
                (value.children.size() == 1 ? "" : "s");
    if (value.parameter) text += value.byReference ? ", parameter by reference" : ", parameter";
    return " (" + text + ")";
}

std::string headLine(const DebugValue& value) {
    return toUtf8(value.name) + " = " + toUtf8(value.summary()) + qualifiers(value);
}

// A value with its three representations and, indented below it, its children.
void printValue(std::ostream& out, const DebugValue& value, const std::string& indent) {
    out << indent << headLine(value) << '\n';
    const bool scalar = (value.flags & (kFlagArray | kFlagObject)) == 0;
    if (scalar && value.hasRepresentations)
        out << indent << "  integer " << value.integer << ", float "
            << toUtf8(floatToText(value.real)) << ", text \"" << toUtf8(value.text) << "\"\n";
    for (const DebugValue& child : value.children)
        printValue(out, child, indent + "  ");
}

class Console : public Debugger {
  public:
    Console(Session& session, const std::vector<Text>& lines, std::istream& in, std::ostream& out,
            bool echo)
        : session_(session), lines_(lines), in_(in), out_(out), echo_(echo) {}

    int run() {
        while (!quit_) {
            const std::optional<Command> command = readCommand();
            if (!command) break;
            if (is(*command, "run", "r"))
                start(DebugAction::Continue);
            else if (is(*command, "step", "s") || is(*command, "next", "n"))
                start(DebugAction::StepInto);
            else if (is(*command, "continue", "c") || is(*command, "finish") ||
                     is(*command, "print", "p") || is(*command, "locals") ||
                     is(*command, "globals") || is(*command, "backtrace", "bt") ||
                     is(*command, "frame", "f"))
                out_ << "The program is not running; run starts it.\n";
            else if (!common(*command, nullptr))
                unknown(*command);
        }
        return status_;
    }

    DebugAction pause(const DebugView& view) override {
        frame_ = 0;
        announce(view);
        for (;;) {
            const std::optional<Command> command = readCommand();
            if (!command || is(*command, "quit", "q")) {
                quit_ = true;
                return DebugAction::Stop;
            }
            if (is(*command, "continue", "c")) return DebugAction::Continue;
            if (is(*command, "next", "n")) return DebugAction::StepOver;
            if (is(*command, "step", "s")) return DebugAction::StepInto;
            if (is(*command, "finish")) return DebugAction::StepOut;
            if (is(*command, "run", "r"))
                out_ << "The program is already running.\n";
            else if (!inspect(*command, view) && !common(*command, &view))
                unknown(*command);
        }
    }

  private:
    void start(DebugAction action) {
        setStartAction(action);
        const RunResult result = session_.run({}, 0, this);
        if (quit_) return;
        if (result.status == kRunEnded) {
            out_ << "The run ended.\n";
            status_ = kExitOk;
        } else {
            out_ << "The run stopped: " << toUtf8(result.stopReason) << ".\n";
            status_ = kExitRunStopped;
        }
    }

    std::optional<Command> readCommand() {
        out_ << "(qz) " << std::flush;
        std::string line;
        if (!std::getline(in_, line)) {
            out_ << '\n';
            return std::nullopt;
        }
        if (echo_) out_ << line << '\n';
        return parseCommand(line);
    }

    void announce(const DebugView& view) {
        const std::vector<DebugFrame> frames = view.frames();
        const std::string place =
            "line " + std::to_string(view.line()) + " (in " + toUtf8(frames.front().function) + ")";
        switch (view.reason()) {
            case PauseReason::Breakpoint: out_ << "Paused at " << place << ": breakpoint\n"; break;
            case PauseReason::Step:
            default: out_ << "Paused at " << place << '\n'; break;
            case PauseReason::Stopped:
                out_ << "Stopped at " << place << ": " << toUtf8(view.stopReason()) << '\n';
                break;
        }
        printSourceLine(view.line(), view.line());
    }

    // The commands that read the paused run; true when handled.
    bool inspect(const Command& command, const DebugView& view) {
        if (is(command, "print", "p")) {
            if (command.argument.empty())
                out_ << "print needs a variable's name.\n";
            else if (const auto value = view.find(fromUtf8(command.argument), frame_))
                printValue(out_, *value, "");
            else
                out_ << "No variable " << command.argument << " here.\n";
        } else if (is(command, "locals")) {
            printList(view.locals(frame_), "No locals.");
        } else if (is(command, "globals")) {
            printList(view.globals(), "No globals.");
        } else if (is(command, "backtrace", "bt")) {
            const std::vector<DebugFrame> frames = view.frames();
            for (std::size_t index = 0; index < frames.size(); ++index)
                out_ << '#' << index << ' ' << frameText(frames[index]) << '\n';
        } else if (is(command, "frame", "f")) {
            const std::vector<DebugFrame> frames = view.frames();
            const std::optional<std::uint32_t> number = command.argument == "0"
                                                            ? std::optional<std::uint32_t>(0)
                                                            : lineNumber(command.argument);
            if (!number || *number >= frames.size()) {
                out_ << "No frame " << command.argument << ".\n";
            } else {
                frame_ = *number;
                out_ << '#' << frame_ << ' ' << frameText(frames[frame_]) << '\n';
            }
        } else if (is(command, "list", "l") && command.argument.empty()) {
            const std::uint32_t line = view.frames()[frame_].line;
            list(line, view.line());
        } else {
            return false;
        }
        return true;
    }

    // The commands that work whether a run is paused or not; true when handled.
    bool common(const Command& command, const DebugView* view) {
        const std::uint32_t current = view != nullptr ? view->line() : 0;
        if (is(command, "break", "b")) {
            setBreak(command.argument);
        } else if (is(command, "delete", "d")) {
            const std::optional<std::uint32_t> line = lineNumber(command.argument);
            if (!line)
                out_ << "Not a line number: " << command.argument << '\n';
            else if (!hasBreakpoint(*line))
                out_ << "No breakpoint at line " << *line << ".\n";
            else {
                clearBreakpoint(*line);
                out_ << "Deleted the breakpoint at line " << *line << ".\n";
            }
        } else if (is(command, "list", "l")) {
            const std::optional<std::uint32_t> line = lineNumber(command.argument);
            if (!command.argument.empty() && !line)
                out_ << "Not a line number: " << command.argument << '\n';
            else
                list(line.value_or(kListReach + 1), current);
        } else if (is(command, "help", "h")) {
            out_ << kHelp << '\n';
        } else if (is(command, "quit", "q")) {
            quit_ = true;
        } else {
            return command.word.empty();  // an empty line does nothing
        }
        return true;
    }

    void setBreak(const std::string& argument) {
        if (argument.empty()) {
            if (breakpoints().empty()) {
                out_ << "No breakpoints.\n";
                return;
            }
            out_ << "Breakpoints at lines";
            for (const std::uint32_t line : breakpoints())
                out_ << ' ' << line;
            out_ << ".\n";
            return;
        }
        const std::optional<std::uint32_t> line = lineNumber(argument);
        if (!line) {
            out_ << "Not a line number: " << argument << '\n';
            return;
        }
        const std::uint32_t codeLine = firstCodeLine(*session_.image(), *line);
        if (codeLine == 0) {
            out_ << "No code at or after line " << *line << ".\n";
            return;
        }
        setBreakpoint(codeLine);
        out_ << "Breakpoint at line " << codeLine;
        if (codeLine != *line) out_ << " (line " << *line << " has no code)";
        out_ << ".\n";
    }

    void printList(const std::vector<DebugValue>& values, const char* none) {
        if (values.empty()) out_ << none << '\n';
        for (const DebugValue& value : values)
            out_ << headLine(value) << '\n';
    }

    static std::string frameText(const DebugFrame& frame) {
        return toUtf8(frame.function) + " at line " + std::to_string(frame.line);
    }

    // Lines around centre; "=>" marks the current line, "*" a breakpoint.
    void list(std::uint32_t centre, std::uint32_t current) {
        const std::uint32_t first = centre > kListReach ? centre - kListReach : 1;
        for (std::uint32_t line = first; line <= centre + kListReach && line <= lines_.size();
             ++line)
            printSourceLine(line, current);
    }

    void printSourceLine(std::uint32_t line, std::uint32_t current) {
        if (line == 0 || line > lines_.size()) return;
        out_ << (line == current ? "=>" : "  ") << toUtf8(padLeft(decimal(line), 5))
             << (hasBreakpoint(line) ? " * " : "   ") << toUtf8(lines_[line - 1]) << '\n';
    }

    void unknown(const Command& command) {
        out_ << "Unknown command: " << command.word << ". " << kHelp << '\n';
    }

    Session& session_;
    const std::vector<Text>& lines_;
    std::istream& in_;
    std::ostream& out_;
    bool echo_;
    bool quit_ = false;
    std::size_t frame_ = 0;  // the frame print and locals read
    int status_ = kExitOk;
};

}  // namespace

std::vector<Text> sourceLinesOf(TextView text) {
    std::vector<Text> lines;
    Text line;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        if (unit != u'\r' && unit != u'\n') {
            line += unit;
            continue;
        }
        if (unit == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n') ++index;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

int debugConsole(Session& session, const std::vector<Text>& sourceLines, std::istream& commands,
                 std::ostream& out, bool echo) {
    Console console(session, sourceLines, commands, out, echo);
    return console.run();
}

}  // namespace qz
