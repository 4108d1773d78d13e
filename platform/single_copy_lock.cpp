/*
 * Opens the database file read-only, checks that it is a regular file and takes a non-blocking
 * exclusive flock() on it. The open descriptor carries the lock: fd_ is set only once flock() has
 * succeeded, and unlock closes it. A failure leaves its cause as Russian text in error_.
 */
#include "platform/single_copy_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvena {

namespace {

QString causeOf(int code) {
    switch (code) {
    case ENOENT:
        return QStringLiteral("файла нет");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет права на чтение файла");
    case ENOTDIR:
        return QStringLiteral("часть пути к файлу не является папкой");
    case ELOOP:
        return QStringLiteral("символические ссылки пути замкнуты в круг");
    case ENOLCK:
        return QStringLiteral("система не может заблокировать файл");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

} // namespace

SingleCopyLock::SingleCopyLock(QString fileName) : fileName_(std::move(fileName)) {}

SingleCopyLock::~SingleCopyLock() {
    unlock();
}

SingleCopyLock::Outcome SingleCopyLock::tryLock() {
    // A second open would be a separate lock owner and be refused by the lock already held here.
    if (isLocked())
        return Outcome::Taken;
    const QByteArray path = QFile::encodeName(fileName_);
    // Reading is enough for flock(); the file is never written through this descriptor.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = causeOf(errno);
        return Outcome::Failed;
    }
    // Zeroed, so a failing fstat() is reported as not a regular file rather than as a folder.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        error_ =
            folder ? QStringLiteral("на месте файла стоит папка") : QStringLiteral("это не обычный файл");
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may change errno.
        const int code = errno;
        ::close(fd);
        // error_ is left as it was here; it explains only Failed.
        if (code == EWOULDBLOCK)
            return Outcome::HeldElsewhere;
        error_ = causeOf(code);
        return Outcome::Failed;
    }
    fd_ = fd;
    error_.clear();
    return Outcome::Taken;
}

void SingleCopyLock::unlock() {
    if (fd_ < 0)
        return;
    ::close(fd_); // the lock goes with the last descriptor of its open file
    fd_ = -1;
}

} // namespace tarvena
