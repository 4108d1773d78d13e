#pragma once

#include "core/error.h"

#include <QString>

#include <array>
#include <memory>

namespace tarvena {

// Any failure of the data source registry (read, create, open, write).
class RegistryError : public Error {
public:
    using Error::Error;
};

// The place where the program's data source entry lives. Key names are
// compared without regard to case. Every operation throws RegistryError on failure.
class DataSourceRegistry {
public:
    virtual ~DataSourceRegistry() = default;
    virtual bool keyExists(const QString& key) = 0;
    virtual void createKey(const QString& key) = 0;
    // A missing value reads as empty text.
    virtual QString readString(const QString& key, const QString& name) = 0;
    virtual void writeString(const QString& key, const QString& name, const QString& value) = 0;
    // Where the entries are kept, for messages; empty when there is no such place to name.
    virtual QString location() const { return {}; }
};

// The real registry: an INI file (by default ~/.config/tarvena/odbc.ini), one
// section per entry, found among the sections without regard to case. The
// file is read once and read again only when it changed on the disk; it is
// written only when a value changes, as a whole new file that takes the old
// one's name, with every byte but the value written kept as it was. A file
// that is not a regular one, or larger than 1 MiB (no entry comes near it),
// is refused.
class IniDataSourceRegistry : public DataSourceRegistry {
public:
    explicit IniDataSourceRegistry(const QString& iniPath);
    ~IniDataSourceRegistry() override;
    static QString defaultPath();

    bool keyExists(const QString& key) override;
    void createKey(const QString& key) override;
    QString readString(const QString& key, const QString& name) override;
    void writeString(const QString& key, const QString& name, const QString& value) override;
    QString location() const override { return path_; }
    // How many times the file was read from the disk so far.
    int fileReads() const { return reads_; }

private:
    class IniFile;
    IniFile& file();
    void save(IniFile& file);

    QString path_;
    std::unique_ptr<IniFile> file_;
    std::array<qint64, 6> stamp_{};
    int reads_ = 0;
};

} // namespace tarvena
