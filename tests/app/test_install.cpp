#include "app/program_start.h"
#include "app/working_folder.h"
#include "tests/fixtures/external_command.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tarvena;
using tarvena::test::CommandResult;
using tarvena::test::runCommand;

namespace {

// A file that cannot be opened gives "<missing>", so a failed comparison tells it apart from a
// file that is there but empty.
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The parent folders are made first, and old contents are cut off, so a second call on the same
// path replaces the file. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A share folder as the package installs it, with files of known contents.
void makeShare(const QString& share) {
    // A failing QVERIFY leaves only this helper: the test is marked as failed, but its caller goes
    // on to its next line.
    QVERIFY(writeFile(share + QStringLiteral("/DB/db_plat.dbc"), "supplied database"));
    QVERIFY(writeFile(share + QStringLiteral("/Platej.svg"), "preview template"));
    QVERIFY(writeFile(share + QStringLiteral("/Platej1.svg"), "print template"));
    QVERIFY(writeFile(share + QStringLiteral("/plat_doc.html"), "help"));
}

// True while another process holds the lock the program keeps on its database file.
bool lockHeld(const QString& file) {
    // flock ties a lock to the open file, not to the path, so this new descriptor conflicts with a
    // lock taken through another one. Reading rights are enough to ask.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // LOCK_NB makes the call return at once instead of waiting for the holder. If the lock was
    // free it is now taken here, and closing the descriptor gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The package of this build, made by CPack into `folder`.
void makePackage(const QString& folder, QString* deb) {
    const CommandResult packed =
        runCommand(QStringLiteral("cpack"),
                   {QStringLiteral("--config"), QStringLiteral(TARVENA_BUILD_DIR "/CPackConfig.cmake"),
                    QStringLiteral("-B"), folder},
                   folder);
    QVERIFY2(packed.ok(), qPrintable(packed.failure));
    const QStringList debs = QDir(folder).entryList({QStringLiteral("tarvena_*.deb")});
    QVERIFY2(debs.size() == 1, qPrintable(packed.output()));
    *deb = QDir(folder).filePath(debs.first());
}

// The first line of a gzip-compressed text file.
QString firstLineOfGzipped(const QString& path) {
    const CommandResult text = runCommand(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    return text.output().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void qtDialogsSpeakRussian();
    void installedShareFolderBesideTheProgram();
    void firstStartMakesTheWorkingFolder();
    void laterStartsKeepTheDatabase();
    void unpreparableWorkingFolderIsReported();
    void packageInstallsAndStarts();
    void packageMeetsDebianChecks();
};

// Two translators are put in one after the other: Qt's own Russian file, then the texts it lacks.
// Qt asks the one installed last first, so the second must stay silent on texts the first already
// has.
void TestInstall::qtDialogsSpeakRussian() {
    QTranslator translator;
    QVERIFY2(loadQtTranslation(translator),
             "qtbase_ru.qm missing: scripts/setup installs qt6-translations-l10n");
    QCoreApplication::installTranslator(&translator);
    // The buttons of message boxes and the print, page set-up and file dialogs.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The "&" that marks a shortcut letter is taken out, so only the word itself is compared.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Печать"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Сохранить как"));
    // The file dialog's kind of a folder, which that translation lacks; the
    // texts it has are left to it.
    const std::unique_ptr<QTranslator> missing = missingQtTexts();
    QCoreApplication::installTranslator(missing.get());
    QTemporaryDir folder;
    QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("Папка"));
    // Asked a second time now that the added translator comes first: it must not hide the text of
    // Qt's own file.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Сохранить как"));
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
             QStringLiteral("Папка"));
    // Both are taken out again, so the tests that follow do not run with these translations.
    QCoreApplication::removeTranslator(missing.get());
    QCoreApplication::removeTranslator(&translator);

    QTemporaryDir empty;
    QTranslator none;
    // With a folder given, the file is looked for there. An empty folder must give false.
    QVERIFY(!loadQtTranslation(none, empty.path()));
}

// The share folder is looked for from the program's own folder: usr/bin leads to
// usr/share/tarvena. It counts only once the supplied database is in it, so the test goes from no
// folder to an empty one to a filled one.
void TestInstall::installedShareFolderBesideTheProgram() {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    QVERIFY(QDir().mkpath(bin));
    // A build folder: no share folder beside it.
    QCOMPARE(installedShareFolder(bin), QString());
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/share/tarvena"))));
    QCOMPARE(installedShareFolder(bin), QString()); // no supplied database in it
    makeShare(root.filePath(QStringLiteral("usr/share/tarvena")));
    // The expected path is cleaned, so an answer that still held ".." would not match.
    QCOMPARE(installedShareFolder(bin), QDir::cleanPath(root.filePath(QStringLiteral("usr/share/tarvena"))));
    QCOMPARE(userWorkingFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                      QStringLiteral("/tarvena"));
}

// Neither the working folder nor its parents exist yet, so the preparation has to make the whole
// path before it copies.
void TestInstall::firstStartMakesTheWorkingFolder() {
    QTemporaryDir root;
    const QString share = root.filePath(QStringLiteral("share"));
    const QString work = root.filePath(QStringLiteral("home/.local/share/tarvena"));
    makeShare(share);
    // An empty string means success; otherwise the text is the message for the user.
    QCOMPARE(prepareWorkingFolder(share, work), QString());
    QCOMPARE(bytes(work + QStringLiteral("/DB/db_plat.dbc")), QByteArray("supplied database"));
    QCOMPARE(bytes(work + QStringLiteral("/Platej.svg")), QByteArray("preview template"));
    QCOMPARE(bytes(work + QStringLiteral("/Platej1.svg")), QByteArray("print template"));
    QCOMPARE(bytes(work + QStringLiteral("/plat_doc.html")), QByteArray("help"));
    // The share folder has no PDF folder, so this one is made and not copied.
    QVERIFY(QFileInfo(work + QStringLiteral("/PDF")).isDir());
    QVERIFY(QFileInfo(work + QStringLiteral("/DB/db_plat.dbc")).isWritable());
}

// Prepares the same folder three times. Templates and help follow the share folder, while the
// database is copied only when nothing stands in its place.
void TestInstall::laterStartsKeepTheDatabase() {
    QTemporaryDir root;
    const QString share = root.filePath(QStringLiteral("share"));
    const QString work = root.filePath(QStringLiteral("work"));
    makeShare(share);
    QCOMPARE(prepareWorkingFolder(share, work), QString());
    // Different contents stand for the user's work: if the supplied file were copied again, the
    // comparison below would show it.
    QVERIFY(writeFile(work + QStringLiteral("/DB/db_plat.dbc"), "the user's books"));
    // A newer package: new templates and help; the user's database stays.
    QVERIFY(writeFile(share + QStringLiteral("/Platej1.svg"), "new print template"));
    QVERIFY(writeFile(share + QStringLiteral("/plat_doc.html"), "new help"));
    QCOMPARE(prepareWorkingFolder(share, work), QString());
    QCOMPARE(bytes(work + QStringLiteral("/DB/db_plat.dbc")), QByteArray("the user's books"));
    QCOMPARE(bytes(work + QStringLiteral("/Platej1.svg")), QByteArray("new print template"));
    QCOMPARE(bytes(work + QStringLiteral("/plat_doc.html")), QByteArray("new help"));
    // Not even a database that is a dangling link is replaced.
    QVERIFY(QFile::remove(work + QStringLiteral("/DB/db_plat.dbc")));
    // QFileInfo::exists follows a link and says no when its target is gone, so a check by that
    // alone would take this database for missing.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("gone.dbc")), work + QStringLiteral("/DB/db_plat.dbc")));
    QCOMPARE(prepareWorkingFolder(share, work), QString());
    QVERIFY(QFileInfo(work + QStringLiteral("/DB/db_plat.dbc")).isSymLink());
    // Copying through the link would have made its target.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("gone.dbc"))));
}

void TestInstall::unpreparableWorkingFolderIsReported() {
    QTemporaryDir root;
    const QString share = root.filePath(QStringLiteral("share"));
    makeShare(share);
    // Where the folder should go there is a file.
    const QString work = root.filePath(QStringLiteral("work"));
    QVERIFY(writeFile(work, "a file"));
    const QString error = prepareWorkingFolder(share, work);
    QVERIFY2(error.startsWith(QStringLiteral("НЕ УДАЛОСЬ СОЗДАТЬ КАТАЛОГ: ")), qPrintable(error));
    // The file that stands in the way must keep its contents.
    QCOMPARE(bytes(work), QByteArray("a file"));
}

void TestInstall::packageInstallsAndStarts() {
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        QSKIP("no private print server (CUPS_SERVER): scripts/test starts one; the program needs a printer");
    QTemporaryDir tmp;
    QString deb;
    makePackage(tmp.path(), &deb);
    if (QTest::currentTestFailed())
        return;
    const CommandResult depends =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    QVERIFY2(depends.ok(), qPrintable(depends.failure));
    QVERIFY2(depends.output().contains(QStringLiteral("libqt6sql6-sqlite")), qPrintable(depends.output()));
    QVERIFY2(depends.output().contains(QStringLiteral("libqt6widgets6")), qPrintable(depends.output()));
    const QString root = tmp.filePath(QStringLiteral("root"));
    const CommandResult unpacked = runCommand(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpacked.ok(), qPrintable(unpacked.failure));

    const QString program = root + QStringLiteral("/usr/bin/tarvena");
    QVERIFY(QFileInfo(program).isExecutable());
    for (const char* file : {"DB/db_plat.dbc", "Platej.svg", "Platej1.svg", "plat_doc.html"})
        QVERIFY2(QFileInfo::exists(root + QStringLiteral("/usr/share/tarvena/") + QLatin1String(file)), file);
    for (const char* icon : {"scalable/apps/tarvena.svg", "16x16/apps/tarvena.png", "48x48/apps/tarvena.png",
                             "256x256/apps/tarvena.png"})
        QVERIFY2(QFileInfo::exists(root + QStringLiteral("/usr/share/icons/hicolor/") + QLatin1String(icon)),
                 icon);
    const QSettings desktop(root + QStringLiteral("/usr/share/applications/tarvena.desktop"),
                            QSettings::IniFormat);
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("tarvena"));
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Icon")).toString(), QStringLiteral("tarvena"));

