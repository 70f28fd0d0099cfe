// Compile time on generated sources: it must grow linearly with the source. A whole build is
// measured up to 4k lines (about 26,000 instructions; code must stay within instruction 32767),
// the front end alone (lexer, words, parser) up to 100k lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compiler/codegen/generator.h"
#include "compiler/compile_context.h"
#include "compiler/frontend/source_stream.h"
#include "compiler/syntax/parser.h"

namespace qz {
namespace {

// A mix of what programs hold: declarations, assignments, expressions, conditions, loops,
// calls and output. Every 500 lines a function is declared, defined and called. Numbers are
// rare: each one takes a slot of its own, and a program has at most 65,535.
Text generatedSource(int lines) {
    std::string source = "int total = 0, one = 1, two = 2, ten = 10;\r\n";
    for (int line = 1; line < lines; ++line) {
        switch (line % 8) {
            case 0: source += "x" + std::to_string(line % 97) + " = total + two * y;\r\n"; break;
            case 1:
                source += "if (total > ten) total = total - one; else total = total + two;\r\n";
                break;
            case 2: source += "s$ = \"text\" + total;\r\n"; break;
            case 3: source += "while (i < two) { i = i + one; }\r\n"; break;
            case 4: source += "print(\"line \", total);\r\n"; break;
            case 5:
                if (line % 500 == 5) {
                    const std::string name = "f" + std::to_string(line);
                    source +=
                        "declare " + name + "(1);\r\nfunc " + name + "(v) { return v + 1; }\r\n";
                    source += "total = " + name + "(total);\r\n";
                    line += 2;
                } else {
                    source += "total = total % ten;\r\n";
                }
                break;
            case 6: source += "y = (total + one) * (total - one) / 7;\r\n"; break;
            default: source += "// a comment line\r\n"; break;
        }
    }
    return fromUtf8(source);
}

// One step over the whole generated source: a whole build, or the front end alone.
void compileLines(benchmark::State& state, int (*step)(CompileContext&, OutputTarget*)) {
    const Text source = generatedSource(static_cast<int>(state.range(0)));
    auto context = std::make_unique<CompileContext>();
    for (auto _ : state) {
        loadText(*context, source);
        const int result = step(*context, nullptr);
        if (result != 0) state.SkipWithError("the generated source does not compile");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("lines");
}
BENCHMARK_CAPTURE(compileLines, build, &build)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compileLines, frontEnd, &runFrontEnd)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz
