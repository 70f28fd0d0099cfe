// Compiling a document for the editor.
#include "lsp/analysis.h"

namespace qz::lsp {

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
        const SourcePlace place{static_cast<std::uint32_t>(diagnostic.line),
                                static_cast<std::uint32_t>(diagnostic.column)};
        analysis.problems.push_back(
            Problem{source.tokenRange(place), kSeverityError, diagnostic.code, diagnostic.message});
    }
    analysis.outline = programOutline(session_.compiler());
    return analysis;
}

}  // namespace qz::lsp
