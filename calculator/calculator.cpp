// The calculator: tokenizer, evaluator and its variables, behind EVAL.
#include "calculator/calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qz {
namespace {

constexpr TextView kSyntaxError = u"SYNTAX ERROR";
constexpr TextView kUnbalancedParentheses = u"UNBALANCED PARENTHESES";
constexpr TextView kNoExpression = u"NO EXPRESSION";
constexpr TextView kDivisionByZero = u"DIVISION BY ZERO";
constexpr TextView kTooManyVariables = u"TOO MANY VARIABLES";
constexpr TextView kClearWord = u"CLEAR";

constexpr TextView kFunctionNames[] = {
    u"ACOS", u"ASIN", u"ATAN", u"ABS",   u"COS",   u"INT",   u"LOG",  u"LOG10", u"SIN",  u"SQR",
    u"TAN",  u"RAD",  u"DEG",  u"ACOSH", u"ASINH", u"ATANH", u"SINH", u"COSH",  u"TANH",
};

// Operator runs longer than one character that the calculator knows.
constexpr TextView kTwoCharacterOperators[] = {u"<>", u"<=", u">=", u"=="};

constexpr TextView kLogicOperators[] = {u"&", u"|", u"%"};
constexpr TextView kCompareOperators[] = {u"<", u">", u"<>", u"<=", u">=", u"=="};
constexpr TextView kSumOperators[] = {u"+", u"-"};
constexpr TextView kProductOperators[] = {u"*", u"/"};

enum class Operation {
    And,
    Or,
    Remainder,
    Less,
    Greater,
    NotEqual,
    LessOrEqual,
    GreaterOrEqual,
    Equal,
    Subtract,
    Add,
    Multiply,
    Divide,
    Power,
    Acos,
    Asin,
    Atan,
    Abs,
    Cos,
    Int,
    Log,
    Log10,
    Sin,
    Sqr,
    Tan,
    Rad,
    Deg,
    InverseHyperbolicSine,
};

struct NamedOperation {
    TextView name;
    Operation operation;
};

// All six hyperbolic names compute the inverse hyperbolic sine; programs rely on that.
constexpr NamedOperation kOperations[] = {
    {u"&", Operation::And},
    {u"|", Operation::Or},
    {u"%", Operation::Remainder},
    {u"<", Operation::Less},
    {u">", Operation::Greater},
    {u"<>", Operation::NotEqual},
    {u"<=", Operation::LessOrEqual},
    {u">=", Operation::GreaterOrEqual},
    {u"==", Operation::Equal},
    {u"-", Operation::Subtract},
    {u"+", Operation::Add},
    {u"*", Operation::Multiply},
    {u"/", Operation::Divide},
    {u"^", Operation::Power},
    {u"ACOS", Operation::Acos},
    {u"ASIN", Operation::Asin},
    {u"ATAN", Operation::Atan},
    {u"ABS", Operation::Abs},
    {u"COS", Operation::Cos},
    {u"INT", Operation::Int},
    {u"LOG", Operation::Log},
    {u"LOG10", Operation::Log10},
    {u"SIN", Operation::Sin},
    {u"SQR", Operation::Sqr},
    {u"TAN", Operation::Tan},
    {u"RAD", Operation::Rad},
    {u"DEG", Operation::Deg},
    {u"ACOSH", Operation::InverseHyperbolicSine},
    {u"ASINH", Operation::InverseHyperbolicSine},
    {u"ATANH", Operation::InverseHyperbolicSine},
    {u"SINH", Operation::InverseHyperbolicSine},
    {u"COSH", Operation::InverseHyperbolicSine},
    {u"TANH", Operation::InverseHyperbolicSine},
};

std::optional<Operation> findOperation(TextView name) {
    for (const NamedOperation& named : kOperations) {
        if (named.name == name) return named.operation;
    }
    return std::nullopt;
}

template <std::size_t N>
bool isOneOf(TextView text, const TextView (&texts)[N]) {
    for (TextView candidate : texts) {
        if (candidate == text) return true;
    }
    return false;
}

// Character classes. Past the end of the text there is no character (kEnd), which is in none.
constexpr int kEnd = -1;

bool isIn(std::u16string_view set, int c) {
    return c != kEnd && set.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}
bool isBlank(int c) {
    return c == u' ' || c == u'\t';
}
bool isParenthesis(int c) {
    return c == u'(' || c == u')';
}
bool isOperatorCharacter(int c) {
    return isIn(u"&|<>+/*^=%", c);
}
bool isLetter(int c) {
    return c >= u'A' && c <= u'Z';
}
bool isNumberStart(int c) {
    return isIn(u".0123456789", c);
}
// Digits, ".", letters and every other sign continue a word: 12AB, X.Y and A$ are one token.
bool isWordCharacter(int c) {
    return c != kEnd && !isIn(u"&|<>+-/*^=()% \t", c);
}

TokenClass classOfWord(TextView word) {
    if (isOneOf(word, kFunctionNames)) return TokenClass::Function;
    if (word == kClearWord) return TokenClass::Clear;
    return TokenClass::Variable;
}

// Exponents beyond this are all alike for telling overflow from underflow.
constexpr std::int64_t kExponentSaturation = 1'000'000'000;

// Whether a decimal number text that no float can hold is too large (rather than too small).
bool isTooLarge(std::string_view number) {
    std::size_t exponentAt = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, exponentAt);
    std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::size_t firstSignificant = mantissa.find_first_not_of("0.");
    if (firstSignificant == std::string_view::npos) return false;
    // The value is 0.d... times 10 to the power (order + exponent).
    std::int64_t order = firstSignificant < point
                             ? static_cast<std::int64_t>(point - firstSignificant)
                             : -static_cast<std::int64_t>(firstSignificant - point - 1);
    std::int64_t exponent = 0;
    // A number token never holds a sign, so the exponent is a plain run of digits.
    if (exponentAt != std::string_view::npos) {
        for (char digit : number.substr(exponentAt + 1)) {
            exponent = std::min(exponent * 10 + (digit - '0'), kExponentSaturation);
        }
    }
    return order + exponent > 0;
}

