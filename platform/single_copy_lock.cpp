#include "platform/single_copy_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvena {

SingleCopyLock::SingleCopyLock(QString fileName) : fileName_(std::move(fileName)) {}

SingleCopyLock::~SingleCopyLock() {
    unlock();
}

SingleCopyLock::Outcome SingleCopyLock::tryLock() {
    if (isLocked())
        return Outcome::Taken;
    const QByteArray path = QFile::encodeName(fileName_);
    // A holder that ends removes the file while it still holds it; a file
    // opened just before that is no longer the one at the path, and a fresh
    // one is opened instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return Outcome::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return Outcome::HeldElsewhere;
            error_ = QString::fromLocal8Bit(std::strerror(code));
            return Outcome::Failed;
        }
        struct stat held {};
        struct stat atPath {};
        if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &atPath) != 0 ||
            held.st_dev != atPath.st_dev || held.st_ino != atPath.st_ino) {
            ::close(fd);
            continue;
        }
        // The id is for whoever looks; the lock does not depend on it.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
            Q_UNUSED(written);
        }
        fd_ = fd;
        error_.clear();
        return Outcome::Taken;
    }
    error_ = QStringLiteral("файл блокировки всё время заменяется другой программой");
    return Outcome::Failed;
}

void SingleCopyLock::unlock() {
    if (fd_ < 0)
        return;
    ::unlink(QFile::encodeName(fileName_).constData());
    ::close(fd_);
    fd_ = -1;
}

} // namespace tarvena
