// A document compiled for the editor: its problems and the names it makes.
#pragma once

#include <vector>

#include "compiler/compiler.h"
#include "language/output.h"
#include "lsp/source_text.h"
#include "session/session.h"

namespace qz::lsp {

enum Severity : int { kSeverityError = 1, kSeverityWarning = 2 };

struct Problem {
    Range range;
    int severity = kSeverityError;
    int code = 0;
    Text message;  // the compiler's exact message
};

struct Analysis {
    std::vector<Problem> problems;
    ProgramOutline outline;
};

// Keeps nothing: the server reads the build's listings never.
class DiscardingList : public OutputList {
  public:
    void addLine(TextView, int) override {}
    int count() const override { return 0; }
    Text line(int) const override { return {}; }
    void setLine(int, TextView) override {}
    void makeCurrent(int) override {}
};

// Compiles documents one at a time with one session's compiler.
class Analyser {
  public:
    Analyser();
    Analysis analyse(const SourceText& source);

  private:
    DiscardingList output_;
    DiscardingList debug_;
    Session session_;
};

}  // namespace qz::lsp
