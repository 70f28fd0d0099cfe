// The compiler's entry points: load a source, build it, take the code image of the build.
//
// A compile's whole state is one CompileContext (compiler/compile_context.h); its stages are
// the front end (frontend/: source stream, lexer, macros, words), the parser (syntax/) and the
// code generator with its listing (codegen/). The context sits above them and gathers their state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bytecode/code_image.h"
#include "language/diagnostic.h"
#include "language/node_kind.h"
#include "language/source_place.h"
#include "language/text.h"

namespace qz {

struct CompileContext;
struct OutputTarget;

// A fresh compile context, for callers that see the compiler only through this header.
std::unique_ptr<CompileContext, void (*)(CompileContext*)> makeCompileContext();

// What a build reported, and the listing text it made (the window's ASM page, CR LF ends).
const Diagnostic& diagnostic(const CompileContext& context);
// The warnings of the last build, in source order (Severity::Warning, token form).
const std::vector<Diagnostic>& warnings(const CompileContext& context);
const Text& listingText(const CompileContext& context);
// Whether builds keep the listing text; on by default.
void keepListingText(CompileContext& context, bool keep);
// Whether builds keep the token list and the syntax trees; on by default.
void keepSyntax(CompileContext& context, bool keep);
bool keepsSyntax(const CompileContext& context);
// Frees the instruction list of the last build (its image, once taken, runs without it).
void dropInstructions(CompileContext& context);

// Loads text (the editor's) as UTF-16 and runs the front-end reset. Returns 0.
int loadText(CompileContext& context, TextView text);
// Loads a file as given (no shell, no expansion): 0, -2 "Invalid file" (missing, empty or a
// folder), -3 "Could not open file". A failed load leaves the previous source in place.
int loadFile(CompileContext& context, const std::string& path);

// Files above this size are refused as "Could not open file": the lexer's token list and
// tables for a larger text would not fit in memory anyway.
inline constexpr std::int64_t kMaxSourceBytes = std::int64_t{64} << 20;

// What loadFile does with a file's bytes once read: byte-order mark, encoding, memsize, end
// marker and the front-end reset. 0, or -3 "Could not open file" for more than
// kMaxSourceBytes. Empty bytes load as an empty source.
int loadBytes(CompileContext& context, std::string_view bytes);

// Compiles the loaded source: front end, code for "^global", HALT, code for every function,
// the post passes, and the code listing when option 5 asks for it (the listing text is emptied
// first). Returns the diagnostic code.
// A build the allocator refuses records 28 "Out of memory" and releases what it made, the
// loaded source included.
int build(CompileContext& context, OutputTarget* destination);
// The same record, for a front end whose own step after the build ran out of memory.
int reportOutOfMemory(CompileContext& context);

// The code image of the last build in context: a copy that outlives the context.
CodeImage codeImage(const CompileContext& context);
// The same for a compile that keeps nothing of its build: it frees the instruction list as it
// copies it, and leaves the list empty.
CodeImage takeCodeImage(CompileContext& context);

// What an editor reads of the last build: the names the program made and the tokens with their
// places. A place is the editor's: the line and the 1-based column of the token's first
// character, a tab counting one. A failed build leaves what the lexer and the parser had reached.
struct ProgramVariable {
    Text name;      // as declared, or as first written
    Text function;  // the function of a local, empty for a global
    std::uint16_t type = 0;
    std::int32_t arraySize = 0;  // dim's element count, 0 for a scalar
    SourcePlace place;           // the declaring or first token; unknown for none
};

struct ProgramFunction {
    Text name;        // lower case, as the program calls it
    int number = -1;  // the scope number of its body's tokens; -1 when not defined
    std::uint16_t resultType = 0;
    int parameterCount = 0;  // as declared
    bool byReference = false;
    std::vector<Text> parameters;  // the names of the definition, when there is one
    SourcePlace definition;        // the name after `func`; unknown when not defined
};

struct ProgramMacro {
    Text name;        // with its "#"
    Text parameters;  // as written, separated by commas
    Text body;
    bool predefined = false;
};

struct ProgramToken {
    Text text;  // names, digits, string characters; "^" + name for callables
    NodeKind kind = NodeKind::NOOP;
    std::uint16_t type = 0;
    std::uint16_t scope = 0;  // the number of the function whose body holds it
    SourcePlace place;
};

struct ProgramOutline {
    std::vector<ProgramVariable> variables;
    std::vector<ProgramFunction> functions;  // declared ones, "^global" not among them
    std::vector<ProgramMacro> macros;
    std::vector<ProgramToken> tokens;  // in list order; empty when builds keep no syntax
};

ProgramOutline programOutline(const CompileContext& context);

}  // namespace qz
