// `qz lsp`: a language server for QZLang over the Language Server Protocol 3.17.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/framing.h"

namespace qz::lsp {

struct Document;
class Analyser;

// The server's side of one session. It reads each frame as it comes and sends its answers and
// notifications through send, as message bodies still to be framed.
class LanguageServer {
  public:
    using Send = std::function<void(const std::string& body)>;
    explicit LanguageServer(Send send);
    ~LanguageServer();

    void receive(const rpc::Frame& frame);
    // Whether the client sent exit, and the status the process then ends with: 0 after a
    // shutdown, 1 without one.
    bool exited() const { return exited_; }
    int exitStatus() const { return shutdown_ ? 0 : 1; }

  private:
    void receiveMessage(std::string_view body);
    void publish(const Document& document);

    Send send_;
    std::unique_ptr<Analyser> analyser_;
    std::map<std::string, std::unique_ptr<Document>> documents_;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;

    friend struct Handlers;
};

// Serves on the process's standard input and output; returns the exit status.
int runLanguageServer();

}  // namespace qz::lsp
