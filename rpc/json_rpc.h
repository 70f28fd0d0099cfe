// JSON-RPC 2.0 messages, as the Language Server Protocol carries them.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qz::rpc {

using Json = nlohmann::json;

// The error codes of JSON-RPC and of the Language Server Protocol.
enum ErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
    kRequestFailed = -32803,
};

struct Incoming {
    enum class Kind { Request, Notification, Response, Invalid };
    Kind kind = Kind::Invalid;
    Json id;  // null for notifications and for messages whose id could not be read
    std::string method;
    Json params;
    int errorCode = 0;  // for Invalid: kParseError or kInvalidRequest
};

// Reads one message body. Never throws: what is not JSON-RPC comes back Invalid.
Incoming parseMessage(std::string_view body);

// Message bodies. Texts that are not UTF-8 are sent with U+FFFD in their place.
std::string resultMessage(const Json& id, const Json& result);
std::string errorMessage(const Json& id, int code, std::string_view text);
std::string notificationMessage(std::string_view method, const Json& params);
std::string requestMessage(const Json& id, std::string_view method, const Json& params);
// Any JSON value as the body of a message.
std::string serialize(const Json& message);

}  // namespace qz::rpc
