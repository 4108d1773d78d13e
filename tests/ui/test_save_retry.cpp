#include "core/error.h"
#include "tests/fixtures/scripted_port.h"
#include "ui/save_retry.h"

#include <QTest>

using namespace tarvena;

namespace {

// What each save does, in turn: "ok" saves; "error" fails; "changed" and
// "same" are refused for another user's write, with a field of theirs among
// those it writes or with none; "deleted" for a record deleted meanwhile.
class Conflicting : public Error {
public:
    explicit Conflicting(const QString& kind) : Error(QStringLiteral("отказ: ") + kind), kind(kind) {}
    QString kind;
};

} // namespace

class TestSaveRetry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conflictsOfASave_data();
    void conflictsOfASave();
};

void TestSaveRetry::conflictsOfASave_data() {
    QTest::addColumn<QStringList>("saves");
    QTest::addColumn<QList<MsgButton>>("answers");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("dialogs");      // times the dialog was shown
    QTest::addColumn<int>("reloads");      // times it was filled with the stored values
    QTest::addColumn<int>("taken");        // times the save went on from the stored row
    QTest::addColumn<QStringList>("told"); // a word of each message, in order
    using B = QList<MsgButton>;
    QTest::newRow("other failure: the dialog again, as typed")
        << QStringList{"error", "ok"} << B{} << true << 2 << 0 << 0 << QStringList{"Всё введённое осталось"};
    QTest::newRow("changed, reloaded, then saved") << QStringList{"changed", "ok"} << B{MsgButton::Yes}
                                                   << true << 2 << 1 << 1 << QStringList{"ПОЛЕ: «чужое»"};
    QTest::newRow("changed, reload declined")
        << QStringList{"changed"} << B{MsgButton::No} << false << 1 << 0 << 1 << QStringList{"ПОЛЕ: «чужое»"};
    QTest::newRow("changed elsewhere only: saved again at once")
        << QStringList{"same", "ok"} << B{} << true << 1 << 0 << 1 << QStringList{};
    QTest::newRow("changed elsewhere again and again: asked after a few")
        << QStringList{"same", "same", "same", "same"} << B{MsgButton::No} << false << 1 << 0 << 4
        << QStringList{"те же значения полей"};
    QTest::newRow("deleted: told, closed, not saved again")
        << QStringList{"deleted"} << B{} << false << 1 << 0 << 0
        << QStringList{"запись удалена другим пользователем"};
}

void TestSaveRetry::conflictsOfASave() {
    QFETCH(QStringList, saves);
    QFETCH(QList<MsgButton>, answers);
    QFETCH(bool, saved);
    QFETCH(int, dialogs);
    QFETCH(int, reloads);
    QFETCH(int, taken);
    QFETCH(QStringList, told);
    test::ScriptedPort port;
    for (const MsgButton answer : answers)
        port.answer(answer);
    int shown = 0;
    int tried = 0;
    int reloaded = 0;
    int took = 0;
    const bool result = saveUntilDone(
        port, [&] { return ++shown <= 5; },
        [&] {
            const QString kind = saves.value(tried++, QStringLiteral("ok"));
            if (kind != QLatin1String("ok"))
                throw Conflicting(kind);
        },
        [&](const Error& e) {
            SaveConflict conflict;
            const QString kind = static_cast<const Conflicting&>(e).kind;
            if (kind == QLatin1String("deleted"))
                conflict.kind = SaveConflict::Kind::Deleted;
            if (kind == QLatin1String("changed") || kind == QLatin1String("same")) {
                conflict.kind = SaveConflict::Kind::Changed;
                if (kind == QLatin1String("changed"))
                    conflict.changes << QStringLiteral("ПОЛЕ: «чужое»");
                conflict.takeStored = [&] { ++took; };
                conflict.reloadDialog = [&] { ++reloaded; };
            }
            return conflict;
        });
    QCOMPARE(result, saved);
    QCOMPARE(tried, saves.size());
    QCOMPARE(shown, dialogs);
    QCOMPARE(reloaded, reloads);
    QCOMPARE(took, taken);
    QCOMPARE(port.messages.size(), told.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        QVERIFY2(port.messages[i].text.contains(told[i]), qPrintable(port.messages[i].text));
    QVERIFY(port.allAnswersUsed());
}

QTEST_MAIN(TestSaveRetry)
#include "test_save_retry.moc"
