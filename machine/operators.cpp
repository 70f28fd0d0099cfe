// The operators on values: arithmetic, comparison and logic over three representations.
#include "machine/operators.h"

#include <cmath>
#include <compare>

#include "machine/conversions.h"

namespace qz {
namespace {

// A value can carry several type bits at once, for example Integer and Float together after
// arithmetic on a text. These three tests therefore do not exclude one another, and the order in
// which the operators below ask them decides which representation is used.
bool hasInteger(const Value& value) {
    return value.has(kFlagInteger);
}
bool hasFloat(const Value& value) {
    return value.has(kFlagFloat);
}
bool hasString(const Value& value) {
    return value.has(kFlagString);
}

// The length is checked before anything is written, so on TextTooLong the left text is still
// whole. A result of exactly kMaxTextLength is accepted.
OperatorFault appendChecked(Value& left, TextView text) {
    if (left.text().size() + text.size() > kMaxTextLength) return OperatorFault::TextTooLong;
    left.appendText(text);
    return OperatorFault::None;
}

// The result replaces the left operand, whose type mostly decides the kind of addition: 5 + "2" is
// the integer 7, while "5" + 2 is the text "52". Pairs of equal type are tried first. If either
// side has no type bit, no branch matches and left stays as it was, without a fault.
OperatorFault add(Value& left, const Value& right) {
    if (hasFloat(left) && hasFloat(right)) {
        left.real() += right.real();
    } else if (hasInteger(left) && hasInteger(right)) {
        left.integer() = wrappingAdd(left.integer(), right.integer());
    } else if (hasString(left) && hasString(right)) {
        return appendChecked(left, right.text());
    } else if (hasInteger(left) && hasFloat(right)) {
        left.real() = integerToFloat(left.integer()) + right.real();
        // The sum now lives in real(), so the Integer bit must go; otherwise later operators would
        // read the old integer.
        left.flags = kFlagFloat;
    } else if (hasInteger(left) && hasString(right)) {
        left.integer() = wrappingAdd(left.integer(), textToInteger(right.text()));
    } else if (hasFloat(left) && hasInteger(right)) {
        left.real() += integerToFloat(right.integer());
    } else if (hasFloat(left) && hasString(right)) {
        left.real() += textToFloat(right.text());
    } else if (hasString(left) && hasInteger(right)) {
        return appendChecked(left, integerToText(right.integer()));
    } else if (hasString(left) && hasFloat(right)) {
        return appendChecked(left, floatToText(right.real()));
    }
    return OperatorFault::None;
}

// SUB and MUL share one scheme; two texts are combined as numbers.
template <class IntegerOp, class FloatOp>
void subtractOrMultiply(Value& left, const Value& right, IntegerOp integerOp, FloatOp floatOp) {
    // Unlike in add(), a numeric left operand meets a text by converting the text to the left's
    // own type. Only Integer with Float changes the left's type, to Float, so that the fraction is
    // kept.
    if (hasFloat(left) && hasFloat(right)) {
        left.real() = floatOp(left.real(), right.real());
    } else if (hasInteger(left) && hasInteger(right)) {
        left.integer() = integerOp(left.integer(), right.integer());
    } else if (hasFloat(left) && hasInteger(right)) {
        left.real() = floatOp(left.real(), integerToFloat(right.integer()));
    } else if (hasFloat(left) && hasString(right)) {
        left.real() = floatOp(left.real(), textToFloat(right.text()));
    } else if (hasInteger(left) && hasFloat(right)) {
        left.real() = floatOp(integerToFloat(left.integer()), right.real());
        left.flags = kFlagFloat;
    } else if (hasInteger(left) && hasString(right)) {
        left.integer() = integerOp(left.integer(), textToInteger(right.text()));
    } else if (hasString(left)) {
        // A text on the left becomes a number carrying both bits, so each branch below has to
        // leave real() and integer() in step. If right has no type bit, left still ends up
        // converted.
        left.flags = kFlagInteger | kFlagFloat;
        left.real() = textToFloat(left.text());
        left.integer() = nearestInteger(left.real());
        if (hasFloat(right)) {
            left.real() = floatOp(left.real(), right.real());
            left.integer() = nearestInteger(left.real());
        } else if (hasInteger(right)) {
            // An Integer operand works on the rounded left value: "2.6" * 2 takes 3 * 2 and gives
            // 6. With "2" or 2.0 on the right the float path gives 5.2, and integer() becomes 5.
            left.integer() = integerOp(left.integer(), right.integer());
            left.real() = integerToFloat(left.integer());
        } else if (hasString(right)) {
            left.real() = floatOp(left.real(), textToFloat(right.text()));
            left.integer() = nearestInteger(left.real());
        }
    }
}

// A divided text stays a text: its characters become the quotient's.
OperatorFault divideText(Value& left, const Value& right) {
    // Both numeric forms are filled from the text first, because the divisor's type decides which
    // one is divided.
    left.real() = textToFloat(left.text());
    left.integer() = nearestInteger(left.real());
    if (hasFloat(right)) {
        left.real() /= right.real();
        left.takeText(floatToText(left.real()));
        // The bit is added rather than assigned, so the value keeps its String bit and can be read
        // as a text or as a number.
        left.flags |= kFlagFloat;
    } else if (hasInteger(right)) {
        // The test comes before takeText(), so a refused division leaves the characters and flags
        // unchanged. Only an Integer divisor can fault in this function; the other branches divide
        // as floats, where zero yields infinity or NaN.
        if (right.integer() == 0) return OperatorFault::DivisionByZero;
        left.integer() = wrappingDiv(left.integer(), right.integer());
        left.takeText(integerToText(left.integer()));
        left.flags |= kFlagInteger;
    } else if (hasString(right)) {
        left.real() /= textToFloat(right.text());
        left.takeText(floatToText(left.real()));
    }
    return OperatorFault::None;
}

OperatorFault divide(Value& left, const Value& right) {
    if (hasFloat(left) && hasFloat(right)) {
        left.real() /= right.real();
    } else if (hasInteger(left) && hasInteger(right)) {
        // Integer division by zero is undefined in C++, so it has to be caught here and reported.
        // Float branches need no such test.
        if (right.integer() == 0) return OperatorFault::DivisionByZero;
        left.integer() = wrappingDiv(left.integer(), right.integer());
    } else if (hasFloat(left) && hasInteger(right)) {
        left.real() /= integerToFloat(right.integer());
    } else if (hasFloat(left) && hasString(right)) {
        left.real() /= textToFloat(right.text());
    } else if (hasInteger(left) && hasFloat(right)) {
        left.real() = integerToFloat(left.integer()) / right.real();
        left.flags = kFlagFloat;
    } else if (hasInteger(left) && hasString(right)) {
        // The text is converted once, and the zero test applies to the very number used as
        // divisor. A text that converts to 0 therefore faults here, though it does not when left
        // is a Float.
        const std::int64_t divisor = textToInteger(right.text());
        if (divisor == 0) return OperatorFault::DivisionByZero;
        left.integer() = wrappingDiv(left.integer(), divisor);
    } else if (hasString(left)) {
        return divideText(left, right);
    }
    return OperatorFault::None;
}

// Texts never take part in a remainder.
OperatorFault remainder(Value& left, const Value& right) {
    // Float wins over Integer when an operand has both bits, so each side is exactly one of the
    // two or neither. With neither on one side, left is returned unchanged.
    const bool leftFloat = hasFloat(left);
    const bool leftInteger = !leftFloat && hasInteger(left);
    const bool rightFloat = hasFloat(right);
    const bool rightInteger = !rightFloat && hasInteger(right);
    if (leftFloat && rightFloat) {
        // fmod keeps the sign of the dividend, so -7.0 and 3.0 give -1.0. A zero divisor gives
        // NaN, not a fault.
        left.real() = std::fmod(left.real(), right.real());
    } else if (leftFloat && rightInteger) {
        left.real() = std::fmod(left.real(), integerToFloat(right.integer()));
        left.flags |= kFlagFloat;
    } else if (leftInteger && (rightFloat || rightInteger)) {
        // An Integer left keeps the remainder in integers by rounding a Float divisor: 7 MOD 2.6
        // is 7 MOD 3, which is 1. The zero test must follow the rounding, since 0.4 becomes 0.
        const std::int64_t divisor = rightFloat ? nearestInteger(right.real()) : right.integer();
        if (divisor == 0) return OperatorFault::DivisionByZero;
        left.integer() = wrappingRem(left.integer(), divisor);
        if (rightInteger) left.flags |= kFlagInteger;
    }
    return OperatorFault::None;
}

// An unordered result, which a NaN operand produces, satisfies NE alone; the other five
// comparisons are false.
bool holds(NodeKind op, std::partial_ordering order) {
    switch (op) {
        case NodeKind::LT: return order < 0;
        case NodeKind::LE: return order <= 0;
        case NodeKind::GT: return order > 0;
        case NodeKind::GE: return order >= 0;
        case NodeKind::EQ: return order == 0;
        case NodeKind::NE: return order != 0;
        default: return false;
    }
}

// The left operand's type decides the domain; the right one is converted into it. A right
// operand with no type bit is read through its integer representation.
void compare(NodeKind op, Value& left, const Value& right) {
    std::partial_ordering order = std::partial_ordering::unordered;
    if (hasInteger(left)) {
        // Rounding the right side makes comparison depend on operand order: Integer 2 EQ Float 2.4
        // is true, but Float 2.4 EQ Integer 2 is false.
        const std::int64_t other = hasFloat(right)    ? nearestInteger(right.real())
                                   : hasString(right) ? textToInteger(right.text())
                                                      : right.integer();
        order = left.integer() <=> other;
    } else if (hasFloat(left)) {
        const double other = hasFloat(right)    ? right.real()
                             : hasString(right) ? textToFloat(right.text())
                                                : integerToFloat(right.integer());
        order = left.real() <=> other;
    } else if (hasString(left)) {
        const TextView mine = left.text();
        // Numbers on the right are compared as characters, so "10" LT 9 is true because '1' sorts
        // before '9'. The temporary text lives until the end of the full expression, long enough
        // for the view.
        if (hasFloat(right))
            order = mine <=> TextView(floatToText(right.real()));
        else if (hasString(right))
            order = mine <=> TextView(right.text());
        else
            order = mine <=> TextView(integerToText(right.integer()));
    } else {
        // With no type bit on the left there is no domain to compare in; left keeps its contents
        // and flags instead of becoming 0 or 1.
        return;
    }
    left.integer() = holds(op, order) ? 1 : 0;
    left.flags = kFlagInteger;
}

// Truth values, not bit patterns: 1 AND 2 is 0.
void logic(NodeKind op, Value& left, const Value& right) {
    const std::int64_t other = hasFloat(right)    ? nearestInteger(right.real())
                               : hasString(right) ? textToInteger(right.text())
                                                  : right.integer();
    const std::int64_t mine = left.integer();
    bool result = false;
    // Each operator tests the bitwise result against zero: 6 AND 3 share a bit and give 1, and XOR
    // gives 1 whenever the two integers differ.
    if (op == NodeKind::AND) result = (mine & other) != 0;
    if (op == NodeKind::OR) result = (mine | other) != 0;
    if (op == NodeKind::XOR) result = mine != other;
    left.integer() = result ? 1 : 0;
    left.flags = kFlagInteger;
}

}  // namespace

// add() on a left operand with String alone: its string branches, in their order.
bool textAddedToText(const Value& right, Text& scratch, TextView& piece) {
    // The piece is only a view, into right or into scratch, so both must outlive it and stay
    // unmodified. The length limit is not applied here. On false, piece is not set.
    if (hasString(right)) {
        piece = right.text();
    } else if (hasInteger(right)) {
        scratch = integerToText(right.integer());
        piece = scratch;
    } else if (hasFloat(right)) {
        scratch = floatToText(right.real());
        piece = scratch;
    } else {
        return false;
    }
    return true;
}

// The result is left in the left operand. Only ADD, DIV and MOD can report a fault; an operator
// not listed changes nothing and returns None.
OperatorFault applyBinary(NodeKind op, Value& left, const Value& right) {
    switch (op) {
        case NodeKind::ADD: return add(left, right);
        case NodeKind::SUB:
            subtractOrMultiply(left, right, wrappingSub, std::minus<double>());
            return OperatorFault::None;
        case NodeKind::MUL:
            subtractOrMultiply(left, right, wrappingMul, std::multiplies<double>());
            return OperatorFault::None;
        case NodeKind::DIV: return divide(left, right);
        case NodeKind::MOD: return remainder(left, right);
        case NodeKind::LT:
        case NodeKind::LE:
        case NodeKind::GT:
        case NodeKind::GE:
        case NodeKind::EQ:
        case NodeKind::NE: compare(op, left, right); return OperatorFault::None;
        case NodeKind::AND:
        case NodeKind::OR:
        case NodeKind::XOR: logic(op, left, right); return OperatorFault::None;
        default: return OperatorFault::None;
    }
}

void applyUnary(NodeKind op, Value& value) {
    switch (op) {
        case NodeKind::NEG:
            // Both numeric forms are negated without looking at the type bits, so the one in use
            // is right either way. The characters of a text are not touched.
            value.integer() = wrappingNeg(value.integer());
            value.real() = -value.real();
            return;
        // This is the bitwise complement, so NOT 0 is -1 and NOT 1 is -2; BNOT is the logical one
        // that yields 0 or 1.
        case NodeKind::NOT: value.integer() = ~value.integer(); return;
        case NodeKind::BNOT:
            value.flags = kFlagInteger;
            value.integer() = value.integer() == 0 ? 1 : 0;
            return;
        default: return;
    }
}

}  // namespace qz
