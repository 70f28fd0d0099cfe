// The compiler's surface for front ends that hold a context without seeing its stages.
#include "compiler/compile_context.h"
#include "compiler/compiler.h"

namespace qz {

// Creates a context whose deleter is a plain function pointer set here, where the type is
// complete, so a holder can destroy it from a forward declaration alone. The references returned
// below point into the context and end with it.
std::unique_ptr<CompileContext, void (*)(CompileContext*)> makeCompileContext() {
    return {new CompileContext, [](CompileContext* context) { delete context; }};
}

const Diagnostic& diagnostic(const CompileContext& context) {
    return context.diagnostic;
}

const std::vector<Diagnostic>& warnings(const CompileContext& context) {
    return context.warnings;
}

const Text& listingText(const CompileContext& context) {
    return context.codegen.listingText;
}

void keepListingText(CompileContext& context, bool keep) {
    context.codegen.keepListingText = keep;
}

void keepSyntax(CompileContext& context, bool keep) {
    context.keepSyntax = keep;
}

bool keepsSyntax(const CompileContext& context) {
    return context.keepSyntax;
}

// Empties only the generated code; the diagnostic, warnings and listing text stay readable.
void dropInstructions(CompileContext& context) {
    context.codegen.code.clear();
}

}  // namespace qz
