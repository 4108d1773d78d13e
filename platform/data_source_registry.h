#pragma once

#include "core/error.h"

#include <QString>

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
// section per entry, found among the sections without regard to case.
class IniDataSourceRegistry : public DataSourceRegistry {
public:
    explicit IniDataSourceRegistry(const QString& iniPath);
    static QString defaultPath();

    bool keyExists(const QString& key) override;
    void createKey(const QString& key) override;
    QString readString(const QString& key, const QString& name) override;
    void writeString(const QString& key, const QString& name, const QString& value) override;
    QString location() const override { return path_; }

private:
    QString path_;
};

} // namespace tarvena
