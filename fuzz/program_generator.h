// Turns fuzz input bytes into a QZLang program that parses: a fixed prologue that declares
// variables, arrays, objects, a pointer and two functions, then statements chosen by the
// bytes that call the string, date, object, random and EVAL built-ins with odd arguments.
// Random bytes rarely get past the parser; this reaches the machine's library instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qz::fuzz {

// The input read as a stream of choices; once it is used up every choice is 0.
class Choices {
  public:
    // Only the pointer is kept, so the bytes must outlive this object. With size 0 the pointer is
    // never followed and may be null.
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // A number from 0 to count - 1.
    unsigned pick(unsigned count) {
        // With 0 or 1 options there is nothing to choose, so no byte is used up and the later
        // choices keep their places. This also keeps the modulo below from dividing by zero.
        if (count <= 1) return 0;
        unsigned value = next();
        // One byte reaches only 255, so a larger count takes a second byte as the low half: bytes
        // 1 and 2 make 258, and pick(1000) returns 258.
        if (count > 256) value = value << 8 | next();
        return value % count;
    }
    template <std::size_t N>
    std::string_view from(const std::array<std::string_view, N>& options) {
        // pick(0) also gives 0, so an empty array would be read out of range; N must be at least
        // 1.
        return options[pick(N)];
    }
    // Choices may still be drawn after this turns true: a statement begun on the last byte is
    // finished with zeros.
    bool exhausted() const { return position_ >= size_; }

