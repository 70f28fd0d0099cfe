// The debug adapter over its message layer: requests as a client sends them, the answers and
// events read back as they come from the reading thread and the run thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dap/debug_adapter.h"
#include "rpc/framing.h"
#include "rpc/json_rpc.h"

namespace qz::dap {
namespace {

using rpc::Json;

// Drives a debug adapter the way a client would and checks its answers and events. Requests go in
// on the test's thread, and the adapter's callback parses what it sends back and appends it to one
// list under a mutex. The tests wait on that list for a response with the right number or an event
// with the right name. Messages stay in the list once read, so a search also sees those that came
// earlier. The usual order of a session is launch, breakpoints, configurationDone, then stops and
// an exit.
class Adapter : public ::testing::Test {
  protected:
    // The callback takes mutex_ itself, so nothing here may call into the adapter while holding
    // it: std::mutex is not recursive, and an answer sent from within receive would lock it twice.
    Adapter()
        : adapter_([this](const std::string& body) {
              const std::lock_guard<std::mutex> lock(mutex_);
              sent_.push_back(Json::parse(body));
              arrived_.notify_all();
          }) {}

    // Hands over a finished frame, so no Content-Length header is written or parsed on the way in.
    void sendBody(const std::string& body) {
        adapter_.receive(rpc::Frame{rpc::FrameStatus::Message, body});
    }
    // Sends a request and returns its response.
    Json request(const std::string& command, const Json& arguments = Json::object()) {
        // A fresh number for each request is what ties a response to it: the first request gets
        // 101, and its answer must carry request_seq 101.
        const int seq = ++seq_;
        sendBody(rpc::serialize(
            {{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}}));
        return waitFor([&](const Json& message) {
            return message["type"] == "response" && message["request_seq"] == seq;
        });
    }
    // Finds the first event of that name since the start of the test, even if it arrived before
    // this call. A second call with the same name would return the same event again, so each test
    // asks for a given name once.
    Json event(const std::string& name) {
        return waitFor([&](const Json& message) {
            return message["type"] == "event" && message["event"] == name;
        });
    }
    // Scans the whole list from its start after each arrival, and returns a copy of the first
    // match. The copy matters because the callback may grow the vector once the lock is gone.
    template <class Matches>
    Json waitFor(Matches matches) {
        std::unique_lock<std::mutex> lock(mutex_);
        Json found;
        // The condition is tested before the first wait, so a message that is already there
        // returns at once. The lock is held whenever the condition runs, which makes reading sent_
        // in it correct.
        const bool arrived = arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Json& message : sent_)
                if (matches(message)) {
                    found = message;
                    return true;
                }
            return false;
        });
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After ten seconds without a match the caller gets a null Json.
        EXPECT_TRUE(arrived) << "no such message arrived";
        return found;
    }
    // Takes what has arrived so far and does not wait. Callers first wait for a later message,
    // such as the exited event, so that the output they compare is complete.
    std::vector<std::string> outputs(const std::string& category) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines;
        for (const Json& message : sent_)
            if (message["type"] == "event" && message["event"] == "output" &&
                message["body"]["category"] == category)
                lines.push_back(message["body"]["output"]);
        return lines;
    }

    // Guards sent_, which is written by the callback and read by the test's thread.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Json> sent_;
    // Starts well above the number 1 that one test writes by hand, so the two cannot be confused.
    int seq_ = 100;
    // Stays the last member: it is built after the mutex, condition and list its callback uses,
    // and destroyed before them.
    DebugAdapter adapter_;
};

// The order matters: the broken command comes first, so that the first response found is its own.
// The stackTrace request fails because no launch has succeeded by then.
TEST_F(Adapter, AnswersWhatItCannotReadWithAnErrorAndGoesOn) {
    sendBody(rpc::serialize({{"seq", 1}, {"type", "request"}, {"command", 7}}));
    // Any response will do here, as none has been asked for before.
    const Json badCommand =
        waitFor([](const Json& message) { return message["type"] == "response"; });
    EXPECT_EQ(badCommand["success"], false);
    // A command that is not a text cannot be echoed, so the response names an empty one.
    EXPECT_EQ(badCommand["command"], "");
    EXPECT_EQ(request("nothing")["message"], "Unknown request: nothing");
    EXPECT_EQ(request("launch", {{"program", 5}})["success"], false);
    EXPECT_EQ(request("launch", {{"program", "tests/editors/missing.qz"}})["message"],
              "Invalid file: tests/editors/missing.qz");
    EXPECT_EQ(request("stackTrace", {{"threadId", 1}})["message"], "The program is not paused");
    EXPECT_EQ(request("initialize")["body"]["supportsConfigurationDoneRequest"], true);
}

TEST_F(Adapter, ReportsAFailedBuildAsTheLaunchsError) {
    const Json launched = request("launch", {{"program", "tests/editors/with_error.qz"}});
    EXPECT_EQ(launched["success"], false);
    EXPECT_EQ(launched["message"],
              "Expecting RightParent but found SemiColon for Print on line 4, col = 12");
    // The error also goes out as one stderr output. As outputs does not wait, it must have arrived
    // by the time the launch response is seen.
    EXPECT_EQ(outputs("stderr").size(), 1u);
}

