// Source places in the window: a compile error and a run-time stop marked at their line and
// column, the Output list's lines leading back to them, and the code listing and the editor
// following each other.
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

void compile(Workbench& window, const QString& program) {
    probe(window).sourceEditor().setPlainText(program);
    QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
}

// The listing page's block that shows instruction `index`.
QTextBlock listingBlockOf(Workbench& window, int index) {
    const QString prefix = QString::number(index) + QLatin1Char(' ');
    bool code = false;
    for (QTextBlock block = probe(window).listingEditor().document()->firstBlock(); block.isValid();
         block = block.next()) {
        if (code && block.text().startsWith(prefix)) return block;
        code = code || block.text() == QStringLiteral(";CODE");
    }
    return {};
}

QStringList highlightedListingLines(Workbench& window) {
    QStringList lines;
    for (const int number : probe(window).listingEditor().lineHighlights())
        lines << probe(window).listingEditor().document()->findBlockByNumber(number).text();
    return lines;
}

class PlaceTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aCompileErrorIsMarkedAtItsLineAndColumn() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).pages().setCurrentIndex(0);  // F7 pressed on the Debug page
        compile(window, QStringLiteral("x = 1;\ny = (2;\nprint(y);\n"));
        SourceEditor& editor = probe(window).sourceEditor();
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        QCOMPARE(editor.mark(), LineMark::Error);
        QCOMPARE(editor.markedLine(), 2);
        // "Expecting ')', found SemiColon on line 2, col = 7": the cursor stands at column 7.
        QCOMPARE(editor.textCursor().blockNumber(), 1);
        QCOMPARE(editor.textCursor().positionInBlock(), 6);
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Expecting ')', found SemiColon on line 2, col = 7"));
        // The line's background and the underline at the column.
        const QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[1].cursor.selectionStart() - marks[1].cursor.block().position(), 6);
        QCOMPARE(marks[1].format.underlineStyle(), QTextCharFormat::WaveUnderline);

        // Any change of the text takes the mark away; the closed parenthesis now matches.
        editor.textCursor().insertText(QStringLiteral(")"));
        QCOMPARE(editor.mark(), LineMark::None);
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
            QVERIFY(selection.format.underlineStyle() != QTextCharFormat::WaveUnderline);
        const int open = editor.document()->findBlockByNumber(1).position() + 4;
        QCOMPARE(editor.matchedBraces(), (QList<int>{open + 2, open}));
    }

    void aStopIsMarkedAndItsOutputLineLeadsThere() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        compile(window, QStringLiteral("dim a(3);\ni = 5;\nprint(\"before\");\na(i) = 1;\n"));
        probe(window).pages().setCurrentIndex(0);
        QTest::mouseClick(&probe(window).runButton(), Qt::LeftButton);
        QCOMPARE(linesOf(probe(window).outputList()).last(),
                 QStringLiteral("Run stopped: array index 5 outside 0..2 (line 4)"));
        QCOMPARE(probe(window).sourceEditor().mark(), LineMark::Stop);
        QCOMPARE(probe(window).sourceEditor().markedLine(), 4);
        QCOMPARE(probe(window).pages().currentIndex(), 0);  // the output stays in view

        QListWidget& output = probe(window).outputList();
        QListWidgetItem* stopLine = output.item(output.count() - 1);
        QTest::mouseClick(output.viewport(), Qt::LeftButton, {},
                          output.visualItemRect(stopLine).center());
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        QCOMPARE(probe(window).sourceEditor().textCursor().blockNumber(), 3);
    }

    void theListingAndTheEditorFollowEachOther() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        compile(window, QStringLiteral("x = 1;\ny = x + 2;\nprint(y);\n"));
        const CodeImage* image = window.session().image();
        QVERIFY(image != nullptr);

        // A code line of the listing selects the line its instruction came from.
        int onLineTwo = -1;
        for (std::size_t index = 0; index < image->code.size(); ++index)
            if (image->placeOf(index).line == 2 && onLineTwo < 0)
                onLineTwo = static_cast<int>(index);
        QVERIFY(onLineTwo >= 0);
        const QTextBlock block = listingBlockOf(window, onLineTwo);
        QVERIFY(block.isValid());
        probe(window).listingEditor().setTextCursor(QTextCursor(block));
        QCOMPARE(probe(window).sourceEditor().textCursor().selectedText(),
                 QStringLiteral("y = x + 2;"));

        // The cursor on a source line highlights exactly its instructions in the listing.
        QTextCursor cursor(probe(window).sourceEditor().document()->findBlockByNumber(2));
        probe(window).sourceEditor().setTextCursor(cursor);
        QStringList expected;
        for (std::size_t index = 0; index < image->code.size(); ++index)
            if (image->placeOf(index).line == 3)
                expected << listingBlockOf(window, static_cast<int>(index)).text();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(highlightedListingLines(window), expected);
    }
};

}  // namespace

std::unique_ptr<QObject> makePlaceTests() {
    return std::make_unique<PlaceTests>();
}

}  // namespace qz::test

#include "places_test.moc"