  private:
    unsigned next() { return position_ < size_ ? data_[position_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Works by recursive descent: a method draws a number, selects a form by it and calls the others
// for the parts. Case 0 of integer, text and number is a plain variable, so once the input is used
// up they give n0, s0$ and f0.f and the recursion ends at once. Keep a form without nested calls
// at case 0.
class ProgramGenerator {
  public:
    // The choices are held by reference: they must outlive the generator, and their position moves
    // on as the program is written.
    explicit ProgramGenerator(Choices& choices) : choices_(choices) {}

    // The whole program, lines ending in CR LF.
    std::string program() {
        // Starting afresh allows a second call, but that program goes on with whatever choices the
        // first left over.
        source_ = std::string(kPrologue);
        // Input is tested only between statements, so empty input gives just the prologue and
        // epilogue. Bytes 0, 1, 3 give the single line n1 = findstr(s0$, s0$, n0, n0); with zeros
        // filling in the arguments. The counter hides the method of the same name, hence this->.
        for (int statement = 0; statement < kMaxStatements && !choices_.exhausted(); ++statement)
            line(this->statement(0));
        source_ += kEpilogue;
        return source_;
    }

  private:
    // Enough statements to mix every built-in; a longer program finds no more.
    static constexpr int kMaxStatements = 48;
    // Nested calls inside one argument; deeper adds run time, not new paths.
    static constexpr int kMaxDepth = 3;

    // The names here fix the ranges used below: n0 to n2 for digit(3), s0$, s1$, f0.f and f1.f for
    // digit(2), o0 to o3 for digit(4). Adding or removing one means changing those calls too. p0.p
    // points at n0 from the start, so a write through it has a target before any pointer statement
    // has run.
    static constexpr std::string_view kPrologue =
        "n0 = 3;\r\nn1 = -1;\r\nn2 = 0;\r\ns0$ = \"Abc,dE\";\r\ns1$ = \"\";\r\n"
        "f0.f = 2.5;\r\nf1.f = -0.5;\r\ndim a0(4);\r\ndim b0$(4);\r\ndim c0.f(4);\r\n"
        "o0.o new list;\r\no1.o new record;\r\no2.o new array;\r\no3.o new array.s;\r\n"
        "p0.p = @n0;\r\ndeclare twice(1);\r\ndeclare$ label(1);\r\ndeclare @@ bump(1);\r\n"
        "declare @@ fill(2);\r\ndeclare deep(1);\r\n";
    // These bodies come after the statements that call them, which is why the prologue declares
    // each function first. deep() calls itself once per unit of x: deep(3) makes three further
    // calls and returns 3.
    static constexpr std::string_view kEpilogue =
        "func twice(x) { return x * 2; }\r\nfunc label(t$) { return \"<\" + t$ + \">\"; }\r\n"
        "func bump(v) { v = v + 1; }\r\nfunc fill(l.o, v) { l.add(v, v); return sizeof(l); }\r\n"
        "func deep(x) { if (x > 0) { return deep(x - 1) + 1; } return 0; }\r\n";

    void line(const std::string& text) { source_ += text + "\r\n"; }

    // The pieces in order. A braced list evaluates its elements left to right, which a chain of
    // + does not promise, so that every compiler makes the same program of the same choices.
    static std::string join(std::initializer_list<std::string> pieces) {
        // Elsewhere a chain of + is used only where a single operand draws choices; a form in
        // which two operands draw must be built here.
        std::string joined;
        for (const std::string& piece : pieces)
            joined += piece;
        return joined;
    }

    std::string statement(int depth) {
        // Forms 15 and up hold further statements and are out of range from depth 2 on. A block
        // can hold a block, but the inner one holds simple statements, so the recursion ends
        // whatever the input picks.
        switch (choices_.pick(depth < 2 ? 18 : 15)) {
            case 0: return join({"n", digit(3), " = ", integer(0), ";"});
            case 1: return join({"s", digit(2), "$ = ", text(0), ";"});
            case 2: return join({"f", digit(2), ".f = ", number(0), ";"});
            case 3: return join({"print(", argument(any(0)), ", ", argument(any(0)), ");"});
            case 4: return elementStore();
            case 5: return join({"redim(", std::string(array()), ", ", size(1), ");"});
            case 6: return objectStatement();
            case 7: return pointerStatement();
            case 8: return "randomizearray(" + std::string(array()) + ");";
            case 9: return join({"b0$() = splitstring(", text(1), ", ", text(1), ");"});
            case 10: return join({"f", digit(2), ".f = eval(", calculation(), ");"});
            case 11: return choices_.pick(2) ? "inittimer;" : "n0 = endtimer;";
            case 12: return choices_.pick(2) ? "putc(" + integer(1) + ");" : inlineStatement();
            case 13: return "prts(" + argument(text(1)) + ");";
            // An object can change its kind here, so no later statement can count on the kind the
            // prologue gave it.
            case 14: return join({"o", digit(4), ".o new ", std::string(objectKind()), ";"});
            case 15: return join({"foreach (", object(), ") { ", statement(depth + 1), " }"});
            case 16:
                // n9 is kept for loops: the other statements name only n0 to n2, and it is set
                // here because the prologue does not. A nested loop counts in the same n9, so the
                // number of rounds is bounded by the run's step budget rather than by the digit
                // alone.
                return join(
                    {"n9 = 0; while (n9 < ", digit(5), ") { ", statement(depth + 1), " n9++; }"});
            default:
                return join({"if (", integer(1), ") { ", statement(depth + 1), " } else { ",
                             statement(depth + 1), " }"});
        }
    }

    // The inline statements and the increments.
    std::string inlineStatement() {
        // Drawn before the form, so the first byte selects the variable and the second the
        // statement: 1 then 4 gives n1++;
        const std::string target = "n" + digit(3);
        switch (choices_.pick(6)) {
            case 0: return "_store " + target + ";";
            case 1: return "_inc " + target + ";";
            case 2: return "_dec " + target + ";";
            case 3: return "_acc " + target + ", " + integer(1) + ";";
            case 4: return target + "++;";
            default: return "--" + target + ";";
        }
    }

    std::string elementStore() {
        // The value always suits the array's type; only the index may miss.
        switch (choices_.pick(3)) {
            case 0: return join({"a0(", index(1), ") = ", integer(1), ";"});
            case 1: return join({"b0$(", index(1), ") = ", text(1), ";"});
            default: return join({"c0.f(", index(1), ") = ", number(1), ";"});
        }
    }

    std::string objectStatement() {
        // The method is picked without regard to the target, so it may meet an object of any kind,
        // or one that an earlier destroy has ended.
        const std::string target = object();
        switch (choices_.pick(10)) {
            case 0: return join({target, ".add(", argument(any(1)), ", ", argument(any(1)), ");"});
            case 1: return "n0 = " + target + ".delete(" + integer(1) + ");";
            case 2: return join({"n0 = ", target, ".pos(", integer(1), ", ", integer(1), ");"});
            case 3: return join({target, ".replace(", integer(1), ", ", any(1), ");"});
            case 4: return target + ".newrec(" + any(1) + ");";
            case 5: return "n0 = " + target + ".delrec(" + integer(1) + ");";
            case 6: return target + ".convert(" + object() + ");";
            case 7: return target + ".destroy;";
            case 8: return "s0$ = " + target + ".get;";
            default: return "n0 = " + target + ".pos();";
        }
    }

    std::string pointerStatement() {
        // The first three forms aim the pointer, the last three write an integer, a text or a
        // number through it. Nothing ties the two together, so a text may be written while it
        // points at n1.
        switch (choices_.pick(6)) {
            case 0: return "p0.p = @n" + digit(3) + ";";
            case 1: return "p0.p = @a0(" + index(1) + ");";
            case 2: return "p0.p = @s" + digit(2) + "$;";
            case 3: return "p0\\i = " + integer(1) + ";";
            case 4: return "p0\\s = " + text(1) + ";";
            default: return "p0\\f = " + number(1) + ";";
        }
    }

    std::string integer(int depth) {
        // At the limit a literal ends the branch, with no byte spent on selecting a form. Starting
        // from depth 0, three calls can nest, as in deep(twice(len("a"))).
        if (depth >= kMaxDepth) return integerLiteral();
        const int next = depth + 1;
        switch (choices_.pick(24)) {
            case 0: return "n" + digit(3);
            case 1: return "a0(" + index(next) + ")";
            case 2: return "len(" + text(next) + ")";
            case 3:
                return join({"findstr(", text(next), ", ", text(next), ", ", integer(next), ", ",
                             integer(next), ")"});
            case 4: return join({"countstring(", text(next), ", ", text(next), ")"});
            case 5: return join({"random(", integer(next), ", ", integer(next), ")"});
            case 6: return "intf(" + number(next) + ")";
            case 7: return "sizeof(" + (choices_.pick(2) ? std::string(array()) : object()) + ")";
            case 8: return date();
            case 9: return join({"parsedate(", text(next), ", ", text(next), ")"});
            case 10: return "twice(" + integer(next) + ")";
            case 11:
                // The spaces keep 1 - -1 from becoming 1--1, which contains the decrement sign.
                // Operands get no parentheses, so nested operators group by the language's own
                // precedence.
                return join(
                    {integer(next), " ", std::string(integerOperator()), " ", integer(next)});
            case 12: return object() + ".pos()";
            case 13: return "bump(n" + digit(3) + ")";
            case 14: return join({"fill(", object(), ", ", any(next), ")"});
            // Three picks in four ask for a mostly small count; the fourth takes any integer
            // expression, and a value such as 100000 asks for that many nested calls.
            case 15: return "deep(" + (choices_.pick(4) ? size(next) : integer(next)) + ")";
            case 16: return choices_.pick(2) ? "n" + digit(3) + "++" : "--n" + digit(3);
            default: return integerLiteral();
        }
    }

    std::string text(int depth) {
        if (depth >= kMaxDepth) return textLiteral();
        const int next = depth + 1;
        switch (choices_.pick(24)) {
            case 0: return "s" + digit(2) + "$";
            case 1: return "b0$(" + index(next) + ")";
            case 2:
                return join({"mid(", text(next), ", ", integer(next), ", ", integer(next), ")"});
            case 3: return join({"trim(", text(next), ", ", text(next), ")"});
            case 4: return join({"lset(", any(next), ", ", size(next), ")"});
            case 5: return join({"rset(", any(next), ", ", size(next), ")"});
            case 6: return join({"capitalize(", text(next), ", ", integer(next), ")"});
            case 7: return join({"strrep(", text(next), ", ", size(next), ")"});
            case 8: return "revstring(" + text(next) + ")";
            case 9:
                return join({"repstring(", text(next), ", ", text(next), ", ", text(next), ", ",
                             integer(next), ", ", integer(next), ")"});
            case 10:
                return join({"removestring(", text(next), ", ", text(next), ", ", integer(next),
                             ", ", integer(next), ", ", integer(next), ")"});
            case 11:
                return join({"insstring(", text(next), ", ", text(next), ", ", integer(next), ")"});
            case 12: return "hex(" + integer(next) + ")";
            case 13:
                return join({"format(", number(next), ", ", size(next), ", ", text(next), ", ",
                             text(next), ")"});
            case 14: return join({"formatdate(", text(next), ", ", integer(next), ")"});
            case 15: return "typeof(" + variable() + ")";
            case 16: return join({"concat(", argument(any(next)), ", ", argument(any(next)), ")"});
            case 17: return "label(" + text(next) + ")";
            // The left side is a text while the right may be an integer or a number, so joining
            // mixed types is covered as well.
            case 18: return join({text(next), " + ", any(next)});
            case 19: return object() + ".get";
            default: return textLiteral();
        }
    }

    std::string number(int depth) {
        if (depth >= kMaxDepth) return numberLiteral();
        const int next = depth + 1;
        // Choices 4 to 7 fall to the default, so half of them end in a literal.
        switch (choices_.pick(8)) {
            case 0: return "f" + digit(2) + ".f";
            case 1: return "eval(" + (choices_.pick(2) ? calculation() : text(next)) + ")";
            case 2: return "c0.f(" + index(next) + ")";
            case 3:
                return join({number(next), " ", std::string(numberOperator()), " ", number(next)});
            default: return numberLiteral();
        }
    }

    // An element index or an array size: mostly one that fits, so that runs go on.
    std::string index(int depth) {
        // Three picks in four give 0 to 3, matching the size 4 the prologue declares. The rest may
        // be any integer expression, including -1 or 65536.
        if (choices_.pick(4) != 0) return digit(4);
        return integer(depth);
    }

    // A count, a width or a new array size: mostly small, so that texts stay within their
    // limit and arrays keep their elements.
    std::string size(int depth) {
        // Seven picks in eight give 4 to 15: bytes 1 and 5 make 9. Starting at 4 means that a
        // redim to such a size still leaves room for the small indexes index() prefers.
        if (choices_.pick(8) != 0) return std::to_string(4 + choices_.pick(12));
        return integer(depth);
    }

    // print, prts, concat and add take a text literal as a whole argument, with no operator
    // after it; parentheses make any expression one argument.
    static std::string argument(const std::string& expression) {
        // Only the first character is tested, so "a" + n0 is wrapped as a whole, while s0$ + "a"
        // is passed on as it is.
        return expression.starts_with('"') ? "(" + expression + ")" : expression;
    }

    std::string any(int depth) {
        switch (choices_.pick(3)) {
            case 0: return integer(depth);
            case 1: return text(depth);
            default: return number(depth);
        }
    }

    // date() with up to seven arguments, each one instruction as the built-in expects.
    std::string date() {
        // Bytes 2, 0, 1, 1, 0 give date(n1, 0): two arguments, the first a variable, the second a
        // literal. With no input left the call is date().
        const unsigned count = choices_.pick(8);
        std::string call = "date(";
        for (unsigned argument = 0; argument < count; ++argument)
            call +=
                (argument > 0 ? ", " : "") + (choices_.pick(3) ? integerLiteral() : "n" + digit(3));
        return call + ")";
    }

    // Arithmetic text for the calculator, with $name$ references to the program's variables.
    std::string calculation() {
        static constexpr std::array<std::string_view, 32> pieces = {
            "1",     "2.5",  "-",   "+",   "*",  "/",   "^",    "(",    ")",    "SQRT", "LOG",
            "SIN",   "COSH", "ABS", "=",   "A",  "B",   "$n0$", "$s0$", "$f0$", "1E38", "1E39",
            "CLEAR", "<",    ">",   "AND", "OR", "NOT", ",",    " ",    "%",    "0"};
        std::string calculation = "\"";
        // Up to 11 pieces are set side by side, in whatever order they come, so malformed
        // arithmetic is common. Choices 3, 0, 3, 1 give "1+2.5", and a first choice of 0 gives an
        // empty text. No piece may contain a quote, or the literal would close early.
        for (unsigned piece = choices_.pick(12); piece > 0; --piece)
            calculation += choices_.from(pieces);
        return calculation + "\"";
    }

    std::string integerLiteral() {
        // Mostly small values and the edges of 16, 32 and 64 bits: 32767 and 32768, 65535 and
        // 65536, 4294967296 just past 32 bits, and the largest signed 64-bit value.
        static constexpr std::array<std::string_view, 20> literals = {"0",
                                                                      "1",
                                                                      "-1",
                                                                      "2",
                                                                      "3",
                                                                      "7",
                                                                      "255",
                                                                      "32767",
                                                                      "32768",
                                                                      "65535",
                                                                      "65536",
                                                                      "-32768",
                                                                      "2147483647",
                                                                      "-2147483648",
                                                                      "4294967296",
                                                                      "9223372036854775807",
                                                                      "-9223372036854775807",
                                                                      "100000",
                                                                      "12",
                                                                      "-7"};
        return std::string(choices_.from(literals));
    }

    std::string numberLiteral() {
        // For a 64-bit float, 1e308 overflows when multiplied by 10 and 1.5e-320 is below the
        // normal range; 1e19 does not fit a signed 64-bit integer, which matters when intf()
        // receives it.
        static constexpr std::array<std::string_view, 10> literals = {
            "0.5", "-0.5", "1e308", "-1e308", "1.5e-320", "3.25", "0.0", "1e19", "-1e19", "2.5"};
        return std::string(choices_.from(literals));
    }

    std::string textLiteral() {
        // Each entry carries its own quotes, and argument() relies on the opening one. The entry
        // with bytes above 0x7F needs the source to be read as UTF-8, hence the mark the fuzz
        // target puts in front of the program.
        static constexpr std::array<std::string_view, 20> literals = {
            "\"\"",
            "\"a\"",
            "\"abc\"",
            "\"%yyyy-%mm-%dd %hh:%ii:%ss\"",
            "\"%dd.%mm.%yy\"",
            "\"05.03.2021\"",
            "\"x,y,,z\"",
            "\",\"",
            "\"$n0$ + $f0$\"",
            "\"1+2*3\"",
            "\"((1\"",
            "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
            "\" padded  \"",
            "\"ABCdef\"",
            "\"-12.5\"",
            "\"%\"",
            "\"\\n\"",
            "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"",
            "\"0x1F\"",
            "\"1e999\""};
        return std::string(choices_.from(literals));
    }

    std::string variable() {
        static constexpr std::array<std::string_view, 8> names = {"n0",  "s0$", "f0.f", "a0",
                                                                  "b0$", "o0",  "o1",   "p0"};
        return std::string(choices_.from(names));
    }
    std::string object() { return "o" + digit(4); }
    std::string_view array() {
        // Written without an index, since redim, randomizearray and sizeof take the whole array.
        static constexpr std::array<std::string_view, 3> arrays = {"a0", "b0$", "c0.f"};
        return choices_.from(arrays);
    }
    std::string_view objectKind() {
        static constexpr std::array<std::string_view, 6> kinds = {"list",    "record",  "array",
                                                                  "array.s", "array.f", "object"};
        return choices_.from(kinds);
    }
    std::string_view integerOperator() {
        // Nothing keeps the right operand of / or % from being zero; n2 even starts at 0.
        static constexpr std::array<std::string_view, 12> operators = {
            "+", "-", "*", "/", "%", "<", "<=", "==", "!=", "&&", "||", ">"};
        return choices_.from(operators);
    }
    std::string_view numberOperator() {
        static constexpr std::array<std::string_view, 5> operators = {"+", "-", "*", "/", "<"};
        return choices_.from(operators);
    }
    // The result is a single digit only while count is at most 10; the calls here pass 2 to 5.
    std::string digit(unsigned count) { return std::to_string(choices_.pick(count)); }

    Choices& choices_;
    // The program so far. Only program() and line() write to it; the other methods return their
    // text, so a nested statement becomes part of its parent's line.
    std::string source_;
};

}  // namespace qz::fuzz
