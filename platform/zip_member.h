#pragma once

// A member of a zip archive read as a stream, through libzip: the archive as
// published (the Bank of Russia's directory comes so) is read without being
// unpacked to a file or held in memory.

#include <QIODevice>
#include <QString>

#include <memory>

namespace tarvena {

// Whether the file begins as a zip archive does ("PK\3\4"), whatever its name.
bool looksLikeZip(const QString& path);

// The first member of the archive whose name ends in suffix (case ignored),
// opened for reading; size is its unpacked size. Throws tarvena::Error in
// Russian naming the archive when it cannot be read or holds no such member;
// a damaged member fails at its read: QIODevice::read returns -1, as at its
// end, and failure() says why.
class ZipMemberDevice : public QIODevice {
public:
    ~ZipMemberDevice() override;
    bool isSequential() const override { return true; }
    const QString& failure() const { return failure_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend struct ZipMemberOpener;
    struct Handles;
    explicit ZipMemberDevice(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
    QString failure_;
};

struct ZipMember {
    std::unique_ptr<ZipMemberDevice> device;
    QString name;
    qint64 size = 0;
};
ZipMember openZipMember(const QString& path, const QString& suffix);

} // namespace tarvena
