// The source stream: its operations, the two loaders, byte-order marks and decoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/lex_fixture.h"
#include "support/folder_test.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// The tests drive the source stream at two levels: a bare StreamTable over a local buffer, where
// position, length, capacity and atEnd are read straight from the stream's record, and a
// CompileContext filled by loadText, loadFile or loadBytes. A load puts the text into a new
// stream, which becomes context.source.current, and sets the encoding and memsize. Lexing then
// reads characters from that stream, so many loader tests go on to lex and compare token kinds and
// texts, which shows that the chosen encoding really decodes. Positions and sizes are in bytes,
// not characters. Sources are spelled as raw bytes so that marks, zero bytes and malformed
// sequences reach the loader exactly as written.
ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}

// from and count are byte offsets into the raw buffer, whatever the encoding. Nothing is checked
// here, so the caller must keep from + count inside the stream.
ByteBuffer streamBytes(const SourceStream& stream, std::int64_t from, std::int64_t count) {
    return ByteBuffer(stream.buffer + from, stream.buffer + from + count);
}

// Needs a source that has been loaded, because get gives null for number 0 and for freed numbers.
// Take the reference again after each load: a successful load frees the stream it refers to.
const SourceStream& currentStream(const CompileContext& context) {
    return *context.source.streams.get(context.source.current);
}

// ---- Stream operations ------------------------------------------------------------------

TEST(StreamTable, NumbersStartAtOneAndAreNeverReused) {
    StreamTable streams;
    ByteBuffer first(4), second(4), third(4);
    EXPECT_EQ(streams.create(first, 4, 8), 1);
    EXPECT_EQ(streams.create(second, 4, 8), 2);
    // Freeing 1 leaves 2 reachable, and the next create gives 3 instead of filling the gap, so a
    // stale number can't come to mean another stream.
    streams.free(1);
    EXPECT_EQ(streams.get(1), nullptr);
    EXPECT_NE(streams.get(2), nullptr);
    EXPECT_EQ(streams.create(third, 4, 8), 3);
    EXPECT_EQ(streams.get(0), nullptr);
    EXPECT_EQ(streams.get(4), nullptr);
}

TEST(StreamTable, FreedStreamsLeaveNothingBehind) {
    auto context = makeContext();
    // Each load takes a new number and frees the one before, so after 1000 loads the number is
    // 1000 while a single stream is open.
    for (int load = 0; load < 1000; ++load)
        ASSERT_EQ(loadText(*context, u"x;"), 0);
    EXPECT_EQ(context->source.current, 1000);
    EXPECT_EQ(context->source.streams.openCount(), 1u);
}

TEST(StreamTable, SeekKeepsOrClearsTheEndFlag) {
    StreamTable streams;
    ByteBuffer buffer = bytesOf("ab");
    const int stream = streams.create(buffer, 2, 8);
    EXPECT_EQ(streams.readText(stream, 2, TextEncoding::Ansi), u"ab");
    // The flag is set by the read that takes the last byte, not by a later read that finds
    // nothing. Loops that run until atEnd depend on this.
    EXPECT_EQ(streams.get(stream)->atEnd, 1);
    // At the end a read returns nothing and changes nothing.
    EXPECT_EQ(streams.readText(stream, 1, TextEncoding::Ansi), u"");
    EXPECT_EQ(streams.get(stream)->position, 2);
    // Seeking to the length itself is allowed and leaves the flag set. Only moving back before the
    // end clears it, and a negative target is refused without moving the position.
    EXPECT_EQ(streams.seek(stream, 2), 1);
    EXPECT_EQ(streams.get(stream)->atEnd, 1);
    EXPECT_EQ(streams.seek(stream, 1), 1);
    EXPECT_EQ(streams.get(stream)->atEnd, 0);
    EXPECT_EQ(streams.seek(stream, -1), 0);
    EXPECT_EQ(streams.get(stream)->position, 1);
}

