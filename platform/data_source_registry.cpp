#include "platform/data_source_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tarvena {

namespace {

QString statusText(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("нет доступа к файлу");
    case QSettings::FormatError:
        return QStringLiteral("файл испорчен");
    }
    return QStringLiteral("неизвестная ошибка");
}

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw RegistryError(QStringLiteral("Ошибка работы с реестром: %1 (%2)").arg(what, path));
}

// Opens the INI file for reading and refuses a file that cannot be read: a
// directory in its place, or a file QSettings cannot parse.
void checkReadable(const QString& path, const QSettings& settings) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        fail(path, QStringLiteral("на месте файла стоит каталог"));
    if (settings.status() != QSettings::NoError)
        fail(path, statusText(settings.status()));
}

// The spelling under which a name is stored, found without regard to case;
// empty when there is none.
QString storedName(const QStringList& names, const QString& name) {
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

} // namespace

IniDataSourceRegistry::IniDataSourceRegistry(const QString& iniPath) : path_(iniPath) {}

QString IniDataSourceRegistry::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvena/odbc.ini");
}

bool IniDataSourceRegistry::keyExists(const QString& key) {
    QSettings settings(path_, QSettings::IniFormat);
    checkReadable(path_, settings);
    return !storedName(settings.childGroups(), key).isEmpty();
}

void IniDataSourceRegistry::createKey(const QString& key) {
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.contains(QLatin1Char('\\')))
        fail(path_, QStringLiteral("недопустимое имя раздела"));
    QSettings settings(path_, QSettings::IniFormat);
    checkReadable(path_, settings);
    // An INI file keeps no empty section: the entry appears with its first
    // value. Here only make sure that the file can be written at all.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        fail(path_, QStringLiteral("не удалось создать каталог"));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        fail(path_, statusText(settings.status()));
}

QString IniDataSourceRegistry::readString(const QString& key, const QString& name) {
    QSettings settings(path_, QSettings::IniFormat);
    checkReadable(path_, settings);
    const QString group = storedName(settings.childGroups(), key);
    if (group.isEmpty())
        fail(path_, QStringLiteral("нет раздела %1").arg(key));
    settings.beginGroup(group);
    const QString stored = storedName(settings.childKeys(), name);
    if (stored.isEmpty())
        return {};
    return settings.value(stored).toString();
}

void IniDataSourceRegistry::writeString(const QString& key, const QString& name, const QString& value) {
    QSettings settings(path_, QSettings::IniFormat);
    checkReadable(path_, settings);
    QString group = storedName(settings.childGroups(), key);
    if (group.isEmpty())
        group = key;
    settings.beginGroup(group);
    QString stored = storedName(settings.childKeys(), name);
    if (stored.isEmpty())
        stored = name;
    settings.setValue(stored, value);
    settings.endGroup();
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        fail(path_, QStringLiteral("не удалось создать каталог"));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        fail(path_, statusText(settings.status()));
}

} // namespace tarvena
