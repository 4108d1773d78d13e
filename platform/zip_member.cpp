#include "platform/zip_member.h"

#include "core/error.h"

#include <QFile>

#include <zip.h>

namespace tarvena {

struct ZipMemberDevice::Handles {
    zip_t* archive = nullptr;
    zip_file_t* file = nullptr;
};

// Makes the device, whose constructor is its own.
struct ZipMemberOpener {
    static std::unique_ptr<ZipMemberDevice> make(zip_t* archive, zip_file_t* file) {
        auto handles = std::make_unique<ZipMemberDevice::Handles>();
        handles->archive = archive;
        handles->file = file;
        return std::unique_ptr<ZipMemberDevice>(new ZipMemberDevice(std::move(handles)));
    }
};

ZipMemberDevice::ZipMemberDevice(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {
    open(QIODevice::ReadOnly);
}

ZipMemberDevice::~ZipMemberDevice() {
    zip_fclose(handles_->file);
    zip_discard(handles_->archive);
}

qint64 ZipMemberDevice::readData(char* data, qint64 maxSize) {
    const zip_int64_t got = zip_fread(handles_->file, data, zip_uint64_t(maxSize));
    if (got < 0) {
        failure_ = QStringLiteral("архив поврежден");
        setErrorString(QString::fromLocal8Bit(zip_file_strerror(handles_->file)));
        return -1;
    }
    if (got == 0 && maxSize > 0)
        return -1; // the end of the member
    return got;
}

bool looksLikeZip(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

ZipMember openZipMember(const QString& path, const QString& suffix) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString cause = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Error(
            QStringLiteral("Архив %1 не читается: он поврежден или не является архивом zip.").arg(path),
            cause);
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            continue;
        const QString name = QString::fromUtf8(stat.name);
        if (!name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            const QString cause = QString::fromLocal8Bit(zip_strerror(archive));
            zip_discard(archive);
            throw Error(QStringLiteral("Файл %1 архива %2 не читается.").arg(name, path), cause);
        }
        ZipMember member;
        member.device = ZipMemberOpener::make(archive, file);
        member.name = name;
        member.size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        return member;
    }
    zip_discard(archive);
    throw Error(QStringLiteral("В архиве %1 нет файла %2.").arg(path, suffix));
}

} // namespace tarvena
