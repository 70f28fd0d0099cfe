// The debug adapter: the protocol's requests on the reading thread, the program on a run thread
// that the debugger pauses; while it is paused, the reading thread hands it the work that needs
// the paused run's view and waits for the answer.
#include "dap/debug_adapter.h"

#include <atomic>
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
constexpr int kExitStopped = 3;

// Lines go to the client as output events as they come, all but the last one added: the run's
// last line is its timing line, left out when the run ends, as the driver leaves it out. A
// pause sends the held line too, since the run goes on after it.
class EventList : public OutputList {
  public:
    using Emit = std::function<void(const Text& line)>;
    explicit EventList(Emit emit) : emit_(std::move(emit)) {}

    void addLine(TextView text, int) override {
        flush();
        held_ = Text(text);
        ++count_;
    }
    int count() const override { return count_; }
    Text line(int index) const override {
        return index == count_ - 1 ? held_.value_or(Text()) : Text();
    }
    void setLine(int index, TextView text) override {
        if (index == count_ - 1 && held_) held_ = Text(text);
    }
    void makeCurrent(int) override {}

    void flush() {
        if (held_) emit_(*held_);
        held_.reset();
    }
    void dropHeld() { held_.reset(); }
    // The first line a process's program output adds is an empty one of the Debug list's own.
    void skipFirstEmpty() { skipFirst_ = true; }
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
        debug.flush();
        output.flush();
        Json body{{"threadId", kThreadId}, {"allThreadsStopped", true}};
        switch (view.reason()) {
            case PauseReason::Breakpoint: body["reason"] = "breakpoint"; break;
            case PauseReason::Step:
                body["reason"] = firstPause && stopOnEntry ? "entry" : "step";
                break;
            case PauseReason::Stopped:
                body["reason"] = "exception";
                body["description"] = "Run stopped: " + toUtf8(view.stopReason());
                body["text"] = toUtf8(view.stopReason());
                break;
        }
        firstPause = false;
        std::unique_lock<std::mutex> lock(pauseMutex);
        paused = true;
        containers.clear();
        event("stopped", body);
        for (;;) {
            pauseChanged.wait(lock,
                              [&] { return !tasks.empty() || resumeAction || stopRequested; });
            if (tasks.empty()) break;
            std::function<void(const DebugView&)> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task(view);
            lock.lock();
        }
        const DebugAction action = resumeAction.value_or(DebugAction::Stop);
        resumeAction.reset();
        paused = false;
        return action;
    }

    // Runs work with the paused run's view and returns its answer; nothing while it runs.
    std::optional<Json> whilePaused(const std::function<Json(const DebugView&)>& work) {
        std::unique_lock<std::mutex> lock(pauseMutex);
        if (!paused || resumeAction || stopRequested) return std::nullopt;
        std::optional<Json> answer;
        bool done = false;
        tasks.push_back([&](const DebugView& view) {
            Json result = work(view);
            const std::lock_guard<std::mutex> relock(pauseMutex);
            answer = std::move(result);
            done = true;
            pauseChanged.notify_all();
        });
        pauseChanged.notify_all();
        pauseChanged.wait(lock, [&] { return done; });
        return answer;
    }

    bool resume(DebugAction action) {
        const std::lock_guard<std::mutex> lock(pauseMutex);
        if (!paused || resumeAction || stopRequested) return false;
        resumeAction = action;
        pauseChanged.notify_all();
        return true;
    }

    // ---- variables: references live for one pause ----
    int keep(std::vector<DebugValue> values) {
        containers.push_back(std::move(values));
        return static_cast<int>(containers.size());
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
        for (DebugValue& representation : shown)
            representation.hasRepresentations = false;
        return shown;
    }
    Json variable(const DebugValue& value) {
        int reference = 0;
        if (!value.children.empty())
            reference = keep(value.children);
        else if (value.hasRepresentations && (value.flags & kFlagArray) == 0)
            reference = keep(representations(value));
        return Json{{"name", toUtf8(value.name)},
                    {"value", toUtf8(value.summary())},
                    {"type", toUtf8(value.type)},
                    {"variablesReference", reference}};
    }

    // ---- the run (on the run thread) ----
    void startRun() {
        setStartAction(stopOnEntry ? DebugAction::StepInto : DebugAction::Continue);
        runner = std::thread([this] {
            const RunResult result = session.run(
                [this]() -> std::optional<Text> {
                    if (stopRequested) return Text(u"stopped by the user");
                    return std::nullopt;
                },
                maxSteps, this);
            if (result.status == kRunEnded) debug.dropHeld();
            debug.flush();
            output.flush();
            event("exited", {{"exitCode", result.status == kRunEnded ? kExitEnded : kExitStopped}});
            event("terminated");
            running = false;
        });
        running = true;
    }
    // Ends the run at its next pause or poll, whichever comes first.
    void requestStop() {
        const std::lock_guard<std::mutex> lock(pauseMutex);
        stopRequested = true;
        pauseChanged.notify_all();
    }
    void endRun() {
        requestStop();
        if (runner.joinable()) runner.join();
    }

    Send send;
    std::mutex sendMutex;
    int seq = 0;
    EventList output;
    EventList debug;
    Session session;

    std::string program;
    bool launched = false;
    bool configured = false;
    bool stopOnEntry = false;
    std::uint64_t maxSteps = 0;
    bool firstPause = true;
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> running = false;
    std::thread runner;
    bool disconnected = false;

    std::mutex pauseMutex;
    std::condition_variable pauseChanged;
    bool paused = false;
    std::optional<DebugAction> resumeAction;
    std::deque<std::function<void(const DebugView&)>> tasks;
    std::vector<std::vector<DebugValue>> containers;
};

