// Helpers for tests that compile QZLang text: front end or whole build, with captured lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/generator.h"
#include "compiler/compile_context.h"
#include "compiler/frontend/source_stream.h"
#include "compiler/syntax/parser.h"
#include "language/output.h"
#include "support/test_support.h"

namespace qz::test {

// Source text with every "\n" turned into CR LF, as the editor hands it to the compiler.
inline Text crlf(std::string_view source) {
    std::string converted;
    for (char c : source) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return T(converted);
}

struct Compilation {
    std::unique_ptr<CompileContext> context = std::make_unique<CompileContext>();
    MemoryOutputList output;
    MemoryOutputList debug;
    Options options;
    OutputTarget target{output, debug, options};
    int code = 0;

    Compilation() {
        options.set(Options::kWait, 0);
        options.set(Options::kCodeListing, 0);
    }
    std::string message() const { return S(context->diagnostic.message); }
    std::vector<std::string> outputLines() const {
        std::vector<std::string> lines;
        for (const Text& line : output.lines())
            lines.push_back(S(line));
        return lines;
    }
};

// Runs the front end (lexer, postfix pass, parser) over source, lines ending in CR LF.
inline std::unique_ptr<Compilation> frontEnd(std::string_view source, bool syntaxListing = false) {
    auto compilation = std::make_unique<Compilation>();
    compilation->options.set(Options::kSyntaxListing, syntaxListing ? 1 : 0);
    loadText(*compilation->context, crlf(source));
    compilation->code = runFrontEnd(*compilation->context, &compilation->target);
    return compilation;
}

// Compiles source completely; with listing set the code listing is written to the Output list.
inline std::unique_ptr<Compilation> compile(std::string_view source, bool listing = false) {
    auto compilation = std::make_unique<Compilation>();
    compilation->options.set(Options::kCodeListing, listing ? 1 : 0);
    loadText(*compilation->context, crlf(source));
    compilation->code = build(*compilation->context, &compilation->target);
    return compilation;
}

// A compact, exact picture of a tree: leaves as their text, other nodes as
// (Kind left right) with "-" for a missing child and "^extra" for the third child.
inline std::string shape(const NodeRegistry& nodes, const SyntaxNode* node) {
    if (node == nullptr) return "-";
    std::string kind(kindName(node->kind));
    const SyntaxNode* third = nodes.extra(*node);
    std::string extra = third != nullptr ? "^" + shape(nodes, third) : "";
    switch (node->kind) {
        case NodeKind::Variable:
        case NodeKind::Integer:
        case NodeKind::Float: return S(node->text()) + extra;
        case NodeKind::String: return "\"" + S(node->text()) + "\"" + extra;
        case NodeKind::Internal: return "Internal:" + S(node->text());
        default: break;
    }
    const SyntaxNode* left = nodes.left(*node);
    const SyntaxNode* right = nodes.right(*node);
    if (left == nullptr && right == nullptr && third == nullptr)
        return node->text().empty() ? kind : kind + ":" + S(node->text());
    std::string result = "(" + kind + " " + shape(nodes, left) + " " + shape(nodes, right);
    if (third != nullptr) result += " " + extra;
    return result + ")";
}

// The node reached from node by the steps of path: 'l' to the left child, 'r' to the right.
inline const SyntaxNode* descend(const NodeRegistry& nodes, const SyntaxNode* node,
                                 std::string_view path) {
    for (const char step : path)
        node = step == 'l' ? nodes.left(*node) : nodes.right(*node);
    return node;
}

// The shape of the last top-level statement of the global section.
inline std::string lastStatement(const Compilation& compilation) {
    const SyntaxNode* tree = compilation.context->functions.peek(u"^global")->tree;
    return tree == nullptr
               ? "<none>"
               : shape(compilation.context->nodes, compilation.context->nodes.right(*tree));
}

}  // namespace qz::test
