// Compiling a document for the editor.
#include "lsp/analysis.h"

namespace qz::lsp {
namespace {

SourcePlace placeOf(const Diagnostic& diagnostic) {
    return SourcePlace{static_cast<std::uint32_t>(diagnostic.line),
                       static_cast<std::uint32_t>(diagnostic.column)};
}

// The token's range, starting at the diagnostic's true place: the first character of the token
// it is about. A place on another line (the start of a comment that runs to the end) is a
// range of one character there.
Range problemRange(const SourceText& source, const Diagnostic& diagnostic) {
    Range range = source.tokenRange(placeOf(diagnostic));
    if (!diagnostic.place.known()) return range;
    const Position start{static_cast<int>(diagnostic.place.line) - 1,
                         static_cast<int>(diagnostic.place.column) - 1};
    if (start.line == range.end.line && start.character < range.end.character)
        range.start = start;
    else if (start.line != range.end.line)
        range = {start, {start.line, start.character + 1}};
    return range;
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
        analysis.problems.push_back(Problem{problemRange(source, diagnostic), kSeverityError,
                                            diagnostic.code, diagnostic.message});
    }
    for (const Diagnostic& warning : session_.warnings())
        analysis.problems.push_back(Problem{problemRange(source, warning), kSeverityWarning,
                                            warning.code, warning.message});
    analysis.outline = programOutline(session_.compiler());
    return analysis;
}

}  // namespace qz::lsp
