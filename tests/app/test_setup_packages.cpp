// Every external program the build, the scripts and the tests run comes from
// a package that scripts/setup installs for the mode that needs it, or from
// one of Debian's essential packages: a fresh machine that ran only
// scripts/setup has them all.

#include "tests/fixtures/external_command.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace tarvena::test;

namespace {

// The packages scripts/setup installs in the mode.
QSet<QString> setupPackages(const QString& mode) {
    const CommandResult list =
        runCommand(QStringLiteral("bash"),
                   {QStringLiteral(TARVENA_SOURCE_DIR "/scripts/setup"), QStringLiteral("--list"), mode});
    if (!list.ok())
        return {};
    const QStringList names = list.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return {names.cbegin(), names.cend()};
}

// Where the program is: an absolute path as given (a "*" standing for one
// folder of any name), else the first of PATH and the system folders.
QString locate(const QString& program) {
    if (program.startsWith(QLatin1Char('/'))) {
        const qsizetype star = program.indexOf(QLatin1String("/*/"));
        if (star < 0)
            return QFileInfo(program).isExecutable() ? program : QString();
        const QDir above(program.left(star));
        for (const QString& folder : above.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = above.filePath(folder) + program.mid(star + 2);
            if (QFileInfo(path).isExecutable())
                return path;
        }
        return {};
    }
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QStandardPaths::findExecutable(
                                 program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

// The package dpkg names as the owner of the file; with the merged /usr a
// file may be registered under /bin or /sbin.
QString owner(const QString& path) {
    QStringList candidates{path};
    if (path.startsWith(QLatin1String("/usr/")))
        candidates << path.mid(4);
    for (const QString& candidate : candidates) {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-S"), candidate});
        if (!dpkg.waitForFinished(60000) || dpkg.exitCode() != 0)
            continue;
        // "package[:arch][, package…]: path"
        const QString line = QString::fromUtf8(dpkg.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        return line.section(QStringLiteral(": "), 0, 0)
            .section(QStringLiteral(", "), 0, 0)
            .section(QLatin1Char(':'), 0, 0);
    }
    return {};
}

bool essential(const QString& package) {
    const CommandResult query = runCommand(
        QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Essential}"), package});
    return query.ok() && query.output().trimmed() == QLatin1String("yes");
}

} // namespace

class TestSetupPackages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsAreReadable();
    void everyProgramComesFromSetup_data();
    void everyProgramComesFromSetup();
};

void TestSetupPackages::listsAreReadable() {
    const QSet<QString> run = setupPackages(QStringLiteral("run"));
    const QSet<QString> test = setupPackages(QStringLiteral("test"));
    QVERIFY(run.contains(QStringLiteral("cmake")));
    QVERIFY2(test.contains(run), "the test mode builds the program too");
    QVERIFY(test.size() > run.size());
}

void TestSetupPackages::everyProgramComesFromSetup_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("mode"); // the least mode of scripts/setup that must provide it
    const auto row = [](const char* program, const char* mode, const char* where) {
        QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(program), QLatin1String(where))))
            << QString::fromLatin1(program) << QString::fromLatin1(mode);
    };
    row("cmake", "run", "the build");
    row("ninja", "run", "the build");
    row("cpack", "run", "scripts/package");
    row("dpkg-shlibdeps", "run", "the package's dependencies");
    row("file", "run", "dpkg-shlibdeps");
    row("gzip", "run", "the manual page and changelog of the build");
    row("lpstat", "run", "scripts/run, scripts/print-server");
    row("/usr/sbin/cupsd", "run", "scripts/print-server");
    row("ctest", "test", "scripts/test");
    row("clang-format", "test", ".ci/run");
    row("git", "test", ".ci/run");
    row("/usr/lib/postgresql/*/bin/initdb", "test", "scripts/pg-server");
    row("/usr/lib/postgresql/*/bin/pg_ctl", "test", "scripts/pg-server");
    row("runuser", "test", "scripts/pg-server as root");
    row("/usr/sbin/lpadmin", "test", "scripts/print-server failing");
    row("/usr/sbin/cupsreject", "test", "scripts/print-server failing");
    row("cancel", "test", "the printing tests");
    row("pdftoppm", "test", "the document tests");
    row("pdftotext", "test", "the document tests");
    row("pdffonts", "test", "the document tests");
    row("pdfinfo", "test", "the output tests");
    row("qpdf", "test", "the PDF checks");
    row("mutool", "test", "the PDF checks");
    row("dpkg-deb", "test", "the package test");
    row("lintian", "test", "the package test");
    row("appstreamcli", "test", "the package test");
    row("flock", "test", "the single-copy lock test");
}

void TestSetupPackages::everyProgramComesFromSetup() {
    QFETCH(QString, program);
    QFETCH(QString, mode);
    const QString path = locate(program);
    QVERIFY2(!path.isEmpty(), qPrintable(QStringLiteral("%1 is not installed").arg(program)));
    const QString package = owner(path);
    QVERIFY2(!package.isEmpty(), qPrintable(QStringLiteral("no package owns %1").arg(path)));
    if (essential(package))
        return;
    QVERIFY2(setupPackages(mode).contains(package),
             qPrintable(QStringLiteral("%1 comes from %2, which scripts/setup %3 does not install")
                            .arg(path, package, mode)));
}

QTEST_MAIN(TestSetupPackages)
#include "test_setup_packages.moc"
