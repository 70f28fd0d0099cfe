/*
 * Copies the finished instructions but only points at the context's own variable table.
 */
#include "codegen/code_image.h"

#include "language/compile_context.h"

namespace qz {

CodeImage codeImage(const CompileContext& context) {
    CodeImage image;
    image.code = context.codegen.code.toArray();
    image.variables = &context.variables;
    return image;
}

}  // namespace qz
