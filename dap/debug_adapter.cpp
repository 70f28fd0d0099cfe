// The debug adapter: the protocol's requests on the reading thread, the program on a run thread
// that the debugger pauses; while it is paused, the reading thread hands it the work that needs
// the paused run's view and waits for the answer.
#include "dap/debug_adapter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "machine/debugger.h"
#include "rpc/channel.h"
#include "rpc/json_rpc.h"
#include "session/session.h"

namespace qz::dap {

using rpc::Json;

namespace {

// The one thread the protocol sees.
constexpr int kThreadId = 1;
// The exit codes the adapter reports: the driver's statuses for a run.
constexpr int kExitEnded = 0;
// Reported for a run whose result has any status other than kRunEnded, a stop asked for by the
// client included.
constexpr int kExitStopped = 3;

// Lines go to the client as output events as they come, all but the last one added: the run's
// last line is its timing line, left out when the run ends, as the driver leaves it out. A
// pause sends the held line too, since the run goes on after it.
class EventList : public OutputList {
  public:
    using Emit = std::function<void(const Text& line)>;
    explicit EventList(Emit emit) : emit_(std::move(emit)) {}

    // Adding a line sends the one before it: after A, B and C, the client has A and B, C is held
    // and count() is 3. The last line goes out only through flush().
    void addLine(TextView text, int) override {
        flush();
        held_ = Text(text);
        ++count_;
    }
    int count() const override { return count_; }
    // Only the held line can be read back; lines already sent are not stored, so their indexes
    // answer an empty text.
    Text line(int index) const override {
        return index == count_ - 1 ? held_.value_or(Text()) : Text();
    }
    // A line can change only while it is held. Once it has gone to the client the call does
    // nothing.
    void setLine(int index, TextView text) override {
        if (index == count_ - 1 && held_) held_ = Text(text);
    }
    void makeCurrent(int) override {}

    // Leaves count_ alone, so indexes go on counting the lines that were sent. A second flush with
    // nothing held sends nothing.
    void flush() {
        if (held_) emit_(*held_);
        held_.reset();
    }
    void dropHeld() { held_.reset(); }
    // The first line a process's program output adds is an empty one of the Debug list's own.
    void skipFirstEmpty() { skipFirst_ = true; }
    // The flag falls at the first line whether or not that line is empty, so an empty line the
    // program prints later still reaches the client.
    bool takesFirstEmpty(const Text& line) {
        const bool skip = skipFirst_ && line.empty();
        skipFirst_ = false;
        return skip;
    }

  private:
    Emit emit_;
    std::optional<Text> held_;
    int count_ = 0;
    bool skipFirst_ = false;
};

}  // namespace

// The engine calls pause() on this object from the run thread, which then stays inside that call,
// serving tasks, until an action or a stop request lets it go. The handlers run on the reading
// thread and reach the paused run through whilePaused(), resume() and change().
struct DebugAdapter::State : Debugger {
    explicit State(Send sendBody)
        : send(std::move(sendBody)),
          output([this](const Text& line) { emitOutput("console", line); }),
          debug([this](const Text& line) {
              if (!debug.takesFirstEmpty(line)) emitOutput("stdout", line);
          }),
          session(output, debug) {
        session.options().set(Options::kWait, 0);
        session.options().set(Options::kCodeListing, 0);
        session.keepListingText(false);
        session.keepSyntax(false);
        debug.skipFirstEmpty();
    }

