// The calculator behind EVAL: arithmetic text over its own variables, computed while it is read.
//
// One instance lives for the whole process; its variables keep their values from one
// evaluation (and one run of the machine) to the next until the word CLEAR empties them.
// Errors never stop an evaluation: they are recorded as texts in lastError().
#pragma once

#include <cstddef>
#include <vector>

#include "language/text.h"

namespace qz {

// What the current token is; the numbers are the classes the calculator has always used.
enum class TokenClass : int {
    None = 0,      // end of text or a character that starts no token
    Operator = 1,  // a delimiter or an operator, "(" and ")" included
    Variable = 2,
    Number = 3,
    Function = 4,
    Clear = 5,  // the word CLEAR
};

struct CalcVariable {
    Text name;  // empty when the entry is free
    double value = 0;
};

// The calculator's variables: a fixed number of entries filled from index 0 upward.
// A name leaves the table only when CLEAR empties all of them.
class CalcVariables {
  public:
    static constexpr int kCapacity = 1001;

    CalcVariables() : entries_(kCapacity) {}

    // Index of the name, -1 when absent. Names are compared exactly.
    int find(TextView name) const;
    // Puts the name at the first free entry with the value 0; -1 when every entry is in use.
    int add(TextView name);
    void clear();

    int count() const { return used_; }
    const CalcVariable& entry(int index) const { return entries_[index]; }
    void setValue(int index, double value) { entries_[index].value = value; }

  private:
    std::vector<CalcVariable> entries_;
    int used_ = 0;  // entries 0..used_-1 hold names, the rest are free
};

class Calculator {
  public:
    // Evaluates one statement: an assignment, the word CLEAR or an expression.
    double evaluate(TextView text);
    // What EVAL does with its text: each part of text cut at ":", up to the first empty part, is
    // evaluated in order. The value of the last part, or previous when there is none; errors,
    // when given, receives the error text of each part that recorded one.
    double evaluateParts(TextView text, double previous, std::vector<Text>* errors = nullptr);
    // The last error recorded by the latest evaluation, or the empty text.
    const Text& lastError() const { return lastError_; }

    // Applies an operator or a function name (y is unused by functions); unknown names give 0.
    double applyOperator(TextView name, double x, double y);
    // Pre-scan: records "UNBALANCED PARENTHESES" and returns 1 when the counts of "(" and ")"
    // differ, else returns the number of characters the calculator has no use for.
    int checkText(TextView text);

    // Tokenizer. setStatement starts reading a new text (upper-cased) and clears lastError.
    void setStatement(TextView text);
    void nextToken();
    const Text& token() const { return token_; }
    TokenClass tokenClass() const { return tokenClass_; }
    std::size_t readPos() const { return readPos_; }

    // Variable read: an absent name is added with the value 0 first.
    double readVariable(TextView name);
    // Variable write: stores value under the name, adding the name when absent; gives value.
    // When the table is full a new name is not stored: "TOO MANY VARIABLES" is recorded and
    // both operations give 0.
    double writeVariable(TextView name, double value);
    const CalcVariables& variables() const { return variables_; }

  private:
    // The grammar recurses only through "(": deeper nesting than this is a syntax error,
    // so that no text can exhaust the native stack.
    static constexpr int kMaxNesting = 500;

    double statement();
    double assignmentOrExpression();
    double logicLevel();
    double compareLevel();
    double sumLevel();
    double productLevel();
    double powerLevel();
    double signLevel();
    double functionLevel();
    double primary();
    double atom();
    template <std::size_t N>
    double leftAssociative(const TextView (&operators)[N], double (Calculator::*operand)());

    bool isToken(TextView text) const;
    int characterAt(std::size_t position) const;
    void readOperatorRun();
    void readWord();
    int variableIndex(TextView name);

    Text statementText_;
    std::size_t readPos_ = 1;  // 1-based position of the next character to read
    Text token_;
    TokenClass tokenClass_ = TokenClass::None;
    Text lastError_;
    CalcVariables variables_;

    int nesting_ = 0;               // "(" levels open in the current evaluation
    bool variableRefused_ = false;  // a new name found the table full in this evaluation
};

}  // namespace qz