TEST(StreamTable, GrowsInStepsAndRefusesBeyondItsLimit) {
    StreamTable streams;
    ByteBuffer buffer(4);
    const int stream = streams.create(buffer, 4, 8);
    // A seek past the end extends the stream: the length becomes 10, and the capacity goes from 4
    // up by one step of 8 to 12.
    EXPECT_EQ(streams.seek(stream, 10), 1);
    // The record is held by reference, so the checks below see the values after the write without
    // another get.
    const SourceStream& record = *streams.get(stream);
    EXPECT_EQ(record.position, 10);
    EXPECT_EQ(record.length, 10);
    EXPECT_EQ(record.capacity, 12);
    EXPECT_EQ(streams.writeText(stream, u"xyz", TextEncoding::Utf16), 1);
    // Three characters take 6 bytes, yet the length rises by 8, from 10 to 18, because the write
    // adds two more bytes after the text. 18 exceeds the capacity of 12, so one more step of 8
    // gives 20.
    EXPECT_EQ(record.length, 18);
    EXPECT_EQ(record.capacity, 20);
    EXPECT_GE(buffer.size(), 20u);
    // A refused growth returns 0 and sets growFailed, and the capacity stays at 20.
    EXPECT_EQ(streams.ensure(stream, kMaxStreamBytes), 0);
    EXPECT_EQ(record.growFailed, 1);
    EXPECT_EQ(record.capacity, 20);
}

TEST(StreamTable, AZeroCharacterEndsTheTextButIsPassedOver) {
    StreamTable streams;
    // Four UTF-16 characters: a, zero, b, c. The second read consumes the zero and returns
    // nothing, ending at byte 4. Reading three from the start consumes a, zero and b, ending at
    // byte 6, but returns only the a before the zero.
    ByteBuffer buffer{'a', 0, 0, 0, 'b', 0, 'c', 0};
    const int stream = streams.create(buffer, 8, 8);
    EXPECT_EQ(streams.readText(stream, 1, TextEncoding::Utf16), u"a");
    EXPECT_EQ(streams.readText(stream, 1, TextEncoding::Utf16), u"");
    EXPECT_EQ(streams.get(stream)->position, 4);
    streams.seek(stream, 0);
    EXPECT_EQ(streams.readText(stream, 3, TextEncoding::Utf16), u"a");
    EXPECT_EQ(streams.get(stream)->position, 6);
}

TEST(StreamTable, DecodesUtf8AndReplacesMalformedBytesOneByOne) {
    struct Case {
        const char* name;
        std::string bytes;
        Text text;
    };
    // Each malformed byte becomes one U+FFFD, so the expected counts equal the byte counts: the
    // overlong case has 2 + 3 bytes and gives five. A byte that can't continue a sequence is
    // decoded afresh, which is why the quote after F0 9F 98 survives; swallowed, it could no
    // longer close a string.
    const Case cases[] = {
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€😀"},
        {"bad follower", "\xC3(", u"\uFFFD("},
        {"truncated before a quote", "\xF0\x9F\x98\"", u"\uFFFD\uFFFD\uFFFD\""},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut off by the end of the buffer", "a\xF0\x9F", u"a\uFFFD\uFFFD"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StreamTable streams;
        ByteBuffer buffer = bytesOf(item.bytes);
        const int stream = streams.create(buffer, static_cast<std::int64_t>(buffer.size()), 8);
        Text decoded;
        // Reading one character at a time makes every sequence start at a position left by the
        // read before it, so a wrong advance would garble the characters that follow.
        while (!streams.get(stream)->atEnd)
            decoded += streams.readText(stream, 1, TextEncoding::Utf8);
        EXPECT_EQ(decoded, item.text);
        // The text alone could match while bytes were skipped or left over; the position shows
        // that all of them were consumed.
        EXPECT_EQ(streams.get(stream)->position, static_cast<std::int64_t>(buffer.size()));
    }
}

TEST(StreamTable, AnOddLastByteOfUtf16IsACharacterOfItsOwn) {
    StreamTable streams;
    ByteBuffer buffer{'A', 0, 'B'};
    const int stream = streams.create(buffer, 3, 8);
    // The second character has only its low byte. It is read as if the high byte were zero, and
    // the position stops at 3, not at 4 beyond the length.
    EXPECT_EQ(streams.readText(stream, 2, TextEncoding::Utf16), u"AB");
    EXPECT_EQ(streams.get(stream)->position, 3);
    EXPECT_EQ(streams.get(stream)->atEnd, 1);
}