// A number token is read by its longest decimal prefix through a 32-bit float, with "." as the
// point whatever the locale: 0.1 gives 0.100000001490116..., 12AB gives 12, a lone "." gives 0.
double numberValue(TextView token) {
    std::string narrow;
    for (char16_t unit : token) {
        if (unit >= 0x80) break;  // no valid prefix reaches past a non-ASCII character
        narrow.push_back(static_cast<char>(unit));
    }
    const char* begin = narrow.data();
    float value = 0;
    auto [end, error] =
        std::from_chars(begin, begin + narrow.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0;
    if (error == std::errc::result_out_of_range) {
        bool tooLarge = isTooLarge(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        return tooLarge ? std::numeric_limits<double>::infinity() : 0;
    }
    return value;
}

// A NaN counts as false for "&" and "|".
bool isTrue(double x) {
    return x < 0 || x > 0;
}
double truth(bool condition) {
    return condition ? 1 : 0;
}

// Truncates toward zero through a 64-bit integer; out-of-range magnitudes saturate, and an
// infinity or a NaN gives 0.
double truncateToInteger(double x) {
    if (std::isnan(x) || std::isinf(x)) return 0;
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    if (x >= kTwoToThe63) return static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (x < -kTwoToThe63) return static_cast<double>(std::numeric_limits<std::int64_t>::min());
    return static_cast<double>(static_cast<std::int64_t>(x));
}

// The comparisons treat a NaN as the calculator always has: "<", "<=" and "<>" are false,
// ">", ">=" and "==" true.
double compute(Operation operation, double x, double y) {
    switch (operation) {
        case Operation::And: return truth(isTrue(x) && isTrue(y));
        case Operation::Or: return truth(isTrue(x) || isTrue(y));
        case Operation::Remainder: return std::fmod(x, y);
        case Operation::Less: return truth(x < y);
        case Operation::Greater: return truth(!(x <= y));
        case Operation::NotEqual: return truth(x < y || x > y);
        case Operation::LessOrEqual: return truth(x <= y);
        case Operation::GreaterOrEqual: return truth(!(x < y));
        case Operation::Equal: return truth(!(x < y || x > y));
        // Adding 0.0 turns a negative zero into zero.
        case Operation::Subtract: return x - y + 0.0;
        case Operation::Add: return x + y + 0.0;
        case Operation::Multiply: return x * y;
        case Operation::Divide: return x / y;
        case Operation::Power: return std::pow(x, y);
        case Operation::Acos: return std::acos(x);
        case Operation::Asin: return std::asin(x);
        case Operation::Atan: return std::atan(x);
        case Operation::Abs: return std::fabs(x);
        case Operation::Cos: return std::cos(x);
        case Operation::Int: return truncateToInteger(x);
        case Operation::Log: return std::log(x);
        case Operation::Log10: return std::log10(x);
        case Operation::Sin: return std::sin(x);
        case Operation::Sqr: return std::sqrt(x);
        case Operation::Tan: return std::tan(x);
        case Operation::Rad: return x * 0.017453292519943295;
        case Operation::Deg: return x * 57.29577951308232;
        case Operation::InverseHyperbolicSine: return std::log(x + std::sqrt(x * x + 1));
    }
    return 0;
}

}  // namespace

int CalcVariables::find(TextView name) const {
    for (int index = 0; index < used_; ++index) {
        if (entries_[index].name == name) return index;
    }
    return -1;
}

int CalcVariables::add(TextView name) {
    if (used_ == kCapacity) return -1;
    entries_[used_] = CalcVariable{Text(name), 0};
    return used_++;
}

void CalcVariables::clear() {
    for (CalcVariable& entry : entries_)
        entry = CalcVariable{};
    used_ = 0;
}

double Calculator::evaluate(TextView text) {
    setStatement(text);
    nesting_ = 0;
    variableRefused_ = false;
    nextToken();
    if (token_.empty()) lastError_ = kNoExpression;
    checkText(statementText_);
    // Only errors found before the evaluation proper stop it; later ones are only recorded.
    if (!lastError_.empty()) return 0;
    double value = statement();
    // Whatever follows the statement is not read.
    return variableRefused_ ? 0 : value;
}

double Calculator::evaluateParts(TextView text, double previous, std::vector<Text>* errors) {
    double value = previous;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(u':', start), text.size());
        const TextView part = text.substr(start, end - start);
        if (part.empty()) break;
        value = evaluate(part);
        if (errors != nullptr && !lastError_.empty()) errors->push_back(lastError_);
        start = end + 1;
    }
    return value;
}

