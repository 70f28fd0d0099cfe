// The code editor: completion of keywords and built-ins with call tips from the vocabulary's
// table, brace matching, the find and replace bar, and the listing page's line numbers and
// current line.
#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "language/vocabulary.h"
#include "tests/window/window_fixture.h"
#include "workbench/window_editor.h"

namespace qz::test {
namespace {

QStringList completionWords(SourceEditor& editor) {
    QStringList words;
    const QAbstractItemModel* model = editor.completer()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->index(row, 0).data().toString();
    return words;
}

class EditorTests : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void completesBuiltinsWithTheirArgumentLists() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        probe(window).pages().setCurrentIndex(1);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor.setFocus();
        // Every built-in and keyword of the vocabulary is offered.
        const QStringList words = completionWords(editor);
        for (const BuiltinEntry& builtin : kBuiltins)
            QVERIFY(words.contains(QString::fromStdU16String(std::u16string(builtin.name))));
        QVERIFY(words.contains(QStringLiteral("while")));

        QTest::keyClicks(&editor, QStringLiteral("s$ = capi"));
        QVERIFY(editor.completer()->popup()->isVisible());
        QCOMPARE(editor.completer()->currentCompletion(), QStringLiteral("capitalize"));
        QTest::keyClick(editor.completer()->popup(), Qt::Key_Return);
        QCOMPARE(editor.toPlainText(), QStringLiteral("s$ = capitalize("));
        QCOMPARE(editor.callTip(), QStringLiteral("capitalize(s [, mode])"));

        // Typing the "(" after a built-in's name shows its tip too; two letters offer nothing.
        editor.setPlainText(QString());
        QTest::keyClicks(&editor, QStringLiteral("t$ = mi"));
        QVERIFY(!editor.completer()->popup()->isVisible());
        QTest::keyClicks(&editor, QStringLiteral("d("));
        QCOMPARE(editor.callTip(), QStringLiteral("mid(s, start [, count])"));
    }

    void matchesBraces() {
        WindowFixture fixture;
        SourceEditor& editor = probe(*fixture.window).sourceEditor();
        editor.setPlainText(QStringLiteral("while (a(1) > 0) {\n  x = 1;\n}\n"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(6);  // before the "(" of the condition
        editor.setTextCursor(cursor);
        QCOMPARE(editor.matchedBraces(), (QList<int>{6, 15}));
        cursor.setPosition(18);  // after the "{"
        editor.setTextCursor(cursor);
        QCOMPARE(editor.matchedBraces(), (QList<int>{17, 28}));
        cursor.setPosition(2);
        editor.setTextCursor(cursor);
        QVERIFY(editor.matchedBraces().isEmpty());
    }

    void findsAndReplaces() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        SourceEditor& editor = probe(window).sourceEditor();
        editor.setPlainText(QStringLiteral("count = 1;\nprint(count);\ncount = count + 1;\n"));
        window.menuAction(QStringLiteral("Find..."))->trigger();
        QVERIFY(probe(window).findBar().isVisible());
        QCOMPARE(probe(window).pages().currentIndex(), 1);
        probe(window).findField().setText(QStringLiteral("count"));
        QTest::keyClick(&probe(window).findField(), Qt::Key_Return);
        QCOMPARE(editor.textCursor().selectionStart(), 0);
        window.menuAction(QStringLiteral("Find Next"))->trigger();
        QCOMPARE(editor.textCursor().blockNumber(), 1);
        // Past the last one the search starts again at the top.
        for (int step = 0; step < 3; ++step)
            window.menuAction(QStringLiteral("Find Next"))->trigger();
        QCOMPARE(editor.textCursor().selectionStart(), 0);
        probe(window).findField().setText(QStringLiteral("nothing"));
        window.menuAction(QStringLiteral("Find Next"))->trigger();
        QCOMPARE(probe(window).statusLine().text(), QStringLiteral("Not found: nothing"));

        window.menuAction(QStringLiteral("Replace..."))->trigger();
        probe(window).findField().setText(QStringLiteral("count"));
        probe(window).replaceField().setText(QStringLiteral("n"));
        QCOMPARE(editor.replaceAll(QStringLiteral("count"), QStringLiteral("n")), 4);
        QCOMPARE(editor.toPlainText(), QStringLiteral("n = 1;\nprint(n);\nn = n + 1;\n"));
        editor.undo();  // one edit
        QCOMPARE(editor.toPlainText(),
                 QStringLiteral("count = 1;\nprint(count);\ncount = count + 1;\n"));

        window.stopCommand();  // Escape with nothing running closes the bar
        QVERIFY(!probe(window).findBar().isVisible());
    }

    void theListingHasLineNumbersAndACurrentLine() {
        WindowFixture fixture;
        Workbench& window = *fixture.window;
        probe(window).sourceEditor().setPlainText(QStringLiteral("x = 1;\nprint(x);\n"));
        QTest::mouseClick(&probe(window).compileButton(), Qt::LeftButton);
        SourceEditor& listing = probe(window).listingEditor();
        QVERIFY(listing.isReadOnly());
        QVERIFY(listing.lineNumberWidth() > 0);
        listing.setTextCursor(QTextCursor(listing.document()->findBlockByNumber(3)));
        bool current = false;
        for (const QTextEdit::ExtraSelection& selection : listing.extraSelections())
            current = current || selection.cursor.blockNumber() == 3;
        QVERIFY(current);
    }
};

}  // namespace

std::unique_ptr<QObject> makeEditorTests() {
    return std::make_unique<EditorTests>();
}

}  // namespace qz::test

#include "editor_test.moc"
