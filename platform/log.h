#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>

#include <QFile>

namespace tarvena {

// The program's logging categories. What goes to the log is what a failure
// seen by the bookkeeper needs to be understood afterwards, never the values
// of the user's data.
Q_DECLARE_LOGGING_CATEGORY(lcStart) // tarvena.start: start and exit, version, database path
Q_DECLARE_LOGGING_CATEGORY(
    lcDatabase) // tarvena.database: open, schema upgrades, backups, the log file folded in
Q_DECLARE_LOGGING_CATEGORY(lcError) // tarvena.error: every error shown to the user, with its technical detail
Q_DECLARE_LOGGING_CATEGORY(lcPrint) // tarvena.print: print jobs, their printer and job

// The text of a message with whatever it quotes masked («…», '…', "…"): the
// program's messages quote the values they are about, and those are the
// user's data.
QString withoutQuotedValues(const QString& text);

// The log file (tarvena.log in the working folder), rotated by size: when a
// line would take it past maxBytes it becomes <name>.1, the older ones move
// up to <name>.<keep> and the oldest goes. One line a message: time, level,
// category, text (its line breaks as " | "). Safe to write from any thread. A file that cannot be
// written loses its lines silently; the program goes on.
class LogFile {
public:
    explicit LogFile(const QString& path, qint64 maxBytes = 1024 * 1024, int keep = 3);
    ~LogFile(); // uninstalls itself when it is Qt's message handler
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    QString path() const { return path_; }
    void write(QtMsgType type, const char* category, const QString& text);

    // Makes this file the receiver of every Qt message (qInstallMessageHandler).
    // Qt's own warnings and worse still reach the handler there was before
    // (standard error). One LogFile at a time is installed; made and kept by main.
    void install();
    void uninstall();

private:
    void rotate();

    QString path_;
    qint64 maxBytes_;
    int keep_;
    QMutex mutex_;
    QFile file_;
    bool installed_ = false;
};

} // namespace tarvena
