// The language server: the protocol's life cycle, its document notifications and its requests.
#include "lsp/language_server.h"

#include <cstdio>
#include <unordered_map>

#include <unistd.h>

#include "lsp/analysis.h"
#include "lsp/features.h"
#include "rpc/channel.h"
#include "rpc/json_rpc.h"

namespace qz::lsp {

using rpc::Incoming;

namespace {

// What the client may call: each provider named here has its handler in Handlers::requests(), so
// the two must change together. The utf-16 encoding fits Text, whose units are char16_t, so a
// protocol character is a plain index into a line.
Json capabilities() {
    // Sync kind 2 is the protocol's incremental one, which is why applyChange handles ranges.
    // includeText asks the client for the full text on save, which didSave then takes over.
    return Json{
        {"positionEncoding", "utf-16"},
        {"textDocumentSync",
         {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}}},
        {"completionProvider", {{"triggerCharacters", {".", "#"}}}},
        {"hoverProvider", true},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"renameProvider", true},
        {"documentSymbolProvider", true},
        {"semanticTokensProvider", {{"legend", semanticTokensLegend()}, {"full", true}}},
    };
}

// A missing or wrongly typed member throws a Json::exception, which request turns into an
// invalid-params reply. The numbers are passed on as they come, negative or beyond the text.
Position positionOf(const Json& params) {
    const Json& position = params.at("position");
    return Position{position.at("line").get<int>(), position.at("character").get<int>()};
}

// The offset in text of a protocol position; beyond a line's end is its end.
std::size_t offsetOf(const Text& text, const Json& position) {
    const auto line = position.at("line").get<std::int64_t>();
    const auto character = position.at("character").get<std::int64_t>();
    std::size_t start = 0;
    for (std::int64_t index = 0; index < line; ++index) {
        const std::size_t end = text.find(u'\n', start);
        if (end == Text::npos) return text.size();
        start = end + 1;
    }
    std::size_t end = text.find(u'\n', start);
    if (end == Text::npos) end = text.size();
    // The carriage return belongs to the line end, so a position beyond the line lands before
    // "\r\n" and an edit there cannot split the pair.
    if (end > start && text[end - 1] == u'\r') --end;
    // This has to come before the cast below, where a negative number would become a huge offset
    // and select the line's end.
    if (character < 0) return start;
    return std::min(end, start + static_cast<std::size_t>(character));
}

// Replacing character 1 to 2 of "abc" with "XY" leaves "aXYc".
void applyChange(Text& text, const Json& change) {
    const Text replacement = fromUtf8(change.at("text").get<std::string>());
    const auto range = change.find("range");
    // A change without a range carries the document's whole new text.
    if (range == change.end()) {
        text = replacement;
        return;
    }
    const std::size_t start = offsetOf(text, range->at("start"));
    // Both offsets are taken before the text changes. The max keeps end - start from wrapping: a
    // range whose end precedes its start becomes an insertion at start.
    const std::size_t end = std::max(start, offsetOf(text, range->at("end")));
    text.replace(start, end - start, replacement);
}

}  // namespace

// One function per method; requests return their result.
struct Handlers {
    using Request = Json (*)(LanguageServer&, const Json&);
    using Notification = void (*)(LanguageServer&, const Json&);

    // Returns null for a document that is not open. The pointer is borrowed from documents_ and is
    // dead once the entry is erased or replaced by another didOpen.
    static Document* find(LanguageServer& server, const Json& params) {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        const auto found = server.documents_.find(uri);
        return found == server.documents_.end() ? nullptr : found->second.get();
    }

    // Rebuilds what is derived from text, then sends the problems found. The order matters: the
    // analysis reads source, and publish reads the analysis. Handlers that change text end with
    // this call, so that requests answer from the current text.
    static void analyse(LanguageServer& server, Document& document) {
        document.source = SourceText(document.text);
        document.analysis = server.analyser_->analyse(document.source);
        server.publish(document);
    }

    static Json initialize(LanguageServer& server, const Json&) {
        // From here on request and notification let other methods through.
        server.initialized_ = true;
        return Json{{"capabilities", capabilities()},
                    {"serverInfo", {{"name", "qz"}, {"version", "0.1.0"}}}};
    }
    // Only notes the shutdown: request refuses what follows, and exitStatus becomes 0. The process
    // runs on until exit arrives.
    static Json shutdown(LanguageServer& server, const Json&) {
        server.shutdown_ = true;
        return nullptr;
    }
    // The flag is read after the frame has been handled, by the callback in runLanguageServer,
    // which then stops the reading.
    static void exit(LanguageServer& server, const Json&) { server.exited_ = true; }
    static void initialized(LanguageServer&, const Json&) {}

