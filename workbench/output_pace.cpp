// The window's pace for a run's output and the run's clock without paused time.
#include "workbench/output_pace.h"

#include <chrono>

namespace qz {

OutputPace::OutputPace(std::function<std::int64_t()> clock, std::function<void()> handleEvents)
    : clock_(std::move(clock)), handleEvents_(std::move(handleEvents)) {}

std::int64_t OutputPace::now() const {
    if (clock_) return clock_();
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void OutputPace::tick() {
    const std::int64_t moment = now();
    if (moment - lastHandled_ < kPeriodMilliseconds) return;
    ++handled_;
    if (handleEvents_) handleEvents_();
    // The period counts from the end of the handling, so a slow repaint never fills it.
    lastHandled_ = now();
}

void OutputPace::startRun() {
    lastHandled_ = now();
    pausedSince_ = -1;
    pausedTotal_ = 0;
}

std::int64_t OutputPace::runClock() const {
    const std::int64_t moment = now();
    const std::int64_t pausing = pausedSince_ >= 0 ? moment - pausedSince_ : 0;
    return moment - pausedTotal_ - pausing;
}

void OutputPace::pauseBegins() {
    if (pausedSince_ < 0) pausedSince_ = now();
}

void OutputPace::pauseEnds() {
    if (pausedSince_ < 0) return;
    pausedTotal_ += now() - pausedSince_;
    pausedSince_ = -1;
    lastHandled_ = now();
}

}  // namespace qz
