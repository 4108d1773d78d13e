#include "data/books.h"
#include "data/schema_names.h"
#include "refbooks/reference_commands.h"
#include "tests/refbooks/command_session.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

using namespace tarvena;
using namespace tarvena::test;

namespace {

const Book& bookOf(const QString& token) {
    return *bookByToken(token);
}

// The table row behind the book's browse window's current row.
Record currentRow(CommandSession& s, const QString& token) {
    const Book& book = bookOf(token);
    const int key = s.cursors.byToken(token)->current()->integer(book.key);
    return *s.store().find(book.table, book.key, key);
}

// "column=value" pairs compared with the stored row, values trimmed.
void compareStored(const Record& row, const QStringList& stored) {
    for (const QString& pair : stored)
        QCOMPARE(row.trimmed(pair.section(QLatin1Char('='), 0, 0)), pair.section(QLatin1Char('='), 1));
}

// What makes the book's dialog save without a warning about the requisites
// (the account the fixture stores fails the check with its bank's БИК).
QStringList fieldsSavedAsTheyAre(const QString& token) {
    return token == QLatin1String("RASSCHET") ? QStringList{"edtSchet=40702810600000000009"} : QStringList();
}

} // namespace

// Two bookkeepers on one database: the session's store is the first one's,
// openAnother() the second one's, whose writes come in while the first one's
// dialog is open.
class ConcurrentEditsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Another user saved the record while it was open: the save is refused
    // with their values of what they changed, Yes opens the dialog again with
    // the stored values, and what is retyped there is saved over them.
    void recordChangedMeanwhileIsReloaded_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("column"); // the other user's change
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("told");    // the line of the message
        QTest::addColumn<QString>("control"); // where the dialog shows it after the reload
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("mine"); // what the first user types, both times
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("TAXPAYER") << "TAXPAYER"
                                  << "name" << QVariant("ООО Луч") << "НАЛОГОПЛАТЕЛЬЩИК: «ООО Луч»"
                                  << "edtNaimk"
                                  << "ООО Луч" << QStringList{"edtNaimk_p=ООО Ромашка, Тверь"}
                                  << QStringList{"name=ООО Луч", "name_p=ООО Ромашка, Тверь", "mark=*"};
        QTest::newRow("NALOG") << "NALOG"
                               << "kbk" << QVariant("18210101011011000110") << "КБК: «18210101011011000110»"
                               << "edtKBK"
                               << "18210101011011000110" << QStringList{"edtNaimk=НДФЛ-2"}
                               << QStringList{"kbk=18210101011011000110", "name_nalog=НДФЛ-2"};
        QTest::newRow("BANK") << "BANK"
                              << "name_bank" << QVariant("Банк 2") << "КРАТКОЕ НАИМЕНОВАНИЕ: «Банк 2»"
                              << "edtNaimk"
                              << "Банк 2" << QStringList{"edtBik=044525999"}
                              << QStringList{"name_bank=Банк 2", "bik_banl=044525999"};
        QTest::newRow("BANK_POLUCH") << "BANK_POLUCH"
                                     << "name_bank" << QVariant("Банк 3") << "КРАТКОЕ НАИМЕНОВАНИЕ: «Банк 3»"
                                     << "edtNaimk"
                                     << "Банк 3" << QStringList{"edtBik=044583999"}
                                     << QStringList{"name_bank=Банк 3", "bik_bank=044583999"};
        QTest::newRow("POLUCH") << "POLUCH"
                                << "kpp_poluch" << QVariant("770201001") << "КПП ИМНС: «770201001»"
                                << "edtKpp"
                                << "770201001" << QStringList{"edtSchet=40101810300000000001"}
                                << QStringList{"kpp_poluch=770201001", "schet_poluch=40101810300000000001"};
        QTest::newRow("RASSCHET") << "RASSCHET"
                                  << "id_taxpayer" << QVariant(2) << "НАЛОГОПЛАТЕЛЬЩИК: «Иванов»"
                                  << "cmbTaxpayer"
                                  << "1" << QStringList{"edtSchet=40702810600000000009"}
                                  << QStringList{"id_taxpayer=2", "n_schet=40702810600000000009"};
        QTest::newRow("VID_OPER") << "VID_OPER"
                                  << "vid_oper" << QVariant("Инкассовое поручение")
                                  << "НАИМЕНОВАНИЕ: «Инкассовое поручение»"
                                  << "edtNaimk"
                                  << "Инкассовое поручение" << QStringList{"edtCod=02"}
                                  << QStringList{"vid_oper=Инкассовое поручение", "cod_vid_oper=02"};
        QTest::newRow("OCHER_PL") << "OCHER_PL"
                                  << "cod_ocher_pl" << QVariant("03") << "КОД: «03»"
                                  << "edtCod"
                                  << "03" << QStringList{"edtNaimk=Шестая"}
                                  << QStringList{"cod_ocher_pl=03", "name_ocher=Шестая"};
        QTest::newRow("VIDPLAT") << "VIDPLAT"
                                 << "mark" << QVariant("*") << "ПРИЗНАК ВЫВОДА ПО УМОЛЧАНИЮ: «да»"
                                 << "chbMark"
                                 << "1" << QStringList{"edtNaimk=ПОЧТОЙ"}
                                 << QStringList{"name_vidplat=ПОЧТОЙ", "mark=*"};
    }
    void recordChangedMeanwhileIsReloaded() {
        QFETCH(QString, token);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, told);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QStringList, mine);
        QFETCH(QStringList, stored);
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        s.open(token);
        const Book& book = bookOf(token);
        const Record read = currentRow(s, token);

        QString before;
        s.port.onDialog([&](QDialog& dialog) {
            before = controlValue(dialog, control);
            other->update(book.table, read.rowid(), {{column, value}});
            fillControls(dialog, mine);
            dialog.accept();
        });
        s.port.answer(MsgButton::Yes);
        QString after;
        s.port.onDialog([&](QDialog& dialog) {
            after = controlValue(dialog, control);
            fillControls(dialog, mine);
            dialog.accept();
        });
        CommandContext ctx = s.context(token);
        editReferenceRecord(ctx);

        QCOMPARE(s.port.dialogs, (QStringList{dialogFormOf(book.id), dialogFormOf(book.id)}));
        QVERIFY(s.port.allAnswersUsed());
        QCOMPARE(s.port.messages.size(), 1);
        const QString message = s.port.messages[0].text;
        QVERIFY2(message.contains(QStringLiteral("её изменил и сохранил другой пользователь")),
                 qPrintable(message));
        QVERIFY2(message.contains(told), qPrintable(message));
        // Only what the other user changed is listed.
        QCOMPARE(message.count(QStringLiteral(": «")), 1);
        QCOMPARE(s.port.messages[0].buttons, MsgButton::Yes | MsgButton::No);
        QVERIFY(before != shown);
        QCOMPARE(after, shown);
        const Record now = *s.store().findRow(book.table, read.rowid());
        compareStored(now, stored);
        QVERIFY(now.rowVersion() > read.rowVersion() + 1);
        QCOMPARE(s.store().count(book.table), other->count(book.table));
    }

    // No keeps the row as the other user stored it, and closes the dialog.
    void declinedReloadKeepsTheStoredRow() {
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        s.open(QStringLiteral("TAXPAYER"));
        const Record read = currentRow(s, QStringLiteral("TAXPAYER"));
        s.port.onDialog([&](QDialog& dialog) {
            other->update(db::taxpayer::table, read.rowid(),
                          {{db::taxpayer::inn, QStringLiteral("7736050003")},
                           {db::taxpayer::type_taxpayer, 1},
                           {db::taxpayer::name, QStringLiteral("ООО Ромашка")}});
            fillControls(dialog, {"edtNaimk=ООО Василёк"});
            dialog.accept();
        });
        s.port.answer(MsgButton::No);
        CommandContext ctx = s.context(QStringLiteral("TAXPAYER"));
        editReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList{QStringLiteral("TfrmTaxPayer")});
        QCOMPARE(s.port.messages.size(), 1);
        const QString message = s.port.messages[0].text;
        // The fields the other user changed, as the dialog names them; the
        // name they wrote again as it was is not among them.
        QVERIFY2(message.contains(QStringLiteral("ИНН: «7736050003»")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("ТИП НАЛОГОПЛАТЕЛЬЩИКА: «ФИЗ. ЛИЦО»")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК: «")), qPrintable(message));
        const Record now = *s.store().findRow(db::taxpayer::table, read.rowid());
        compareStored(now, {"name=ООО Ромашка", "inn=7736050003", "type_taxpayer=1", "mark=*"});
        QCOMPARE(now.rowVersion(), read.rowVersion() + 1);
        // The browse window shows the record as stored now, still current.
        const std::optional<Record> shown = s.cursors.byToken(QStringLiteral("TAXPAYER"))->current();
        QVERIFY(shown);
        QCOMPARE(shown->rowid(), read.rowid());
        QCOMPARE(shown->trimmed(db::taxpayer::inn), QStringLiteral("7736050003"));
    }

    // A change of a field the dialog does not write (the bank's address) is
    // no conflict: the save goes through at once and keeps it.
    void changeOutsideTheDialogIsKept() {
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        s.open(QStringLiteral("BANK"));
        const Record read = currentRow(s, QStringLiteral("BANK"));
        s.port.onDialog([&](QDialog& dialog) {
            other->update(db::bank::table, read.rowid(), {{db::bank::adress_bank, QStringLiteral("Москва")}});
            fillControls(dialog, {"edtBik=044525999"});
            dialog.accept();
        });
        CommandContext ctx = s.context(QStringLiteral("BANK"));
        editReferenceRecord(ctx);
        QCOMPARE(s.port.messageTexts(), QStringList());
        QCOMPARE(s.port.dialogs.size(), 1);
        compareStored(*s.store().findRow(db::bank::table, read.rowid()),
                      {"adress_bank=Москва", "bik_banl=044525999", "name_bank=Банк"});
    }

    // Deleted while open: told so, the dialog closes, nothing is made again.
    void recordDeletedMeanwhileIsNotMadeAgain_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("TAXPAYER") << "TAXPAYER";
        QTest::newRow("RASSCHET") << "RASSCHET";
    }
    void recordDeletedMeanwhileIsNotMadeAgain() {
        QFETCH(QString, token);
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        s.open(token);
        const Book& book = bookOf(token);
        const Record read = currentRow(s, token);
        const int rows = s.store().count(book.table);
        const int counter = s.counter(book.counter);
        s.port.onDialog([&](QDialog& dialog) {
            other->remove(book.table, read.rowid());
            fillControls(dialog, fieldsSavedAsTheyAre(token));
            dialog.accept();
        });
        CommandContext ctx = s.context(token);
        editReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList{dialogFormOf(book.id)});
        QCOMPARE(s.port.messages.size(), 1);
        QVERIFY2(s.port.messages[0].text.contains(QStringLiteral("запись удалена другим пользователем")),
                 qPrintable(s.port.messages[0].text));
        QCOMPARE(s.store().count(book.table), rows - 1);
        QVERIFY(!s.store().find(book.table, book.key, read.integer(book.key)));
        QCOMPARE(s.cursors.byToken(token)->count(), rows - 1);
        QCOMPARE(s.counter(book.counter), counter);
    }

    // A record a dialog refers to (a tax's taxpayer, an account's bank) that
    // another user deleted while it was open: the save is refused naming it,
    // the dialog comes back, and nothing refers to the record gone.
    void referredRecordDeletedMeanwhile_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("deletedBook");
        QTest::addColumn<int>("deletedKey");
        QTest::addColumn<QString>("told");
        QTest::newRow("tax's taxpayer")
            << "NALOG"
            << "TAXPAYER" << 2
            << "Записи «Иванов | 770123456789», выбранной в поле «НАЛОГОПЛАТЕЛЬЩИК», больше нет "
               "(справочник налогоплательщиков)";
        QTest::newRow("account's taxpayer")
            << "RASSCHET"
            << "TAXPAYER" << 1
            << "Записи «ООО Ромашка | 7707083893», выбранной в поле «НАЛОГОПЛАТЕЛЬЩИК», больше нет "
               "(справочник налогоплательщиков)";
        QTest::newRow("account's bank") << "RASSCHET"
                                        << "BANK" << 1
                                        << "выбранной в поле «БАНК, В КОТОРОМ ОТКРЫТ СЧЕТ», больше нет "
                                           "(справочник банков налогоплательщика)";
        QTest::newRow("recipient's bank") << "POLUCH"
                                          << "BANK_POLUCH" << 1
                                          << "выбранной в поле «БАНК ПОЛУЧАТЕЛЯ», больше нет "
                                             "(справочник банков получателей)";
    }
    void referredRecordDeletedMeanwhile() {
        QFETCH(QString, token);
        QFETCH(QString, deletedBook);
        QFETCH(int, deletedKey);
        QFETCH(QString, told);
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        s.open(token);
        const Book& book = bookOf(token);
        const Book& deleted = bookOf(deletedBook);
        const QStringList before = tableSnapshot(s.store(), book.table);
        s.port.onDialog([&](QDialog& dialog) {
            other->remove(deleted.table, other->find(deleted.table, deleted.key, deletedKey)->rowid());
            fillControls(dialog, fieldsSavedAsTheyAre(token));
            dialog.accept();
        });
        s.cancelDialog();
        CommandContext ctx = s.context(token);
        editReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, (QStringList{dialogFormOf(book.id), dialogFormOf(book.id)}));
        QCOMPARE(s.port.messages.size(), 1);
        const QString message = s.port.messages[0].text;
        QVERIFY2(message.contains(QStringLiteral("её удалил другой пользователь")), qPrintable(message));
        QVERIFY2(message.contains(told), qPrintable(message));
        QCOMPARE(tableSnapshot(s.store(), book.table), before);
    }

    // The reference searches run when the record is deleted, not when its
    // window was read: an order another user made meanwhile keeps it.
    void deletionRefusedForAnOrderMadeMeanwhile() {
        CommandSession s;
        fillBooks(s.db);
        std::unique_ptr<Store> other = s.db.openAnother();
        BrowseCursor& cursor = s.open(QStringLiteral("VID_OPER"));
        const Record kind = currentRow(s, QStringLiteral("VID_OPER"));
        other->insertJournal(QStringLiteral("2026"), 1,
                             {{db::journal_platej::id_vid, kind.integer(db::vid_oper::id_vid)}});
        CommandContext ctx = s.context(QStringLiteral("VID_OPER"));
        deleteReferenceRecord(ctx);
        QCOMPARE(s.port.messageTexts(),
                 QStringList{QStringLiteral("УДАЛИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nЗАПИСЬ ИСПОЛЬЗУЕТСЯ В :\n"
                                            "- В ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ\n")});
        QVERIFY(s.store().findRow(db::vid_oper::table, kind.rowid()));
        QCOMPARE(cursor.count(), 1);
    }

    // The searches and the deletion are one transaction: an order another
    // connection tries to make for the record between them (here: while the
    // deletion is being prepared) either keeps the record or is not made.
    // The file's own lock decides it, so this case is the file's.
    void deletionAndItsSearchesAreOneTransaction() {
        CommandSession s;
        if (s.store().engine() != Store::Engine::SQLite)
            QSKIP("the file's writer lock and its statement hooks");
        fillBooks(s.db);
        s.open(QStringLiteral("VID_OPER"));
        const Record kind = currentRow(s, QStringLiteral("VID_OPER"));

        // The other connection waits for no lock: refused at once when the file is taken.
        const QString name = QUuid::createUuid().toString();
        bool inserted = false;
        {
            QSqlDatabase otherDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            otherDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            otherDb.setDatabaseName(s.db.dbPath());
            QVERIFY(otherDb.open());
            struct Hook {
                QSqlDatabase db;
                int key = 0;
                bool fired = false;
                bool* inserted = nullptr;
            } hook{otherDb, kind.integer(db::vid_oper::id_vid), false, &inserted};
            sqlite3* handle = *static_cast<sqlite3* const*>(s.store().database().driver()->handle().data());
            const auto authorizer = [](void* data, int action, const char* table, const char*, const char*,
                                       const char*) -> int {
                auto* h = static_cast<Hook*>(data);
                if (action == SQLITE_DELETE && table && QLatin1String(table) == QLatin1String("vid_oper") &&
                    !h->fired) {
                    h->fired = true;
                    QSqlQuery insert(h->db);
                    insert.prepare(
                        QStringLiteral("INSERT INTO journal_platej (id_journal, id_vid) VALUES (7, ?)"));
                    insert.addBindValue(h->key);
                    *h->inserted = insert.exec();
                }
                return SQLITE_OK;
            };
            sqlite3_set_authorizer(handle, authorizer, &hook);
            CommandContext ctx = s.context(QStringLiteral("VID_OPER"));
            try {
                deleteReferenceRecord(ctx);
            } catch (...) {
                sqlite3_set_authorizer(handle, nullptr, nullptr);
                throw;
            }
            sqlite3_set_authorizer(handle, nullptr, nullptr);
            QVERIFY(hook.fired);
            otherDb.close();
        }
        QSqlDatabase::removeDatabase(name);
        const bool kindKept = s.store().findRow(db::vid_oper::table, kind.rowid()).has_value();
        const bool orderMade = s.store().exists(db::journal_platej::table, db::journal_platej::id_vid,
                                                kind.integer(db::vid_oper::id_vid));
        QCOMPARE(orderMade, inserted);
        QVERIFY2(kindKept || !orderMade, "an order refers to a deleted kind of operation");
        QVERIFY(!kindKept);
    }
};

QTEST_MAIN(ConcurrentEditsTest)
#include "test_concurrent_edits.moc"