// ---- loadText ---------------------------------------------------------------------------

TEST(LoadText, LaysOutTextMarkerAndSpareBytes) {
    auto context = makeContext();
    EXPECT_EQ(loadText(*context, u"a"), 0);
    EXPECT_EQ(context->source.memsize, 2);
    EXPECT_EQ(context->source.encoding, TextEncoding::Utf16);
    const SourceStream& stream = currentStream(*context);
    // 2 bytes of text, 2 for the marker U+00FF and 14 spare bytes make 18. memsize above counts
    // the text alone.
    EXPECT_EQ(stream.length, 18);
    EXPECT_EQ(stream.capacity, 18);
    EXPECT_EQ(stream.position, 0);
    EXPECT_EQ(stream.atEnd, 0);
    EXPECT_EQ(streamBytes(stream, 0, 6), (ByteBuffer{'a', 0, 0xFF, 0, 0, 0}));
}

TEST(LoadText, EveryLoadOpensANewStreamAndResetsTheFrontEnd) {
    Lexed lexed = lexSource("x = 1;\r\n");
    const int first = lexed->source.current;
    // Plants an old diagnostic, so that the empty code and message below can only come from the
    // load.
    report(lexed->diagnostic, 5, u"old", 4, 2);
    EXPECT_EQ(loadText(*lexed, u"y;"), 0);
    EXPECT_EQ(lexed->source.current, first + 1);
    EXPECT_EQ(lexed->source.streams.get(first), nullptr);
    // A reset front end is not empty: it starts with one token and three variables.
    EXPECT_EQ(lexed->tokens.size(), 1u);
    EXPECT_EQ(lexed->variables.size(), 3u);
    EXPECT_EQ(lexed->diagnostic.code, 0);
    EXPECT_EQ(lexed->diagnostic.message, u"");
}

TEST(ReadChar, UnreadStepsBackOverTheWholeCharacter) {
    auto context = makeContext();
    loadText(*context, u"ab");
    EXPECT_EQ(readChar(*context), u"a");
    EXPECT_EQ(readChar(*context), u"b");
    unreadChar(*context);
    // Two characters of two bytes each were read, reaching byte 4, and one unread goes back to 2.
    EXPECT_EQ(streamPosition(*context), 2);
    skipChar(*context);
    EXPECT_EQ(streamPosition(*context), 4);
    // The text ends at byte 4, so this reads the marker that the loader put behind it.
    EXPECT_EQ(readChar(*context), u"\u00FF");
}

// ---- loadFile ---------------------------------------------------------------------------

class LoadFile : public test::FolderTest {
  protected:
    std::string write(const std::string& name, std::string_view bytes) { return file(name, bytes); }

    // One context serves the whole test, so a test that loads several files also checks that
    // nothing carries over from the load before.
    std::unique_ptr<CompileContext> context_ = makeContext();
};

TEST_F(LoadFile, Utf16WithMark) {
    // The length is given because the text holds zero bytes, at which a plain literal would end. 2
    // bytes of mark and 8 of text make 10.
    const std::string path = write("utf16.qz", std::string("\xFF\xFEx\0;\0\r\0\n\0", 10));
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(context_->source.encoding, TextEncoding::Utf16);
    EXPECT_EQ(context_->source.memsize, 8);
    // The mark is not kept in the stream: the text starts at byte 0, and the marker follows it at
    // byte 8.
    EXPECT_EQ(streamBytes(currentStream(*context_), 8, 4), (ByteBuffer{0xFF, 0, 0, 0}));
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    EXPECT_EQ(kindsAndTexts(*context_),
              (std::vector<std::string>{"Variable x", "SemiColon", "End of file"}));
}