double Calculator::applyOperator(TextView name, double x, double y) {
    std::optional<Operation> operation = findOperation(name);
    if (!operation) return 0;
    if (*operation == Operation::Divide && (y == 0 || std::isnan(y))) {
        lastError_ = kDivisionByZero;
        return 0;
    }
    return compute(*operation, x, y);
}

int Calculator::checkText(TextView text) {
    std::int64_t depth = 0;
    for (char16_t c : text) {
        if (c == u'(') ++depth;
        if (c == u')') --depth;
    }
    if (depth != 0) {
        lastError_ = kUnbalancedParentheses;
        return 1;
    }
    constexpr TextView kKnownCharacters = u" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.&|<>+-/%*^=()\t";
    int unknown = 0;
    for (char16_t c : text) {
        bool known = kKnownCharacters.find(c) != TextView::npos;
        if (!known && unknown < std::numeric_limits<int>::max()) ++unknown;
    }
    return unknown;
}

void Calculator::setStatement(TextView text) {
    statementText_ = toUpper(text);
    readPos_ = 1;
    token_.clear();
    tokenClass_ = TokenClass::None;
    lastError_.clear();
}

void Calculator::nextToken() {
    token_.clear();
    tokenClass_ = TokenClass::None;
    if (readPos_ > statementText_.size()) return;
    while (isBlank(characterAt(readPos_)))
        ++readPos_;
    int c = characterAt(readPos_);
    if (c == u'-' || isParenthesis(c)) {
        // A minus is always a token of its own, so 2*-3 reads as 2, *, -, 3.
        token_.assign(1, static_cast<char16_t>(c));
        tokenClass_ = TokenClass::Operator;
        ++readPos_;
    } else if (isOperatorCharacter(c)) {
        readOperatorRun();
    } else if (isLetter(c)) {
        readWord();
        tokenClass_ = classOfWord(token_);
    } else if (isNumberStart(c)) {
        readWord();
        tokenClass_ = TokenClass::Number;
    }
    // Any other character starts no token: the token stays empty and readPos does not move.
}

int Calculator::characterAt(std::size_t position) const {
    if (position < 1 || position > statementText_.size()) return kEnd;
    return statementText_[position - 1];
}

void Calculator::readOperatorRun() {
    tokenClass_ = TokenClass::Operator;
    while (isOperatorCharacter(characterAt(readPos_))) {
        token_.push_back(statementText_[readPos_ - 1]);
        ++readPos_;
    }
    // An unknown run such as "*+" is still the current token; no level will accept it.
    if (token_.size() > 1 && !isOneOf(token_, kTwoCharacterOperators)) lastError_ = kSyntaxError;
}

void Calculator::readWord() {
    while (isWordCharacter(characterAt(readPos_))) {
        token_.push_back(statementText_[readPos_ - 1]);
        ++readPos_;
    }
}

bool Calculator::isToken(TextView text) const {
    return tokenClass_ == TokenClass::Operator && token_ == text;
}

