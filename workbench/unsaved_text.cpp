// The editor's unsaved text, copied to the state folder while it changes.
#include "workbench/unsaved_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>

#include <signal.h>

#include <cerrno>

#include "workbench/saved_file.h"
#include "workbench/window_dialogs.h"

namespace qz {
namespace {

// Copies are named by the process that made them, so that two windows keep theirs apart and a
// start can tell a copy of a window still running from one left behind.
const QString kCopyPrefix = QStringLiteral("unsaved-");
const QString kCopySuffix = QStringLiteral(".json");

// The user's state folder for this program: $XDG_STATE_HOME, else ~/.local/state.
QString userStateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/qz-workbench");
}

bool processRuns(qint64 process) {
    if (process <= 0) return false;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// The process that wrote a copy, from its name; 0 when the name is not a copy's.
qint64 writerOf(const QString& name) {
    if (!name.startsWith(kCopyPrefix) || !name.endsWith(kCopySuffix)) return 0;
    const QString number =
        name.mid(kCopyPrefix.size(), name.size() - kCopyPrefix.size() - kCopySuffix.size());
    bool isNumber = false;
    const qint64 process = number.toLongLong(&isNumber);
    return isNumber ? process : 0;
}

std::optional<LeftText> readCopy(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject fields = document.object();
    LeftText left;
    left.path = path;
    left.file = fields.value(QStringLiteral("file")).toString();
    left.time = QDateTime::fromString(fields.value(QStringLiteral("time")).toString(), Qt::ISODate);
    left.text = fields.value(QStringLiteral("text")).toString();
    return left;
}

}  // namespace

QString recoveryQuestion(const LeftText& left) {
    const QString file = left.file.isEmpty() ? QStringLiteral("an unnamed program")
                                             : QFileInfo(left.file).fileName();
    return QStringLiteral("Recover the unsaved text of %1 from %2?")
        .arg(file, left.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

UnsavedText::UnsavedText(QPlainTextEdit& editor, QString folder, std::function<QString()> fileName)
    : editor_(editor),
      folder_(folder.isEmpty() ? userStateFolder() : std::move(folder)),
      fileName_(std::move(fileName)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kCopyPeriodMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { keepNow(); });
    QObject::connect(editor_.document(), &QTextDocument::contentsChanged, this,
                     [this] { changed(); });
}

UnsavedText::~UnsavedText() {
    discard();
}

QString UnsavedText::copyPath() const {
    return folder_ + QLatin1Char('/') + kCopyPrefix +
           QString::number(QCoreApplication::applicationPid()) + kCopySuffix;
}

void UnsavedText::changed() {
    pending_ = true;
    // The first change starts the period; later ones ride on it, so typing costs no write
    // per key.
    if (!timer_.isActive()) timer_.start();
}

void UnsavedText::keepNow() {
    timer_.stop();
    if (!editor_.document()->isModified()) {
        discard();
        return;
    }
    if (!pending_) return;
    QJsonObject fields;
    fields.insert(QStringLiteral("file"), fileName_());
    fields.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    fields.insert(QStringLiteral("text"), editor_.document()->toRawText());
    QDir().mkpath(folder_);
    const QByteArray bytes = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    // A copy that cannot be written is tried again at the next change.
    pending_ = !writeFileWhole(
        copyPath(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void UnsavedText::discard() {
    timer_.stop();
    pending_ = false;
    QFile::remove(copyPath());
}

std::optional<LeftText> UnsavedText::leftText() const {
    std::optional<LeftText> newest;
    const QDir folder(folder_);
    for (const QString& name :
         folder.entryList({kCopyPrefix + QLatin1Char('*') + kCopySuffix}, QDir::Files)) {
        const qint64 writer = writerOf(name);
        if (writer == 0 || writer == QCoreApplication::applicationPid() || processRuns(writer))
            continue;
        std::optional<LeftText> left = readCopy(folder.filePath(name));
        if (!left) {
            QFile::remove(folder.filePath(name));  // unreadable: nothing to offer
            continue;
        }
        if (!newest || left->time > newest->time) newest = std::move(left);
    }
    return newest;
}

void UnsavedText::offerLeftText(WindowDialogs& dialogs, QWidget* parent,
                                const std::function<void(const LeftText&)>& take) {
    const std::optional<LeftText> left = leftText();
    if (!left) return;
    if (dialogs.askYesNo(parent, QStringLiteral("QZLAng"), recoveryQuestion(*left))) take(*left);
    QFile::remove(left->path);
}

}  // namespace qz
