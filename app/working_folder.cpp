#include "app/working_folder.h"

#include "ui/user_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace tarvena {

namespace {

const QString kDatabase = QStringLiteral("DB/db_plat.dbc");
// What the working folder takes over from the share folder at every start.
const char* const kSharedFiles[] = {"Platej.svg", "Platej1.svg", "plat_doc.html"};

QString failure(const QString& what, const QString& path, const QString& reason) {
    const QString text = QStringLiteral("%1: %2").arg(what, QDir::toNativeSeparators(path));
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

// Writes the file's bytes to the target through a temporary file renamed into
// place, so that the target is never left half written.
QString copyInto(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("НЕ УДАЛОСЬ ПРОЧИТАТЬ ФАЙЛ"), source, in.errorString());
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return failure(QStringLiteral("НЕ УДАЛОСЬ ЗАПИСАТЬ ФАЙЛ"), target, out.errorString());
    return {};
}

bool sameContents(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return fa.readAll() == fb.readAll();
}

} // namespace

QString installedShareFolder(const QString& programFolder) {
    const QDir share(QDir(programFolder).filePath(QStringLiteral("../share/tarvena")));
    if (!QFileInfo(share.filePath(kDatabase)).isFile())
        return {};
    return QDir::cleanPath(share.absolutePath());
}

QString userWorkingFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarvena"));
}

QString prepareWorkingFolder(const QString& shareFolder, const QString& workingFolder) {
    const QDir share(shareFolder);
    const QDir work(workingFolder);
    for (const char* sub : {"DB", "PDF"}) {
        const QString path = work.filePath(QString::fromLatin1(sub));
        if (!QDir().mkpath(path))
            return failure(QStringLiteral("НЕ УДАЛОСЬ СОЗДАТЬ КАТАЛОГ"), path, QString());
    }

    const QString database = work.filePath(kDatabase);
    // Anything already there, even what is not a database, is the user's.
    if (!QFileInfo::exists(database) && !QFileInfo(database).isSymLink()) {
        if (QString error = copyInto(share.filePath(kDatabase), database); !error.isEmpty())
            return error;
        std::fprintf(stderr, "tarvena: new database %s\n", qUtf8Printable(database));
    }

    for (const char* name : kSharedFiles) {
        const QString source = share.filePath(QString::fromLatin1(name));
        const QString target = work.filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(source) || sameContents(source, target))
            continue;
        if (QString error = copyInto(source, target); !error.isEmpty())
            return error;
    }
    return {};
}

QString enterWorkingFolder(const QString& programFolder, UserPort& port) {
    const QString share = installedShareFolder(programFolder);
    if (share.isEmpty())
        return QDir::currentPath();
    const QString work = userWorkingFolder();
    QString error = prepareWorkingFolder(share, work);
    if (error.isEmpty() && !QDir::setCurrent(work))
        error = failure(QStringLiteral("НЕ УДАЛОСЬ ПЕРЕЙТИ В КАТАЛОГ"), work, QString());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tarvena: %s\n", qUtf8Printable(error));
        port.message(QStringLiteral("НЕ УДАЛОСЬ ПОДГОТОВИТЬ РАБОЧИЙ КАТАЛОГ ПРОГРАММЫ.\n") + error,
                     MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return {};
    }
    return QDir::currentPath();
}

} // namespace tarvena
