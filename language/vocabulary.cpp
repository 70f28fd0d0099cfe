// The fixed vocabulary: keywords, built-ins and their call forms, methods and macros.
#include "language/vocabulary.h"

namespace qz {

using enum NodeKind;

// Fixed tables tie the words of the language to node kinds, and macro names to their bodies. The
// kind is the link between tables: the tokenKind of a kBuiltins row is what builtinCall looks up
// in kBuiltinCalls to find the call form, the required arguments and the defaults. Several
// spellings may share a kind, as "array.f" and "array$" do, so a kind does not lead back to one
// spelling. Row counts are part of the array types: a surplus row fails to compile, but a missing
// one leaves an empty entry at the end.
const std::array<KeywordEntry, 45> kKeywords{{
    {u"else", Else},
    {u"if", If},
    {u"while", While},
    {u"foreach", FOREACH},
    {u"new", NEW},
    {u"break", Break},
    {u"continue", Continue},
    {u"list", List},
    {u"record", Record},
    {u"array", Array},
    {u"array.f", Array},
    {u"array.d", Array},
    {u"array.i", Array},
    {u"array$", Array},
    {u"array.s", Array},
    {u"object", AnyObject},
    {u"int", Initialize_VAR},
    {u"long", Initialize_VAR},
    {u"quad", Initialize_VAR},
    {u"float", Initialize_VAR},
    {u"double", Initialize_VAR},
    {u"real", Initialize_VAR},
    {u"str", Initialize_VAR},
    {u"string", Initialize_VAR},
    {u"txt", Initialize_VAR},
    {u"print", PRINT},
    {u"prts", PRTS},
    {u"putc", PRTC},
    {u"dim", DIM},
    {u"redim", REDIM},
    {u"declare", Declare},
    {u"declare.i", Declare},
    {u"declare.l", Declare},
    {u"declare.q", Declare},
    {u"declare$", Declare},
    {u"declare.s", Declare},
    {u"declare.d", Declare},
    {u"declare.f", Declare},
    {u"declare.p", Declare},
    {u"func", Function},
    {u"return", RET},
    {u"_store", STORE},
    {u"_inc", INC},
    {u"_dec", DEC},
    {u"_acc", ACCU},
}};

constexpr std::uint16_t kInt = kTypeInteger;
constexpr std::uint16_t kFlt = kTypeFloat;
constexpr std::uint16_t kStr = kTypeString;

// The parameter text is for display, while kBuiltinCalls holds the argument counts and defaults,
// so a change to an argument belongs in both. For mid, "(s, start [, count])" goes with two
// required arguments and one default, -1. Names that share a kind, such as insstring and
// insertstring, also share that row.
const std::array<BuiltinEntry, 30> kBuiltins{{
    {u"concat", kStr, CONCAT, u"(a, b, ...)"},
    {u"intf", kInt, INTF, u"(x)"},
    {u"random", kInt, RND, u"(max [, min])"},
    {u"sizeof", kInt, SIZE, u"(a)"},
    {u"len", kInt, LEN, u"(s)"},
    {u"mid", kStr, MID, u"(s, start [, count])"},
    {u"trim", kStr, TRIM, u"(s [, c])"},
    {u"format", kStr, FORMAT, u"(x, decimals [, point [, separator]])"},
    {u"lset", kStr, LSET, u"(s, width)"},
    {u"rset", kStr, RSET, u"(s, width)"},
    {u"typeof", kStr, TYPE, u"(v)"},
    {u"capitalize", kStr, STRCASE, u"(s [, mode])"},
    {u"findstr", kInt, FINDSTR, u"(s, pattern [, start [, mode]])"},
    {u"strrep", kStr, STRREP, u"(s, count)"},
    {u"splitstring", kStr, STRFIELD, u"(s, separator)"},
    {u"revstring", kStr, REVSTR, u"(s)"},
    {u"countstring", kInt, CNTSTR, u"(s, pattern)"},
    {u"repstring", kStr, REPSTR, u"(s, pattern, new [, mode [, start]])"},
    {u"replacestring", kStr, REPSTR, u"(s, pattern, new [, mode [, start]])"},
    {u"date", kInt, DATE, u"([year [, month [, day [, hour [, minute [, second]]]]]])"},
    {u"formatdate", kStr, FORMDATE, u"(mask [, date])"},
    {u"parsedate", kInt, PARSEDATE, u"(mask, text)"},
    {u"randomizearray", kInt, RANDARRAY, u"(a)"},
    {u"hex", kStr, HEX, u"(n)"},
    {u"inittimer", kInt, INITTIMER, u"()"},
    {u"endtimer", kInt, ENDTIMER, u"()"},
    {u"eval", kFlt, EVAL, u"(text)"},
    {u"removestring", kStr, REMOVESTR, u"(s, pattern [, mode [, start [, count]]])"},
    {u"insstring", kStr, INSSTR, u"(s, new [, position])"},
    {u"insertstring", kStr, INSSTR, u"(s, new [, position])"},
}};

// Because a text matches anywhere in a word, order decides between rivals: a new ".getall" would
// have to stand before ".get", which would otherwise match first. A word holding two of these
// texts takes the earlier row, whichever comes first in the word.
const std::array<MethodEntry, 12> kMethods{{
    {u".add", ADDOBJ},
    {u".destroy", KILLOBJ},
    {u".delete", DELOBJ},
    {u".index", NDXOBJ},
    {u".sort", SORTOBJ},
    {u".pos", OBJPOS},
    {u".record", Record},
    {u".newrec", NEWREC},
    {u".delrec", DELREC},
    {u".replace", REPLACE},
    {u".convert", CONVERT},
    {u".get", GET},
}};

// Some bodies equal values used elsewhere: "0" of #nocase is also the default mode of FINDSTR,
// REPSTR and REMOVESTR, and "-1" of #currentelement is what a missing object-method argument
// becomes. Changing one side alone would part them.
const std::array<PredefinedMacro, 9> kPredefinedMacros{{
    {u"#true", u"1"},
    {u"#false", u"0"},
    {u"#pi", u"3.1415926535897931"},
    {u"#void", u"0"},
    {u"#currentelement", u"-1"},
    {u"#currentposition", u"-1"},
    {u"#casesensitive", u"1"},
    {u"#nocase", u"0"},
    {u"#anycase", u"0"},
}};

namespace {
// Numbers are kept as literal text too, so a default of minus one is written u"-1". The view does
// not own its characters; the string literals passed in the table last for the whole program.
constexpr ArgumentDefault integer(std::u16string_view text) {
    return {NodeKind::Integer, text};
}
constexpr ArgumentDefault string(std::u16string_view text) {
    return {NodeKind::String, text};
}
// The context word stays empty for this form; the single argument is required and there are no
// defaults.
constexpr BuiltinCall paren(NodeKind kind) {
    return {kind, CallForm::Parenthesised, u"", 1, {}, 0};
}
constexpr BuiltinCall two(NodeKind kind, std::u16string_view word) {
    return {kind, CallForm::TwoArguments, word, 2, {}, 0};
}
// Here count covers all arguments, not just the required ones, and defaultCount stays 0 because
// the form itself supplies -1 for those left out.
constexpr BuiltinCall method(NodeKind kind, std::u16string_view word, std::uint8_t count) {
    return {kind, CallForm::ObjectMethod, word, count, {}, 0};
}
}  // namespace

// clang-format off
const std::array<BuiltinCall, 25> kBuiltinCalls{{
    paren(TYPE), paren(INTF), paren(LEN), paren(SIZE), paren(REVSTR), paren(HEX), paren(EVAL),
    two(STRREP, u"StrRep"), two(STRFIELD, u"SplitString"), two(LSET, u"LSet"),
    two(RSET, u"RSet"), two(CNTSTR, u"CountString"), two(PARSEDATE, u"ParseDate"),
    {TRIM, CallForm::WithDefaults, u"Trim", 1, {string(u" ")}, 1},
    {STRCASE, CallForm::WithDefaults, u"Capitlize", 1, {integer(u"0")}, 1},
    {RND, CallForm::WithDefaults, u"RND", 1, {integer(u"0")}, 1},
    {MID, CallForm::WithDefaults, u"Mid", 2, {integer(u"-1")}, 1},
    {INSSTR, CallForm::WithDefaults, u"InsString", 2, {integer(u"1")}, 1},
    {FINDSTR, CallForm::WithDefaults, u"FindStr", 2, {integer(u"1"), integer(u"0")}, 2},
    {FORMAT, CallForm::WithDefaults, u"Format", 2, {string(u"."), string(u",")}, 2},
    {REPSTR, CallForm::WithDefaults, u"RepString", 3, {integer(u"0"), integer(u"1")}, 2},
    {REMOVESTR, CallForm::WithDefaults, u"RemoveString", 2,
     {integer(u"0"), integer(u"1"), integer(u"-1")}, 3},
    method(DELOBJ, u"ObjDelete", 1), method(DELREC, u"DelRecord", 1),
    method(OBJPOS, u"objpos", 2),
}};
// clang-format on

const BuiltinCall* builtinCall(NodeKind kind) {
    // Each kind has one row, so the first match is the only one. Both repstring and replacestring
    // arrive as REPSTR and get three required arguments with the defaults 0 and 1. The pointer
    // leads into the constant table, so nobody has to free it.
    for (const BuiltinCall& call : kBuiltinCalls)
        if (call.kind == kind) return &call;
    // Kinds with a parse of their own, such as CONCAT and DATE, end here, so a caller must test
    // the result before using it.
    return nullptr;
}

}  // namespace qz
