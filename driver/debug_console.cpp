// `qz debug`: commands, the transcript's texts and the run they drive.
#include "driver/debug_console.h"

#include <histedit.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "machine/conversions.h"
#include "machine/debugger.h"

namespace qz {
namespace {

// `list` shows this many lines on either side of its centre.
constexpr std::uint32_t kListReach = 5;
// `print` shows this many elements, items or rows of a value, then how many more there are.
constexpr std::size_t kPrintMost = 100;
// The limit for the terminal's history of typed commands. EditReader sets it before it loads the
// saved file, so that loaded lines count towards it as well.
constexpr std::size_t kHistoryLines = 1000;

// ---- the commands ----

struct CommandInfo {
    // The full name is the command's identity in the code: is() compares with it, whatever short
    // form or prefix was typed. Renaming a command here means changing the same string in the
    // handlers too.
    const char* name;
    const char* aliases;  // space-separated short forms that win over prefixes
    const char* usage;
    const char* summary;
    // May be empty; help then prints the usage and summary alone.
    const char* details;
};

// A row here makes a command known to findCommand and help, but its action lies in the branches of
// run, movement, inspect and common. A command that works on a paused run also belongs in
// notRunning's list, so that it gets a fitting answer before a run. help prints the rows in this
// order.
const CommandInfo kCommands[] = {
    {"run", "r", "run", "start the program (again)",
     "Runs the program from its start to the first breakpoint."},
    {"continue", "c cont", "continue", "run on to the next breakpoint or watchpoint",
     "Enter on an empty line repeats it."},
    {"next", "n", "next", "run to the next line, passing over calls",
     "Enter on an empty line repeats it."},
    {"step", "s", "step", "run to the next line, into calls", "Enter on an empty line repeats it."},
    {"finish", "fin", "finish", "run until the selected frame returns",
     "With frame or up, a caller's frame: finish returns from it."},
    {"until", "u", "until [LINE]", "run to a line after this one, or to LINE",
     "Without LINE: like next, but a loop's last line runs the loop to its end. Stops too when the "
     "current call returns."},
    {"advance", "", "advance LINE", "run to LINE",
     "Stops at LINE, or when the current call returns."},
    {"reverse-step", "rs", "reverse-step", "go back to the start of the line run before",
     "Everything is as it was there: variables, calls, objects, random numbers, timers; output "
     "printed after that point counts as not yet printed."},
    {"reverse-next", "rn", "reverse-next", "go back a line, passing over calls",
     "As reverse-step, without going into the calls the line made."},
    {"reverse-finish", "", "reverse-finish", "go back to the call of the selected frame",
     "Pauses on the caller's line, before the call."},
    {"reverse-continue", "rc", "reverse-continue",
     "go back to the last breakpoint or watchpoint hit",
     "Without one, goes back to the oldest point the history keeps."},
    {"break", "b br", "break [LINE|FUNCTION] [if EXPR]", "set a breakpoint",
     "LINE: the first line with code at or after it. FUNCTION: its first line. With if EXPR the "
     "run pauses there only where EXPR is not 0. Without an argument: at the current line."},
    {"tbreak", "tb", "tbreak LINE|FUNCTION [if EXPR]", "set a temporary breakpoint",
     "Deleted when it first pauses."},
    {"delete", "d del", "delete [N...]", "delete breakpoints and watchpoints",
     "Without N: all of them."},
    {"clear", "", "clear LINE|FUNCTION", "delete the breakpoints at a line", ""},
    {"disable", "dis", "disable [N...]", "disable breakpoints and watchpoints",
     "Without N: all of them."},
    {"enable", "en", "enable [N...]", "enable breakpoints and watchpoints",
     "Without N: all of them."},
    {"condition", "cond", "condition N [EXPR]", "set or remove a breakpoint's condition",
     "Without EXPR the breakpoint pauses every time."},
    {"ignore", "", "ignore N COUNT", "pass over a breakpoint's next COUNT hits", ""},
    {"watch", "wa", "watch NAME|NAME(INDEX)", "pause after the instruction that changes a variable",
     "Shows the old and the new value. A local's watchpoint ends with its call."},
    {"display", "disp", "display [EXPR]", "show EXPR at every pause",
     "Without EXPR: show the displays now."},
    {"undisplay", "", "undisplay [N...]", "stop showing displays", "Without N: all of them."},
    {"print", "p inspect", "print EXPR | print NAME(FROM..TO)", "show a value",
     "EXPR is a QZLang expression over the selected frame; it may not print, assign, call a "
     "function or stop. Long arrays show their first 100 elements; NAME(FROM..TO) shows those "
     "elements."},
    {"set", "", "set var NAME = EXPR", "assign to a variable or an element",
     "As an assignment of the program would, in the selected frame. Going back to before it "
     "replays the run as it was."},
    {"locals", "", "locals", "the selected frame's parameters and locals", ""},
    {"globals", "", "globals", "the global variables", ""},
    {"info", "i", "info breakpoints|watchpoints|locals|globals|frame|display|history",
     "show what the debugger holds", "info b, info locals, ... Unique prefixes work."},
    {"backtrace", "bt where", "backtrace", "the calls, innermost first", ""},
    {"frame", "f", "frame [N]", "select frame N (0 the innermost)",
     "print, locals, finish and set var use the selected frame."},
    {"up", "", "up [N]", "select the caller's frame", ""},
    {"down", "", "down [N]", "select the callee's frame", ""},
    {"list", "l", "list [LINE|FUNCTION]", "show source lines",
     "Again without an argument: the next lines."},
    {"record", "rec", "record [stop|size MB]", "keep the history that running backwards needs",
     "On by default, 256 MB; record stop turns it off (the next run is faster), record size MB "
     "sets how much memory it may hold (the oldest part goes first)."},
    {"help", "h", "help [COMMAND]", "list the commands, or explain one", ""},
    {"quit", "q", "quit", "end the session", ""},
};

// What was typed, after parsing. An empty word means an empty line. A word with a null info is one
// that findCommand refused, and error then says why. info points into kCommands, so copies of a
// Command stay valid.
struct Command {
    const CommandInfo* info = nullptr;
    std::string word;
    std::string argument;
    std::string error;  // unknown or ambiguous
};

// Text of white space alone gives an empty string. Once a first character is found, the search
// from the end must succeed too, so end needs no check.
std::string trim(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// Walks the space-separated list without copying it: for "c cont" it compares "c", drops that and
// the space, then compares "cont". The last form has no space after it, so substr runs to the end
// and the loop breaks. An empty list matches nothing.
bool hasAlias(const CommandInfo& info, std::string_view word) {
    std::string_view aliases = info.aliases;
    while (!aliases.empty()) {
        const auto space = aliases.find(' ');
        if (aliases.substr(0, space) == word) return true;
        if (space == std::string_view::npos) break;
        aliases.remove_prefix(space + 1);
    }
    return false;
}

// A command by its name, one of its short forms or a prefix of one name alone.
const CommandInfo* findCommand(std::string_view word, std::string& error) {
    // Exact names and short forms are tried over the whole table before any prefix. That is what
    // makes "s" mean step, although set starts with it too, and "u" mean until rather than up or
    // undisplay.
    for (const CommandInfo& info : kCommands)
        if (word == info.name || hasAlias(info, word)) return &info;
    std::vector<const CommandInfo*> matches;
    // Prefixes are taken of full names, not of short forms. "contin" fits continue alone, while
    // "con" fits both continue and condition and is refused as ambiguous.
    for (const CommandInfo& info : kCommands)
        if (std::string_view(info.name).starts_with(word)) matches.push_back(&info);
    if (matches.size() == 1) return matches.front();
    if (matches.empty()) {
        error = "Unknown command: " + std::string(word) + ". help lists the commands.";
    } else {
        // Lists each name that fits, so that the user can see how much more to type.
        error = "Ambiguous command " + std::string(word) + ":";
        for (const CommandInfo* match : matches)
            error += std::string(" ") + match->name;
        error += ".";
    }
    return nullptr;
}

// Splits at the first space or tab: "break 12 if x" becomes the word "break" and the argument "12
// if x". The argument is trimmed but otherwise left whole, because each command reads it in its
// own way. An empty line returns before the lookup, with info null and no error.
Command parseCommand(const std::string& line) {
    Command command;
    const std::string text = trim(line);
    if (text.empty()) return command;
    const auto end = text.find_first_of(" \t");
    command.word = text.substr(0, end);
    if (end != std::string::npos) command.argument = trim(std::string_view(text).substr(end));
    command.info = findCommand(command.word, command.error);
    return command;
}

// False for an unknown or empty command, so callers may test any Command without looking at info
// first. The comparison is by content, not by pointer.
bool is(const Command& command, std::string_view name) {
    return command.info != nullptr && command.info->name == name;
}

// Accepts digits and nothing else. from_chars skips no white space and takes no sign here, and the
// check of end refuses a rest such as the "a" of "12a". Empty text and values over 4294967295 give
// nothing as well.
std::optional<std::uint32_t> number(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lines count from 1, so 0 is refused here. codeLine and listCommand then look the same text up as
// a function's name.
std::optional<std::uint32_t> lineNumber(std::string_view text) {
    const std::optional<std::uint32_t> value = number(text);
    if (!value || *value == 0) return std::nullopt;
    return value;
}

// Runs of spaces and tabs count as one separator, so no empty words come out. For "1  2" the
// result is "1" and "2".
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        // At the last word end is npos. The length end - start is then far too large, and substr
        // cuts it to what is left.
        const auto end = text.find_first_of(" \t", start);
        result.emplace_back(text.substr(start, end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return result;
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

// The one-line form shared by printValue and printList, so a variable reads the same in print and
// in locals.
std::string headLine(const DebugValue& value) {
    return toUtf8(value.name) + " = " + toUtf8(value.summary()) + qualifiers(value);
}

// A value with its three representations and, indented below it, its first children.
void printValue(std::ostream& out, const DebugValue& value, const std::string& indent,
                std::size_t from = 0, std::size_t to = SIZE_MAX) {
    out << indent << headLine(value) << '\n';
    // Arrays and objects skip the line with the integer, float and text forms; what they hold is
    // shown through their children below.
    const bool scalar = (value.flags & (kFlagArray | kFlagObject)) == 0;
    if (scalar && value.hasRepresentations)
        out << indent << "  integer " << value.integer << ", float "
            << toUtf8(floatToText(value.real)) << ", text \"" << toUtf8(value.text) << "\"\n";
    const std::size_t count = value.children.size();
    // to is the last position wanted, itself included, hence the 1 added to it. SIZE_MAX stands
    // for no limit and is handled apart, since adding 1 to it would wrap to 0 and show nothing. A
    // to past the end is cut back to count.
    const std::size_t last = std::min(count, to == SIZE_MAX ? count : to + 1);
    std::size_t shown = 0;
    // The limit of kPrintMost holds for each level on its own, as every nested call starts a new
    // count. Nested calls also get the default range, so FROM and TO apply to the outermost value
    // alone.
    for (std::size_t index = from; index < last && shown < kPrintMost; ++index, ++shown)
        printValue(out, value.children[index], indent + "  ");
    // Counts what is left of the wanted range, not of the whole value. For 50..200 in an array of
    // 500, last is 201 and 100 elements are shown, which leaves 201 - 50 - 100 = 51 more.
    if (from + shown < last)
        out << indent << "  \xE2\x80\xA6 (" << last - from - shown << " more)\n";
}

std::string frameText(const DebugFrame& frame) {
    return toUtf8(frame.function) + " at line " + std::to_string(frame.line);
}

// Sizes under 1024 * 1024 bytes are given in KB: 1536 becomes "1.5 KB", and 268435456 becomes
// "256.0 MB".
std::string megabytes(std::size_t bytes) {
    char text[32];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// ---- reading commands ----

class LineReader {
  public:
    // Console owns its reader through this base, and EditReader saves the history in its
    // destructor. Without a virtual destructor here that would not be run properly.
    virtual ~LineReader() = default;
    // The next line, or nothing at the end of input. interrupted says Ctrl-C cleared the line.
    virtual std::optional<std::string> read(bool& interrupted) = 0;
};

// Scripted input: the prompt, the line as read and, when asked, the line again after it.
class PlainReader : public LineReader {
  public:
    // Both streams are held by reference and must outlive the reader.
    PlainReader(std::istream& in, std::ostream& out, bool echo) : in_(in), out_(out), echo_(echo) {}
    std::optional<std::string> read(bool& interrupted) override {
        interrupted = false;
        // Flushed because nothing else ensures that the prompt is visible before getline waits for
        // input.
        out_ << "(qz) " << std::flush;
        std::string line;
        if (!std::getline(in_, line)) {
            // Ends the line the prompt stands on, so that whatever is written next starts on a
            // line of its own.
            out_ << '\n';
            return std::nullopt;
        }
        // A script's input does not show up in the output by itself. With echo the transcript
        // reads as if the command had been typed after the prompt.
        if (echo_) out_ << line << '\n';
        return line;
    }

  private:
    std::istream& in_;
    std::ostream& out_;
    bool echo_;
};

// Where the history of typed commands is kept: the user's state folder.
std::filesystem::path historyPath() {
    namespace fs = std::filesystem;
    // A variable that is set but empty counts as unset, and the next choice is tried.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0')
        return fs::path(state) / "qz" / "debug_history";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local" / "state" / "qz" / "debug_history";
    // With neither variable there is no place to keep the file. EditReader takes an empty path as
    // a sign neither to load nor to save.
    return {};
}

// libedit calls this when it draws the prompt. The text is a literal, so the pointer stays valid
// after the return.
const char* prompt(EditLine*) {
    return "(qz) ";
}

// A terminal: libedit's line editing and history.
class EditReader : public LineReader {
  public:
    EditReader(std::ostream& out) : out_(out) {
        editor_ = el_init("qz", stdin, stdout, stderr);
        history_ = history_init();
        HistEvent event;
        // Set before the load below, so that the limit already holds when the saved lines come in.
        history(history_, &event, H_SETSIZE, static_cast<int>(kHistoryLines));
        // A line equal to the one just before it is not entered again, so repeated commands do not
        // fill the history.
        history(history_, &event, H_SETUNIQUE, 1);
        path_ = historyPath();
        // The result is not looked at: on a first session there is no file yet, and the history
        // simply starts empty.
        if (!path_.empty()) history(history_, &event, H_LOAD, path_.c_str());
        el_set(editor_, EL_PROMPT, prompt);
        el_set(editor_, EL_EDITOR, "emacs");
        el_set(editor_, EL_HIST, history, history_);
        // With a null name libedit reads the user's own editrc file. It comes after the settings
        // above, so that the user's choices win over them.
        el_source(editor_, nullptr);
    }
    // The history has to be written before history_end frees it. The folder may not exist yet, so
    // it is made first; a failure to make it is put into error rather than thrown, as an exception
    // leaving a destructor would end the process.
    ~EditReader() override {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::create_directories(path_.parent_path(), error);
            HistEvent event;
            history(history_, &event, H_SAVE, path_.c_str());
        }
        history_end(history_);
        el_end(editor_);
    }
    std::optional<std::string> read(bool& interrupted) override {
        // libedit writes through stdio, while the console writes to out_. Without the flush, text
        // still held in the stream could appear after the prompt instead of before it.
        out_ << std::flush;
        interrupted = false;
        int count = 0;
        const char* line = el_gets(editor_, &count);
        if (line == nullptr || count <= 0) {
            // A null line has two meanings, told apart by count: below 0 the read failed, as it
            // does when InterruptWatch's signal breaks it off, and 0 is the end of input. The
            // first goes on with a new prompt, the second ends the session.
            if (count < 0) {
                // Ctrl-C at the prompt: the line is dropped and a new prompt follows.
                interrupted = true;
                // Brings the editor and terminal back to a fresh state, so that nothing of the
                // abandoned line is carried into the next one.
                el_reset(editor_);
                std::fputs("\n", stdout);
                return std::string();
            }
            std::fputs("\n", stdout);
            return std::nullopt;
        }
        // The returned line belongs to libedit and ends with its newline. trim makes a copy of its
        // own and drops the newline.
        std::string text = trim(line);
        // Empty lines stay out of the history but are still returned, because readCommand takes
        // one as a request to repeat the last move.
        if (!text.empty()) {
            HistEvent event;
            history(history_, &event, H_ENTER, text.c_str());
        }
        return text;
    }

  private:
    std::ostream& out_;
    EditLine* editor_ = nullptr;
    History* history_ = nullptr;
    std::filesystem::path path_;
};

// Ctrl-C at a terminal: a thread of its own waits for SIGINT, which every other thread blocks,
// and pauses the running program or wakes the prompt. No handler state is shared.
class InterruptWatch {
  public:
    // Must be built on the thread that reads the prompt: pthread_self is kept as reader_, the
    // thread that SIGUSR1 will be sent to. running is kept by reference and read from the
    // watcher's thread, so it has to outlive this object.
    InterruptWatch(Debugger& debugger, const std::atomic<bool>& running)
        : debugger_(debugger), running_(running), reader_(pthread_self()) {
        // Zeroed, so sa_flags lacks SA_RESTART. With that flag the system would resume the
        // interrupted read, and the prompt would never notice Ctrl-C.
        struct sigaction wake {};
        wake.sa_handler = [](int) {};  // only to make the prompt's read return
        sigemptyset(&wake.sa_mask);
        sigaction(SIGUSR1, &wake, &previousWake_);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        // SIGINT has to be blocked before the watcher starts, since a new thread inherits the mask
        // of the one that makes it, and sigwait needs the signal blocked in its own thread.
        // Threads started later from this one inherit the mask too.
        pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
        watcher_ = std::thread([this] { watch(); });
    }
    ~InterruptWatch() {
        // Set before the signal is sent, so that the watcher finds it true when it wakes and does
        // not take this SIGINT for a Ctrl-C.
        quitting_.store(true);
        // SIGINT is blocked in the watcher, so it stays pending if the thread is not yet in
        // sigwait. The wake-up cannot be lost, and the join below does not hang.
        pthread_kill(watcher_.native_handle(), SIGINT);
        watcher_.join();
        // The old mask and handler come back after the join. Were the handler put back earlier, a
        // last SIGUSR1 from the watcher could meet the default action, which ends the process.
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        sigaction(SIGUSR1, &previousWake_, nullptr);
    }

  private:
    void watch() {
        sigset_t waited;
        sigemptyset(&waited);
        sigaddset(&waited, SIGINT);
        // Each turn takes one SIGINT. The order of the tests matters: quitting comes first, then
        // running_ decides whether the signal pauses the program or breaks off the prompt's read.
        // running_ is false during a pause as well, so Ctrl-C there clears the typed line.
        for (;;) {
            int signal = 0;
            if (sigwait(&waited, &signal) != 0) continue;
            if (quitting_.load()) return;
            if (running_.load())
                debugger_.interrupt();
            else
                pthread_kill(reader_, SIGUSR1);
        }
    }

    Debugger& debugger_;
    const std::atomic<bool>& running_;
    pthread_t reader_;
    std::atomic<bool> quitting_{false};
    // What SIGUSR1 did before, kept with the mask below so that the destructor can leave the
    // process as it was found.
    struct sigaction previousWake_ {};
    sigset_t previousMask_{};
    std::thread watcher_;
};

// ---- the console ----

class Console : public Debugger {
  public:
    // Picks how commands are read. echo always gives the plain reader, even at a terminal. Line
    // editing needs commands to be std::cin itself and descriptor 0 to be a terminal; files, pipes
    // and other streams are read plainly.
    Console(Session& session, const std::vector<Text>& lines, std::istream& in, std::ostream& out,
            bool echo)
        : session_(session), lines_(lines), out_(out) {
        // The history is on from the start, so that the first run can already go backwards without
        // a record command.
        setHistory(true);
        if (echo)
            reader_ = std::make_unique<PlainReader>(in, out, true);
        else if (&in == &std::cin && isatty(0))
            reader_ = std::make_unique<EditReader>(out);
        else
            reader_ = std::make_unique<PlainReader>(in, out, false);
        // Chosen by the same test as EditReader. With scripted input no watcher is made, and
        // SIGINT keeps the effect it had.
        if (!echo && &in == &std::cin && isatty(0))
            interrupts_ = std::make_unique<InterruptWatch>(*this, running_);
    }

    // The loop for the time between runs. start returns only when a run is over; while the program
    // is paused, commands are read in pause instead, inside that call. The result is the exit
    // status that the last run left, or kExitOk if there was none.
    int run() {
        while (!quit_) {
            const std::optional<Command> command = readCommand();
            if (!command) break;
            const bool toLine =
                (is(*command, "until") || is(*command, "advance")) && !command->argument.empty();
            if (is(*command, "run")) {
                start(DebugAction::Continue);
            } else if (toLine) {
                // Before a run, running to a line is a run to a breakpoint that goes once hit.
                if (const std::optional<std::uint32_t> line = codeLine(command->argument)) {
                    // The breakpoint is temporary, so a pause at the line uses it up. Deleting it
                    // after the run covers a program that ended without getting there, which would
                    // otherwise keep it for the next run.
                    const int temporary = addBreakpoint(*line, {}, true);
                    start(DebugAction::Continue);
                    deleteBreakpoint(temporary);
                }
            } else if (is(*command, "step") || is(*command, "next") || is(*command, "until") ||
                       is(*command, "advance")) {
                // Without a run there is no line to move on from, so these commands start the
                // program with a single step as its first action.
                start(DebugAction::StepInto);
            } else if (!common(*command, nullptr) && !notRunning(*command)) {
                unknown(*command);
            }
        }
        return status_;
    }

    // Called during session_.run each time the program pauses. It reads commands until one of them
    // moves the run, and the returned action tells the debugger how to go on. Commands that only
    // look at or change something keep the loop going.
    DebugAction pause(const DebugView& view) override {
        // From here on Ctrl-C belongs to the prompt; with running_ still true the watcher would
        // try to interrupt a program that is already paused.
        running_.store(false);
        // The calls may differ from those at the last pause, so an old frame number could mean
        // another call or none. Selection starts again at the innermost frame, and a bare list
        // starts around it.
        frame_ = 0;
        listNext_ = 0;
        announce(view);
        showDisplays(view);
        for (;;) {
            const std::optional<Command> command = readCommand();
            // The end of input counts as quit. quit_ is set before returning Stop, so that start
            // prints no closing message and run leaves its loop.
            if (!command || is(*command, "quit")) {
                quit_ = true;
                return DebugAction::Stop;
            }
            bool refused = false;
            if (const std::optional<DebugAction> action = movement(*command, view, refused)) {
                running_.store(true);
                return *action;
            }
            // movement has already said why it cannot move. Going on would let the command fall
            // through to unknown, which would add a wrong message.
            if (refused) continue;
            // inspect is asked before common because both know info, list and break. It takes the
            // forms that need the paused run, such as break without an argument, and leaves the
            // rest to common.
            if (is(*command, "run"))
                out_ << "The program is already running.\n";
            else if (!inspect(*command, view) && !common(*command, &view))
                unknown(*command);
        }
    }

  private:
    // Runs the program once, from start to end, with all its pauses inside session_.run. running_
    // is true around that call, and pause switches it off and on in between.
    void start(DebugAction action) {
        setStartAction(action);
        running_.store(true);
        const RunResult result = session_.run({}, 0, this);
        running_.store(false);
        // A run that stopped by itself counts, however the session goes on.
        const bool byUser =
            result.status != kRunEnded && result.stopReason == u"stopped by the user";
        // A run that ended, or that the user stopped, counts as success; another stop gives
        // kExitRunStopped. The user's stop is known by the exact text of its reason, so that text
        // must stay equal to the one the run reports. Each run overwrites the status of the one
        // before.
        status_ = result.status == kRunEnded || byUser ? kExitOk : kExitRunStopped;
        if (quit_) return;
        if (result.status == kRunEnded)
            out_ << "The run ended.\n";
        else
            out_ << "The run stopped: " << toUtf8(result.stopReason) << ".\n";
    }

    // Both command loops read through here, so repeating works the same before a run and during a
    // pause. Nothing is returned at the end of input alone.
    std::optional<Command> readCommand() {
        for (;;) {
            bool interrupted = false;
            const std::optional<std::string> line = reader_->read(interrupted);
            if (!line) return std::nullopt;
            // A line cleared by Ctrl-C comes back as an empty string. Without this test it would
            // look like Enter on an empty line and repeat the last move.
            if (interrupted) continue;
            Command command = parseCommand(*line);
            // Enter on an empty line repeats the last move.
            if (command.word.empty() && !repeat_.empty()) command = parseCommand(repeat_);
            // An unknown word leaves repeat_ as it was, and so does help. Any other known command
            // that is not a move in this list clears it, so that Enter after print, say, does not
            // run the program on.
            if (command.info != nullptr) {
                const std::string_view name = command.info->name;
                // What is kept is the word as typed, without its argument; a later empty line
                // parses it again and finds the same command.
                const bool repeatable = name == "next" || name == "step" || name == "continue" ||
                                        name.starts_with("reverse-");
                if (repeatable)
                    repeat_ = command.word;
                else if (name != "help")
                    repeat_.clear();
            }
            return command;
        }
    }

    // The commands that need a paused run, answered before one.
    bool notRunning(const Command& command) {
        // Full names, as is() needs them; a short form such as "bt" is found through its full
        // name. info is absent because common answers it, with the same message for the topics
        // that need a run.
        static const char* const kNeedRun[] = {
            "continue",         "finish", "reverse-step", "reverse-next", "reverse-finish",
            "reverse-continue", "print",  "set",          "locals",       "globals",
            "backtrace",        "frame",  "up",           "down",         "watch",
            "display"};
        for (const char* name : kNeedRun)
            if (is(command, name)) {
                out_ << "The program is not running; run starts it.\n";
                return true;
            }
        return false;
    }

    // The commands that move the run; nothing when the command is not one, or (refused set)
    // cannot move it, having said why.
    std::optional<DebugAction> movement(const Command& command, const DebugView& view,
                                        bool& refused) {
        // Set first, so that each empty return below counts as a refusal whose reason has been
        // printed. It is cleared at one place only, where the command turns out not to be a move
        // at all.
        refused = true;
        // The index of the outermost frame: with three frames it is 2. Frame 2 then has no caller
        // to return to, so finish and reverse-finish refuse it. The subtraction relies on a paused
        // run having at least one frame.
        const std::size_t calls = view.frames().size() - 1;
        if (is(command, "continue")) return DebugAction::Continue;
        if (is(command, "next")) return DebugAction::StepOver;
        if (is(command, "step")) return DebugAction::StepInto;
        if (is(command, "finish")) {
            if (frame_ >= calls) {
                out_ << "\"finish\" not meaningful in the outermost frame.\n";
                return std::nullopt;
            }
            // StepOut carries no frame of its own, so the frame to return from is handed to the
            // debugger beforehand. reverse-finish does the same.
            selectFrame(frame_);
            return DebugAction::StepOut;
        }
        if (is(command, "until") || is(command, "advance")) {
            if (command.argument.empty()) {
                if (is(command, "advance")) {
                    out_ << "advance needs a line.\n";
                    return std::nullopt;
                }
                return DebugAction::Until;
            }
            // May lie after the line asked for, if that one has no code. When there is none,
            // codeLine has already written the reason, and the run stays paused.
            const std::optional<std::uint32_t> line = codeLine(command.argument);
            if (!line) return std::nullopt;
            // RunTo does not say where to, so the line has to be set before the action is
            // returned.
            runTo(*line);
            return DebugAction::RunTo;
        }
        const bool backwards =
            command.info != nullptr && std::string_view(command.info->name).starts_with("reverse-");
        if (!backwards) {
            refused = false;
            return std::nullopt;
        }
        // Tested before the single commands, as all the reverse- moves depend on the history.
        if (!history().on) {
            out_ << "Running backwards needs the history: record turns it on for the next run.\n";
            return std::nullopt;
        }
        if (is(command, "reverse-step")) return DebugAction::ReverseStep;
        if (is(command, "reverse-next")) return DebugAction::ReverseNext;
        if (is(command, "reverse-continue")) return DebugAction::ReverseContinue;
        if (frame_ >= calls) {
            out_ << "\"reverse-finish\" not meaningful in the outermost frame.\n";
            return std::nullopt;
        }
        selectFrame(frame_);
        return DebugAction::ReverseFinish;
    }

    // Writes the reason for the pause and then the source line. The place names the innermost
    // call, which is frames.front().
    void announce(const DebugView& view) {
        const std::vector<DebugFrame> frames = view.frames();
        const std::string place =
            "line " + std::to_string(view.line()) + " (in " + toUtf8(frames.front().function) + ")";
        switch (view.reason()) {
            case PauseReason::Breakpoint:
                out_ << "Paused at " << place << ": breakpoint " << view.breakpointNumber() << '\n';
                break;
            case PauseReason::Step: out_ << "Paused at " << place << '\n'; break;
            case PauseReason::Stopped:
                out_ << "Stopped at " << place << ": " << toUtf8(view.stopReason()) << '\n';
                break;
            case PauseReason::Interrupted:
                out_ << "Paused at " << place << ": interrupted\n";
                break;
            case PauseReason::Watchpoint:
                // The change is optional, and its headline is printed only when there is one; the
                // source line below appears either way.
                if (const std::optional<WatchChange> change = view.watchChange())
                    out_ << "Paused at " << place << ": watchpoint " << change->number << ": "
                         << toUtf8(change->expression) << "\nOld value = " << toUtf8(change->before)
                         << "\nNew value = " << toUtf8(change->after) << '\n';
                break;
            case PauseReason::OutOfScope:
                if (const std::optional<WatchChange> change = view.watchChange())
                    out_ << "Paused at " << place << ": watchpoint " << change->number
                         << " deleted: " << toUtf8(change->expression) << " went out of scope\n";
                break;
            case PauseReason::HistoryStart: {
                const HistoryReach reach = history();
                out_ << "Paused at " << place
                     << ": no more history; this is the oldest point kept, instruction "
                     << reach.oldest << '\n';
                break;
            }
        }
        // The line is passed as the current one too, which gives it the "=>" mark.
        printSourceLine(view.line(), view.line());
    }

    // The expression is evaluated anew each time, in the selected frame. An error is shown between
    // angle brackets in place of the value and the display stays in the list, since a name unknown
    // in this function may be known at the next pause.
    void showDisplay(const std::pair<int, std::string>& display, const DebugView& view) {
        const Evaluation result = view.evaluate(fromUtf8(display.second), frame_);
        out_ << display.first << ": " << display.second << " = "
             << (result.value ? toUtf8(result.value->summary()) : "<" + toUtf8(result.error) + ">")
             << '\n';
    }

    void showDisplays(const DebugView& view) {
        for (const auto& display : displays_)
            showDisplay(display, view);
    }

    // The commands that read or change the paused run; true when handled.
    bool inspect(const Command& command, const DebugView& view) {
        const std::vector<DebugFrame> frames = view.frames();
        if (is(command, "print")) {
            printExpression(command.argument, view);
        } else if (is(command, "set")) {
            setVariable(command.argument, view);
        } else if (is(command, "locals")) {
            printList(view.locals(frame_), "No locals.");
        } else if (is(command, "globals")) {
            printList(view.globals(), "No globals.");
        } else if (is(command, "info") && infoOfRun(command.argument, view)) {
        } else if (is(command, "backtrace")) {
            for (std::size_t index = 0; index < frames.size(); ++index)
                out_ << '#' << index << ' ' << frameText(frames[index]) << '\n';
        } else if (is(command, "frame") || is(command, "up") || is(command, "down")) {
            // Without an argument frame stays where it is and up and down move by 1. An argument
            // that is not a number leaves step empty, then target too, and so ends in the message
            // below.
            std::optional<std::uint32_t> step =
                command.argument.empty()
                    ? std::optional<std::uint32_t>(is(command, "frame") ? frame_ : 1)
                    : number(command.argument);
            std::optional<std::size_t> target;
            if (step) {
                if (is(command, "frame")) target = *step;
                if (is(command, "up")) target = frame_ + *step;
                // The test keeps the unsigned subtraction from wrapping: in frame 1, "down 2"
                // leaves target empty instead of making a huge index. up needs no such test, as a
                // target that is too large is caught by the comparison with frames.size().
                if (is(command, "down") && *step <= frame_) target = frame_ - *step;
            }
            if (!target || *target >= frames.size()) {
                out_ << (is(command, "up") ? "Initial frame selected; you cannot go up.\n"
                         : is(command, "down")
                             ? "Bottom (innermost) frame selected; you cannot go down.\n"
                             : "No frame " + command.argument + ".\n");
            } else {
                // Changed only after the check, so a refused command keeps the old selection. The
                // new one holds for print, locals, set var and finish until the next pause.
                frame_ = *target;
                out_ << '#' << frame_ << ' ' << frameText(frames[frame_]) << '\n';
                printSourceLine(frames[frame_].line, frames[frame_].line);
            }
        } else if (is(command, "watch")) {
            Text error;
            // The result 0 means that no watchpoint was made, and error then holds the reason.
            // Otherwise it is the new watchpoint's number.
            const int watch = addWatchpoint(view, fromUtf8(command.argument), frame_, error);
            if (watch == 0)
                out_ << toUtf8(error) << ".\n";
            else
                out_ << "Watchpoint " << watch << ": " << command.argument << '\n';
        } else if (is(command, "display")) {
            if (command.argument.empty()) {
                showDisplays(view);
            } else {
                // The counter only goes up, so a number freed by undisplay is not given to another
                // expression.
                displays_.emplace_back(nextDisplay_++, command.argument);
                showDisplay(displays_.back(), view);
            }
        } else if ((is(command, "list")) && command.argument.empty()) {
            // The "=>" mark stays at the line where the run is paused, even when the listing is
            // centred on a caller's frame.
            const std::uint32_t current = view.line();
            if (listNext_ == 0) {
                list(frames[frame_].line, current);
            } else {
                // list starts kListReach lines before its centre, so adding that makes it begin
                // exactly at listNext_. After a listing of 15 to 25, listNext_ is 26, the centre
                // is 31 and the next lines are 26 to 36.
                list(listNext_ + kListReach, current);
            }
        } else if (is(command, "break") && command.argument.empty()) {
            // Uses the line of the selected frame, which after up is the caller's line and not the
            // one the run is paused at.
            setBreak(std::to_string(frames[frame_].line), false);
        } else {
            return false;
        }
        return true;
    }

    void printExpression(const std::string& argument, const DebugView& view) {
        if (argument.empty()) {
            out_ << "print needs an expression.\n";
            return;
        }
        // NAME(FROM..TO): elements of an array.
        const auto open = argument.find('(');
        const auto dots = argument.find("..");
        // Takes the argument for a range only when ".." comes after the first "(" and the last
        // character is ")". Anything else goes on as an ordinary expression. In "a(2..5)" open is
        // 1 and dots is 3, so the texts cut out are one character each, "2" and "5".
        if (open != std::string::npos && dots != std::string::npos && dots > open &&
            argument.back() == ')') {
            const std::string name = trim(argument.substr(0, open));
            const std::optional<std::uint32_t> from =
                number(trim(argument.substr(open + 1, dots - open - 1)));
            const std::optional<std::uint32_t> to =
                number(trim(argument.substr(dots + 2, argument.size() - dots - 3)));
            // The whole array is evaluated once and the range is cut out while printing, so FROM
            // and TO are positions among its children, counted from 0. A TO past the end is
            // accepted, as printValue stops at the last child, but a FROM past the end is refused.
            const Evaluation whole = view.evaluate(fromUtf8(name), frame_);
            if (!whole.value) {
                out_ << toUtf8(whole.error) << ".\n";
            } else if (!from || !to || *from > *to || *from >= whole.value->children.size()) {
                out_ << "No elements " << argument.substr(open) << " in " << name << ".\n";
            } else {
                printValue(out_, *whole.value, "", *from, *to);
            }
            return;
        }
        // A variable alone is shown with what it is in its frame: a parameter, by reference.
        if (const std::optional<DebugValue> variable = view.find(fromUtf8(argument), frame_)) {
            printValue(out_, *variable, "");
            return;
        }
        const Evaluation result = view.evaluate(fromUtf8(argument), frame_);
        if (result.value)
            printValue(out_, *result.value, "");
        else
            out_ << toUtf8(result.error) << ".\n";
    }

    void setVariable(const std::string& argument, const DebugView& view) {
        std::string rest = argument;
        for (const char* word : {"variable ", "var "})
            if (rest.starts_with(word)) rest = trim(rest.substr(std::string_view(word).size()));
        // The first "=" that is neither part of "==", "<=", ">=" nor "!=".
        std::size_t equals = std::string::npos;
        // Finds where the target ends and the expression starts. In "n(i<=2) = 5" the first "="
        // follows "<" and is passed over, and the one before 5 is taken. In "x = a == b" the
        // search stops at the first, so the comparison stays in the expression.
        for (std::size_t at = 0; at < rest.size(); ++at) {
            if (rest[at] != '=') continue;
            const char before = at > 0 ? rest[at - 1] : ' ';
            const char after = at + 1 < rest.size() ? rest[at + 1] : ' ';
            if (after == '=' || before == '<' || before == '>' || before == '!' || before == '=')
                continue;
            equals = at;
            break;
        }
        // rest has already lost its leading word, so the test for "var" looks at the argument as
        // typed. "set x = 1" therefore gets the usage line and assigns nothing.
        if (!argument.starts_with("var") || equals == std::string::npos) {
            out_ << "set var NAME = EXPR assigns to a variable.\n";
            return;
        }
        const std::string target = trim(rest.substr(0, equals));
        const std::string expression = trim(rest.substr(equals + 1));
        // An empty text means that the assignment was made; otherwise it is the reason why not.
        const Text error = view.assign(fromUtf8(target), fromUtf8(expression), frame_);
        if (!error.empty()) {
            out_ << toUtf8(error) << ".\n";
            return;
        }
        // Shows the result by reading the variable back. An index is cut off first, so after
        // setting "a(3)" the array a is printed, within the usual limit of elements.
        printExpression(target.substr(0, target.find('(')), view);
    }

    // Answers the topics that need the paused run. For the others it returns false and prints
    // nothing, so that inspect passes the command on to common, which knows breakpoints,
    // watchpoints and history.
    bool infoOfRun(const std::string& argument, const DebugView& view) {
        const std::string topic = infoTopic(argument);
        if (topic == "locals") {
            printList(view.locals(frame_), "No locals.");
        } else if (topic == "globals") {
            printList(view.globals(), "No globals.");
        } else if (topic == "frame") {
            const std::vector<DebugFrame> frames = view.frames();
            out_ << "#" << frame_ << ' ' << frameText(frames[frame_]) << ", instruction "
                 << view.position() << (view.inPast() ? " (replayed)" : "") << '\n';
        } else if (topic == "display") {
            if (displays_.empty()) out_ << "No displays.\n";
            for (const auto& [number, expression] : displays_)
                out_ << number << ": " << expression << '\n';
        } else {
            return false;
        }
        return true;
    }

    // Looks at the first word alone and completes it to a topic. The topics all start with
    // different letters, so one letter is enough and the order of the list does not matter. A word
    // that fits none is returned as it is, which leads to the usage message in common.
    static std::string infoTopic(const std::string& argument) {
        const std::string word = words(argument).empty() ? "" : words(argument).front();
        if (word.empty()) return {};
        for (const char* topic :
             {"breakpoints", "watchpoints", "locals", "globals", "frame", "display", "history"})
            if (word == "b" ? std::string_view(topic) == "breakpoints"
                            : std::string_view(topic).starts_with(word))
                return topic;
        return word;
    }

    // The commands that work whether a run is paused or not; true when handled.
    bool common(const Command& command, const DebugView* view) {
        // Comes first because a command with an error has no info and would match no branch.
        // Returning true for it keeps the callers from printing a second message.
        if (!command.error.empty()) {
            out_ << command.error << '\n';
        } else if (command.word.empty()) {
            // An empty line with nothing to repeat does nothing.
        } else if (is(command, "break") || is(command, "tbreak")) {
            // During a pause a bare break does not get here, as inspect has set one at the
            // selected frame's line. Before a run there is no such line, and tbreak needs an
            // argument in both cases.
            if (command.argument.empty())
                out_ << command.info->name << " needs a line or a function's name.\n";
            else
                setBreak(command.argument, is(command, "tbreak"));
        } else if (is(command, "delete") || is(command, "disable") || is(command, "enable")) {
            changePoints(command);
        } else if (is(command, "clear")) {
            if (command.argument.empty()) {
                out_ << "clear needs a line or a function's name.\n";
            } else if (const std::optional<std::uint32_t> found = codeLine(command.argument)) {
                // One plain copy: g++'s instrumented build cannot follow the optional's reads.
                const std::uint32_t line = *found;
                if (!hasBreakpoint(line)) {
                    out_ << "No breakpoint at line " << line << ".\n";
                } else {
                    // The numbers are collected before anything is deleted, because deleting
                    // changes the list that the loop goes over.
                    std::vector<int> numbers;
                    for (const Breakpoint& point : breakpointList())
                        if (point.line == line) numbers.push_back(point.number);
                    for (const int which : numbers)
                        deleteBreakpoint(which);
                    out_ << "Deleted breakpoint" << (numbers.size() == 1 ? " " : "s ");
                    for (std::size_t index = 0; index < numbers.size(); ++index)
                        out_ << (index == 0 ? "" : " ") << numbers[index];
                    out_ << " at line " << line << ".\n";
                }
            }
        } else if (is(command, "condition")) {
            const std::vector<std::string> parts = words(command.argument);
            const std::optional<std::uint32_t> which =
                parts.empty() ? std::nullopt : number(parts[0]);
            Breakpoint* point = which ? breakpoint(static_cast<int>(*which)) : nullptr;
            if (point == nullptr) {
                out_ << "No breakpoint " << (parts.empty() ? "" : parts[0]) << ".\n";
            } else {
                // The argument is already trimmed, so its first word stands at position 0 and
                // cutting off that length leaves the expression: "2 x > 3" gives "x > 3". With the
                // number alone it is empty, which removes the condition.
                const std::string expression = trim(command.argument.substr(parts[0].size()));
                point->condition = fromUtf8(expression);
                // The breakpoint was changed through its pointer, which the debugger cannot notice
                // by itself, so it has to be told. ignore and enable or disable do the same.
                breakpointsChanged();
                if (expression.empty())
                    out_ << "Breakpoint " << *which << " now unconditional.\n";
                else
                    out_ << "Breakpoint " << *which << " pauses where " << expression << ".\n";
            }
        } else if (is(command, "ignore")) {
            const std::vector<std::string> parts = words(command.argument);
            Breakpoint* point = parts.size() == 2 && number(parts[0])
                                    ? breakpoint(static_cast<int>(*number(parts[0])))
                                    : nullptr;
            const std::optional<std::uint32_t> count =
                parts.size() == 2 ? number(parts[1]) : std::nullopt;
            if (point == nullptr || !count) {
                out_ << "ignore takes a breakpoint's number and a count.\n";
            } else {
                // ignoreCount is a total to be compared with hits, not a number left to go. With 3
                // hits so far, "ignore 1 2" stores 5; info breakpoints subtracts the hits again to
                // show what remains.
                point->ignoreCount = point->hits + *count;
                breakpointsChanged();
                out_ << "Breakpoint " << point->number << " passes over its next " << *count
                     << " hit" << (*count == 1 ? "" : "s") << ".\n";
            }
        } else if (is(command, "undisplay")) {
            // Without an argument the list is emptied and the loop below has no words to go over.
            // Words that are not numbers, and numbers of no display, are passed over without a
            // message.
            if (command.argument.empty()) displays_.clear();
            for (const std::string& word : words(command.argument))
                if (const std::optional<std::uint32_t> which = number(word))
                    std::erase_if(displays_, [&](const auto& display) {
                        return display.first == static_cast<int>(*which);
                    });
        } else if (is(command, "info")) {
            const std::string topic = infoTopic(command.argument);
            // Both topics show the same table, which holds the two kinds together. The tests for a
            // null view further down matter before a run only, since inspect answers those topics
            // during a pause.
            if (topic == "breakpoints" || topic == "watchpoints")
                infoBreakpoints();
            else if (topic == "history")
                infoHistory();
            else if (view == nullptr &&
                     (topic == "locals" || topic == "globals" || topic == "frame"))
                out_ << "The program is not running; run starts it.\n";
            else if (topic == "display" && view == nullptr)
                out_ << (displays_.empty() ? "No displays.\n" : "");
            else
                out_ << "info takes breakpoints, watchpoints, locals, globals, frame, display or "
                        "history.\n";
        } else if (is(command, "list")) {
            // Before a run the current line is given as 0. Lines count from 1, so none of them
            // gets the "=>" mark.
            listCommand(command.argument, view != nullptr ? view->line() : 0);
        } else if (is(command, "record")) {
            record(command.argument);
        } else if (is(command, "help")) {
            help(command.argument);
        } else if (is(command, "quit")) {
            quit_ = true;
        } else {
            return false;
        }
        return true;
    }

    // LINE or FUNCTION: the line with code a breakpoint holds at, or nothing with the reason
    // written.
    std::optional<std::uint32_t> codeLine(const std::string& where) {
        // The image is dereferenced without a check, so the session must hold a compiled program
        // by the time a command names a line or function.
        const CodeImage& image = *session_.image();
        if (const std::optional<std::uint32_t> line = lineNumber(where)) {
            // Gives the first line with code at or after the one asked for, and 0 when there is
            // none. 0 can stand for nothing because it is not a line's number; functionLine uses
            // it the same way.
            const std::uint32_t found = firstCodeLine(image, *line);
            if (found == 0) out_ << "No code at or after line " << *line << ".\n";
            if (found == 0) return std::nullopt;
            return found;
        }
        const std::uint32_t found = functionLine(image, fromUtf8(where));
        if (found == 0) {
            out_ << "No function " << where << " and not a line number.\n";
            return std::nullopt;
        }
        return found;
    }

    void setBreak(const std::string& argument, bool temporary) {
        std::string where = argument;
        std::string condition;
        // Splits at the first " if " with a space on both sides, four characters in all: "12 if x
        // > 3" gives "12" and "x > 3". Without it the whole argument is the place and the
        // condition stays empty, which means that the breakpoint has none.
        if (const auto at = argument.find(" if "); at != std::string::npos) {
            where = trim(argument.substr(0, at));
            condition = trim(argument.substr(at + 4));
        }
        const std::optional<std::uint32_t> line = codeLine(where);
        if (!line) return;
        const int made = addBreakpoint(*line, fromUtf8(condition), temporary);
        // A breakpoint set by name remembers it, in lower case, so that info breakpoints can show
        // it beside the line.
        if (!lineNumber(where)) breakpoint(made)->function = toLower(fromUtf8(where));
        out_ << (temporary ? "Temporary breakpoint " : "Breakpoint ") << made << " at line "
             << *line;
        if (const std::optional<std::uint32_t> asked = lineNumber(where); asked && *asked != *line)
            out_ << " (line " << *asked << " has no code)";
        if (!lineNumber(where)) out_ << " (" << where << ")";
        if (!condition.empty()) out_ << " if " << condition;
        out_ << ".\n";
    }

    void changePoints(const Command& command) {
        const std::string verb = command.info->name;
        std::vector<int> numbers;
        // No argument means all breakpoints and watchpoints. Their numbers are copied first, so
        // that deleting in the loop below does not disturb a list being walked.
        if (command.argument.empty()) {
            for (const Breakpoint& point : breakpointList())
                numbers.push_back(point.number);
            for (const Watchpoint& point : watchpointList())
                numbers.push_back(point.number);
            if (numbers.empty()) out_ << "No breakpoints or watchpoints.\n";
        }
        // All words are read before anything is changed, so one that is not a number stops the
        // command with nothing done. A number that belongs to nothing is only reported below, and
        // the rest are still handled.
        for (const std::string& word : words(command.argument)) {
            const std::optional<std::uint32_t> which = number(word);
            if (!which) {
                out_ << "Not a breakpoint's number: " << word << '\n';
                return;
            }
            numbers.push_back(static_cast<int>(*which));
        }
        for (const int which : numbers) {
            // Looked up anew in each turn, as a deletion just before may have changed the lists. A
            // number may belong to a breakpoint or to a watchpoint, so both are asked, and
            // deleteBreakpoint serves for either.
            Breakpoint* point = breakpoint(which);
            Watchpoint* watch = watchpoint(which);
            if (point == nullptr && watch == nullptr) {
                out_ << "No breakpoint " << which << ".\n";
                continue;
            }
            if (verb == "delete") {
                deleteBreakpoint(which);
                out_ << "Deleted " << (point != nullptr ? "breakpoint " : "watchpoint ") << which
                     << ".\n";
                continue;
            }
            const bool on = verb == "enable";
            if (point != nullptr) point->enabled = on;
            if (watch != nullptr) watch->enabled = on;
            breakpointsChanged();
            out_ << (on ? "Enabled " : "Disabled ")
                 << (point != nullptr ? "breakpoint " : "watchpoint ") << which << ".\n";
        }
    }

    void infoBreakpoints() {
        if (breakpointList().empty() && watchpointList().empty()) {
            out_ << "No breakpoints or watchpoints.\n";
            return;
        }
        out_ << "Num  Type        Disp  Enb  Where\n";
        // Both lists are turned into text with their numbers first, so that the sort below can mix
        // them into one table in order of number. Extra lines about conditions and hits are part
        // of the row's text and move with it.
        std::vector<std::pair<int, std::string>> rows;
        for (const Breakpoint& point : breakpointList()) {
            std::string row =
                std::string(point.temporary ? "breakpoint  del   " : "breakpoint  keep  ") +
                (point.enabled ? "y    " : "n    ") + "line " + std::to_string(point.line);
            if (!point.function.empty()) row += " (" + toUtf8(point.function) + ")";
            if (!point.condition.empty())
                row += "\n        pauses where " + toUtf8(point.condition);
            if (point.hits > 0)
                row += "\n        hit " + std::to_string(point.hits) + " time" +
                       (point.hits == 1 ? "" : "s");
            // Shown only while there are hits left to pass over; the comparison also keeps the
            // subtraction from going below zero.
            if (point.ignoreCount > point.hits)
                row += "\n        passes over " + std::to_string(point.ignoreCount - point.hits) +
                       " more hits";
            rows.emplace_back(point.number, row);
        }
        for (const Watchpoint& point : watchpointList()) {
            std::string row = std::string("watchpoint  keep  ") +
                              (point.enabled ? "y    " : "n    ") + toUtf8(point.expression);
            if (!point.function.empty()) row += " (in " + toUtf8(point.function) + ")";
            if (point.hits > 0)
                row += "\n        hit " + std::to_string(point.hits) + " time" +
                       (point.hits == 1 ? "" : "s");
            rows.emplace_back(point.number, row);
        }
        std::sort(rows.begin(), rows.end());
        for (const auto& [which, row] : rows) {
            std::string numberText = std::to_string(which);
            // Pads the number to the width of the "Num  " heading. Taking the larger size means
            // that a number of more than five digits is not cut off.
            numberText.resize(std::max<std::size_t>(numberText.size(), 5), ' ');
            out_ << numberText << row << '\n';
        }
    }

    void infoHistory() {
        const HistoryReach reach = history();
        if (!reach.on) {
            out_ << "The history is off; record turns it on.\n";
            return;
        }
        out_ << "The history is on: " << megabytes(reach.bytes) << " of " << megabytes(reach.budget)
             << " in " << reach.snapshots << " snapshot" << (reach.snapshots == 1 ? "" : "s")
             << ".\n";
        // Without a snapshot there is no oldest point to name, so this part is left out.
        if (reach.snapshots > 0)
            out_ << "The run can go back to instruction " << reach.oldest << " (line "
                 << reach.oldestLine << "); it has reached instruction " << reach.furthest << ".\n";
    }

    void record(const std::string& argument) {
        const std::vector<std::string> parts = words(argument);
        if (parts.empty()) {
            // The present budget is passed along, so that turning the history on or off does not
            // undo an earlier record size.
            setHistory(true, history().budget);
            out_ << "The history is on (" << megabytes(history().budget) << ").\n";
        } else if (parts[0] == "stop" || parts[0] == "off") {
            setHistory(false, history().budget);
            out_ << "The history is off.\n";
        } else if (parts[0] == "size" && parts.size() == 2 && number(parts[1]) &&
                   *number(parts[1]) > 0) {
            // Changes the limit and leaves the history on or off as it was. The number is widened
            // before multiplying: 4096 MB is 4294967296 bytes, one more than 32 bits can hold.
            setHistory(history().on, std::size_t{*number(parts[1])} * 1024 * 1024);
            out_ << "The history may hold " << megabytes(history().budget) << ".\n";
        } else {
            out_ << "record takes nothing, stop, or size MB.\n";
        }
    }

    void help(const std::string& argument) {
        if (argument.empty()) {
            out_ << "Commands (unique prefixes work too):\n";
            for (const CommandInfo& info : kCommands) {
                std::string usage = info.usage;
                // Brings the summaries into one column at 36 characters. A longer usage text
                // pushes its own summary further right but keeps at least two spaces before it.
                usage.resize(std::max<std::size_t>(usage.size() + 2, 36), ' ');
                out_ << "  " << usage << info.summary << '\n';
            }
            out_ << "Enter on an empty line repeats the last next, step or continue; Ctrl-C "
                    "pauses a running program.\n";
            return;
        }
        std::string error;
        // Finds the command as the prompt would, so "help s" explains step, and an ambiguous
        // prefix gets the same message as when typed alone.
        const CommandInfo* info = findCommand(argument, error);
        if (info == nullptr) {
            out_ << error << '\n';
            return;
        }
        out_ << info->usage << ": " << info->summary << ".\n";
        if (*info->aliases != '\0') out_ << "Short forms: " << info->aliases << ".\n";
        if (*info->details != '\0') out_ << info->details << '\n';
    }

    // One line for each value, without children; print is the way to see an array's elements.
    void printList(const std::vector<DebugValue>& values, const char* none) {
        if (values.empty()) out_ << none << '\n';
        for (const DebugValue& value : values)
            out_ << headLine(value) << '\n';
    }

    void listCommand(const std::string& argument, std::uint32_t current) {
        if (argument.empty()) {
            list(listNext_ == 0 ? kListReach + 1 : listNext_ + kListReach, current);
            return;
        }
        std::optional<std::uint32_t> line = lineNumber(argument);
        if (!line) {
            // functionLine gives 0 for an unknown name, so line always holds a value after this
            // and is tested against 0 instead.
            line = functionLine(*session_.image(), fromUtf8(argument));
            if (*line == 0) {
                out_ << "No function " << argument << " and not a line number.\n";
                return;
            }
        }
        if (*line > lines_.size()) {
            out_ << "Line " << *line << " is past the end: the program has " << lines_.size()
                 << " lines.\n";
            return;
        }
        list(*line, current);
    }

    // Lines around centre; "=>" marks the current line, "*" a breakpoint.
    void list(std::uint32_t centre, std::uint32_t current) {
        const std::uint32_t first = centre > kListReach ? centre - kListReach : 1;
        // Reached when a bare list goes on after the last line. With 20 lines, listNext_ is 21 and
        // so is first. listNext_ is left as it is, so asking again gives the same answer.
        if (first > lines_.size()) {
            out_ << "Line " << first << " is past the end: the program has " << lines_.size()
                 << " lines.\n";
            return;
        }
        std::uint32_t line = first;
        for (; line <= centre + kListReach && line <= lines_.size(); ++line)
            printSourceLine(line, current);
        // The loop leaves line one past the last line shown, which is where a bare list continues.
        listNext_ = line;
    }

    void printSourceLine(std::uint32_t line, std::uint32_t current) {
        // Quietly prints nothing for a line outside the source, so callers can pass a frame's line
        // without checking it. Lines count from 1 but lines_ from 0, hence the subtraction below.
        if (line == 0 || line > lines_.size()) return;
        out_ << (line == current ? "=>" : "  ") << toUtf8(padLeft(decimal(line), 5))
             << (hasBreakpoint(line) ? " * " : "   ") << toUtf8(lines_[line - 1]) << '\n';
    }

    void unknown(const Command& command) {
        if (!command.error.empty())
            out_ << command.error << '\n';
        else
            out_ << "Unknown command: " << command.word << ". help lists the commands.\n";
    }

    Session& session_;
    const std::vector<Text>& lines_;
    std::ostream& out_;
    std::unique_ptr<LineReader> reader_;
    // Shared with the watcher's thread, which reads it at each Ctrl-C; this class alone writes it.
    // That is why it is atomic.
    std::atomic<bool> running_{false};
    // Declared after running_ and reader_, so it is destroyed before them. Its destructor joins
    // the watcher, which must not read running_ once that is gone.
    std::unique_ptr<InterruptWatch> interrupts_;
    bool quit_ = false;
    std::size_t frame_ = 0;       // the frame print and locals read
    std::uint32_t listNext_ = 0;  // the line a bare list goes on from
    std::string repeat_;          // what Enter on an empty line repeats
    // Each display's number and its expression as typed. The list belongs to the console and not
    // to a run, so displays stay when the program is run again.
    std::vector<std::pair<int, std::string>> displays_;
    int nextDisplay_ = 1;
    int status_ = kExitOk;
};

}  // namespace

// Splits the source into lines without their ends, so that line N is element N - 1. "\n", "\r" and
// "\r\n" each end one line.
std::vector<Text> sourceLinesOf(TextView text) {
    std::vector<Text> lines;
    Text line;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        if (unit != u'\r' && unit != u'\n') {
            line += unit;
            continue;
        }
        // Steps over the second half of "\r\n"; otherwise it would count as an empty line, and all
        // later line numbers would be off.
        if (unit == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n') ++index;
        lines.push_back(std::move(line));
        // A string that was moved from has unspecified contents, so it is cleared before the next
        // line is built in it.
        line.clear();
    }
    // Keeps a last line that has no line end. Text that does end with one adds nothing here, so
    // "a\n" is one line and not two.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The console lives for this call only. Its end saves the typed history and gives back the signal
// settings, if a terminal was used. session, sourceLines and both streams are held by reference
// while it lasts.
int debugConsole(Session& session, const std::vector<Text>& sourceLines, std::istream& commands,
                 std::ostream& out, bool echo) {
    Console console(session, sourceLines, commands, out, echo);
    return console.run();
}

}  // namespace qz
