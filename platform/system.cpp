/*
 * Locates Qt's SQLite driver plugin in the sqldrivers folder under Qt's plugin path and tells
 * whether a path is an existing file.
 */
#include "platform/system.h"

#include <QFileInfo>
#include <QLibraryInfo>

namespace tarvena {

QString QtSqliteDriverCheck::systemFolder() const {
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers");
}

QString QtSqliteDriverCheck::driverFileName() const {
    return QStringLiteral("libqsqlite.so");
}

bool QtSqliteDriverCheck::fileExists(const QString& path) const {
    return QFileInfo(path).isFile();
}

} // namespace tarvena
