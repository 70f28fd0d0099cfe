// The language guide as a page of the window: Qt renders its Markdown.
#include "workbench/guide_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qz {
namespace {

// Locates the Markdown guide on disk, renders it in a text browser and builds a contents list from
// its headings. Each list item carries the block number of its heading, and a click on it passes
// that number to goToHeading. A link within the guide reaches the same method after goToSection
// has matched its name against the headings. The constructor creates the widgets first and then
// calls load once, since load writes into both the text and the list.
const QString kGuideName = QStringLiteral("language.md");

// The name a heading's link uses: lower case, letters, digits, blanks as "-", the rest dropped.
QString sectionName(const QString& heading) {
    QString name;
    // Hyphens and underscores stay, and blanks are not merged: "Loops & jumps" loses its "&" and
    // becomes "loops--jumps".
    for (const QChar character : heading.trimmed().toLower()) {
        if (character.isLetterOrNumber() || character == QLatin1Char('-') ||
            character == QLatin1Char('_'))
            name += character;
        else if (character == QLatin1Char(' '))
            name += QLatin1Char('-');
    }
    return name;
}

bool isHeading(const QTextBlock& block) {
    // Qt gives ordinary paragraphs level 0 and headings 1 to 6.
    return block.blockFormat().headingLevel() > 0;
}

}  // namespace

QString GuideView::findGuide() {
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList places = {
        program + QStringLiteral("/../share/doc/qz-workbench/"),
        QDir::currentPath() + QStringLiteral("/docs/"),
        program + QStringLiteral("/../docs/"),
    };
    // The first folder that holds the guide wins, so an installed copy hides one in the source
    // tree.
    for (const QString& folder : places)
        if (QFileInfo::exists(folder + kGuideName))
            return QFileInfo(folder + kGuideName).absoluteFilePath();
    return {};
}

GuideView& GuideView::show(QWidget& window) {
    auto* view = window.findChild<GuideView*>(QString(), Qt::FindDirectChildrenOnly);
    if (view == nullptr) view = new GuideView(&window);
    // Qualified because the static show(QWidget&) hides the inherited show().
    view->QDialog::show();
    view->raise();
    view->activateWindow();
    return *view;
}

GuideView::GuideView(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("QZLang guide"));
    resize(900, 650);
    auto* layout = new QVBoxLayout(this);
    auto* findRow = new QHBoxLayout;
    findField_ = new QLineEdit(this);
    findField_->setPlaceholderText(QStringLiteral("Find in the guide (Enter finds the next)"));
    findRow->addWidget(new QLabel(QStringLiteral("Find:"), this));
    findRow->addWidget(findField_, 1);
    layout->addLayout(findRow);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    contents_ = new QListWidget(splitter);
    text_ = new QTextBrowser(splitter);
    // Keeps the browser from loading a clicked link in place of the guide; anchorClicked is still
    // emitted and decides where the link goes.
    text_->setOpenLinks(false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 670});
    layout->addWidget(splitter, 1);

    connect(findField_, &QLineEdit::returnPressed, this, [this] { findNext(findField_->text()); });
    connect(contents_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { goToHeading(item->data(Qt::UserRole).toInt()); });
    connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // "#loops" has only a fragment and scrolls here; a link with a scheme or a path, such as
        // "other.md#loops", goes to the desktop.
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            goToSection(url.fragment());
        else
            QDesktopServices::openUrl(url);
    });
    load(findGuide());
}

void GuideView::load(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        text_->setPlainText(QStringLiteral("The language guide (%1) was not found beside the "
                                           "program nor in the source tree.")
                                .arg(kGuideName));
        return;
    }
    text_->setMarkdown(QString::fromUtf8(file.readAll()));
    for (QTextBlock block = text_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        if (!isHeading(block)) continue;
        const int level = block.blockFormat().headingLevel();
        // Two blanks for each level below the first: a level 3 heading is indented by four.
        auto* item = new QListWidgetItem(QString(2 * (level - 1), QLatin1Char(' ')) + block.text(),
                                         contents_);
        item->setData(Qt::UserRole, block.blockNumber());
    }
}

void GuideView::goToHeading(int number) {
    const QTextBlock block = text_->document()->findBlockByNumber(number);
    if (!block.isValid()) return;
    // Moving the cursor here also makes the next findNext start from this heading.
    QTextCursor cursor(block);
    text_->setTextCursor(cursor);
    // The heading at the top of the view, not just somewhere in it.
    text_->verticalScrollBar()->setValue(
        static_cast<int>(text_->document()->documentLayout()->blockBoundingRect(block).top()));
}

bool GuideView::goToSection(const QString& name) {
    for (QTextBlock block = text_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        // When several headings give the same name, the first one is taken.
        if (isHeading(block) && sectionName(block.text()) == name) {
            goToHeading(block.blockNumber());
            return true;
        }
    }
    return false;
}

bool GuideView::findNext(const QString& text) {
    if (text.isEmpty()) return false;
    if (text_->find(text)) return true;
    // Nothing was found after the cursor, so the search runs once more from the top. If that fails
    // too, the cursor stays at the start.
    text_->moveCursor(QTextCursor::Start);
    return text_->find(text);
}

}  // namespace qz
