// Any input ends in a token list or in one diagnostic: never a crash, a hang or a stray read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>

#include "frontend/lex_fixture.h"

namespace qz::test {
namespace {

// Pieces that reach deep into the lexer: punctuation, keywords, macros, suffixes, pointers.
const std::array<std::string_view, 40> kPieces = {"#",     "##",    "(",
                                                  ")",     "{",     "}",
                                                  "\"",    "'",     "/",
                                                  "*",     "\\",    "$",
                                                  ".",     ";",     "=",
                                                  "-",     "@",     "&",
                                                  "|",     " ",     "\r\n",
                                                  "\n",    "\r",    "1",
                                                  "2.5",   "x",     "declare",
                                                  "func",  "dim",   "int",
                                                  "x.add", "p\\d",  "#m(",
                                                  "#m ",   "float", "len",
                                                  "\xFF",  "\xC3",  std::string_view{"\0", 1},
                                                  "array$"};

std::string randomSource(std::mt19937& random) {
    std::string source;
    const int pieces = static_cast<int>(random() % 24);
    for (int piece = 0; piece < pieces; ++piece) {
        if (random() % 4 == 0)
            source += static_cast<char>(random() & 0xFF);
        else
            source += kPieces[random() % kPieces.size()];
    }
    return source;
}

// The lexer either finished with "End of file" last or recorded one diagnostic for its code.
void expectCleanEnd(CompileContext& context, int code, const std::string& source) {
    SCOPED_TRACE(::testing::PrintToString(source));
    if (code == 0) {
        ASSERT_FALSE(context.tokens.empty());
        EXPECT_EQ(lastToken(context).kind, NodeKind::EndOfFile);
    } else {
        EXPECT_EQ(context.diagnostic.code, code);
        EXPECT_FALSE(context.diagnostic.message.empty());
    }
}

TEST(Fuzz, RandomBytesEndInTokensOrOneDiagnostic) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("qz_frontend_fuzz_" + std::to_string(::getpid()) + ".qz");
    const std::array<std::string_view, 5> marks = {"", "", "\xFF\xFE", "\xEF\xBB\xBF", "\xFE\xFF"};
    std::mt19937 random(20240611);
    // One context for every round, so that each load has to clean up after the last.
    auto context = makeContext();
    for (int round = 0; round < 3000; ++round) {
        const std::string source = randomSource(random);

        // As editor text: mostly one code unit per byte, now and then any code unit.
        Text text;
        for (char byte : source)
            text += random() % 16 == 0 ? static_cast<char16_t>(random() & 0xFFFF)
                                       : static_cast<char16_t>(static_cast<unsigned char>(byte));
        loadText(*context, text);
        expectCleanEnd(*context, lex(*context), source);

        // As a file with one of the marks; the lexer also runs after a failed load.
        const std::string bytes = std::string(marks[random() % marks.size()]) + source;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const int loaded = loadFile(*context, path.string());
        EXPECT_TRUE(loaded == 0 || (loaded == -2 && bytes.empty())) << loaded;
        expectCleanEnd(*context, lex(*context), bytes);
        if (HasFailure()) break;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace
}  // namespace qz::test