namespace {

using State = DebugAdapter::State;
using Handler = void (*)(State&, const Json& request, const Json& arguments);

Json capabilities() {
    return Json{
        {"supportsConfigurationDoneRequest", true},
        {"supportsEvaluateForHovers", true},
        {"supportsTerminateRequest", true},
        {"supportsConditionalBreakpoints", false},
        {"supportsHitConditionalBreakpoints", false},
        {"supportsFunctionBreakpoints", false},
        {"supportsSetVariable", false},
        {"supportsStepBack", false},
    };
}

void initialize(State& state, const Json& request, const Json&) {
    state.respond(request, capabilities());
}

void launch(State& state, const Json& request, const Json& arguments) {
    if (state.launched) return state.fail(request, "A program is already launched");
    state.program = arguments.at("program").get<std::string>();
    state.stopOnEntry = arguments.value("stopOnEntry", false);
    state.maxSteps = arguments.value("maxSteps", std::uint64_t{0});
    if (const auto cwd = arguments.find("cwd"); cwd != arguments.end() && cwd->is_string()) {
        std::error_code failed;
        std::filesystem::current_path(cwd->get<std::string>(), failed);
        if (failed) return state.fail(request, "Cannot enter " + cwd->get<std::string>());
    }
    const int loaded = state.session.loadFile(state.program);
    if (loaded != 0)
        return state.fail(
            request,
            (loaded == kInvalidFile ? "Invalid file: " : "Could not open file: ") + state.program);
    if (state.session.build() != 0) {
        state.output.flush();
        const std::string message = toUtf8(state.session.diagnostic().message);
        state.event("output", {{"category", "stderr"}, {"output", message + "\n"}});
        return state.fail(request, message);
    }
    state.output.flush();
    state.launched = true;
    state.respond(request);
    // The client sends its breakpoints once it hears this; they need the built program.
    state.event("initialized");
}

void setBreakpoints(State& state, const Json& request, const Json& arguments) {
    Json answered = Json::array();
    state.clearBreakpoints();
    const CodeImage* image = state.session.image();
    for (const Json& asked : arguments.value("breakpoints", Json::array())) {
        const auto line = asked.at("line").get<std::uint32_t>();
        const std::uint32_t used = image == nullptr ? 0 : firstCodeLine(*image, line);
        Json breakpoint{{"verified", used != 0}, {"line", used != 0 ? used : line}};
        if (used == 0) breakpoint["message"] = "No code at or after this line";
        if (used != 0) state.setBreakpoint(used);
        answered.push_back(std::move(breakpoint));
    }
    state.respond(request, {{"breakpoints", answered}});
}

void configurationDone(State& state, const Json& request, const Json&) {
    state.respond(request);
    if (!state.launched || state.configured) return;
    state.configured = true;
    state.startRun();
}

void threads(State& state, const Json& request, const Json&) {
    state.respond(request, {{"threads", {{{"id", kThreadId}, {"name", "main"}}}}});
}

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
    const auto frame = arguments.at("frameId").get<std::size_t>();
    answerPaused(state, request, [&](const DebugView& view) {
        Json list = Json::array();
        if (frame + 1 < view.frames().size())
            list.push_back({{"name", "Locals"},
                            {"presentationHint", "locals"},
                            {"variablesReference", state.keep(view.locals(frame))},
                            {"expensive", false}});
        list.push_back({{"name", "Globals"},
                        {"variablesReference", state.keep(view.globals())},
                        {"expensive", false}});
        return Json{{"scopes", list}};
    });
}

