// The two output lists, the options and line output: all the logic shows goes through here.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "language/text.h"

namespace qz {

// An ordered list of text lines with at most one current (selected) line.
class OutputList {
  public:
    virtual ~OutputList() = default;
    // Adds a line at position; -1 appends.
    virtual void addLine(TextView text, int position) = 0;
    virtual int count() const = 0;
    virtual Text line(int index) const = 0;
    virtual void setLine(int index, TextView text) = 0;
    // Makes line index current and scrolls to it; -1 leaves no line selected.
    virtual void makeCurrent(int index) = 0;
};

// Lines held in memory: the driver's and the tests' lists. A listener sees each new line.
class MemoryOutputList : public OutputList {
  public:
    void addLine(TextView text, int position) override;
    int count() const override { return static_cast<int>(lines_.size()); }
    Text line(int index) const override;
    void setLine(int index, TextView text) override;
    void makeCurrent(int index) override { current_ = index; }

    int current() const { return current_; }
    const std::vector<Text>& lines() const { return lines_; }
    void clear() { lines_.clear(), current_ = -1; }

  private:
    std::vector<Text> lines_;
    int current_ = -1;
};

// The integer options; entries 0..5 are used.
class Options {
  public:
    enum Index : int {
        kWait = 0,           // ms to wait for one window event after each written line; 0: none
        kTrace = 1,          // the machine lists each instruction before running it
        kTokenListing = 2,   // token and variable listing after lexing
        kSyntaxListing = 3,  // syntax listing after parsing
        kLineBuffered = 4,   // program output collects whole lines in the Debug list
        kCodeListing = 5,    // code listing between "--START--" and "--END--"
    };
    static constexpr int kSize = 11;
    static constexpr int kUsed = 6;

    // Start-up values: wait 4, trace 0, listings 0, line-buffered 1, code listing 1.
    Options();

    // index outside 0..5: -1, nothing changes; value < 0: returns the option; else stores it
    // and returns 0.
    int access(int index, int value);
    int operator[](Index index) const { return values_[index]; }
    void set(Index index, int value) { values_[index] = value; }

  private:
    std::array<int, kSize> values_{};
};

// What a build or a run writes to: the Output list and its partner, the Debug list, with the
// options, the event wait and the program-output state that lives for the whole process.
// A null OutputTarget* plays the part of a negative list handle: nothing is written.
struct OutputTarget {
    OutputTarget(OutputList& outputList, OutputList& debugList, Options& optionTable)
        : output(outputList), debug(debugList), options(optionTable) {}

    OutputList& output;
    OutputList& debug;
    Options& options;
    // Waits up to the given milliseconds for one window event; empty without a window.
    std::function<void(int milliseconds)> eventWait;

    // Program output state (kept for the process): the line being collected in line-buffered
    // mode, and whether the one empty line that starts line-buffered output has been written.
    Text pendingLine;
    bool programOutputStarted = false;
    // Takes the end-of-run timing line in place of the Debug list when set: a terminal keeps
    // the program's output apart from the report. The line comes without its line end.
    std::function<void(TextView line)> reportLine;
};

// Line output: adds text as a line of list at position (-1 = at the end, then makes that last
// line current), leaves no line selected, and waits for an event when option 0 asks for it.
void writeLine(OutputTarget* target, OutputList& list, TextView text, int position = -1);
inline void writeOutputLine(OutputTarget* target, TextView text) {
    if (target != nullptr) writeLine(target, target->output, text);
}
// The event wait of option 0.
void waitForEvent(OutputTarget* target);

}  // namespace qz