    // A user who never ran it, starting it from a folder of no interest.
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(elsewhere));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString work = home + QStringLiteral("/.local/share/tarvena");
    const QString database = work + QStringLiteral("/DB/db_plat.dbc");
    const auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(elsewhere);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        // Running with its database open: the program holds the lock on it.
        QTRY_VERIFY2_WITH_TIMEOUT(lockHeld(database) || p.state() == QProcess::NotRunning,
                                  qPrintable(QString::fromLocal8Bit(p.readAll())), 30000);
        QVERIFY2(p.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(p.readAll())));
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
    };
    {
        QProcess first;
        start(first);
        if (QTest::currentTestFailed())
            return;
    }
    for (const char* file : {"Platej.svg", "Platej1.svg", "plat_doc.html"})
        QCOMPARE(bytes(work + QLatin1Char('/') + QLatin1String(file)),
                 bytes(root + QStringLiteral("/usr/share/tarvena/") + QLatin1String(file)));
    QVERIFY(QFileInfo(work + QStringLiteral("/PDF")).isDir());
    const QSettings entry(home + QStringLiteral("/.config/tarvena/odbc.ini"), QSettings::IniFormat);
    QCOMPARE(entry.value(QStringLiteral("DSNTarvena/SourceDB")).toString(), database);

    // The user's books are there at the next start.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("books"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO taxpayer (id_taxpayer, name, inn) VALUES (1, 'ООО Ромашка', "
                                  "'7701234567')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("books"));
    {
        QProcess second;
        start(second);
        if (QTest::currentTestFailed())
            return;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("books"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT name FROM taxpayer")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ООО Ромашка"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("books"));
}