void variables(State& state, const Json& request, const Json& arguments) {
    const auto reference = arguments.at("variablesReference").get<std::size_t>();
    answerPaused(state, request, [&](const DebugView&) {
        if (reference == 0 || reference > state.containers.size())
            return Json{{"error", "No such variables"}};
        // variable() may add containers: read a copy of this one.
        const std::vector<DebugValue> values = state.containers[reference - 1];
        Json list = Json::array();
        for (const DebugValue& value : values)
            list.push_back(state.variable(value));
        return Json{{"variables", list}};
    });
}

void evaluate(State& state, const Json& request, const Json& arguments) {
    const Text expression = fromUtf8(arguments.at("expression").get<std::string>());
    const auto frame = arguments.value("frameId", std::size_t{0});
    answerPaused(state, request, [&](const DebugView& view) {
        const std::optional<DebugValue> found = view.find(expression, frame);
        if (!found) return Json{{"error", "No variable " + toUtf8(expression) + " here"}};
        Json shown = state.variable(*found);
        return Json{{"result", shown["value"]},
                    {"type", shown["type"]},
                    {"variablesReference", shown["variablesReference"]}};
    });
}

template <DebugAction action>
void step(State& state, const Json& request, const Json&) {
    if (!state.resume(action)) return state.fail(request, "The program is not paused");
    if (action == DebugAction::Continue)
        return state.respond(request, {{"allThreadsContinued", true}});
    state.respond(request);
}

void pause(State& state, const Json& request, const Json&) {
    state.fail(request, "Pausing a running program is not supported; set a breakpoint");
}

void terminate(State& state, const Json& request, const Json&) {
    state.respond(request);
    state.requestStop();
    if (!state.running) state.event("terminated");
}

void disconnect(State& state, const Json& request, const Json&) {
    state.endRun();
    state.disconnected = true;
    state.respond(request);
}

const std::unordered_map<std::string_view, Handler>& handlers() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"initialize", initialize},
        {"launch", launch},
        {"setBreakpoints", setBreakpoints},
        {"configurationDone", configurationDone},
        {"threads", threads},
        {"stackTrace", stackTrace},
        {"scopes", scopes},
        {"variables", variables},
        {"evaluate", evaluate},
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
    state_->endRun();
}

bool DebugAdapter::finished() const {
    return state_->disconnected;
}

void DebugAdapter::receive(const rpc::Frame& frame) {
    if (frame.status == rpc::FrameStatus::TooLarge)
        return state_->fail(Json(), "Message too large");
    if (frame.status != rpc::FrameStatus::Message) return;
    const Json request = Json::parse(frame.body, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return state_->fail(Json(), "Not a JSON object");
    const auto type = request.find("type");
    if (type == request.end() || *type != "request") return;
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string())
        return state_->fail(request, "No command");
    const auto handler = handlers().find(command->get<std::string>());
    if (handler == handlers().end())
        return state_->fail(request, "Unknown request: " + command->get<std::string>());
    const Json arguments = request.value("arguments", Json::object());
    try {
        handler->second(*state_, request, arguments.is_object() ? arguments : Json::object());
    } catch (const Json::exception& error) {
        state_->fail(request, std::string("Bad arguments: ") + error.what());
    }
}

int runDebugAdapter() {
    rpc::FrameWriter writer(STDOUT_FILENO);
    DebugAdapter adapter([&](const std::string& body) { writer.write(body); });
    rpc::readFrames(STDIN_FILENO, [&](const rpc::Frame& frame) {
        adapter.receive(frame);
        return !adapter.finished();
    });
    return 0;
}

}  // namespace qz::dap
