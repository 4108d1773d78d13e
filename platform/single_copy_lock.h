#pragma once

#include <QString>

namespace tarvena {

// The single-copy lock beside the database: a file held under an exclusive
// flock() for as long as the program works on that database. The system
// drops the lock when the holder ends, however it ends, so a lock left behind
// by a process that died is simply free again; nothing has to judge whether a
// recorded process is still alive. The file holds the holder's process id,
// for whoever looks.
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
    // Removes the file and lets the lock go.
    void unlock();

    QString fileName() const { return fileName_; }
    QString errorString() const { return error_; }

private:
    QString fileName_;
    QString error_;
    int fd_ = -1;
};

} // namespace tarvena