// What Debian's own tools ask of a package: lintian finds no error, the
// software centres' entry validates with its desktop entry, the manual page,
// the changelog and the entry name the package's version.
void TestInstall::packageMeetsDebianChecks() {
    QTemporaryDir tmp;
    QString deb;
    makePackage(tmp.path(), &deb);
    if (QTest::currentTestFailed())
        return;
    const CommandResult lintian =
        runCommand(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    QVERIFY2(lintian.ok(), qPrintable(lintian.failure));
    const QRegularExpression error(QStringLiteral("^E: "), QRegularExpression::MultilineOption);
    QVERIFY2(!lintian.output().contains(error), qPrintable(lintian.output()));

    const QString root = tmp.filePath(QStringLiteral("root"));
    const CommandResult unpacked = runCommand(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpacked.ok(), qPrintable(unpacked.failure));
    const CommandResult appstream = runCommand(
        QStringLiteral("appstreamcli"), {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root});
    QVERIFY2(appstream.ok(), qPrintable(appstream.failure));

    const CommandResult field =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Version")});
    QVERIFY2(field.ok(), qPrintable(field.failure));
    const QString version = field.output().trimmed();
    QVERIFY(!version.isEmpty());
    // A fresh machine gets a printer with the package: the PDF printer.
    const CommandResult recommends =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Recommends")});
    QVERIFY2(recommends.output().contains(QStringLiteral("printer-driver-cups-pdf")),
             qPrintable(recommends.output()));
    const QStringList entries = QDir(root + QStringLiteral("/usr/share/metainfo")).entryList(QDir::Files);
    QCOMPARE(entries, QStringList{QStringLiteral("example.tarvena.tarvena.metainfo.xml")});
    QFile entry(root + QStringLiteral("/usr/share/metainfo/") + entries.first());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString metainfo = QString::fromUtf8(entry.readAll());
    QVERIFY2(metainfo.contains(QStringLiteral("<release version=\"%1\"").arg(version)), qPrintable(metainfo));
    QVERIFY2(metainfo.contains(QStringLiteral("<summary xml:lang=\"ru\">")), qPrintable(metainfo));
    QCOMPARE(firstLineOfGzipped(root + QStringLiteral("/usr/share/doc/tarvena/changelog.gz")),
             QStringLiteral("tarvena (%1) unstable; urgency=medium").arg(version));
    QVERIFY2(firstLineOfGzipped(root + QStringLiteral("/usr/share/man/man1/tarvena.1.gz"))
                 .contains(QStringLiteral("coding: UTF-8")),
             "the manual page tarvena(1)");
}

QTEST_MAIN(TestInstall)
#include "test_install.moc"