    // ---- sending ----
    void sendMessage(Json message) {
        // Both threads send, so numbering and writing share one lock; otherwise a message with a
        // higher seq could go out before a lower one. pause() calls this with pauseMutex held, so
        // code under sendMutex must not take pauseMutex.
        const std::lock_guard<std::mutex> lock(sendMutex);
        message["seq"] = ++seq;
        send(rpc::serialize(message));
    }
    void event(const std::string& name, Json body = Json::object()) {
        sendMessage({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
    }
    // A request's seq and command as an answer repeats them; what is not a number or a text is
    // answered as 0 and "".
    static Json seqOf(const Json& request) {
        const auto seq = request.is_object() ? request.find("seq") : request.end();
        return seq != request.end() && seq->is_number_integer() ? *seq : Json(0);
    }
    static Json commandOf(const Json& request) {
        const auto command = request.is_object() ? request.find("command") : request.end();
        return command != request.end() && command->is_string() ? *command : Json("");
    }
    void respond(const Json& request, Json body = Json::object()) {
        sendMessage({{"type", "response"},
                     {"request_seq", seqOf(request)},
                     {"success", true},
                     {"command", commandOf(request)},
                     {"body", std::move(body)}});
    }
    // The text goes out twice, as the answer's message and as the format of the error object in
    // its body. A null request, as receive() passes for an unreadable message, is answered with
    // request_seq 0 and an empty command.
    void fail(const Json& request, const std::string& message) {
        sendMessage({{"type", "response"},
                     {"request_seq", seqOf(request)},
                     {"success", false},
                     {"command", commandOf(request)},
                     {"message", message},
                     {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
    }
    void emitOutput(const char* category, const Text& line) {
        event("output", {{"category", category}, {"output", toUtf8(line) + "\n"}});
    }

    // ---- the paused run (on the run thread) ----
    DebugAction pause(const DebugView& view) override {
        // Both flags are taken before the changes are applied. A change that arrives in between is
        // applied below and leaves its flag set, which costs at most one more pause; clearing the
        // flag afterwards could lose the pause a later change needs.
        const bool asked = pauseAsked.exchange(false);
        const bool forChanges = changesWaiting.exchange(false);
        applyChanges();
        // A pause made only to take breakpoint changes goes on at once, unseen; the engine
        // rereads its breakpoints as it resumes.
        if (view.reason() == PauseReason::Interrupted && forChanges && !asked)
            return DebugAction::Continue;
        // Held lines go out before the stopped event, so the client has the output up to this
        // point when it shows the pause.
        debug.flush();
        output.flush();
        Json body{{"threadId", kThreadId}, {"allThreadsStopped", true}};
        switch (view.reason()) {
            case PauseReason::Breakpoint: {
                const int number = view.breakpointNumber();
                body["reason"] =
                    isFunctionBreakpoint(number) ? "function breakpoint" : "breakpoint";
                // A breakpoint number of 0 names no breakpoint, so the ids are left out instead of
                // sending one that does not exist.
                if (number != 0) body["hitBreakpointIds"] = {number};
                break;
            }
            case PauseReason::Step:
                // With stopOnEntry, startRun begins with StepInto, so the first pause arrives as a
                // step; only that one is reported as the entry.
                body["reason"] = firstPause && stopOnEntry ? "entry" : "step";
                break;
            case PauseReason::Stopped:
                body["reason"] = "exception";
                body["description"] = "Run stopped: " + toUtf8(view.stopReason());
                body["text"] = toUtf8(view.stopReason());
                break;
            case PauseReason::Watchpoint:
            case PauseReason::OutOfScope: body["reason"] = "data breakpoint"; break;
            case PauseReason::Interrupted: body["reason"] = "pause"; break;
            // Reached when going back finds no older state; the client sees an ordinary step with
            // a description of why it ended there.
            case PauseReason::HistoryStart:
                body["reason"] = "step";
                body["description"] = "The oldest point the history keeps";
                break;
        }
        // Cleared only here, behind the early return above: a pause made just for breakpoint
        // changes does not use up the entry pause.
        firstPause = false;
        std::unique_lock<std::mutex> lock(pauseMutex);
        // Set before the stopped event goes out, so a request the client sends on hearing it finds
        // the run paused. The lock is held until the wait below, so such a request cannot slip in
        // halfway.
        paused = true;
        // References handed out at an earlier pause end here, and numbering starts again at 1.
        containers.clear();
        event("stopped", body);
        for (;;) {
            pauseChanged.wait(lock,
                              [&] { return !tasks.empty() || resumeAction || stopRequested; });
            // Waiting tasks are served before the loop is left, even when a resume or stop has
            // come in, because a whilePaused() caller blocks until its task has run.
            if (tasks.empty()) break;
            std::function<void(const DebugView&)> task = std::move(tasks.front());
            tasks.pop_front();
            // The mutex is released while the task runs: applyChanges() and the end of a
            // whilePaused() task both lock it, and it is not recursive.
            lock.unlock();
            applyChanges();
            task(view);
            lock.lock();
        }
        // With no task and no action left, the loop can only have ended for a stop request. If
        // both are set the action wins, and the stop takes effect at the run's next poll or pause.
        const DebugAction action = resumeAction.value_or(DebugAction::Stop);
        resumeAction.reset();
        paused = false;
        return action;
    }

    // Runs work with the paused run's view and returns its answer; nothing while it runs.
    std::optional<Json> whilePaused(const std::function<Json(const DebugView&)>& work) {
        std::unique_lock<std::mutex> lock(pauseMutex);
        // Checked under the mutex, so work is queued only while the run thread is still in its
        // loop. A run already told to resume or stop counts as not paused, although paused stays
        // true until the thread wakes.
        if (!paused || resumeAction || stopRequested) return std::nullopt;
        std::optional<Json> answer;
        bool done = false;
        // The task refers to locals of this call, which is sound only because the caller waits for
        // done before it returns.
        tasks.push_back([&](const DebugView& view) {
            Json result = work(view);
            // Locked only after work has finished, so a slow evaluation does not hold the mutex.
            // done is set under it, so the waiting caller cannot miss the wake-up.
            const std::lock_guard<std::mutex> relock(pauseMutex);
            answer = std::move(result);
            done = true;
            pauseChanged.notify_all();
        });
        pauseChanged.notify_all();
        pauseChanged.wait(lock, [&] { return done; });
        return answer;
    }

    // Only the reading thread resumes a run, so a run it finds resumable stays so until it does.
    bool resumable() {
        const std::lock_guard<std::mutex> lock(pauseMutex);
        return paused && !resumeAction && !stopRequested;
    }
    // Only records the action; the run thread takes it up in pause() and clears both it and
    // paused. Until then a second resume is refused, so one pause takes one action.
    bool resume(DebugAction action) {
        const std::lock_guard<std::mutex> lock(pauseMutex);
        if (!paused || resumeAction || stopRequested) return false;
        resumeAction = action;
        pauseChanged.notify_all();
        return true;
    }

    // ---- breakpoints: changed on the run thread only, at a pause ----
    // Applies change at once when no run is going, else at the run's next pause.
    void change(std::function<void()> work) {
        // With no run thread there is nobody to share the breakpoints with, so the work is done on
        // the spot. This is how breakpoints sent before configurationDone get in.
        if (!running) return work();
        const std::lock_guard<std::mutex> lock(pauseMutex);
        changes.push_back(std::move(work));
        // A paused run takes the change with the next request it serves; a running one pauses
        // for it, since the engine rereads its breakpoints only at a pause.
        if (paused) {
            // The empty task only wakes the loop in pause(), which applies waiting changes before
            // each task it runs.
            tasks.push_back([](const DebugView&) {});
            pauseChanged.notify_all();
        } else {
            // Set before the interrupt, so that pause() can tell this pause from one the user
            // asked for.
            changesWaiting = true;
            interrupt();
        }
    }
    void applyChanges() {
        std::deque<std::function<void()>> taken;
        {
            const std::lock_guard<std::mutex> lock(pauseMutex);
            // The queue is swapped out under the lock and worked off without it, in the order the
            // changes came. Changes queued meanwhile wait for the next call.
            taken.swap(changes);
        }
        for (const std::function<void()>& work : taken)
            work();
    }
    bool isFunctionBreakpoint(int number) const {
        return std::find(functionBreakpoints.begin(), functionBreakpoints.end(), number) !=
               functionBreakpoints.end();
    }

    // ---- variables: references live for one pause ----
    // A container's values, the frame they are seen from and the name that reaches them: an
    // element of a is a(k); a scope's variables have none; representations cannot be set.
    struct Container {
        std::vector<DebugValue> values;
        std::size_t frame = 0;
        Text holder;
        bool settable = true;
    };
    // Returns the container's index plus one: the first kept in a pause is 1. That leaves 0 free
    // to mean a value with nothing to expand.
    int keep(std::vector<DebugValue> values, std::size_t frame, Text holder = {},
             bool settable = true) {
        containers.push_back(Container{std::move(values), frame, std::move(holder), settable});
        return static_cast<int>(containers.size());
    }
    // The target an assignment names for a value of container: "[k]" of a is a(k).
    static std::optional<Text> targetOf(const Container& container, const Text& name) {
        if (!container.settable) return std::nullopt;
        if (container.holder.empty()) return name;
        // With holder a, "[3]" passes the test and substr(1, 1) gives 3, so the target is a(3).
        // "[]" is too short, and a name without brackets is no element; both have no target.
        if (name.size() < 3 || name.front() != u'[' || name.back() != u']') return std::nullopt;
        return container.holder + u"(" + name.substr(1, name.size() - 2) + u")";
    }
    // A scalar's three representations, each shown as a value of its own type.
    static std::vector<DebugValue> representations(const DebugValue& value) {
        std::vector<DebugValue> shown(3);
        shown[0].name = shown[0].type = u"integer";
        shown[0].integer = value.integer;
        shown[0].flags = kFlagInteger;
        shown[1].name = shown[1].type = u"float";
        shown[1].real = value.real;
        shown[1].flags = kFlagFloat;
        shown[2].name = shown[2].type = u"string";
        shown[2].text = value.text;
        shown[2].flags = kFlagString;
        // Each of the three is a plain value. Left set, the flag would let variable() offer the
        // same three again below each one, without end.
        for (DebugValue& representation : shown)
            representation.hasRepresentations = false;
        return shown;
    }
    // May add a container to the list, so a caller must not hold a reference into containers
    // across this call. Children win over representations, and only an array's children can be
    // set. An array without children gets reference 0, not representations.
    Json variable(const DebugValue& value, std::size_t frame) {
        int reference = 0;
        if (!value.children.empty())
            reference = keep(value.children, frame, value.name, (value.flags & kFlagArray) != 0);
        else if (value.hasRepresentations && (value.flags & kFlagArray) == 0)
            reference = keep(representations(value), frame, {}, false);
        return Json{{"name", toUtf8(value.name)},
                    {"value", toUtf8(value.summary())},
                    {"type", toUtf8(value.type)},
                    {"variablesReference", reference}};
    }

    // ---- the run (on the run thread) ----
    void startRun() {
        setStartAction(stopOnEntry ? DebugAction::StepInto : DebugAction::Continue);
        // Stepping back needs the run's history, kept within the engine's default budget.
        setHistory(true);
        // Set before the thread starts, so a breakpoint request arriving right after
        // configurationDone is queued for the run thread instead of changing the breakpoints
        // beside it.
        running = true;
        runner = std::thread([this] {
            const RunResult result = session.run(
                [this]() -> std::optional<Text> {
                    // The engine polls this function during the run: a text stops the run with
                    // that reason, nothing lets it go on. It is how a stop reaches a program that
                    // never pauses.
                    if (stopRequested) return Text(u"stopped by the user");
                    // The engine forgets an interrupt made before the run began: ask again.
                    if (pauseAsked || changesWaiting) interrupt();
                    return std::nullopt;
                },
                maxSteps, noDebug ? nullptr : this);
            // Only a run that ended by itself loses its last held line. After any other status
            // that line is sent like the rest.
            if (result.status == kRunEnded) debug.dropHeld();
            debug.flush();
            output.flush();
            // Comes after both flushes, so all output is out before the client hears of the exit:
            // code 0 for kRunEnded, 3 otherwise.
            event("exited", {{"exitCode", result.status == kRunEnded ? kExitEnded : kExitStopped}});
            event("terminated");
            running = false;
        });
    }
    // Ends the run at its next pause or poll, whichever comes first.
    void requestStop() {
        const std::lock_guard<std::mutex> lock(pauseMutex);
        // The flag is atomic for the poll, which reads it without the lock, but it is set under
        // the mutex so that pause() cannot test its condition, miss the change and then sleep
        // through the notification.
        stopRequested = true;
        pauseChanged.notify_all();
    }
    void endRun() {
        // Stop first, then join: a paused run waits for this very thread and would never end
        // otherwise. With no run started, or one already joined, only the flag is set.
        requestStop();
        if (runner.joinable()) runner.join();
    }

    Send send;
    std::mutex sendMutex;
    int seq = 0;
    EventList output;
    EventList debug;
    // Built from output and debug, so it has to stay declared after them: members are made in the
    // order of declaration and destroyed in reverse.
    Session session;

    std::string program;
    bool launched = false;
    bool configured = false;
    bool stopOnEntry = false;
    bool noDebug = false;  // "Run Without Debugging": no breakpoints, no pauses
    std::uint64_t maxSteps = 0;
    bool firstPause = true;
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> pauseAsked = false;
    std::atomic<bool> changesWaiting = false;
    std::atomic<bool> running = false;
    std::thread runner;
    bool disconnected = false;

    // Guards paused, resumeAction, tasks and changes. The containers need no lock because only the
    // run thread, during a pause, touches them.
    std::mutex pauseMutex;
    std::condition_variable pauseChanged;
    bool paused = false;
    std::optional<DebugAction> resumeAction;
    std::deque<std::function<void(const DebugView&)>> tasks;
    std::vector<Container> containers;
    std::deque<std::function<void()>> changes;
    std::vector<int> lineBreakpoints;
    std::vector<int> functionBreakpoints;
};

namespace {

using State = DebugAdapter::State;
using Handler = void (*)(State&, const Json& request, const Json& arguments);

// Each entry promises something the handlers serve; supportsStepBack, for one, covers both
// stepBack and reverseContinue. A request promised here but absent from handlers() would be
// answered as unknown.
Json capabilities() {
    return Json{
        {"supportsConfigurationDoneRequest", true},
        {"supportsEvaluateForHovers", true},
        {"supportsTerminateRequest", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsSetVariable", true},
        {"supportsStepBack", true},
    };
}

// A hit condition as the engine counts hits: "N", ">= N" pause from the Nth hit on, "> N" after
// it; the hits passed over, or nothing for another form.
std::optional<std::uint64_t> ignoredHits(const std::string& condition) {
    std::string_view text = condition;
    const auto skipBlanks = [&] {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    };
    skipBlanks();
    // How much is taken off N: "5" and ">= 5" pass over 4 hits and pause at the fifth, while "> 5"
    // sets this to 0, passes over 5 and pauses at the sixth.
    std::uint64_t after = 1;
    if (text.starts_with(">=")) {
        text.remove_prefix(2);
    } else if (text.starts_with(">")) {
        text.remove_prefix(1);
        after = 0;
    }
    skipBlanks();
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint64_t count = 0;
    // Digits must fill the whole rest of the text: "5x" leaves a remainder, "-1" does not parse as
    // unsigned, and a number too large for 64 bits gives an error. All are refused.
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || rest != text.data() + text.size())
        return std::nullopt;
    // "0" and ">= 0" are refused, since there is no hit before the first and the subtraction would
    // wrap; "> 0" passes and ignores none.
    if (count < after) return std::nullopt;
    return count - after;
}

// Adds the breakpoints of the request's list, numbers into numbers; line gives the line each
// one holds at (0 for none) and add the number the engine gave it. Answers their list.
Json addBreakpoints(State& state, const Json& list, std::vector<int>& numbers,
                    const std::function<std::uint32_t(const Json&)>& line,
                    const std::function<int(const Json&, std::uint32_t, Text)>& add) {
    Json answered = Json::array();
    std::vector<std::function<void()>> additions;
    for (const Json& asked : list) {
        // Called at once on the reading thread, so a missing field throws here, before anything is
        // queued, and receive() reports it as bad arguments.
        const std::uint32_t used = line(asked);
        Json breakpoint{{"verified", used != 0}};
        if (used != 0) breakpoint["line"] = used;
        // Starts at 0, so a breakpoint without a hit condition pauses at its first hit. Only a
        // condition that cannot be read empties it.
        std::optional<std::uint64_t> ignored = 0;
        if (const auto hits = asked.find("hitCondition"); hits != asked.end() && hits->is_string())
            ignored = ignoredHits(hits->get<std::string>());
        if (used == 0) {
            breakpoint["message"] = "No code there";
        } else if (!ignored) {
            breakpoint["verified"] = false;
            breakpoint["message"] = "A hit count is N, >= N or > N";
        } else {
            // The engine numbers breakpoints in order: this one gets the next number.
            Text condition = fromUtf8(asked.value("condition", std::string()));
            // Captures copies of what belongs to this request, because the addition may run after
            // the request has been answered. state and numbers are references to what lives as
            // long as the adapter.
            additions.push_back([&state, &numbers, add, asked, used, condition, skip = *ignored] {
                const int number = add(asked, used, condition);
                // Number 0 means nothing was added, so it is neither recorded for later deletion
                // nor given an ignore count.
                if (number == 0) return;
                numbers.push_back(number);
                if (Breakpoint* added = state.breakpoint(number)) added->ignoreCount = skip;
                state.breakpointsChanged();
            });
        }
        answered.push_back(std::move(breakpoint));
    }
    // The numbers are the run thread's while a run goes: only the change reads and writes them.
    state.change([&state, &numbers, additions] {
        // A request carries the full list of its kind, so the earlier ones go first. Line and
        // function breakpoints keep separate number lists; replacing one kind leaves the other in
        // place.
        for (const int number : numbers)
            state.deleteBreakpoint(number);
        numbers.clear();
        for (const std::function<void()>& addition : additions)
            addition();
        state.breakpointsChanged();
    });
    return answered;
}

void initialize(State& state, const Json& request, const Json&) {
    state.respond(request, capabilities());
}

void launch(State& state, const Json& request, const Json& arguments) {
    if (state.launched) return state.fail(request, "A program is already launched");
    // Required: a missing or non-text program throws, and receive() answers it as bad arguments.
    // The options below fall back to their defaults when absent.
    state.program = arguments.at("program").get<std::string>();
    state.stopOnEntry = arguments.value("stopOnEntry", false);
    state.noDebug = arguments.value("noDebug", false);
    state.maxSteps = arguments.value("maxSteps", std::uint64_t{0});
    if (const auto cwd = arguments.find("cwd"); cwd != arguments.end() && cwd->is_string()) {
        std::error_code failed;
        // Done before loading, so a relative program path is resolved against the new directory,
        // as is the path stackTrace reports later.
        std::filesystem::current_path(cwd->get<std::string>(), failed);
        if (failed) return state.fail(request, "Cannot enter " + cwd->get<std::string>());
    }
    const int loaded = state.session.loadFile(state.program);
    if (loaded != 0)
        return state.fail(
            request,
            (loaded == kInvalidFile ? "Invalid file: " : "Could not open file: ") + state.program);
    if (state.session.build() != 0) {
        // The build's held last line is sent before the error text, so the client sees them in
        // order.
        state.output.flush();
        const std::string message = toUtf8(state.session.diagnostic().message);
        state.event("output", {{"category", "stderr"}, {"output", message + "\n"}});
        return state.fail(request, message);
    }
    state.output.flush();
    // Set only once loading and building have succeeded, so a client whose launch failed can send
    // another one.
    state.launched = true;
    state.respond(request);
    // The client sends its breakpoints once it hears this; they need the built program.
    state.event("initialized");
}

void setBreakpoints(State& state, const Json& request, const Json& arguments) {
    const CodeImage* image = state.session.image();
    const Json answered = addBreakpoints(
        state, arguments.value("breakpoints", Json::array()), state.lineBreakpoints,
        [&](const Json& asked) {
            const auto line = asked.at("line").get<std::uint32_t>();
            // The answer can name a later line than was asked for, and the breakpoint is added at
            // that line. Without an image the result is 0, which addBreakpoints answers as
            // unverified.
            return image == nullptr ? 0 : firstCodeLine(*image, line);
        },
        [&state](const Json&, std::uint32_t used, Text condition) {
            return state.addBreakpoint(used, std::move(condition));
        });
    state.respond(request, {{"breakpoints", answered}});
}

void setFunctionBreakpoints(State& state, const Json& request, const Json& arguments) {
    const CodeImage* image = state.session.image();
    const Json answered = addBreakpoints(
        state, arguments.value("breakpoints", Json::array()), state.functionBreakpoints,
        [&](const Json& asked) {
            // The name is read here as well as in the adding function below. This reading comes
            // first, on the reading thread, so a missing name fails the request and not the run.
            const Text name = fromUtf8(asked.at("name").get<std::string>());
            return image == nullptr ? 0 : functionLine(*image, name);
        },
        [&state](const Json& asked, std::uint32_t, Text condition) {
            const Text name = fromUtf8(asked.at("name").get<std::string>());
            return state.addFunctionBreakpoint(*state.session.image(), name, std::move(condition));
        });
    state.respond(request, {{"breakpoints", answered}});
}

void configurationDone(State& state, const Json& request, const Json&) {
    state.respond(request);
    // Needs a built program, and starts it once: a second start would assign to a runner that may
    // still be joinable, which ends the process.
    if (!state.launched || state.configured) return;
    state.configured = true;
    state.startRun();
}

void threads(State& state, const Json& request, const Json&) {
    state.respond(request, {{"threads", {{{"id", kThreadId}, {"name", "main"}}}}});
}

// Carries work to the run thread and blocks the reading thread until the answer is back. A result
// with an "error" key becomes a failed answer, so a body meant as a success must not use that key.
void answerPaused(State& state, const Json& request,
                  const std::function<Json(const DebugView&)>& work) {
    std::optional<Json> answer = state.whilePaused(work);
    if (!answer) return state.fail(request, "The program is not paused");
    if (answer->contains("error"))
        return state.fail(request, (*answer)["error"].get<std::string>());
    state.respond(request, std::move(*answer));
}

void stackTrace(State& state, const Json& request, const Json&) {
    const std::string path = std::filesystem::absolute(state.program).string();
    answerPaused(state, request, [&](const DebugView& view) {
        Json frames = Json::array();
        // A frame's index in this list is the id the client sends back as frameId, which scopes
        // and evaluate pass straight to the view.
        const std::vector<DebugFrame> calls = view.frames();
        for (std::size_t index = 0; index < calls.size(); ++index)
            frames.push_back(
                {{"id", index},
                 {"name", toUtf8(calls[index].function)},
                 {"line", calls[index].line},
                 {"column", 1},
                 {"source",
                  {{"name", std::filesystem::path(path).filename().string()}, {"path", path}}}});
        return Json{{"stackFrames", frames}, {"totalFrames", calls.size()}};
    });
}

void scopes(State& state, const Json& request, const Json& arguments) {
    // Arguments are read before the work is handed over, here and in the handlers below, so a bad
    // one throws on the reading thread, where receive() catches it.
    const auto frame = arguments.at("frameId").get<std::size_t>();
    answerPaused(state, request, [&](const DebugView& view) {
        Json list = Json::array();
        // The last frame gets no Locals: with three frames, 0 and 1 list them and 2 shows Globals
        // alone. Written as frame + 1 so that an empty list does not wrap below zero.
        if (frame + 1 < view.frames().size())
            list.push_back({{"name", "Locals"},
                            {"presentationHint", "locals"},
                            {"variablesReference", state.keep(view.locals(frame), frame)},
                            {"expensive", false}});
        list.push_back({{"name", "Globals"},
                        {"variablesReference", state.keep(view.globals(), frame)},
                        {"expensive", false}});
        return Json{{"scopes", list}};
    });
}

void variables(State& state, const Json& request, const Json& arguments) {
    const auto reference = arguments.at("variablesReference").get<std::size_t>();
    answerPaused(state, request, [&](const DebugView&) {
        // References count from 1, so the size itself is still valid. One kept from an earlier
        // pause may be past the end of the current list and is refused.
        if (reference == 0 || reference > state.containers.size())
            return Json{{"error", "No such variables"}};
        // variable() may add containers: read a copy of this one.
        const State::Container container = state.containers[reference - 1];
        Json list = Json::array();
        for (const DebugValue& value : container.values)
            list.push_back(state.variable(value, container.frame));
        return Json{{"variables", list}};
    });
}

void evaluate(State& state, const Json& request, const Json& arguments) {
    const Text expression = fromUtf8(arguments.at("expression").get<std::string>());
    // Without a frameId the expression is read in frame 0, the first one stackTrace lists.
    const auto frame = arguments.value("frameId", std::size_t{0});
    answerPaused(state, request, [&](const DebugView& view) {
        const Evaluation evaluation = view.evaluate(expression, frame);
        if (!evaluation.value) return Json{{"error", toUtf8(evaluation.error)}};
        Json shown = state.variable(*evaluation.value, frame);
        return Json{{"result", shown["value"]},
                    {"type", shown["type"]},
                    {"variablesReference", shown["variablesReference"]}};
    });
}

void setVariable(State& state, const Json& request, const Json& arguments) {
    const auto reference = arguments.at("variablesReference").get<std::size_t>();
    const Text name = fromUtf8(arguments.at("name").get<std::string>());
    const Text value = fromUtf8(arguments.at("value").get<std::string>());
    answerPaused(state, request, [&](const DebugView& view) {
        if (reference == 0 || reference > state.containers.size())
            return Json{{"error", "No such variables"}};
        const State::Container& container = state.containers[reference - 1];
        const std::optional<Text> target = State::targetOf(container, name);
        if (!target) return Json{{"error", "This value cannot be set"}};
        // Copied out because variable() below may grow the list of containers and leave the
        // reference to this one dangling.
        const std::size_t frame = container.frame;
        if (const Text refused = view.assign(*target, value, frame); !refused.empty())
            return Json{{"error", toUtf8(refused)}};
        // The value is read back instead of echoing the client's text, so the answer shows what
        // the variable holds after the assignment.
        const Evaluation now = view.evaluate(*target, frame);
        if (!now.value) return Json{{"error", toUtf8(now.error)}};
        Json shown = state.variable(*now.value, frame);
        return Json{{"value", shown["value"]},
                    {"type", shown["type"]},
                    {"variablesReference", shown["variablesReference"]}};
    });
}

// The action is a template argument so that each instance is a plain function, as the Handler
// pointers in the table need; a lambda capturing the action would not fit.
template <DebugAction action>
void step(State& state, const Json& request, const Json&) {
    // The answer goes before the run moves, so that it comes before the next stopped event.
    if (!state.resumable()) return state.fail(request, "The program is not paused");
    if (action == DebugAction::Continue)
        state.respond(request, {{"allThreadsContinued", true}});
    else
        state.respond(request);
    state.resume(action);
}

void pause(State& state, const Json& request, const Json&) {
    // Answered before the interrupt, so the response precedes the stopped event. The answer is a
    // success even with no run going; then nothing else follows.
    state.respond(request);
    if (!state.running) return;
    // Set before the interrupt, so pause() reports the stop to the client even when a breakpoint
    // change is waiting too. startRun's poll also uses it to repeat an interrupt that came too
    // early.
    state.pauseAsked = true;
    state.interrupt();
}

void terminate(State& state, const Json& request, const Json&) {
    state.respond(request);
    state.requestStop();
    // A run that is going sends terminated itself as it ends, so this one is only for a client
    // that terminates without a run.
    if (!state.running) state.event("terminated");
}

void disconnect(State& state, const Json& request, const Json&) {
    // Waits for the run thread, so the run's last output and its exited and terminated events come
    // before this answer.
    state.endRun();
    state.disconnected = true;
    state.respond(request);
}

// The table is built at the first call and then shared. Its keys are views of string literals,
// which live as long as the process.
const std::unordered_map<std::string_view, Handler>& handlers() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"initialize", initialize},
        {"launch", launch},
        {"setBreakpoints", setBreakpoints},
        {"setFunctionBreakpoints", setFunctionBreakpoints},
        {"configurationDone", configurationDone},
        {"threads", threads},
        {"stackTrace", stackTrace},
        {"scopes", scopes},
        {"variables", variables},
        {"evaluate", evaluate},
        {"setVariable", setVariable},
        {"stepBack", step<DebugAction::ReverseStep>},
        {"reverseContinue", step<DebugAction::ReverseContinue>},
        {"continue", step<DebugAction::Continue>},
        {"next", step<DebugAction::StepOver>},
        {"stepIn", step<DebugAction::StepInto>},
        {"stepOut", step<DebugAction::StepOut>},
        {"pause", pause},
        {"terminate", terminate},
        {"disconnect", disconnect},
    };
    return table;
}

}  // namespace

DebugAdapter::DebugAdapter(Send send) : state_(std::make_unique<State>(std::move(send))) {}

DebugAdapter::~DebugAdapter() {
    // The run thread uses this State until it ends, and destroying a joinable std::thread ends the
    // process, so the run is stopped and joined before the members go.
    state_->endRun();
}

bool DebugAdapter::finished() const {
    return state_->disconnected;
}

void DebugAdapter::receive(const rpc::Frame& frame) {
    // There is no request to read a seq from, so the failure goes out with request_seq 0. Frames
    // of other statuses than these two are dropped without an answer.
    if (frame.status == rpc::FrameStatus::TooLarge)
        return state_->fail(Json(), "Message too large");
    if (frame.status != rpc::FrameStatus::Message) return;
    // Parsing is told not to throw; text that is not JSON comes back as a discarded value and is
    // answered as a failure.
    const Json request = Json::parse(frame.body, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return state_->fail(Json(), "Not a JSON object");
    const auto type = request.find("type");
    // Messages of any other type, or with none, are ignored without an answer.
    if (type == request.end() || *type != "request") return;
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string())
        return state_->fail(request, "No command");
    const auto handler = handlers().find(command->get<std::string>());
    if (handler == handlers().end())
        return state_->fail(request, "Unknown request: " + command->get<std::string>());
    const Json arguments = request.value("arguments", Json::object());
    try {
        // Anything but an object, such as an explicit null, becomes an empty one, so the handlers
        // can use find, value and at. A field they require then fails as a bad argument.
        handler->second(*state_, request, arguments.is_object() ? arguments : Json::object());
    } catch (const Json::exception& error) {
        state_->fail(request, std::string("Bad arguments: ") + error.what());
    }
}

int runDebugAdapter() {
    // Declared before the adapter and so destroyed after it: the adapter's destructor still joins
    // a run whose last events go through this writer.
    rpc::FrameWriter writer(STDOUT_FILENO);
    DebugAdapter adapter([&](const std::string& body) { writer.write(body); });
    rpc::readFrames(STDIN_FILENO, [&](const rpc::Frame& frame) {
        adapter.receive(frame);
        // Turns false once a disconnect has been served, which is the handler's last step after
        // ending the run.
        return !adapter.finished();
    });
    return 0;
}

}  // namespace qz::dap