    static void didOpen(LanguageServer& server, const Json& params) {
        const Json& item = params.at("textDocument");
        auto document = std::make_unique<Document>();
        document->uri = item.at("uri").get<std::string>();
        document->text = fromUtf8(item.at("text").get<std::string>());
        document->version = item.value("version", std::int64_t{0});
        // The reference stays good after the move below, since only the pointer's ownership passes
        // to the map, not the Document itself.
        Document& opened = *document;
        // Opening a uri that is already open replaces its document and destroys the old one.
        server.documents_[opened.uri] = std::move(document);
        analyse(server, opened);
    }
    static void didChange(LanguageServer& server, const Json& params) {
        Document* document = find(server, params);
        if (document == nullptr) return;
        // The changes build on each other: the ranges of the second refer to the text the first
        // has left. The analysis waits until the last one is in.
        for (const Json& change : params.at("contentChanges"))
            applyChange(document->text, change);
        // A change without a version keeps the one the document had.
        document->version = params.at("textDocument").value("version", document->version);
        analyse(server, *document);
    }
    static void didSave(LanguageServer& server, const Json& params) {
        Document* document = find(server, params);
        if (document == nullptr) return;
        // The saved text replaces the one kept from the changes. Without it the kept text is
        // analysed again.
        if (const auto text = params.find("text"); text != params.end())
            document->text = fromUtf8(text->get<std::string>());
        analyse(server, *document);
    }
    static void didClose(LanguageServer& server, const Json& params) {
        Document* document = find(server, params);
        if (document == nullptr) return;
        // A closed document's problems leave the editor's list with it.
        document->analysis.problems.clear();
        // Must come before the erase, which destroys the document that publish reads.
        server.publish(*document);
        // A copy, because the document that owns the original string is destroyed by the erase.
        const std::string uri = document->uri;
        server.documents_.erase(uri);
    }

    // Makes a Request handler out of a feature function that needs just a document and a position.
    // The function is a template argument, so each instance is a plain function whose pointer fits
    // the table. A document that is not open gets a null result.
    template <Json (*answer)(const Document&, Position)>
    static Json atPosition(LanguageServer& server, const Json& params) {
        const Document* document = find(server, params);
        if (document == nullptr) return nullptr;
        return answer(*document, positionOf(params));
    }
    static Json references(LanguageServer& server, const Json& params) {
        const Document* document = find(server, params);
        if (document == nullptr) return Json::array();
        // A request without a context, or with one lacking the flag, counts the declaration in.
        bool includeDeclaration = true;
        if (const auto context = params.find("context"); context != params.end())
            includeDeclaration = context->value("includeDeclaration", true);
        return lsp::references(*document, positionOf(params), includeDeclaration);
    }
    static Json rename(LanguageServer& server, const Json& params) {
        const Document* document = find(server, params);
        if (document == nullptr) return nullptr;
        // A missing newName throws here and is answered as invalid params.
        return lsp::rename(*document, positionOf(params), params.at("newName").get<std::string>());
    }
    static Json semanticTokensFull(LanguageServer& server, const Json& params) {
        const Document* document = find(server, params);
        // Keeps the shape of a normal answer, an object with a data array, for a document that is
        // not open.
        if (document == nullptr) return Json{{"data", Json::array()}};
        return semanticTokens(*document);
    }
    static Json documentSymbol(LanguageServer& server, const Json& params) {
        const Document* document = find(server, params);
        if (document == nullptr) return Json::array();
        return documentSymbols(*document);
    }

    // Built once, on the first call. The keys are views of string literals, which outlive the
    // table; a key made from a temporary string would dangle.
    static const std::unordered_map<std::string_view, Request>& requests() {
        static const std::unordered_map<std::string_view, Request> table{
            {"initialize", initialize},
            {"shutdown", shutdown},
            {"textDocument/completion", atPosition<completion>},
            {"textDocument/hover", atPosition<hover>},
            {"textDocument/signatureHelp", atPosition<signatureHelp>},
            {"textDocument/definition", atPosition<definition>},
            {"textDocument/references", references},
            {"textDocument/rename", rename},
            {"textDocument/documentSymbol", documentSymbol},
            {"textDocument/semanticTokens/full", semanticTokensFull},
        };
        return table;
    }
    // Kept apart from requests() because these handlers return nothing. A method sent as the wrong
    // kind is not found in the other table.
    static const std::unordered_map<std::string_view, Notification>& notifications() {
        static const std::unordered_map<std::string_view, Notification> table{
            {"initialized", initialized},      {"exit", exit},
            {"textDocument/didOpen", didOpen}, {"textDocument/didChange", didChange},
            {"textDocument/didSave", didSave}, {"textDocument/didClose", didClose},
        };
        return table;
    }

