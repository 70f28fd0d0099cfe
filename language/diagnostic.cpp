// The diagnostic record and its message forms.
#include "language/diagnostic.h"

namespace qz {

// Fills a diagnostic in layers: the bare form stores the code, both texts and the place, and the
// token and lexer forms run it first, then replace only the message with one carrying a position
// tail. Severity is left as it was, so a reused record keeps its old one.
int report(Diagnostic& diagnostic, int code, TextView text, std::int64_t line, std::int64_t column,
           SourcePlace place) {
    diagnostic.code = code;
    diagnostic.text = Text(text);
    diagnostic.message = diagnostic.text;
    diagnostic.line = line;
    diagnostic.column = column;
    diagnostic.place = place;
    return code;
}

int reportAtToken(Diagnostic& diagnostic, int code, TextView text, std::int64_t line,
                  std::int64_t column, SourcePlace place) {
    report(diagnostic, code, text, line, column, place);
    // The text is read again after the record was overwritten, so it must not view the record's
    // own strings.
    diagnostic.message = tokenMessage(text, line, column);
    return code;
}

int reportAtLexer(Diagnostic& diagnostic, int code, TextView text, std::int64_t line,
                  std::int64_t column, std::int64_t memsize, SourcePlace place) {
    report(diagnostic, code, text, line, column, place);
    diagnostic.message = lexerMessage(text, line, column, memsize);
    return code;
}

Diagnostic warningAtToken(int code, TextView text, std::int64_t line, std::int64_t column,
                          SourcePlace place) {
    Diagnostic warning;
    reportAtToken(warning, code, text, line, column, place);
    // A fresh record starts as an Error, and reporting does not change that.
    warning.severity = Severity::Warning;
    return warning;
}

Text warningLine(const Diagnostic& warning) {
    return u"Warning: " + warning.message;
}

Text lexerMessage(TextView text, std::int64_t line, std::int64_t column, std::int64_t memsize) {
    Text message = tokenMessage(text, line, column);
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
