// `qz dap`: a debug adapter for QZLang over the Debug Adapter Protocol.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rpc/framing.h"

namespace qz::dap {

// The adapter's side of one session. Requests are read on the caller's thread; the program runs
// on a thread of its own, and both send through send (message bodies still to be framed), never
// at the same time.
class DebugAdapter {
  public:
    using Send = std::function<void(const std::string& body)>;
    explicit DebugAdapter(Send send);
    // Ends a run still going and waits for its thread.
    ~DebugAdapter();

    void receive(const rpc::Frame& frame);
    // Whether the client has disconnected.
    bool finished() const;

    // The adapter's innards, known only to its own source.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Serves on the process's standard input and output; returns the exit status.
int runDebugAdapter();

}  // namespace qz::dap