TEST_F(LoadFile, Utf8WithMark) {
    // Ten bytes: the mark and s="é"; with é in two bytes.
    const std::string path = write("utf8.qz", "\xEF\xBB\xBFs=\"\xC3\xA9\";");
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(context_->source.encoding, TextEncoding::Utf8);
    EXPECT_EQ(context_->source.memsize, 7);
    const SourceStream& stream = currentStream(*context_);
    // In UTF-8 the marker U+00FF takes two bytes, C3 BF, followed by the first spare zero.
    EXPECT_EQ(streamBytes(stream, 0, 10), bytesOf(std::string("s=\"\xC3\xA9\";\xC3\xBF\0", 10)));
    // 7 bytes of text, 2 of marker and 14 spare.
    EXPECT_EQ(stream.length, 23);
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    EXPECT_EQ(
        kindsAndTexts(*context_),
        (std::vector<std::string>{"Variable s", "Assign", "String é", "SemiColon", "End of file"}));
}

TEST_F(LoadFile, Utf8CodePointsAboveTheBasicPlaneStayWhole) {
    const std::string path =
        write("astral.qz", "\xEF\xBB\xBFs$ = \"\xF0\x9F\x98\x80\"; c = '\xF0\x9F\x98\x80';\r\n");
    ASSERT_EQ(loadFile(*context_, path), 0);
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    // The code point takes two UTF-16 units in a Text, yet the character literal must yield the
    // single value 0x1F600, which is 128512.
    EXPECT_EQ(
        kindsAndTexts(*context_),
        (std::vector<std::string>{"Variable s$", "Assign", "String 😀", "SemiColon", "Variable c",
                                  "Assign", "Integer 128512", "SemiColon", "End of file"}));
}

TEST_F(LoadFile, Utf8ReadAndUnreadMoveByWholeCodePoints) {
    // The literal is split because a hexadecimal escape takes every hex digit after it: the a and
    // the b would otherwise join the escapes before them.
    const std::string path = write("unread.qz",
                                   "\xEF\xBB\xBF"
                                   "a\xF0\x9F\x98\x80"
                                   "b");
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(readChar(*context_), u"a");
    EXPECT_EQ(readChar(*context_), u"😀");
    // One byte for a and four for the next character give 5; the unread must go back all four, to
    // 1.
    EXPECT_EQ(streamPosition(*context_), 5);
    unreadChar(*context_);
    EXPECT_EQ(streamPosition(*context_), 1);
    EXPECT_EQ(readChar(*context_), u"😀");
    EXPECT_EQ(readChar(*context_), u"b");
}

TEST_F(LoadFile, NoMarkAndNotUtf8IsReadAsTheCodePage) {
    // C3 A9 would be é in UTF-8, but the lone 80 makes the file as a whole invalid UTF-8. The
    // choice is made for the whole file, so the pair is read as two code page characters.
    const std::string path = write("ansi.qz", "s$ = \"\x80\xE9\xC3\xA9\";\r\n");
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(context_->source.encoding, TextEncoding::Ansi);
    EXPECT_EQ(context_->source.memsize, 14);
    // In the code page the marker is the single byte FF.
    EXPECT_EQ(streamBytes(currentStream(*context_), 14, 2), (ByteBuffer{0xFF, 0}));
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    EXPECT_EQ(kindsAndTexts(*context_)[2], "String €éÃ©");
}

// What other editors write: UTF-8 without a mark.
TEST_F(LoadFile, NoMarkAndUtf8IsReadAsUtf8) {
    const std::string path = write("utf8.qz",
                                   "s$ = \"Gr\xC3\xBC\xC3\x9F"
                                   "e \xE2\x82\xAC\";\r\n");
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(context_->source.encoding, TextEncoding::Utf8);
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    EXPECT_EQ(kindsAndTexts(*context_)[2], "String Grüße €");
}

TEST_F(LoadFile, Utf16WithoutMarkReadsZeroBytesAsBlankSpace) {
    // The same text as in Utf16WithMark without its mark. Each character is followed by a zero
    // byte that lexes as a blank, so the tokens come out the same.
    const std::string path = write("bare16.qz", std::string("x\0;\0\r\0\n\0", 8));
    ASSERT_EQ(loadFile(*context_, path), 0);
    EXPECT_EQ(context_->source.encoding, TextEncoding::Ansi);
    ASSERT_EQ(lex(*context_), 0) << S(context_->diagnostic.message);
    EXPECT_EQ(kindsAndTexts(*context_),
              (std::vector<std::string>{"Variable x", "SemiColon", "End of file"}));
}

