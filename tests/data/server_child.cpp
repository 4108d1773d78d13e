// A child process for the tests of a shared database on a server:
//   tarvena_test_server_child add-orders N <host> <port> <database> <user>
// opens the database, prints "ready", waits for a line on its standard input
// (so that two children start at once), then adds N orders of 2026 through
// insertJournalNext and, every tenth, a taxpayer through insertWithNewKey.
// Exits 0 when every one was saved; any failure goes to standard error.

#include "data/store.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 || args[1] != QLatin1String("add-orders"))
        return 2;
    tarvena::ServerAddress address;
    address.host = args[3];
    address.port = args[4].toInt();
    address.database = args[5];
    address.user = args[6];
    QString error;
    std::unique_ptr<tarvena::Store> store = tarvena::Store::openServer(address, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    const int n = args[2].toInt();
    try {
        for (int i = 0; i < n; ++i) {
            store->insertJournalNext(QStringLiteral("2026"),
                                     {{QStringLiteral("data_plat"), QDate(2026, 3, 15)},
                                      {QStringLiteral("summa_plat"), qint64(100 + i)},
                                      {QStringLiteral("nazn_plat"), QStringLiteral("Налог")}});
            if (i % 10 == 0)
                store->insertWithNewKey(QStringLiteral("TAXPAYER"), QStringLiteral("taxpayer"),
                                        QStringLiteral("id_taxpayer"),
                                        {{QStringLiteral("name"), QStringLiteral("ООО %1").arg(i)}});
        }
    } catch (const tarvena::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
