// Helpers for the front-end tests: lex a source and describe what the lexer left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/compile_context.h"
#include "compiler/frontend/lexer.h"
#include "compiler/frontend/source_stream.h"
#include "support/test_support.h"

namespace qz::test {

// A compile context is large (the function-name table), so tests keep it on the heap.
inline std::unique_ptr<CompileContext> makeContext() {
    return std::make_unique<CompileContext>();
}

struct Lexed {
    std::unique_ptr<CompileContext> context = makeContext();
    int code = 0;

    CompileContext& operator*() { return *context; }
    CompileContext* operator->() { return context.get(); }
    std::string message() const { return S(context->diagnostic.message); }
};

// Loads UTF-8 source text as the editor would hand it over, and lexes it.
inline Lexed lexSource(std::string_view source) {
    Lexed lexed;
    loadText(*lexed, T(source));
    lexed.code = lex(*lexed);
    return lexed;
}

// Position of each token in list order, so links can be shown as indexes (Code Start is 0).
inline std::unordered_map<TokenRef, int> tokenIndexes(const TokenList& tokens) {
    std::unordered_map<TokenRef, int> indexes;
    int index = 0;
    for (TokenRef token : tokens.inOrder())
        indexes[token] = index++;
    return indexes;
}

// One line per token: kind 'text' type flags line:column scope [->index of the linked token].
inline std::vector<std::string> describeTokens(const CompileContext& context) {
    const auto indexes = tokenIndexes(context.tokens);
    std::vector<std::string> lines;
    for (TokenRef ref : context.tokens.inOrder()) {
        const Token& token = context.tokens[ref];
        std::string line = std::string(kindName(token.kind)) + " '" + S(token.text) + "' t" +
                           std::to_string(token.type) + " f" + std::to_string(token.flags) + " " +
                           std::to_string(token.line) + ":" + std::to_string(token.column) + " s" +
                           std::to_string(token.scope);
        const TokenRef link = context.tokens.linkOf(ref);
        if (link != kNoToken) line += " ->" + std::to_string(indexes.at(link));
        lines.push_back(line);
    }
    return lines;
}

// Kind names and texts only, without "Code Start": "Variable x", "Assign", "Integer 1".
inline std::vector<std::string> kindsAndTexts(const CompileContext& context) {
    std::vector<std::string> lines;
    for (TokenRef ref : context.tokens.inOrder()) {
        const Token& token = context.tokens[ref];
        if (token.kind == NodeKind::CodeStart) continue;
        std::string line(kindName(token.kind));
        if (!token.text.empty()) line += " " + S(token.text);
        lines.push_back(line);
    }
    return lines;
}

inline const Token& lastToken(const CompileContext& context) {
    return context.tokens[context.tokens.last()];
}

}  // namespace qz::test