TEST_F(LoadFile, OtherMarksAreReadAsUtf16) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t memsize;
    };
    // The UTF-32 marks are four bytes long, so 8 - 4 = 4 bytes remain. The little-endian one
    // begins with the UTF-16 mark FF FE; taken for that, it would leave 6.
    const Case cases[] = {
        {"utf16be.qz", std::string("\xFE\xFF\0x\0;", 6), 4},
        {"utf32le.qz", std::string("\xFF\xFE\0\0x\0\0\0", 8), 4},
        {"utf32be.qz", std::string("\0\0\xFE\xFF\0\0\0x", 8), 4},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_EQ(loadFile(*context_, write(item.name, item.bytes)), 0);
        EXPECT_EQ(context_->source.encoding, TextEncoding::Utf16);
        EXPECT_EQ(context_->source.memsize, item.memsize);
    }
}

TEST_F(LoadFile, MissingEmptyAndFolderAreInvalid) {
    // A good source is loaded and lexed first, so that there is something the failed loads could
    // destroy.
    ASSERT_EQ(loadText(*context_, u"x;\r\n"), 0);
    ASSERT_EQ(lex(*context_), 0);
    const int stream = context_->source.current;
    const std::size_t tokenCount = context_->tokens.size();
    struct Case {
        std::string path;
        std::int64_t memsize;
    };
    // memsize is written even when the load fails: 0 for the empty file, -1 where there is no file
    // to measure. The values alternate, so one left from the round before would show.
    const Case cases[] = {
        {(folder_ / "missing.qz").string(), -1},
        {write("empty.qz", ""), 0},
        {folder_.string(), -1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        EXPECT_EQ(loadFile(*context_, item.path), -2);
        EXPECT_EQ(context_->diagnostic.code, -2);
        EXPECT_EQ(context_->diagnostic.message, u"Invalid file");
        EXPECT_EQ(context_->source.memsize, item.memsize);
        // The previous source, its tokens and its tables stay.
        EXPECT_EQ(context_->source.current, stream);
        EXPECT_EQ(context_->tokens.size(), tokenCount);
    }
}

TEST_F(LoadFile, AFileTooLargeToLoadCannotBeOpened) {
    const std::string path = write("large.qz", "");
    // One byte over the limit, the smallest size that must be refused.
    fs::resize_file(path, static_cast<std::uintmax_t>(kMaxSourceBytes) + 1);  // sparse
    // The small file carries a UTF-8 mark, so that the code page found after the failure shows the
    // encoding was overwritten while the stream stayed.
    ASSERT_EQ(loadFile(*context_, write("small.qz", "\xEF\xBB\xBFx;\r\n")), 0);
    ASSERT_EQ(lex(*context_), 0);
    const int stream = context_->source.current;
    EXPECT_EQ(loadFile(*context_, path), -3);
    EXPECT_EQ(context_->diagnostic.message, u"Could not open file");
    EXPECT_EQ(context_->source.encoding, TextEncoding::Ansi);
    EXPECT_EQ(context_->source.memsize, kMaxSourceBytes + 1);
    EXPECT_EQ(context_->source.current, stream);
    // Lexing what the front end then holds ends: the old bytes, read as the code page, run
    // out long before the new memsize, and running out counts as the end of the text.
    const std::size_t tokenCount = context_->tokens.size();
    EXPECT_EQ(lex(*context_), 0);
    // Lexing again without a successful load adds to the tokens already there: only an end of file
    // token is new.
    EXPECT_EQ(context_->tokens.size(), tokenCount + 1);
    EXPECT_EQ(lastToken(*context_).kind, NodeKind::EndOfFile);
}

// ---- loadBytes ---------------------------------------------------------------------------

TEST_F(LoadFile, BytesLoadExactlyAsTheSameFile) {
    // The last case is a mark cut short, which must be handled as ordinary bytes in the same way
    // by both loaders.
    const std::string cases[] = {
        std::string("\xFF\xFEx\0;\0", 6),
        "\xEF\xBB\xBFs=\"\xC3\xA9\";",
        "s$ = \"\x80\";\r\n",
        std::string("\0\0\xFE\xFF\0\0\0x", 8),
        "\xEF\xBB",
    };
    auto fromBytes = makeContext();
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ASSERT_EQ(loadFile(*context_, write("same.qz", bytes)), 0);
        ASSERT_EQ(loadBytes(*fromBytes, bytes), 0);
        EXPECT_EQ(fromBytes->source.encoding, context_->source.encoding);
        EXPECT_EQ(fromBytes->source.memsize, context_->source.memsize);
        // Both references are taken inside the loop, after the loads of this round, since the next
        // round frees these streams.
        const SourceStream& expected = currentStream(*context_);
        const SourceStream& loaded = currentStream(*fromBytes);
        ASSERT_EQ(loaded.length, expected.length);
        EXPECT_EQ(streamBytes(loaded, 0, loaded.length), streamBytes(expected, 0, expected.length));
        // The two results are compared with each other, not with 0: a source that fails to lex
        // must fail alike from both loaders.
        EXPECT_EQ(lex(*fromBytes), lex(*context_));
        EXPECT_EQ(kindsAndTexts(*fromBytes), kindsAndTexts(*context_));
    }
}

