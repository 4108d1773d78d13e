/*
 * Checks runGuarded, which runs an action, turns whatever it throws into one critical message on a
 * port and then returns normally. The tests pass lambdas that throw or succeed, then read what the
 * scripted port recorded in its messages list. Two tests go further: one makes the message call
 * itself throw, the other installs a real log file in a temporary directory and reads it back.
 */
#include "core/error.h"
#include "platform/log.h"
#include "tests/fixtures/scripted_port.h"
#include "ui/guard.h"

#include <QFile>
#include <QTemporaryDir>

#include <QTest>

#include <stdexcept>

using namespace tarvena;

class TestGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureIsShownAndEndsTheAction_data();
    void failureIsShownAndEndsTheAction();
    void actionWithoutFailureShowsNothing();
    void failureOfTheMessageItselfDoesNotEscape();
    void failureShownIsLoggedWithoutTheValues();
};

void TestGuard::failureIsShownAndEndsTheAction_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("program error keeps its text") << 0 << QStringLiteral("Ошибка базы данных: нет таблицы.");
    QTest::newRow("standard exception shows what()") << 1 << QStringLiteral("вне диапазона");
    QTest::newRow("anything else gets a general text")
        << 2 << QStringLiteral("Непредвиденная ошибка программы.");
}

void TestGuard::failureIsShownAndEndsTheAction() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    test::ScriptedPort port;
    bool after = false;
    runGuarded(port, [&] {
        // The three throws cover the three sources of the text: Error gives its own, a
        // std::exception gives what() read as UTF-8, and an int carries no text, so the fixed
        // sentence is shown.
        if (kind == 0)
            throw Error(text);
        if (kind == 1)
            throw std::out_of_range(text.toStdString());
        throw 42;
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(port.messages.size(), 1);
    QCOMPARE(port.messages[0].text, text);
    QCOMPARE(port.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(port.messages[0].buttons, MsgButtons(MsgButton::Ok));
}

void TestGuard::actionWithoutFailureShowsNothing() {
    test::ScriptedPort port;
    int runs = 0;
    runGuarded(port, [&] { ++runs; });
    QCOMPARE(runs, 1);
    QVERIFY(port.messages.isEmpty());
}

namespace {
// A port whose message fails: the guard must still return normally.
class FailingPort : public test::ScriptedPort {
public:
    MsgButton message(const QString&, MsgIcon, MsgButtons, MsgButton) override {
        // Counted before the throw, so the test can tell that the guard tried the message once and
        // did not report the second error through the same port.
        ++calls;
        throw Error(QStringLiteral("no display"));
    }
    int calls = 0;
};
} // namespace

void TestGuard::failureOfTheMessageItselfDoesNotEscape() {
    FailingPort port;
    bool escaped = false;
    try {
        runGuarded(port, [] { throw Error(QStringLiteral("first")); });
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QCOMPARE(port.calls, 1);
}

void TestGuard::failureShownIsLoggedWithoutTheValues() {
    QTemporaryDir dir;
    {
        // The inner block destroys the LogFile before the file is opened for reading; the
        // directory outlives both.
        LogFile log(dir.filePath(QStringLiteral("tarvena.log")));
        log.install();
        test::ScriptedPort port;
        runGuarded(port, [] {
            throw Error(QStringLiteral("Ошибка базы данных: запись таблицы journal_platej.\n"
                                       "'31.02.2026' не является датой (журнал, data_plat)."));
        });
        QCOMPARE(port.messages.size(), 1);
    }
    QFile file(dir.filePath(QStringLiteral("tarvena.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(file.readAll());
    // The message's line break comes out as " | " and the quoted value as '…', so the failure
    // stays on one log line while the table and field names remain readable.
    QVERIFY2(
        logged.contains(QStringLiteral("warning tarvena.error: ошибка показана пользователю: Ошибка базы "
                                       "данных: запись таблицы journal_platej. | '…' не является датой "
                                       "(журнал, data_plat).")),
        qPrintable(logged));
    QVERIFY(!logged.contains(QStringLiteral("31.02.2026")));
}

QTEST_MAIN(TestGuard)
#include "test_guard.moc"
