// The pace of a run in the window: the output's event wait and the machine's poll let the window
// repaint and handle Stop about 60 times a second, not after every piece of output; and the
// run's clock, which leaves out the time a debugged run spends paused.
#pragma once

#include <cstdint>
#include <functional>

namespace qz {

class OutputPace {
  public:
    // How often a run hands the window its events: about 60 times a second.
    static constexpr std::int64_t kPeriodMilliseconds = 16;

    // clock: monotonic milliseconds (empty: the steady clock); handleEvents: what the window
    // does with its pending events.
    OutputPace(std::function<std::int64_t()> clock, std::function<void()> handleEvents);

    // Handles the window's events when a period has passed since they were last handled.
    void tick();
    // How many times the events were handled.
    int handled() const { return handled_; }

    // A run starts; the period starts with it.
    void startRun();
    // The run's milliseconds, without the time spent between pauseBegins and pauseEnds.
    std::int64_t runClock() const;
    void pauseBegins();
    void pauseEnds();

  private:
    std::int64_t now() const;

    std::function<std::int64_t()> clock_;
    std::function<void()> handleEvents_;
    std::int64_t lastHandled_ = 0;
    std::int64_t pausedSince_ = -1;
    std::int64_t pausedTotal_ = 0;
    int handled_ = 0;
};

}  // namespace qz
