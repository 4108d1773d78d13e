// A child process for the tests that kill the program at a chosen moment:
//   tarvena_test_store_child stop-in-upgrade <db>   opens the database; inside
//       each upgrade step's transaction prints "inside step N" and waits
//   tarvena_test_store_child stop-after-commit <db> opens the database, adds a
//       taxpayer (one committed transaction), prints "committed" and waits
// It waits on its standard input, so the test ends it by killing it.

#include "data/store.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace {

[[noreturn]] void waitToBeKilled() {
    for (;;)
        std::getchar();
}

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString mode = args[1];
    tarvena::Store::OpenOptions options;
    if (mode == QLatin1String("stop-in-upgrade"))
        options.insideUpgradeStep = [](int version) {
            say(qPrintable(QStringLiteral("inside step %1").arg(version)));
            waitToBeKilled();
        };
    QString error;
    std::unique_ptr<tarvena::Store> store = tarvena::Store::open(args[2], &error, nullptr, options);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (mode == QLatin1String("stop-after-commit")) {
        store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                QStringLiteral("id_taxpayer"),
                                {{QStringLiteral("name"), QStringLiteral("ООО Записано до сбоя")}});
        say("committed");
        waitToBeKilled();
    }
    return 0;
}
