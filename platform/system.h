#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tarvena {

// The database driver check: the driver file in its system folder.
class DriverCheck {
public:
    virtual ~DriverCheck() = default;
    virtual QString systemFolder() const = 0;   // the folder the driver must be in
    virtual QString driverFileName() const = 0; // the file's name
    // The driver of a shared database on a PostgreSQL server, in the same
    // folder (Debian's package libqt6sql6-psql).
    virtual QString serverDriverFileName() const { return QStringLiteral("libqsqlpsql.so"); }
    virtual bool fileExists(const QString& path) const = 0;
};

// The Qt SQLite driver plugin in Qt's SQL driver folder.
class QtSqliteDriverCheck : public DriverCheck {
public:
    QString systemFolder() const override;
    QString driverFileName() const override;
    bool fileExists(const QString& path) const override;
};

// The installed printers. The real one (QPrinterInfo) lives with the widgets in ui/.
class Printers {
public:
    virtual ~Printers() = default;
    virtual QStringList names() const = 0;
    virtual QString defaultName() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
};

class SystemClock : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
};

} // namespace tarvena
