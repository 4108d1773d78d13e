#include "app/backup_command.h"

#include "app/data_source_entry.h"
#include "core/error.h"
#include "data/backup.h"
#include "platform/data_source_registry.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace tarvena {

QString programDatabasePath(DataSourceRegistry& registry, const QString& currentFolder) {
    const QString entry = QString::fromLatin1(kDataSourceEntry);
    if (registry.keyExists(entry))
        return registry.readString(entry, QStringLiteral("SourceDB"));
    return QDir(currentFolder).filePath(QStringLiteral("DB/db_plat.dbc"));
}

QString serverBackupText(const ServerAddress& server) {
    const QString host = server.host.isEmpty() ? QStringLiteral("localhost") : server.host;
    // The first arg fills %1 and %2, the next ones %3 and both %4: port 5432 and database plat
    // give "-p 5432 -Fc -f tarvena-plat.dump plat".
    return QStringLiteral("Программа работает с общей базой данных на сервере: %1. Её резервные копии делает "
                          "администратор сервера программой PostgreSQL pg_dump, например:\n"
                          "  pg_dump -h %2 -p %3 -Fc -f tarvena-%4.dump %4\n"
                          "Копию файлом программа делает только для базы данных в файле.")
        .arg(server.shown(), host)
        .arg(server.port)
        .arg(server.database);
}

int backupCommand(DataSourceRegistry& registry, const QString& currentFolder, const QString& target,
                  QTextStream& out, QTextStream& err) {
    QString source;
    try {
        if (entryEngine(registry) == Store::Engine::PostgreSQL) {
            const ServerAddress server = entryServer(registry);
            err << serverBackupText(server) << Qt::endl;
            return 1;
        }
        source = programDatabasePath(registry, currentFolder);
        if (source.trimmed().isEmpty())
            throw Error(
                QStringLiteral("В записи источника данных %1%2 не указан файл базы данных: значение "
                               "SourceDB пусто.\nЧто делать: впишите в значение SourceDB путь к файлу "
                               "базы данных программы (в её рабочей папке это DB/db_plat.dbc).")
                    .arg(QString::fromLatin1(kDataSourceEntry), registryPlace(registry)));
        const QString file = QFileInfo(QDir(currentFolder), target).absoluteFilePath();
        backupDatabaseFile(source, file);
        qCInfo(lcDatabase).noquote() << "резервная копия базы данных" << QDir::toNativeSeparators(source)
                                     << "записана в" << QDir::toNativeSeparators(file);
        out << QStringLiteral("Резервная копия базы данных %1 записана в файл %2")
                   .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(file))
            << Qt::endl;
        return 0;
    } catch (const Error& e) {
        qCWarning(lcError).noquote() << "резервная копия не сделана:" << e.text();
        err << e.text() << Qt::endl;
        return 1;
    }
}

} // namespace tarvena
