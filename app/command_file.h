#pragma once

#include <QFile>
#include <QString>

namespace tarvena {

// The file a command writes: under a temporary name beside the target
// ("<target>.<random>.part"), which takes the target's name only when
// complete, in one step. An existing file of that name is replaced only when
// allowed; without that a file that appears there meanwhile is not replaced
// either. Whatever fails on the way, the temporary file is removed and the
// target is as it was.
class CommandFile {
public:
    CommandFile(const QString& target, bool overwrite) : target_(target), overwrite_(overwrite) {}
    ~CommandFile();
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;

    // Throws Error when the target cannot be written: its folder missing, a
    // folder in its place, the database itself (databasePath, or its -wal,
    // -shm, -journal files; empty for none), a file there and no overwrite.
    void check(const QString& databasePath) const;
    // The temporary file, open for writing. Throws Error when it cannot be made.
    QIODevice& open();
    // Flushes the temporary file to the disk and gives it the target's name.
    // Throws Error when it cannot.
    void commit();
    // Throws Error "Файл <target> не записан: <reason>."
    [[noreturn]] void fail(const QString& reason) const;

private:
    QString target_;
    bool overwrite_;
    QFile file_;
    bool committed_ = false;
};

} // namespace tarvena