TEST_F(Adapter, RunsToItsBreakpointsAndEndsWithTheProgramsOutput) {
    request("initialize");
    EXPECT_EQ(request("launch", {{"program", "tests/editors/debuggee.qz"}})["success"], true);
    event("initialized");
    // Three lines cover three outcomes: 9 moves down to 11, 11 stays where it is, and 40 finds no
    // line to hold on.
    const Json answered = request(
        "setBreakpoints", {{"source", {{"path", "tests/editors/debuggee.qz"}}},
                           {"breakpoints", {{{"line", 9}}, {{"line", 11}}, {{"line", 40}}}}});
    const Json& lines = answered["body"]["breakpoints"];
    // A breakpoint on a line without code holds on the next line with some, and says so.
    EXPECT_EQ(lines[0]["line"], 11);
    EXPECT_EQ(lines[0]["verified"], true);
    EXPECT_EQ(lines[1]["line"], 11);
    EXPECT_EQ(lines[2]["verified"], false);
    // Sent after the breakpoints, so that they are in place before the program starts to run.
    request("configurationDone");
    const Json stopped = event("stopped");
    EXPECT_EQ(stopped["body"]["reason"], "breakpoint");
    const Json frames = request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    // The innermost frame comes first: fib, then the code that called it.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["name"], "fib");
    EXPECT_EQ(frames[0]["line"], 11);
    // A request replaces the file's whole set, so an empty list removes both breakpoints and the
    // program can run to its end.
    request("setBreakpoints",
            {{"source", {{"path", "tests/editors/debuggee.qz"}}}, {"breakpoints", Json::array()}});
    EXPECT_EQ(request("continue", {{"threadId", 1}})["success"], true);
    EXPECT_EQ(event("exited")["body"]["exitCode"], 0);
    event("terminated");
    EXPECT_EQ(outputs("stdout"), std::vector<std::string>{"total 12\n"});
}

TEST_F(Adapter, RunsWithoutDebuggingPastItsBreakpoints) {
    request("launch", {{"program", "tests/editors/debuggee.qz"}, {"noDebug", true}});
    request("setBreakpoints", {{"source", {{"path", "tests/editors/debuggee.qz"}}},
                               {"breakpoints", {{{"line", 5}}}}});
    request("configurationDone");
    EXPECT_EQ(event("exited")["body"]["exitCode"], 0);
    EXPECT_EQ(outputs("stdout"), std::vector<std::string>{"total 12\n"});
}

// A terminated run still reports its end through exited and terminated, with code 3 where a normal
// end gives 0.
TEST_F(Adapter, EndsARunItIsToldToTerminate) {
    request("launch", {{"program", "tests/editors/debuggee.qz"}, {"stopOnEntry", true}});
    request("configurationDone");
    EXPECT_EQ(event("stopped")["body"]["reason"], "entry");
    request("terminate");
    EXPECT_EQ(event("exited")["body"]["exitCode"], 3);
    event("terminated");
    // The stop at entry comes before the program has printed, and terminating it lets nothing more
    // run.
    EXPECT_TRUE(outputs("stdout").empty());
    request("disconnect");
    EXPECT_TRUE(adapter_.finished());
}

TEST_F(Adapter, PausesAtAFunctionsNthCallAndSetsAVariable) {
    request("launch", {{"program", "tests/editors/debuggee.qz"}});
    // The answers keep the order of the request: fib exists and is verified, while no function is
    // called nothing.
    const Json answered = request(
        "setFunctionBreakpoints",
        {{"breakpoints", {{{"name", "fib"}, {"hitCondition", ">= 3"}}, {{"name", "nothing"}}}}});
    EXPECT_EQ(answered["body"]["breakpoints"][0]["verified"], true);
    EXPECT_EQ(answered["body"]["breakpoints"][1]["verified"], false);
    // The hit condition takes a plain number or the form with >=, but not ==, and a refused one
    // shows as an unverified breakpoint, not as a failed request.
    const Json refused = request("setFunctionBreakpoints",
                                 {{"breakpoints", {{{"name", "fib"}, {"hitCondition", "== 3"}}}}});
    EXPECT_EQ(refused["body"]["breakpoints"][0]["verified"], false);
    request("setFunctionBreakpoints",
            {{"breakpoints", {{{"name", "fib"}, {"hitCondition", "3"}}}}});
    request("configurationDone");
    EXPECT_EQ(event("stopped")["body"]["reason"], "function breakpoint");
    // The third call is fib(1) inside fib(2), made while i is 2.
    const Json frames = request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    // The frames are fib(1), fib(2) and the global code.
    EXPECT_EQ(frames.size(), 3u);
    // Frame 0 sees its own n and the global i: 1 + 2 * 10 = 21.
    EXPECT_EQ(request("evaluate", {{"expression", "n + i * 10"}, {"frameId", 0}})["body"]["result"],
              "21");
    const Json scopes = request("scopes", {{"frameId", 0}})["body"]["scopes"];
    // Inside a function the locals are the first scope and the globals the second.
    const Json globals = scopes[1]["variablesReference"];
    // The new value is evaluated as an expression, and the answer holds its result, 5. The
    // evaluate request that follows shows that the variable itself has changed.
    const Json set = request("setVariable",
                             {{"variablesReference", globals}, {"name", "i"}, {"value", "4 + 1"}});
    EXPECT_EQ(set["body"]["value"], "5");
    EXPECT_EQ(request("evaluate", {{"expression", "i"}, {"frameId", 0}})["body"]["result"], "5");
    // Without this a later call of fib could stop the run again before it exits.
    request("setFunctionBreakpoints", {{"breakpoints", Json::array()}});
    request("continue", {{"threadId", 1}});
    EXPECT_EQ(event("exited")["body"]["exitCode"], 0);
    // The loop ended after i = 2 with i set to 5: fib(1) + fib(2).
    EXPECT_EQ(outputs("stdout"), std::vector<std::string>{"total 2\n"});
}

