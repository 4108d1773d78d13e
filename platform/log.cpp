/*
 * Sends Qt's messages to a rotating text file. Once a LogFile is installed, Qt hands messages to
 * handleMessage, which finds the file through an atomic pointer and calls write; that builds one
 * line, takes the mutex, rotates when the line would not fit, and appends. Warnings and worse from
 * outside the program's own categories also go on to the earlier handler, which uninstalling puts
 * back.
 */
#include "platform/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>

namespace tarvena {

Q_LOGGING_CATEGORY(lcStart, "tarvena.start")
Q_LOGGING_CATEGORY(lcDatabase, "tarvena.database")
Q_LOGGING_CATEGORY(lcError, "tarvena.error")
Q_LOGGING_CATEGORY(lcPrint, "tarvena.print")

namespace {

// Qt's message handler is one plain function for the whole process; it
// finds the installed file here. Set and cleared only by LogFile::install
// and uninstall.
std::atomic<LogFile*> installedLog{nullptr};
std::atomic<QtMessageHandler> previousHandler{nullptr};

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (LogFile* log = installedLog.load())
        log->write(type, context.category, text);
    // Qt's own warnings still reach standard error; the program's lines are
    // for the file (what the operator must see there it writes itself).
    const bool ours = context.category && qstrncmp(context.category, "tarvena.", 8) == 0;
    if (!ours && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg))
        if (const QtMessageHandler previous = previousHandler.load())
            previous(type, context, text);
}

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

} // namespace

// Text between matches is copied as it is, and a match keeps only its outer marks: Row 'a' of «b»
// becomes Row '…' of «…». A quote without its closing mark is not masked.
QString withoutQuotedValues(const QString& text) {
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»|'[^']*'|\"[^\"]*\""));
    QString result;
    qsizetype from = 0;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString match = m.captured();
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += match.front() + QStringLiteral("…") + match.back();
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

// The path is made absolute so that a later change of working folder cannot move the log. The file
// is opened by the first write.
LogFile::LogFile(const QString& path, qint64 maxBytes, int keep)
    : path_(QFileInfo(path).absoluteFilePath()), maxBytes_(maxBytes), keep_(qMax(1, keep)) {
    file_.setFileName(path_);
}

LogFile::~LogFile() {
    uninstall();
}

void LogFile::install() {
    if (installed_)
        return;
    installed_ = true;
    installedLog.store(this);
    previousHandler.store(qInstallMessageHandler(handleMessage));
}

void LogFile::uninstall() {
    // Without this check the destructor, after an explicit uninstall, would replace whatever
    // handler is there by then.
    if (!installed_)
        return;
    installed_ = false;
    qInstallMessageHandler(previousHandler.exchange(nullptr));
    installedLog.store(nullptr);
    QMutexLocker lock(&mutex_); // a line being written on another thread is finished
}

// Called with the mutex held. QFile::rename does not overwrite, so the oldest goes first and the
// rest move from the top down: with keep 3, .3 is removed, .2 becomes .3, .1 becomes .2.
void LogFile::rotate() {
    file_.close();
    QFile::remove(QStringLiteral("%1.%2").arg(path_).arg(keep_));
    for (int n = keep_ - 1; n >= 1; --n)
        QFile::rename(QStringLiteral("%1.%2").arg(path_).arg(n),
                      QStringLiteral("%1.%2").arg(path_).arg(n + 1));
    QFile::rename(path_, path_ + QStringLiteral(".1"));
}

void LogFile::write(QtMsgType type, const char* category, const QString& text) {
    const QByteArray line =
        QStringLiteral("%1 %2 %3: %4\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QLatin1String(levelName(type)),
                 QLatin1String(category ? category : "default"),
                 // One line a message: its own line breaks shown as " | ".
                 QString(text).replace(QLatin1Char('\n'), QStringLiteral(" | ")))
            .toUtf8();
    QMutexLocker lock(&mutex_);
    if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // An empty file takes even a line longer than the limit. With a limit of 100 and 90 bytes
    // written, 10 more fit and 11 rotate first.
    if (file_.size() > 0 && file_.size() + line.size() > maxBytes_) {
        rotate();
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
    }
    file_.write(line);
    // Flushed at once, so the line is with the system before Qt aborts on a fatal message.
    file_.flush();
}

} // namespace tarvena
