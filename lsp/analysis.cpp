// Compiling a document for the editor.
#include "lsp/analysis.h"

namespace qz::lsp {
namespace {

// A problem's range: from the diagnostic's true place (the first character of its token) to the
// end of the token its message names, which for a lexer's error (a bad number, a comment that
// runs to the end) is the whole token read. A range that would end before its start, or on
// another line, is one character at the true place.
Range rangeOf(const SourceText& source, const Diagnostic& diagnostic) {
    Range range =
        source.messageTokenRange(SourcePlace{static_cast<std::uint32_t>(diagnostic.line),
                                             static_cast<std::uint32_t>(diagnostic.column)});
    if (!diagnostic.place.known()) return range;
    const Range token = source.tokenRange(diagnostic.place);
    if (token.start.line == range.end.line && token.start.character < range.end.character &&
        token.end.character <= range.end.character) {
        range.start = token.start;
        return range;
    }
    return token;
}

}  // namespace

Analyser::Analyser() : session_(output_, debug_) {
    session_.options().set(Options::kWait, 0);
    session_.options().set(Options::kCodeListing, 0);
    session_.keepListingText(false);
    session_.makeImages(false);
}

Analysis Analyser::analyse(const SourceText& source) {
    Analysis analysis;
    session_.loadText(source.compilerText());
    if (session_.build() != 0) {
        const Diagnostic& diagnostic = session_.diagnostic();
        analysis.problems.push_back(Problem{rangeOf(source, diagnostic), kSeverityError,
                                            diagnostic.code, diagnostic.message});
    }
    for (const Diagnostic& warning : session_.warnings())
        analysis.problems.push_back(
            Problem{rangeOf(source, warning), kSeverityWarning, warning.code, warning.message});
    analysis.outline = programOutline(session_.compiler());
    return analysis;
}

}  // namespace qz::lsp