// The variables of a container by name, from a variables response.
std::map<std::string, Json> byName(const Json& response) {
    std::map<std::string, Json> found;
    for (const Json& variable : response["body"]["variables"])
        found[variable["name"]] = variable;
    return found;
}

TEST_F(Adapter, ShowsArraysAndListsWithTheirChildrenAndSetsAnElement) {
    request("launch", {{"program", "tests/editors/containers.qz"}});
    request("setBreakpoints", {{"source", {{"path", "tests/editors/containers.qz"}}},
                               {"breakpoints", {{{"line", 5}}}}});
    request("configurationDone");
    event("stopped");
    const Json scopes = request("scopes", {{"frameId", 0}})["body"]["scopes"];
    // The ASSERT also guards scopes[0], which holds the globals here because there is no scope of
    // locals before it.
    ASSERT_EQ(scopes.size(), 1u) << "the global code has no locals";
    std::map<std::string, Json> globals =
        byName(request("variables", {{"variablesReference", scopes[0]["variablesReference"]}}));
    // A container carries a reference of its own, and asking for the variables of that reference
    // gives its children.
    const std::map<std::string, Json> elements =
        byName(request("variables", {{"variablesReference", globals["a"]["variablesReference"]}}));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements.at("[0]")["value"], "4");
    const Json items =
        request("variables", {{"variablesReference", globals["names"]["variablesReference"]}});
    ASSERT_EQ(items["body"]["variables"].size(), 2u);
    EXPECT_EQ(items["body"]["variables"][1]["value"], "\"Bob\"");
    // An element is set through the reference of its array, with its index in brackets as the
    // name.
    const Json set =
        request("setVariable", {{"variablesReference", globals["a"]["variablesReference"]},
                                {"name", "[1]"},
                                {"value", "2 * 4"}});
    EXPECT_EQ(set["body"]["value"], "8");
    const Json item =
        request("setVariable", {{"variablesReference", globals["names"]["variablesReference"]},
                                {"name", "[0]"},
                                {"value", "1"}});
    EXPECT_EQ(item["success"], false) << "a list's items are not set this way";
    request("continue", {{"threadId", 1}});
    EXPECT_EQ(event("exited")["body"]["exitCode"], 0);
    // The 8 is the value written during the pause, so the change reached the running program.
    EXPECT_EQ(outputs("stdout"), std::vector<std::string>{"4 8\n"});
}

TEST_F(Adapter, TakesABreakpointSetWhileTheProgramRuns) {
    request("launch", {{"program", "tests/editors/endless.qz"}});
    request("configurationDone");
    // The program is already running when this arrives, and as it is endless, the breakpoint
    // cannot come too late.
    const Json answered =
        request("setBreakpoints", {{"source", {{"path", "tests/editors/endless.qz"}}},
                                   {"breakpoints", {{{"line", 3}, {"condition", "i > 1000"}}}}});
    EXPECT_EQ(answered["body"]["breakpoints"][0]["line"], 3);
    EXPECT_EQ(event("stopped")["body"]["reason"], "breakpoint");
    // A comparison that holds evaluates to 1, which confirms that the stop waited for its
    // condition.
    EXPECT_EQ(request("evaluate", {{"expression", "i > 1000"}, {"frameId", 0}})["body"]["result"],
              "1");
    request("terminate");
    EXPECT_EQ(event("exited")["body"]["exitCode"], 3);
}

TEST_F(Adapter, PausesARunningProgramWhenAsked) {
    request("launch", {{"program", "tests/editors/endless.qz"}});
    request("configurationDone");
    EXPECT_EQ(request("pause", {{"threadId", 1}})["success"], true);
    EXPECT_EQ(event("stopped")["body"]["reason"], "pause");
    const Json frames = request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 1u);
    // Where the pause lands depends on timing, so any line from 1 up is accepted.
    EXPECT_GE(frames[0]["line"], 1);
    request("terminate");
    EXPECT_EQ(event("exited")["body"]["exitCode"], 3);
}

}  // namespace
}  // namespace qz::dap
