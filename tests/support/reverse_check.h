// Going back checked against going forward: a debugged run follows a script of forward and
// backward moves, and every point it pauses at is compared with a fresh forward run stopped at
// the same instruction count. The tests and the fuzz target share it.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bytecode/code_image.h"
#include "calculator/calculator.h"
#include "language/output.h"
#include "machine/debugger.h"
#include "machine/machine.h"

namespace qz::reverse {

// One move: a forward or backward action, with the instruction count for Seek (relative to
// the point the run is at, either way).
struct Move {
    DebugAction action;
    std::int64_t offset;
};

inline std::string utf8(const Text& text) {
    std::string out;
    for (const char16_t unit : text)
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

inline void picture(std::string& out, const DebugValue& value, int depth) {
    out += std::string(static_cast<std::size_t>(depth), ' ') + utf8(value.name) + "=" +
           utf8(value.summary()) + " " + std::to_string(value.integer) + "/" + utf8(value.text) +
           "\n";
    for (const DebugValue& child : value.children)
        picture(out, child, depth + 1);
}

// Everything a front end can see of a paused run, in one text.
inline std::string picture(const DebugView& view) {
    std::string out = "at " + std::to_string(view.position()) + " line " +
                      std::to_string(view.line()) + " output " +
                      std::to_string(view.outputWrites()) + "\n";
    const std::vector<DebugFrame> frames = view.frames();
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        out += "#" + std::to_string(frame) + " " + utf8(frames[frame].function) + " " +
               std::to_string(frames[frame].line) + "\n";
        for (const DebugValue& value : view.locals(frame))
            picture(out, value, 1);
    }
    for (const DebugValue& value : view.globals())
        picture(out, value, 1);
    return out;
}

// A repeatable run: fixed clock and calendar, a generator seeded the same way every time.
struct Run {
    MemoryOutputList output;
    MemoryOutputList debug;
    Options options;
    OutputTarget target{output, debug, options};
    std::mt19937_64 random{12345};
    Calculator calculator;
    RunEnvironment environment;
    RunResult result;

    Run(Debugger& debugger, std::uint64_t maxSteps) {
        options.set(Options::kWait, 0);
        environment.random = &random;
        environment.calculator = &calculator;
        environment.maxMemory = std::size_t{64} << 20;
        std::int64_t ticks = 0;
        environment.clock = [ticks]() mutable { return ticks += 7; };
        environment.localTime = [] { return std::int64_t{0}; };
        environment.maxSteps = maxSteps;
        environment.debugger = &debugger;
    }
    void go(const CodeImage& image) { result = runMachine(image, &target, environment); }
    std::vector<Text> printed() const {
        std::vector<Text> lines;
        for (const Text& line : debug.lines())
            if (!utf8(line).starts_with("Runtime: ")) lines.push_back(line);
        return lines;
    }
};

// Follows the moves, then runs to the end; records the picture at every pause.
class Traveller : public Debugger {
  public:
    Traveller(std::vector<Move> moves, const std::vector<std::uint32_t>& lines)
        : moves_(std::move(moves)) {
        setHistory(true);
        setStartAction(DebugAction::StepInto);
        for (const std::uint32_t line : lines)
            addBreakpoint(line);
    }
    DebugAction pause(const DebugView& view) override {
        seen.emplace_back(view.position(), picture(view));
        if (view.outputWrites() > view.furthestOutputWrites()) brokenOutputCount = true;
        if (next_ >= moves_.size()) return DebugAction::Continue;
        const Move move = moves_[next_++];
        if (move.action == DebugAction::Seek) {
            const auto here = static_cast<std::int64_t>(view.position());
            seek(static_cast<std::uint64_t>(std::max<std::int64_t>(0, here + move.offset)));
        }
        return move.action;
    }
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    bool brokenOutputCount = false;

  private:
    std::vector<Move> moves_;
    std::size_t next_ = 0;
};

// Runs forward only, pausing at each of the given instruction counts in turn.
class Reference : public Debugger {
  public:
    explicit Reference(std::vector<std::uint64_t> points) : points_(std::move(points)) {
        setStartAction(DebugAction::StepInto);
    }
    DebugAction pause(const DebugView& view) override {
        while (next_ < points_.size() && points_[next_] < view.position())
            ++next_;
        if (next_ < points_.size() && points_[next_] == view.position()) {
            seen[view.position()] = picture(view);
            ++next_;
        }
        if (next_ >= points_.size()) return DebugAction::Continue;
        seek(points_[next_]);
        return DebugAction::Seek;
    }
    std::map<std::uint64_t, std::string> seen;

  private:
    std::vector<std::uint64_t> points_;
    std::size_t next_ = 0;
};

struct Outcome {
    std::size_t pauses = 0;    // points the travelling run paused at
    std::size_t compared = 0;  // of them, compared with a forward run
    std::vector<std::string> mismatches;
};

// Travels through image as moves say, then checks every pause against forward runs, and the
// whole output against a run that never went back.
inline Outcome check(const CodeImage& image, const std::vector<Move>& moves, std::uint64_t maxSteps,
                     const std::vector<std::uint32_t>& breakpoints = {}) {
    Outcome outcome;
    Traveller traveller(moves, breakpoints);
    Run travelled(traveller, maxSteps);
    travelled.go(image);
    outcome.pauses = traveller.seen.size();
    if (traveller.brokenOutputCount) outcome.mismatches.push_back("more writes than the furthest");

    std::vector<std::uint64_t> points;
    for (const auto& [position, shown] : traveller.seen)
        points.push_back(position);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    Reference reference(points);
    Run forward(reference, maxSteps);
    forward.go(image);
    for (const auto& [position, shown] : traveller.seen) {
        const auto found = reference.seen.find(position);
        if (found == reference.seen.end()) continue;  // after a stop the forward run never got to
        ++outcome.compared;
        if (found->second != shown)
            outcome.mismatches.push_back("travelled:\n" + shown + "forward:\n" + found->second);
    }
    if (travelled.printed() != forward.printed()) {
        std::string both = "the output differs from a run that never went back:\n";
        for (const auto* lines : {&travelled, &forward}) {
            for (const Text& line : lines->printed())
                both += "  | " + utf8(line).substr(0, 200) + "\n";
            both += "  --\n";
        }
        outcome.mismatches.push_back(both);
    }
    if (travelled.result.status != forward.result.status ||
        travelled.result.stopReason != forward.result.stopReason)
        outcome.mismatches.push_back(
            "the run ends otherwise: " + utf8(travelled.result.stopReason) + " / " +
            utf8(forward.result.stopReason));
    return outcome;
}

}  // namespace qz::reverse