int Calculator::variableIndex(TextView name) {
    if (name.empty()) return -1;
    int index = variables_.find(name);
    if (index < 0) index = variables_.add(name);
    if (index < 0) {
        lastError_ = kTooManyVariables;
        variableRefused_ = true;
    }
    return index;
}

double Calculator::readVariable(TextView name) {
    int index = variableIndex(name);
    return index < 0 ? 0 : variables_.entry(index).value;
}

double Calculator::writeVariable(TextView name, double value) {
    int index = variableIndex(name);
    if (index < 0) return 0;
    variables_.setValue(index, value);
    return value;
}

// statement := NAME "=" logic | "CLEAR" | logic
double Calculator::statement() {
    switch (tokenClass_) {
        case TokenClass::Variable: return assignmentOrExpression();
        case TokenClass::Clear:
            // Nothing after the word is read.
            variables_.clear();
            return 0;
        case TokenClass::None:
        case TokenClass::Operator:
        case TokenClass::Number:
        case TokenClass::Function: return logicLevel();
    }
    return 0;
}

// NAME "=" logic | logic, deciding by the token after the name
double Calculator::assignmentOrExpression() {
    Text name = token_;
    nextToken();
    if (isToken(u"=")) {
        nextToken();
        double value = logicLevel();
        return writeVariable(name, value);
    }
    // Push the look-ahead back and make the name current again.
    readPos_ -= token_.size();
    token_ = name;
    tokenClass_ = TokenClass::Variable;
    return logicLevel();
}

template <std::size_t N>
double Calculator::leftAssociative(const TextView (&operators)[N],
                                   double (Calculator::*operand)()) {
    double x = (this->*operand)();
    while (tokenClass_ == TokenClass::Operator && isOneOf(token_, operators)) {
        Text name = token_;
        nextToken();
        double y = (this->*operand)();
        x = applyOperator(name, x, y);
    }
    return x;
}

// logic := compare { ("&" | "|" | "%") compare }   (the remainder binds as loosely as logic)
double Calculator::logicLevel() {
    return leftAssociative(kLogicOperators, &Calculator::compareLevel);
}

// compare := sum { ("<" | ">" | "<>" | "<=" | ">=" | "==") sum }
double Calculator::compareLevel() {
    return leftAssociative(kCompareOperators, &Calculator::sumLevel);
}

// sum := product { ("+" | "-") product }
double Calculator::sumLevel() {
    return leftAssociative(kSumOperators, &Calculator::productLevel);
}

// product := power { ("*" | "/") power }
double Calculator::productLevel() {
    return leftAssociative(kProductOperators, &Calculator::powerLevel);
}

// power := sign [ "^" sign ]   (only one "^": 2^3^2 stops after 2^3)
double Calculator::powerLevel() {
    double x = signLevel();
    if (isToken(u"^")) {
        nextToken();
        double y = signLevel();
        x = applyOperator(u"^", x, y);
    }
    return x;
}

// sign := [ "+" | "-" ] function   (the sign binds tighter than "^": -2^2 is 4)
double Calculator::signLevel() {
    bool negate = false;
    if (isToken(u"+") || isToken(u"-")) {
        negate = token_ == u"-";
        nextToken();
    }
    double x = functionLevel();
    return negate ? -x : x;
}

// function := [ FUNCTION ] primary   (SIN 0 needs no parentheses)
double Calculator::functionLevel() {
    if (tokenClass_ != TokenClass::Function) return primary();
    Text name = token_;
    nextToken();
    double x = primary();
    return applyOperator(name, x, 0);
}

// primary := "(" statement ANY-TOKEN | atom   (the token after the inner statement is skipped)
double Calculator::primary() {
    if (!isToken(u"(")) return atom();
    if (nesting_ == kMaxNesting) {
        lastError_ = kSyntaxError;
        return 0;
    }
    ++nesting_;
    nextToken();
    double x = statement();
    nextToken();
    --nesting_;
    return x;
}

// atom := VARIABLE | NUMBER
double Calculator::atom() {
    double value = 0;
    switch (tokenClass_) {
        case TokenClass::Variable: value = readVariable(token_); break;
        case TokenClass::Number: value = numberValue(token_); break;
        case TokenClass::None:
        case TokenClass::Operator:
        case TokenClass::Function:
        case TokenClass::Clear:
            // A missing operand counts as 0 and nothing is read.
            lastError_ = kSyntaxError;
            return 0;
    }
    nextToken();
    return value;
}

}  // namespace qz