    // Each branch sends one reply under the message's id. The checks run in order: before
    // initialize, after shutdown, unknown method, then the handler itself.
    static void request(LanguageServer& server, const Incoming& message) {
        if (!server.initialized_ && message.method != "initialize") {
            server.send_(rpc::errorMessage(message.id, rpc::kServerNotInitialized,
                                           "The server is not initialized"));
            return;
        }
        if (server.shutdown_) {
            server.send_(rpc::errorMessage(message.id, rpc::kInvalidRequest,
                                           "The server has been shut down"));
            return;
        }
        const auto handler = requests().find(message.method);
        if (handler == requests().end()) {
            server.send_(rpc::errorMessage(message.id, rpc::kMethodNotFound,
                                           "Unknown method: " + message.method));
            return;
        }
        try {
            // The handler finishes before send_ is called, so one that throws a Json::exception
            // yields the error reply alone.
            server.send_(rpc::resultMessage(message.id, handler->second(server, message.params)));
        } catch (const Json::exception& error) {
            server.send_(rpc::errorMessage(message.id, rpc::kInvalidParams, error.what()));
        }
    }

    static void notification(LanguageServer& server, const Incoming& message) {
        const auto handler = notifications().find(message.method);
        // Unknown notifications, and every one but exit before initialize, are dropped.
        if (handler == notifications().end()) return;
        if (!server.initialized_ && message.method != "exit") return;
        try {
            handler->second(server, message.params);
        } catch (const Json::exception&) {
            // A notification has no answer: one with parameters of the wrong types is dropped.
        }
    }
};

// One analyser serves all documents of the session.
LanguageServer::LanguageServer(Send send)
    : send_(std::move(send)), analyser_(std::make_unique<Analyser>()) {}

// Defined here because the header only declares Document and Analyser, and the unique_ptr members
// need the complete types to delete them.
LanguageServer::~LanguageServer() = default;

void LanguageServer::receive(const rpc::Frame& frame) {
    switch (frame.status) {
        case rpc::FrameStatus::Message: receiveMessage(frame.body); break;
        case rpc::FrameStatus::TooLarge:
            // The id is null because there is no parsed message to take one from.
            send_(rpc::errorMessage(nullptr, rpc::kInvalidRequest, "Message too large"));
            break;
        // These get no reply.
        case rpc::FrameStatus::BadHeader:
        case rpc::FrameStatus::Incomplete: break;
    }
}

void LanguageServer::receiveMessage(std::string_view body) {
    const Incoming message = rpc::parseMessage(body);
    switch (message.kind) {
        case Incoming::Kind::Request: Handlers::request(*this, message); break;
        case Incoming::Kind::Notification: Handlers::notification(*this, message); break;
        // What the server sends unasked are notifications, which have no answer, so there is no
        // response to match.
        case Incoming::Kind::Response: break;
        case Incoming::Kind::Invalid:
            send_(rpc::errorMessage(
                message.id, message.errorCode,
                message.errorCode == rpc::kParseError ? "Parse error" : "Invalid request"));
            break;
    }
}

// An empty list is sent too: that is how fixed problems, and those of a closed document, disappear
// from the client.
void LanguageServer::publish(const Document& document) {
    send_(rpc::notificationMessage("textDocument/publishDiagnostics", diagnostics(document)));
}

int runLanguageServer() {
    // Declared before the server, whose send callback holds a reference to it, so it is also
    // destroyed after it.
    rpc::FrameWriter writer(STDOUT_FILENO);
    LanguageServer server([&](const std::string& body) { writer.write(body); });
    rpc::readFrames(STDIN_FILENO, [&](const rpc::Frame& frame) {
        server.receive(frame);
        // False once exit has been handled. The returned status depends on whether shutdown came
        // before, not on how the reading ended.
        return !server.exited();
    });
    return server.exitStatus();
}

}  // namespace qz::lsp
