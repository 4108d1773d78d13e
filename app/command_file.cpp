#include "app/command_file.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvena {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CommandFile::~CommandFile() {
    if (file_.isOpen())
        file_.close();
    if (!committed_ && !file_.fileName().isEmpty())
        QFile::remove(file_.fileName());
}

void CommandFile::check(const QString& databasePath) const {
    const QFileInfo info(target_);
    if (!info.dir().exists())
        fail(QStringLiteral("нет папки %1").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        fail(QStringLiteral("на этом месте папка"));
    if (!databasePath.isEmpty() && info.exists()) {
        const QString database = QFileInfo(databasePath).canonicalFilePath();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (info.canonicalFilePath() == database + QLatin1String(suffix))
                fail(QStringLiteral("это файл самой базы данных"));
    }
    if (info.exists() && !overwrite_)
        fail(QStringLiteral("такой файл уже есть; чтобы заменить его, добавьте --overwrite"));
}

QIODevice& CommandFile::open() {
    // A name of its own, made anew (never an earlier one's), so that two
    // runs at once do not write into one file.
    for (int attempt = 0; attempt < 10; ++attempt) {
        file_.setFileName(QStringLiteral("%1.%2.part")
                              .arg(target_)
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file_;
        if (!QFile::exists(file_.fileName()))
            break;
    }
    file_.setFileName(QString());
    fail(QStringLiteral("в папке %1 файл не создаётся")
             .arg(QDir::toNativeSeparators(QFileInfo(target_).absolutePath())));
}

void CommandFile::commit() {
    if (!file_.isOpen() || !file_.flush() || ::fsync(file_.handle()) != 0)
        fail(QStringLiteral("ошибка записи на диск (возможно, на нём нет места)"));
    file_.close();
    const QByteArray from = QFile::encodeName(file_.fileName());
    const QByteArray to = QFile::encodeName(target_);
    const QString appeared =
        QStringLiteral("такой файл тем временем появился; чтобы заменить его, добавьте --overwrite");
    if (overwrite_) {
        if (QFileInfo(target_).isDir())
            fail(QStringLiteral("на этом месте папка"));
        if (std::rename(from.constData(), to.constData()) != 0)
            fail(systemReason(errno));
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int renameError = errno;
        if (renameError == EEXIST)
            fail(appeared);
        if (renameError != EINVAL && renameError != ENOSYS)
            fail(systemReason(renameError));
        // A file system without the flag: a hard link is refused as well
        // when the name is taken; on one without links the name is checked.
        if (::link(from.constData(), to.constData()) == 0)
            QFile::remove(file_.fileName());
        else if (errno == EEXIST || QFileInfo::exists(target_))
            fail(appeared);
        else if (std::rename(from.constData(), to.constData()) != 0)
            fail(systemReason(errno));
    }
    committed_ = true;
}

void CommandFile::fail(const QString& reason) const {
    throw Error(QStringLiteral("Файл %1 не записан: %2.").arg(QDir::toNativeSeparators(target_), reason));
}

} // namespace tarvena
