// Arithmetic, comparison and logic on values: the left operand receives the result.
//
// Each operator picks, from the type bits of its operands, which representations to combine;
// nothing is ever a type error. Integer arithmetic wraps in 64 bits; floats follow IEEE.
#pragma once

#include "language/node_kind.h"
#include "machine/value.h"

namespace qz {

enum class OperatorFault {
    None,
    DivisionByZero,  // integer DIV or MOD by 0
    TextTooLong,     // a concatenation beyond the machine's text limit
};

// ADD, SUB, MUL, DIV, MOD, the comparisons LT..NE and AND, OR, XOR. Any other kind leaves
// left unchanged. The result is in left; the caller pops right.
OperatorFault applyBinary(NodeKind op, Value& left, const Value& right);
// The text ADD appends to a left operand whose only type bit is String: right's text, else
// its integer's, else its float's, in piece (scratch holds a converted number); false when right
// has no type bit, and ADD leaves left as it is.
bool textAddedToText(const Value& right, Text& scratch, TextView& piece);
// NEG, NOT and BNOT on one value in place; any other kind changes nothing.
void applyUnary(NodeKind op, Value& value);

}  // namespace qz
