// JSON-RPC 2.0 messages.
#include "rpc/json_rpc.h"

namespace qz::rpc {
namespace {

Incoming invalid(int code, Json id = nullptr) {
    Incoming message;
    message.errorCode = code;
    message.id = std::move(id);
    return message;
}

// Fractional numbers, booleans, arrays and objects fail here. A null id never arrives, because
// parseMessage counts it as absent first.
bool validId(const Json& id) {
    return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

}  // namespace

Incoming parseMessage(std::string_view body) {
    // The last argument turns exceptions off, so malformed text yields a discarded value to test
    // for.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) return invalid(kParseError);
    if (!message.is_object()) return invalid(kInvalidRequest);
    const auto id = message.find("id");
    // An explicit null counts as no id, so {"id": null, "method": "x"} becomes a Notification and
    // gets no id to answer to.
    const bool hasId = id != message.end() && !id->is_null();
    if (hasId && !validId(*id)) return invalid(kInvalidRequest);
    const auto method = message.find("method");
    if (method == message.end()) {
        // Without a method, only an id together with a result or an error makes a Response. Just
        // the id is kept; the result or error itself is not passed on.
        if (hasId && (message.contains("result") || message.contains("error"))) {
            Incoming response;
            response.kind = Incoming::Kind::Response;
            response.id = *id;
            return response;
        }
        return invalid(kInvalidRequest, hasId ? *id : Json());
    }
    // From here on a refusal carries the id when there was a usable one, so that the error can be
    // matched to its request.
    if (!method->is_string()) return invalid(kInvalidRequest, hasId ? *id : Json());
    Incoming incoming;
    incoming.kind = hasId ? Incoming::Kind::Request : Incoming::Kind::Notification;
    if (hasId) incoming.id = *id;
    incoming.method = method->get<std::string>();
    const auto params = message.find("params");
    if (params != message.end()) {
        // An explicit null passes and leaves params as null, the same as leaving them out.
        if (!params->is_object() && !params->is_array() && !params->is_null())
            return invalid(kInvalidRequest, incoming.id);
        incoming.params = std::move(*params);
    }
    return incoming;
}

std::string serialize(const Json& message) {
    // With the default handler, dump throws on bytes that are not UTF-8. The indent of -1 keeps
    // the text on one line.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string resultMessage(const Json& id, const Json& result) {
    return serialize(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string errorMessage(const Json& id, int code, std::string_view text) {
    return serialize(
        Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

std::string notificationMessage(std::string_view method, const Json& params) {
    return serialize(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::string requestMessage(const Json& id, std::string_view method, const Json& params) {
    return serialize(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

}  // namespace qz::rpc
