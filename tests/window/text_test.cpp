// The window's text conversions (file encodings, line ends, blanks, Save's bytes) and the
// editor's colouring scanner.
#include <QObject>
#include <QTest>

#include <memory>

#include "workbench/highlighter.h"
#include "workbench/window_output.h"
#include "workbench/window_text.h"

namespace qz::test {
namespace {

// Checks the text path in both directions on plain values, without a window: file bytes to
// characters, editor text to compiler source, source to saved bytes, and one line to its coloured
// spans. Most tests are a table and a method of the same name that runs once per row. bytes() and
// spansText() turn inputs and results into forms the tables can hold. A literal with zero bytes
// inside must be passed to bytes() with its length, since a bare literal ends at its first zero.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString spansText(const LineHighlight& highlight) {
    // The kind's numeric value is the index into this string, so a change in the order of
    // HighlightKind needs the same change here. A span reads as letter, start, plus sign and
    // length: a keyword of three characters at the line's start is "K0+3".
    static const char kLetters[] = "KBMNSCX";  // Keyword .. Macro, in the order of HighlightKind
    QStringList parts;
    for (const HighlightSpan& span : highlight.spans)
        parts << QStringLiteral("%1%2+%3")
                     .arg(QLatin1Char(kLetters[static_cast<int>(span.kind)]))
                     .arg(span.start)
                     .arg(span.length);
    // "open" is added when the next line would start inside a block comment, so one string checks
    // both the spans and the state carried on.
    if (highlight.endState == LineState::BlockComment) parts << QStringLiteral("open");
    return parts.join(QLatin1Char(' '));
}

class TextTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decodesByTheMark_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        // The encodings travel through the table as int, and the test casts its result the same
        // way.
        const int ansi = static_cast<int>(FileEncoding::Ansi);
        const int utf8 = static_cast<int>(FileEncoding::Utf8);
        const int utf16 = static_cast<int>(FileEncoding::Utf16LittleEndian);
        // The literal is split after the mark because a hex escape takes in all the hex digits
        // that follow, and the "a" would become part of \xFE. The length of 6 is two bytes of mark
        // and two for each letter.
        QTest::newRow("UTF-16 LE mark") << bytes({"\xFF\xFE"
                                                  "a\0b\0",
                                                  6})
                                        << utf16 << "ab";
        QTest::newRow("UTF-8 mark, dropped") << bytes(
                                                    "\xEF\xBB\xBF"
                                                    "caf\xC3\xA9")
                                             << utf8 << QStringLiteral("caf\u00E9");
        // The mark is recognised and dropped, but the bytes after it are not swapped: 00 61 read
        // with the low byte first is U+6100, not "a".
        QTest::newRow("UTF-16 BE mark read as LE") << bytes({"\xFE\xFF"
                                                             "\0a",
                                                             4})
                                                   << utf16 << QStringLiteral("\u6100");
        // All four bytes of the mark are dropped and the rest is read as 16-bit units with the low
        // byte first, so 61 00 gives "a".
        QTest::newRow("UTF-32 BE mark read as LE") << bytes({"\0\0\xFE\xFF"
                                                             "a\0",
                                                             6})
                                                   << utf16 << "a";
        // E9 followed by a blank is not valid UTF-8, so the bytes are read one by one. 80 becomes
        // the euro sign, as in Windows code page 1252.
        QTest::newRow("no mark is ANSI")
            << bytes("caf\xE9 \x80") << ansi << QStringLiteral("caf\u00E9 \u20AC");
        // Valid sequences beyond ASCII are enough to choose UTF-8. Plain ASCII without a mark
        // counts as ANSI, as the "line ends kept" row shows.
        QTest::newRow("UTF-8 without a mark") << bytes(
                                                     "Gr\xC3\xBC\xC3\x9F"
                                                     "e \xE2\x82\xAC")
                                              << utf8 << QStringLiteral("Gr\u00FC\u00DFe \u20AC");
        // A character cut off by the load limit is left out, as the compiler reads the bytes.
        QTest::newRow("UTF-8 cut off by the load limit")
            << bytes("\xC3\xA9\xE2\x82") << utf8 << QStringLiteral("\u00E9");
        // C0 AF would be a two-byte form of "/", which UTF-8 forbids. The whole text falls back to
        // ANSI and each byte becomes one character.
        QTest::newRow("an overlong form is ANSI")
            << bytes("\xC0\xAF") << ansi << QStringLiteral("\u00C0\u00AF");
        // ED A0 80 would stand for U+D800, half of a surrogate pair, which UTF-8 does not allow
        // either.
        QTest::newRow("a surrogate is ANSI")
            << bytes("\xED\xA0\x80") << ansi << QStringLiteral("\u00ED\u00A0\u20AC");
        // Zero bytes do not make a file UTF-16 when there is no mark: it is read as ANSI and the
        // zeros are left out.
        QTest::newRow("zero characters dropped") << bytes({"a\0b\0", 4}) << ansi << "ab";
        QTest::newRow("UTF-16 zero units dropped") << bytes({"\xFF\xFE"
                                                             "a\0\0\0b\0",
                                                             8})
                                                   << utf16 << "ab";
        QTest::newRow("line ends kept") << bytes("a\r\nb\nc") << ansi << "a\r\nb\nc";
        // The compiler reads a lone last byte as a character of its own.
        QTest::newRow("odd last byte of UTF-16") << bytes({"\xFF\xFE"
                                                           "a\0b",
                                                           5})
                                                 << utf16 << "ab";
        QTest::newRow("empty") << QByteArray() << ansi << "";
        QTest::newRow("only a mark") << bytes("\xEF\xBB\xBF") << utf8 << "";
    }
    void decodesByTheMark() {
        QFETCH(QByteArray, file);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        // The size is passed along because several rows hold zero bytes.
        const LoadedText loaded = decodeLoadedFile(std::string_view(file.data(), file.size()));
        QCOMPARE(static_cast<int>(loaded.encoding), encoding);
        QCOMPARE(toQString(loaded.text), text);
    }

    void keepsAtMost65536Characters() {
        const std::string file(70000, 'x');
        QCOMPARE(decodeLoadedFile(file).text.size(), kMaxLoadedCharacters);
        // A surrogate pair cut by the limit is not left half in place.
        std::string utf16("\xFF\xFE");
        // This adds 65,535 characters, one short of the limit of 65,536. The first half of the
        // pair would be the last character allowed and the second half would be cut off, so both
        // go and 65,535 remain.
        for (std::size_t i = 0; i + 1 < kMaxLoadedCharacters; ++i)
            utf16 += std::string("x\0", 2);
        utf16 += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600 as a surrogate pair
        const Text text = decodeLoadedFile(utf16).text;
        QCOMPARE(text.size(), kMaxLoadedCharacters - 1);
        QCOMPARE(text.back(), u'x');
    }

    void convertsLineEnds_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("compiler");
        QTest::newRow("all kinds")
            << QStringLiteral("a\r\nb\nc\rd\u2029e\u2028f") << "a\nb\nc\nd\ne\nf"
            << "a\r\nb\r\nc\r\nd\r\ne\r\nf";
        // CR LF is taken as a pair. Counting its two characters separately would make four breaks
        // out of these two.
        QTest::newRow("CR LF stays one break") << "a\r\n\r\nb"
                                               << "a\n\nb"
                                               << "a\r\n\r\nb";
        QTest::newRow("breaks at the ends") << "\na\n"
                                            << "\na\n"
                                            << "\r\na\r\n";
        QTest::newRow("no breaks") << "abc"
                                   << "abc"
                                   << "abc";
    }
    void convertsLineEnds() {
        QFETCH(QString, input);
        QFETCH(QString, editor);
        QFETCH(QString, compiler);
        // Both conversions start from the same raw input, so neither depends on the other having
        // run first.
        QCOMPARE(toQString(toEditorLines(fromQString(input))), editor);
        QCOMPARE(toQString(toCrLfLines(fromQString(input))), compiler);
    }

    void trimsBlanksOnly_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("source");
        QTest::newRow("blanks around") << "  x = 1;  "
                                       << "x = 1;";
        // Blanks go only from the two ends of the whole text. The line end stops the trimming from
        // behind and becomes CR LF.
        QTest::newRow("line ends kept") << " x;\n "
                                        << "x;\r\n";
        QTest::newRow("final line end kept") << "x;\n"
                                             << "x;\r\n";
        // A tab is not a blank here: it stays, and it would also stop the trimming of blanks
        // behind it.
        QTest::newRow("tabs kept") << "\tx;\t"
                                   << "\tx;\t";
        QTest::newRow("only blanks") << "    "
                                     << "";
        QTest::newRow("inner blanks kept") << "a  b"
                                           << "a  b";
    }
    void trimsBlanksOnly() {
        QFETCH(QString, editor);
        QFETCH(QString, source);
        QCOMPARE(toQString(sourceFromEditor(fromQString(editor))), source);
    }

    void compilesWithAFinalLineEnd_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("source");
        QTest::newRow("comment on the last line") << "x = 1; // one"
                                                  << "x = 1; // one\r\n";
        QTest::newRow("line end already there") << "x;\n"
                                                << "x;\r\n";
        // Trimming comes before the look at the end of the text: once the two blanks are gone the
        // text ends with a line end, and no second one is added.
        QTest::newRow("blanks after the last line end") << "x;\n  "
                                                        << "x;\r\n";
        // Text that is empty after trimming stays empty and gets no line end.
        QTest::newRow("nothing") << "   "
                                 << "";
    }
    void compilesWithAFinalLineEnd() {
        QFETCH(QString, editor);
        QFETCH(QString, source);
        QCOMPARE(toQString(sourceToCompile(fromQString(editor))), source);
    }

    void savesUtf8WithAMarkOnlyWhenNeeded() {
        QCOMPARE(encodeForSave(u"x;\r\ny;"), std::string("x;\r\ny;"));
        QCOMPARE(encodeForSave(u"s = \"\u00E9\";"), std::string("s = \"\xC3\xA9\";"));
        QCOMPARE(encodeForSave(u""), std::string());
    }

    void colours_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("inComment");
        QTest::addColumn<QString>("spans");
        QTest::newRow("keyword, number, comment")
            << "int x = 10; // note" << false << "K0+3 N8+2 C12+7";
        // The string covers its quotes: six characters and two quotes from position 6 give S6+8,
        // and the slashes inside start no comment.
        QTest::newRow("comment marks inside a string")
            << "print(\"a // b\");" << false << "K0+5 S6+8";
        QTest::newRow("built-in") << "n = LEN(t$);" << false << "B4+3";
        // The dot belongs to the method's span: in "lst.add" it is at position 3, so ".add" is
        // M3+4.
        QTest::newRow("method") << "lst.add(5);" << false << "M3+4 N8+1";
        QTest::newRow("macro") << "x = #pi;" << false << "X4+3";
        QTest::newRow("character literals") << "c = 'a'; d = '\\n';" << false << "S4+3 S13+4";
        // An unclosed string is coloured to the end of the line but does not carry over: there is
        // no "open" in the result.
        QTest::newRow("unclosed string") << "s = \"abc" << false << "S4+4";
        QTest::newRow("block comment") << "/* a */ if" << false << "C0+7 K8+2";
        QTest::newRow("empty block comment stays open") << "/**/ x" << false << "C0+6 open";
        QTest::newRow("two stars before the slash stay open") << "/* a **/" << false << "C0+8 open";
        QTest::newRow("open at the line end") << "x /*" << false << "C2+2 open";
        QTest::newRow("closing a comment") << "still */ while" << true << "C0+8 K9+5";
        QTest::newRow("still inside") << "int x;" << true << "C0+6 open";
        // The type suffix is coloured with its word: "declare.i" is nine characters and "array$"
        // six.
        QTest::newRow("declaration words") << "declare.i f(a); array$ s;" << false << "K0+9 K16+6";
    }
    void colours() {
        QFETCH(QString, line);
        QFETCH(bool, inComment);
        QFETCH(QString, spans);
        // The scanner works on one line at a time, so what came before reaches it only through
        // this start state.
        const LineState start = inComment ? LineState::BlockComment : LineState::Code;
        QCOMPARE(spansText(highlightLine(fromQString(line), start)), spans);
    }
};

}  // namespace

std::unique_ptr<QObject> makeTextTests() {
    return std::make_unique<TextTests>();
}

}  // namespace qz::test

#include "text_test.moc"
