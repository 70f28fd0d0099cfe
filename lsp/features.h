// The answers of the language server's requests, read from a document and its analysis.
#pragma once

#include <string>

#include "lsp/analysis.h"
#include "lsp/source_text.h"
#include "rpc/json_rpc.h"

namespace qz::lsp {

using rpc::Json;

struct Document {
    std::string uri;
    Text text;
    std::int64_t version = 0;
    SourceText source{Text()};
    Analysis analysis;
};

Json toJson(const Range& range);
Json diagnostics(const Document& document);
Json completion(const Document& document, Position position);
Json hover(const Document& document, Position position);
Json signatureHelp(const Document& document, Position position);
Json definition(const Document& document, Position position);
Json references(const Document& document, Position position, bool includeDeclaration);
Json rename(const Document& document, Position position, const std::string& newName);
Json documentSymbols(const Document& document);
// The legend of semanticTokens: the token types and modifiers the data's numbers index.
Json semanticTokensLegend();
Json semanticTokens(const Document& document);

}  // namespace qz::lsp
