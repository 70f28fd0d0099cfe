// Compiling a document for the editor.
#include "lsp/analysis.h"

namespace qz::lsp {
namespace {

SourcePlace placeOf(const Diagnostic& diagnostic) {
    return SourcePlace{static_cast<std::uint32_t>(diagnostic.line),
                       static_cast<std::uint32_t>(diagnostic.column)};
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
        analysis.problems.push_back(Problem{source.tokenRange(placeOf(diagnostic)), kSeverityError,
                                            diagnostic.code, diagnostic.message});
    }
    for (const Diagnostic& warning : session_.warnings())
        analysis.problems.push_back(Problem{source.tokenRange(placeOf(warning)), kSeverityWarning,
                                            warning.code, warning.message});
    analysis.outline = programOutline(session_.compiler());
    return analysis;
}

}  // namespace qz::lsp