// Unlike loadFile, which refuses an empty file with -2, loadBytes accepts no bytes at all and
// gives a source that lexes to its end token.
TEST(LoadBytes, NoBytesAndABareMarkLoadAnEmptySource) {
    auto context = makeContext();
    for (std::string_view bytes : {std::string_view{}, std::string_view{"\xEF\xBB\xBF"}}) {
        ASSERT_EQ(loadBytes(*context, bytes), 0);
        EXPECT_EQ(context->source.memsize, 0);
        ASSERT_EQ(lex(*context), 0) << S(context->diagnostic.message);
        EXPECT_EQ(kindsAndTexts(*context), (std::vector<std::string>{"End of file"}));
    }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

// A first line starting with "#!" reads as blanks up to its line end, in every encoding and
// from both loaders, so the next line is line 2 and memsize is the file's. Only "#!" at the
// very start counts.
TEST(LoadBytes, AHashBangFirstLineIsBlankAndStillALine) {
    // 2 bytes of mark and eight characters of two bytes make 18.
    const std::string utf16Script = std::string("\xFF\xFE#\0!\0q\0z\0\r\0\n\0x\0;\0", 18);
    const struct {
        const char* what;
        std::string bytes;
        std::uint32_t line;  // of the token x
    } cases[] = {
        {"CR LF", "#!/usr/bin/env qz\r\nx;", 2},
        {"LF alone, as the kernel needs it", "#!/usr/bin/env qz\nx;", 2},
        {"UTF-8 with its mark", "\xEF\xBB\xBF#!qz \xC3\xA9\r\nx;", 2},
        {"UTF-16 with its mark", utf16Script, 2},
        {"a line that only starts a macro", "#x 1#\r\nx;", 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        auto context = makeContext();
        ASSERT_EQ(loadBytes(*context, item.bytes), 0);
        ASSERT_EQ(lex(*context), 0) << S(context->diagnostic.message);
        // The list's first token is the one present before lexing, so the first token of the
        // source is the one after it.
        const TokenRef x = context->tokens.next(context->tokens.first());
        EXPECT_EQ(S(context->tokens[x].text), "x");
        EXPECT_EQ(context->tokens[x].line, item.line);
    }
    auto context = makeContext();
    ASSERT_EQ(loadText(*context, u"#!qz\r\nx;"), 0);
    // All eight characters count, two bytes each: the blanked line keeps its size.
    EXPECT_EQ(context->source.memsize, 16);
    ASSERT_EQ(lex(*context), 0) << S(context->diagnostic.message);
    EXPECT_EQ(context->tokens[context->tokens.next(context->tokens.first())].line, 2u);
    // Elsewhere "#!" is what it always was.
    ASSERT_EQ(loadBytes(*context, " #!qz\r\nx;"), 0);
    // The load accepts the text; it is the lexer that fails, because one blank before the "#!" is
    // enough to make it ordinary source.
    EXPECT_NE(lex(*context), 0);
}

}  // namespace
}  // namespace qz::test
