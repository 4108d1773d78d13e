#pragma once

#include <QString>

namespace tarvena {

// The single-copy lock of a database: an exclusive flock() held on the
// database file itself for as long as the program works on it. The lock
// belongs to the file, not to its name, so every way of naming one file (a
// symbolic link, a hard link, a relative path) meets the same lock. The system
// drops it when the holder ends, however it ends: a copy that died leaves
// nothing behind, and nothing is written beside the database.
//
// flock() locks and the engine's own fcntl() record locks are independent of
// each other, so the lock never stands in the engine's way. The descriptor is
// closed only after the engine's connection to the file is gone: closing any
// descriptor of a file drops the process's record locks on it.
class SingleCopyLock {
public:
    enum class Outcome {
        Taken,         // this object holds the lock now
        HeldElsewhere, // another program (or another lock object) holds it
        Failed,        // the file could not be opened or locked: errorString()
    };

    explicit SingleCopyLock(QString fileName);
    ~SingleCopyLock(); // unlock()
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    Outcome tryLock();
    bool isLocked() const { return fd_ >= 0; }
    void unlock();

    QString fileName() const { return fileName_; }
    // Why the lock failed, in Russian: "файла нет", "на месте файла стоит папка" ...
    QString errorString() const { return error_; }

private:
    QString fileName_;
    QString error_;
    int fd_ = -1;
};

} // namespace tarvena
