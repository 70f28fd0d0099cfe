#include "language/diagnostic.h"

#include <utility>

namespace qz {

int report(Diagnostic& diagnostic, int code, Text message) {
    diagnostic.code = code;
    diagnostic.message = std::move(message);
    return code;
}

Text lexerMessage(TextView text, std::int64_t line, std::int64_t column, std::int64_t memsize) {
    Text message(text);
    message += u" on line ";
    message += decimal(line);
    message += u", col = ";
    message += decimal(column);
    message += u" , memsize = ";
    message += decimal(memsize);
    return message;
}

Text tokenMessage(TextView text, std::int64_t line, std::int64_t column) {
    Text message(text);
    message += u" on line ";
    message += decimal(line);
    message += u", col = ";
    message += decimal(column);
    return message;
}

}  // namespace qz
