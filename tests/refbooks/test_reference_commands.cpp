#include "refbooks/reference_commands.h"
#include "tests/refbooks/command_session.h"
#include "ui/printable_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// The close check's line for a character the forms cannot print.
QString unprintable(const QString& caption, const QString& shown) {
    return QStringLiteral("- [%1] СОДЕРЖИТ ЗНАК %2, КОТОРОГО НЕТ В ШРИФТЕ БЛАНКА: НА БУМАГЕ ОН НЕ ПОЯВИТСЯ;")
        .arg(caption, shown);
}

// Ties the token that names a book in session calls to what the tests need for checking it behind
// the command's back: table and key column for direct lookups, form for the recorded dialog names.
struct BookInfo {
    const char* token;
    const char* table;
    // Not unique across books: BANK and BANK_POLUCH both use id_bank, so a key column means
    // something only together with its table.
    const char* key;
    const char* form;
};

// Entries are found by token, so their order is free, but a token must appear once: the search
// stops at the first match. A data row with a token not listed here aborts the run.
const BookInfo bookInfo[] = {
    {"TAXPAYER", "taxpayer", "id_taxpayer", "TfrmTaxPayer"},
    {"NALOG", "nalog", "id_nalog", "TfrmNalog"},
    {"BANK", "bank", "id_bank", "TfrmBank"},
    {"BANK_POLUCH", "bank_poluch", "id_bank", "TfrmBankPoluch"},
    {"POLUCH", "poluch", "id_poluch", "TfrmPoluch"},
    {"RASSCHET", "rasschet", "id_rasschet", "TfrmRasschet"},
    {"VID_OPER", "vid_oper", "id_vid", "TfrmVid_Oper"},
    {"OCHER_PL", "ocher_pl", "id_ocher", "TfrmOcher_Pl"},
    {"VIDPLAT", "vidplat", "id_vidplat", "TfrmVidPlat"},
};

// Returns a reference into the static array, which is why callers can keep it for a whole test
// without copying.
const BookInfo& info(const QString& token) {
    for (const BookInfo& b : bookInfo)
        if (token == QLatin1String(b.token))
            return b;
    // Ends the process, so a mistyped token in a data row stops the run at once and no return
    // value is needed after the loop.
    qFatal("unknown token");
}

// Reads the table itself and not the browse cursor, so it also sees marks on records that are not
// current. Keys come in the order of the walk, and callers compare the whole list, which checks
// both how many records are marked and which ones. No marked record gives an empty list.
QList<int> markedKeys(Store& store, const QString& table, const QString& key) {
    QList<int> keys;
    for (const Record& r : store.walk(table))
        if (r.trimmed(QStringLiteral("mark")) == QLatin1String("*"))
            keys << r.integer(key);
    return keys;
}

// Looks the record up afresh by key, so it checks what was stored and not what a dialog or cursor
// still holds. Columns absent from the list go unchecked. A failing check leaves this helper only:
// the test is recorded as failed and the caller carries on with its next line.
void compareStored(Store& store, const QString& token, int key, const QStringList& stored) {
    const BookInfo& b = info(token);
    const std::optional<Record> row = store.find(QLatin1String(b.table), QLatin1String(b.key), key);
    QVERIFY2(row, "the record is not in its table");
    for (const QString& pair : stored) {
        // Splits at the first equals sign and keeps the rest whole: "mark=*" gives column mark and
        // value "*", while "mark=" expects an empty value, and a value may itself contain an
        // equals sign.
        const QString column = pair.section(QLatin1Char('='), 0, 0);
        QCOMPARE(row->trimmed(column), pair.section(QLatin1Char('='), 1));
    }
}

// Gives -1 when the browse window has no current record. The keys expected by the tests start at
// 1, so an empty window cannot pass for a match.
int currentKey(BrowseCursor& cursor, const QString& key) {
    const std::optional<Record> current = cursor.current();
    return current ? current->integer(key) : -1;
}

} // namespace

class ReferenceCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The account typed is checked with the БИК of the bank chosen, as the
    // book holds it; Yes to the warning saves the record as typed, No writes
    // nothing.
    void accountIsCheckedWithTheChosenBanksBik_data() {
        // The saved column does double duty: it picks the button that answers the warning and the
        // row count expected afterwards.
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("bik");
        QTest::addColumn<bool>("saved");
        QTest::newRow("account, saved anyway") << "RASSCHET"
                                               << "40702810000000000001"
                                               << "044525225" << true;
        // Same account and БИК as the row before, so the answer to the warning is the sole
        // difference between a record written and none.
        QTest::newRow("account, not saved") << "RASSCHET"
                                            << "40702810000000000001"
                                            << "044525225" << false;
        QTest::newRow("recipient's account, saved anyway") << "POLUCH"
                                                           << "40101810800000010042"
                                                           << "044583001" << true;
    }
    void accountIsCheckedWithTheChosenBanksBik() {
        QFETCH(QString, token);
        QFETCH(QString, account);
        QFETCH(QString, bik);
        QFETCH(bool, saved);
        CommandSession s;
        fillBooks(s.db);
        s.open(token);
        const QString table = QLatin1String(info(token).table);
        // Counted after the books are filled and before the command, so the later difference is
        // due to the command alone.
        const int rows = s.store().count(table);
        // Given in advance because the warning is raised, and needs its answer, inside
        // addReferenceRecord.
        s.port.answer(saved ? MsgButton::Yes : MsgButton::No);
        // A recipient needs its names, ИНН and КПП besides the account. For RASSCHET the account
        // is enough, since taxpayer and bank are left at what the dialog presets.
        if (token == QLatin1String("POLUCH"))
            s.fillAndAccept({"edtNaimk=УФК-2", "edtNaimk_p=УФК по Москве", "edtInn=7727406020",
                             "edtKpp=770801001", "edtSchet=" + account});
        else
            s.fillAndAccept({"edtSchet=" + account});
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        // The warning names the account differently in the two books, so the expected text depends
        // on the token.
        const QString name =
            token == QLatin1String("POLUCH") ? QStringLiteral("БЮДЖЕТНЫЙ СЧЕТ") : QStringLiteral("СЧЕТ");
        // Comparing the whole list proves that one message appeared and no other. For the first
        // row its middle line reads "- СЧЕТ 40702810000000000001: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ
        // БИК 044525225".
        QCOMPARE(s.port.messageTexts(),
                 QStringList{QStringLiteral("БАНК МОЖЕТ НЕ ПРИНЯТЬ ПЛАТЕЖ С ЭТИМИ РЕКВИЗИТАМИ:\n\n- %1 %2: "
                                            "НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК %3\n\nСОХРАНИТЬ ВСЕ РАВНО?")
                                 .arg(name, account, bik)});
        // Yes must add one record in spite of the warning; No must leave the count where it was.
        QCOMPARE(s.store().count(table), saved ? rows + 1 : rows);
    }

    // A character the printed forms' font lacks would leave a blank gap on
    // paper: the dialog refuses it on Сохранить, naming the character and
    // the field by its caption, and stays open with everything typed. What
    // the font has is saved as typed.
    void unprintableCharactersAreRefused_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");  // its column
        QTest::addColumn<QString>("refused"); // the line; empty: saved
        const QStringList taxpayer = {"edtNaimk=ИП Петров", "edtInn=770123456703", "rbtnFiz=1"};
        const QStringList bank = {"edtNaimk=ВТБ", "edtInn=7702070139", "edtKpp=770201001", "edtBik=044525187",
                                  "edtSchet=30101810700000000187"};
        const QStringList poluch = {"edtNaimk_p=УФК по Московской обл.", "edtInn=7727406020",
                                    "edtKpp=500001001", "edtSchet=40101810600000010102"};
        const QStringList nalog = {"edtKBK=18210301000011000110", "edtOKATO=45286575001", "edtKpp=770101002"};
        const QString full = QStringLiteral("ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ (ДЛЯ ПЕЧАТИ В П/П)");
        QTest::newRow("emoji in the taxpayer's full data")
            << "TAXPAYER" << taxpayer << "edtNaimk_p" << QStringLiteral("ИП Петров \U0001F600") << "name_p"
            << unprintable(full, QStringLiteral("«\U0001F600» (U+1F600)"));
        QTest::newRow("CJK in the recipient bank's full name")
            << "BANK_POLUCH" << bank << "edtNaimk_p" << QStringLiteral("Банк 中国") << "name_bank_p"
            << unprintable(QStringLiteral("ПОЛНОЕ НАИМЕНОВАНИЕ И МЕСТОНАХОЖДЕНИЕ БАНКА"),
                           QStringLiteral("«中» (U+4E2D)"));
        QTest::newRow("combining mark the font lacks in the recipient's name")
            << "POLUCH" << poluch << "edtNaimk" << QStringLiteral("УФК 1\u20DD") << "name_poluch"
            << unprintable(QStringLiteral("КРАТКОЕ НАИМЕНОВАНИЕ"), QStringLiteral("«\u25CC\u20DD» (U+20DD)"));
        QTest::newRow("emoji in a kind of payment")
            << "VIDPLAT" << QStringList() << "edtNaimk" << QStringLiteral("\U0001F4E7") << "name_vidplat"
            << unprintable(QStringLiteral("НАИМЕНОВАНИЕ"), QStringLiteral("«\U0001F4E7» (U+1F4E7)"));
        QTest::newRow("Latin letters saved")
            << "NALOG" << nalog << "edtNaimk" << QStringLiteral("VAT, Qwerty") << "name_nalog" << QString();
        QTest::newRow("numero sign and quotes saved")
            << "VIDPLAT" << QStringList() << "edtNaimk" << QStringLiteral("№ 5 «срочно»") << "name_vidplat"
            << QString();
        QTest::newRow("combining acute the font has, saved")
            << "TAXPAYER" << taxpayer << "edtNaimk_p" << QStringLiteral("За\u0301мок, й ё") << "name_p"
            << QString();
    }
    void unprintableCharactersAreRefused() {
        QFETCH(QString, token);
        QFETCH(QStringList, fields);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, refused);
        CommandSession s;
        fillBooks(s.db);
        s.open(token);
        const QString table = QLatin1String(info(token).table);
        const int rows = s.store().count(table);
        bool leftOpen = false;
        QString kept;
        s.port.onDialog([&](QDialog& dialog) {
            fillControls(dialog, fields + QStringList{field + "=" + value});
            dialog.accept();
            leftOpen = dialog.result() != QDialog::Accepted;
            kept = fieldText(dialog.findChild<QWidget*>(field));
            if (leftOpen) {
                QCOMPARE(dialog.focusWidget(), dialog.findChild<QWidget*>(field));
                dialog.reject();
            }
        });
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(kept, value); // nothing typed is dropped
        if (refused.isEmpty()) {
            QVERIFY(!leftOpen);
            QCOMPARE(s.port.messageTexts(), QStringList());
            QCOMPARE(s.store().count(table), rows + 1);
            QCOMPARE(s.store().walk(table).last().trimmed(stored), value);
        } else {
            QVERIFY(leftOpen);
            QCOMPARE(s.port.messageTexts(), QStringList{inputError({refused})});
            QCOMPARE(s.store().count(table), rows);
        }
    }

    // Add on each book: the fields written to their columns, the key from
    // the book's counter, the browse window on the new record.
    void add_data() {
        // Here fields are controls to fill and stored are columns to find afterwards. The key is
        // both the new record's key and the counter's value after the add: TAXPAYER expects 3
        // because its book starts with two records, the others start with one and expect 2.
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("key");
        // The line break in the full details has to survive the round trip, and the ticked radio
        // button rbtnFiz has to arrive as type_taxpayer=1.
        QTest::newRow("TAXPAYER") << QStringLiteral("TAXPAYER")
                                  << QStringList{"edtNaimk=ИП Петров", "edtNaimk_p=ИП Петров П.П.\nг. Тверь",
                                                 "edtInn=770123456703", "rbtnFiz=1", "chbMark=1"}
                                  << QStringList{"name=ИП Петров", "name_p=ИП Петров П.П.\nг. Тверь",
                                                 "inn=770123456703", "type_taxpayer=1", "mark=*"}
                                  << 3;
        // No taxpayer is picked among the fields, so id_taxpayer=1 must come from the one preset
        // in the dialog.
        QTest::newRow("NALOG") << QStringLiteral("NALOG")
                               << QStringList{"edtNaimk=НДС", "edtKBK=18210301000011000110",
                                              "edtOKATO=45286575001", "edtKpp=770101002"}
                               << QStringList{"id_taxpayer=1", "name_nalog=НДС", "kbk=18210301000011000110",
                                              "okato=45286575001", "kpp=770101002"}
                               << 2;
        // Both bank books get the same input, which shows that their dialogs share control names
        // although the records go to different tables.
        const QStringList bankFields = {"edtNaimk=ВТБ",      "edtNaimk_p=Банк ВТБ (ПАО)\nг. Москва",
                                        "edtInn=7702070139", "edtKpp=770201001",
                                        "edtBik=044525187",  "edtSchet=30101810700000000187"};
        // Leaves the БИК out because its column differs: bik_banl in bank, bik_bank in
        // bank_poluch. The rows below append the one that fits.
        const QStringList bankStored = {"name_bank=ВТБ", "name_bank_p=Банк ВТБ (ПАО)\nг. Москва",
                                        "inn_bank=7702070139", "kpp_bank=770201001",
                                        "korschet=30101810700000000187"};
        QTest::newRow("BANK") << QStringLiteral("BANK") << bankFields
                              << (bankStored + QStringList{"bik_banl=044525187"}) << 2;
        QTest::newRow("BANK_POLUCH") << QStringLiteral("BANK_POLUCH") << bankFields
                                     << (bankStored + QStringList{"bik_bank=044525187"}) << 2;
        // The bank is not among the fields, so id_bank=1 checks the preset choice, and chbMark=1
        // checks that a tick is stored as an asterisk.
        QTest::newRow("POLUCH")
            << QStringLiteral("POLUCH")
            << QStringList{"edtNaimk=УФК по МО", "edtNaimk_p=УФК по Московской обл.", "edtInn=7727406020",
                           "edtKpp=500001001",   "edtSchet=40101810600000010102",     "chbMark=1"}
            << QStringList{"name_poluch=УФК по МО",
                           "name_p=УФК по Московской обл.",
                           "inn_poluch=7727406020",
                           "kpp_poluch=500001001",
                           "schet_poluch=40101810600000010102",
                           "id_bank=1",
                           "mark=*"}
            << 2;
        // With just the account typed, both foreign keys come from presets, and "mark=" asks that
        // an untouched box leaves the mark empty.
        QTest::newRow("RASSCHET") << QStringLiteral("RASSCHET")
                                  << QStringList{"edtSchet=40702810500000000002"}
                                  << QStringList{"n_schet=40702810500000000002", "id_taxpayer=1", "id_bank=1",
                                                 "mark="}
                                  << 2;
        QTest::newRow("VID_OPER") << QStringLiteral("VID_OPER")
                                  << QStringList{"edtCod=02", "edtNaimk=Инкассо"}
                                  << QStringList{"cod_vid_oper=02", "vid_oper=Инкассо", "mark="} << 2;
        QTest::newRow("OCHER_PL") << QStringLiteral("OCHER_PL")
                                  << QStringList{"edtCod=03", "edtNaimk=Третья", "chbMark=1"}
                                  << QStringList{"cod_ocher_pl=03", "name_ocher=Третья", "mark=*"} << 2;
        QTest::newRow("VIDPLAT") << QStringLiteral("VIDPLAT") << QStringList{"edtNaimk=ПОЧТОЙ"}
                                 << QStringList{"name_vidplat=ПОЧТОЙ", "mark="} << 2;
    }
    // Checks follow the path of a new record: one dialog, no message, the counter advanced, one
    // more row, the row found under the counter's key, and the cursor standing on it.
    void add() {
        QFETCH(QString, token);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, stored);
        QFETCH(int, key);
        CommandSession s;
        fillBooks(s.db);
        // Keeps the reference because the command moves this very cursor, and its position is
        // checked at the end.
        BrowseCursor& cursor = s.open(token);
        const int rows = s.store().count(QLatin1String(info(token).table));
        s.fillAndAccept(fields);
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList{QLatin1String(info(token).form)});
        // An empty list also means that the accounts in these rows raise no warning about the
        // control key.
        QCOMPARE(s.port.messageTexts(), QStringList());
        QCOMPARE(s.counter(token), key);
        QCOMPARE(s.store().count(QLatin1String(info(token).table)), rows + 1);
        compareStored(s.store(), token, key, stored);
        // The window must have moved by itself: the test does not touch the cursor after opening
        // it.
        QCOMPARE(currentKey(cursor, QLatin1String(info(token).key)), key);
        // An add updates the record actions exactly once, unlike edits and cancelled or refused
        // commands, for which the tests below expect zero.
        QCOMPARE(s.updateRecordActionsCalls, 1);
    }

    // Edit: the dialog shows the browse window's current record, trimmed;
    // the changes go to that record, the counter stays.
    void edit_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("TAXPAYER") << QStringLiteral("TAXPAYER")
                                  << QStringList{"edtNaimk=ООО Ромашка", "edtNaimk_p=ООО Ромашка, Москва",
                                                 "edtInn=7707083893", "rbtnJur=1", "chbMark=1"}
                                  << QStringList{"edtNaimk=ООО Ромашка-2", "chbMark=0"}
                                  << QStringList{"name=ООО Ромашка-2", "inn=7707083893", "type_taxpayer=0",
                                                 "mark="};
        QTest::newRow("NALOG of a natural person")
            << QStringLiteral("NALOG")
            << QStringList{"cmbTaxpayer=1", "edtKpp=770101001", "edtNaimk=НДФЛ", "edtOKATO=45286575000",
                           "edtKBK=18210102010011000110"}
            << QStringList{"edtNaimk=НДФЛ-2"}
            << QStringList{"id_taxpayer=2", "name_nalog=НДФЛ-2", "kpp=770101001"};
        QTest::newRow("BANK") << QStringLiteral("BANK") << QStringList{"edtNaimk=Банк", "edtBik=044525225"}
                              << QStringList{"edtBik=044525999"}
                              << QStringList{"bik_banl=044525999", "name_bank=Банк"};
        QTest::newRow("BANK_POLUCH") << QStringLiteral("BANK_POLUCH")
                                     << QStringList{"edtNaimk=Банк получателя", "edtBik=044583001"}
                                     << QStringList{"edtBik=044583999"} << QStringList{"bik_bank=044583999"};
        QTest::newRow("POLUCH") << QStringLiteral("POLUCH")
                                << QStringList{"edtNaimk=УФК", "edtInn=7701000001", "cmbBank=0", "chbMark=0"}
                                << QStringList{"edtSchet=40101810300000000001", "chbMark=1"}
                                << QStringList{"schet_poluch=40101810300000000001", "id_bank=1", "mark=*"};
        QTest::newRow("RASSCHET") << QStringLiteral("RASSCHET")
                                  << QStringList{"cmbTaxpayer=0", "cmbBank=0",
                                                 "edtSchet=40702810000000000001"}
                                  << QStringList{"cmbTaxpayer=1", "edtSchet=40702810600000000009"}
                                  << QStringList{"id_taxpayer=2", "n_schet=40702810600000000009",
                                                 "id_bank=1"};
        QTest::newRow("VID_OPER") << QStringLiteral("VID_OPER")
                                  << QStringList{"edtCod=01", "edtNaimk=Платежное поручение"}
                                  << QStringList{"edtCod=02"}
                                  << QStringList{"cod_vid_oper=02", "vid_oper=Платежное поручение"};
        QTest::newRow("OCHER_PL") << QStringLiteral("OCHER_PL") << QStringList{"edtCod=05", "edtNaimk=Пятая"}
                                  << QStringList{"edtCod=04", "edtNaimk=Четвертая"}
                                  << QStringList{"cod_ocher_pl=04", "name_ocher=Четвертая"};
        QTest::newRow("VIDPLAT") << QStringLiteral("VIDPLAT")
                                 << QStringList{"edtNaimk=ЭЛЕКТРОННО", "chbMark=0"}
                                 << QStringList{"edtNaimk=ПОЧТОЙ", "chbMark=1"}
                                 << QStringList{"name_vidplat=ПОЧТОЙ", "mark=*"};
    }
    void edit() {
        QFETCH(QString, token);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, stored);
        CommandSession s;
        fillBooks(s.db);
        BrowseCursor& cursor = s.open(token);
        const BookInfo& b = info(token);
        const int key = currentKey(cursor, QLatin1String(b.key));
        const int counter = s.counter(token);
        const int rows = s.store().count(QLatin1String(b.table));
        QStringList seen;
        s.port.onDialog([&](QDialog& dialog) {
            for (const QString& pair : shown)
                seen << pair.section(QLatin1Char('='), 0, 0) + "=" +
                            controlValue(dialog, pair.section(QLatin1Char('='), 0, 0));
            fillControls(dialog, fields);
            dialog.accept();
        });
        CommandContext ctx = s.context(token);
        editReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList{QLatin1String(b.form)});
        QCOMPARE(seen, shown);
        QCOMPARE(s.port.messageTexts(), QStringList());
        QCOMPARE(s.counter(token), counter);
        QCOMPARE(s.store().count(QLatin1String(b.table)), rows);
        compareStored(s.store(), token, key, stored);
        QCOMPARE(currentKey(cursor, QLatin1String(b.key)), key);
        QCOMPARE(s.updateRecordActionsCalls, 0);
    }

    // A save that fails keeps what was typed: the message says in Russian why
    // nothing was saved, the same dialog comes back with every field as the
    // user left it, and once the cause is gone "Сохранить" stores exactly that.
    void failedSaveShowsTheDialogAgain_data() {
        // The adding column chooses the command to call, the statement the trigger blocks, the key
        // to look for and the final counter.
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("Add TAXPAYER")
            << QStringLiteral("TAXPAYER") << true
            << QStringList{"edtNaimk=ИП Петров", "edtNaimk_p=ИП Петров П.П.\nг. Тверь", "edtInn=770123456703",
                           "rbtnFiz=1", "chbMark=1"}
            << QStringList{"name=ИП Петров", "name_p=ИП Петров П.П.\nг. Тверь", "inn=770123456703",
                           "type_taxpayer=1", "mark=*"};
        // Names the taxpayer although position 0 would be preset: only controls listed here are
        // read back after the failure, so listing it brings the pick list into the check.
        QTest::newRow("Add NALOG") << QStringLiteral("NALOG") << true
                                   << QStringList{"cmbTaxpayer=0", "edtNaimk=НДС",
                                                  "edtKBK=18210301000011000110", "edtOKATO=45286575001",
                                                  "edtKpp=770101002"}
                                   << QStringList{"id_taxpayer=1", "name_nalog=НДС",
                                                  "kbk=18210301000011000110", "okato=45286575001",
                                                  "kpp=770101002"};
        // Picks the second taxpayer, so a dialog that came back with its presets instead of the
        // user's choice would be noticed; position 1 is stored as id_taxpayer=2.
        QTest::newRow("Add RASSCHET")
            << QStringLiteral("RASSCHET") << true
            << QStringList{"cmbTaxpayer=1", "cmbBank=0", "edtSchet=40702810500000000002"}
            << QStringList{"n_schet=40702810500000000002", "id_taxpayer=2", "id_bank=1"};
        QTest::newRow("Edit POLUCH") << QStringLiteral("POLUCH") << false
                                     << QStringList{"edtNaimk_p=УФК по Москве",
                                                    "edtSchet=40101810300000000001", "chbMark=1"}
                                     << QStringList{"name_p=УФК по Москве",
                                                    "schet_poluch=40101810300000000001", "mark=*"};
        QTest::newRow("Edit VIDPLAT") << QStringLiteral("VIDPLAT") << false << QStringList{"edtNaimk=ПОЧТОЙ"}
                                      << QStringList{"name_vidplat=ПОЧТОЙ"};
    }
    void failedSaveShowsTheDialogAgain() {
        QFETCH(QString, token);
        QFETCH(bool, adding);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, stored);
        CommandSession s;
        fillBooks(s.db);
        BrowseCursor& cursor = s.open(token);
        const BookInfo& b = info(token);
        const QString table = QLatin1String(b.table);
        // For an add this is the number after the present counter. It holds only if the refused
        // attempt uses up no number: with the counter at 2 the record finally saved must be 3, not
        // 4.
        const int key = adding ? s.counter(token) + 1 : currentKey(cursor, QLatin1String(b.key));
        // The engine refuses the write until the trigger goes.
        const QString event = adding ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
        QSqlQuery sql(s.store().database());
        // The two engines define triggers differently: PostgreSQL needs a separate function that
        // raises the error, SQLite takes the RAISE in the trigger's own body.
        if (TestDatabase::onServer()) {
            QVERIFY(sql.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                            "$$BEGIN RAISE EXCEPTION 'refused by the test'; END$$")));
            // BEFORE makes the refusal come ahead of the write. The blocked event matches the
            // command under test, so an edit fails on UPDATE and an add on INSERT.
            QVERIFY(sql.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 FOR EACH ROW "
                                            "EXECUTE FUNCTION refuse()")
                                 .arg(event, table)));
        } else {
            // ABORT makes SQLite fail the statement and undo what it changed, so the command gets
            // an ordinary database error.
            QVERIFY(sql.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN "
                                            "SELECT RAISE(ABORT, 'refused by the test'); END")
                                 .arg(event, table)));
        }
        // Releases the statement so that the test's own query is not left active while the command
        // writes through the database.
        sql.finish();
        // Holds the table's contents before the attempt, to be compared while the dialog is open
        // for the second time.
        const QStringList before = tableSnapshot(s.store(), table);
        const int counter = s.counter(token);
        // Reads back the controls named in fields and leaves out the values the test asked for, so
        // the two readings can be compared like with like.
        const auto shownValues = [&](QDialog& dialog) {
            QStringList values;
            for (const QString& pair : fields)
                values << controlValue(dialog, pair.section(QLatin1Char('='), 0, 0));
            return values;
        };
        // Read from the controls after filling and not copied from fields, so a control that
        // reformats its input does not spoil the comparison.
        QStringList typed;
        QStringList shownAgain;
        // Starts as false so that the test fails if the second dialog does not open.
        bool unchangedMeanwhile = false;
        // Handles the first showing: fill in, note the values as displayed, then accept, which
        // leads to the refused write.
        s.port.onDialog([&](QDialog& dialog) {
            fillControls(dialog, fields);
            typed = shownValues(dialog);
            dialog.accept();
        });
        // Handles the dialog's return. The values and the table are inspected first, then the
        // trigger is dropped and the dialog accepted without filling anything in, so what gets
        // stored can come only from what the dialog kept.
        s.port.onDialog([&](QDialog& dialog) {
            shownAgain = shownValues(dialog);
            // Must be evaluated before the accept below, which is expected to change both the
            // table and, for an add, the counter.
            unchangedMeanwhile = tableSnapshot(s.store(), table) == before && s.counter(token) == counter;
            QSqlQuery drop(s.store().database());
            // PostgreSQL wants the table named when a trigger is dropped; SQLite identifies it by
            // the trigger's name alone.
            QVERIFY(drop.exec(TestDatabase::onServer()
                                  ? QStringLiteral("DROP TRIGGER refuse ON %1").arg(table)
                                  : QStringLiteral("DROP TRIGGER refuse")));
            drop.finish();
            dialog.accept();
        });
        CommandContext ctx = s.context(token);
        adding ? addReferenceRecord(ctx) : editReferenceRecord(ctx);
        // The form appears twice for a single call of the command: the retry takes place inside
        // it.
        QCOMPARE(s.port.dialogs, (QStringList{QLatin1String(b.form), QLatin1String(b.form)}));
        QCOMPARE(shownAgain, typed);
        QVERIFY(unchangedMeanwhile);
        // One message for two attempts: the failure is reported, the successful save is silent.
        QCOMPARE(s.port.messages.size(), 1);
        const QString message = s.port.messages[0].text;
        QCOMPARE(s.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(message.startsWith(QStringLiteral("Ошибка базы данных: ")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Всё введённое осталось в окне")), qPrintable(message));
        // Takes the text ahead of the technical section, or the whole message if there is no such
        // section, and requires that the engine's own wording is not in it. Below that heading it
        // may appear.
        QVERIFY2(
            message.section(QStringLiteral("Технические сведения"), 0, 0).count(QStringLiteral("refused")) ==
                0,
            qPrintable(message));
        compareStored(s.store(), token, key, stored);
        // Two attempts, one number used: an add raises the counter by one, an edit does not move
        // it.
        QCOMPARE(s.counter(token), adding ? counter + 1 : counter);
    }

    // A book whose rows were put in behind its counter's back (the counter
    // left at 0) takes new records after them.
    void addAfterRowsPutInBehindTheCounter() {
        // The books are not filled here, so the row inserted below is the first in the table.
        CommandSession s;
        BrowseCursor& cursor = s.open(QStringLiteral("TAXPAYER"));
        QSqlQuery sql(s.store().database());
        // Written with plain SQL after the window was opened, so neither the counter nor the add
        // command has taken part in it.
        QVERIFY(sql.exec(QStringLiteral("INSERT INTO taxpayer (id_taxpayer, name, inn, type_taxpayer, mark) "
                                        "VALUES (1, 'Старый', '7701234567', 0, '')")));
        sql.finish();
        // The first pass must step over a key in use: the counter's next number would be 1, which
        // the old row holds, so 2 is expected. The second pass shows that the counter then goes on
        // normally, to 3.
        for (const int key : {2, 3}) {
            // A handler is given per pass, since each add opens a dialog of its own.
            s.fillAndAccept({"edtNaimk=ООО Лютик", "edtNaimk_p=ООО Лютик", "edtInn=7701000001"});
            CommandContext ctx = s.context(QStringLiteral("TAXPAYER"));
            addReferenceRecord(ctx);
            QCOMPARE(s.port.messageTexts(), QStringList());
            QCOMPARE(s.counter(QStringLiteral("TAXPAYER")), key);
            QCOMPARE(currentKey(cursor, QStringLiteral("id_taxpayer")), key);
        }
        // The old row and the two added ones: nothing was overwritten.
        QCOMPARE(s.store().count(QStringLiteral("taxpayer")), 3);
    }

    // Each text field takes no more than its column holds, where it is typed.
    void textFieldsTakeTheirColumnsWidth_data() {
        // The width is the number of characters expected both as the control's limit and as what
        // is left after typing too many.
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("width");
        QTest::newRow("taxpayer's name") << "TAXPAYER"
                                         << "edtNaimk" << 50;
        QTest::newRow("taxpayer's full details") << "TAXPAYER"
                                                 << "edtNaimk_p" << 160;
        QTest::newRow("tax") << "NALOG"
                             << "edtNaimk" << 50;
        QTest::newRow("bank's full name") << "BANK"
                                          << "edtNaimk_p" << 160;
        QTest::newRow("recipient's bank") << "BANK_POLUCH"
                                          << "edtNaimk" << 50;
        QTest::newRow("recipient's full name") << "POLUCH"
                                               << "edtNaimk_p" << 160;
        QTest::newRow("kind of operation") << "VID_OPER"
                                           << "edtNaimk" << 30;
        QTest::newRow("priority") << "OCHER_PL"
                                  << "edtNaimk" << 30;
        QTest::newRow("kind of payment") << "VIDPLAT"
                                         << "edtNaimk" << 50;
    }
    void textFieldsTakeTheirColumnsWidth() {
        QFETCH(QString, token);
        QFETCH(QString, field);
        QFETCH(int, width);
        CommandSession s;
        fillBooks(s.db);
        s.open(token);
        // Filled in by the handler and compared after the command; it stays empty, and the test
        // fails, if no dialog opens.
        QString kept;
        s.port.onDialog([&](QDialog& dialog) {
            QWidget* w = dialog.findChild<QWidget*>(field);
            QVERIFY(w);
            // Read as a property because the fields need not share one widget class. A widget
            // without the property would give 0 and fail the comparison.
            QCOMPARE(w->property("maxLength").toInt(), width);
            w->setFocus();
            // Types 20 characters over the limit: for a width of 50 that is 70 keys, of which 50
            // must remain. This tests the behaviour while typing, not just the declared limit.
            QTest::keyClicks(w, QString(width + 20, QLatin1Char('x')));
            kept = controlValue(dialog, field);
            // Cancels, so the outcome does not depend on whether the remaining fields would be
            // accepted.
            dialog.reject();
        });
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(kept, QString(width, QLatin1Char('x')));
    }

    // Cancel, also after a refused OK, leaves the books and the counter as they were.
    void cancelChangesNothing_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("adding");
        // An empty list stands for a plain cancel with no OK before it.
        QTest::addColumn<QStringList>("refusedFirst"); // fields of a refused OK before the cancel
        QTest::newRow("Add TAXPAYER") << QStringLiteral("TAXPAYER") << true << QStringList{};
        // Just a name and a mark are given, so OK is refused for want of the other fields, and the
        // ticked mark must not reach the table either.
        QTest::newRow("Add POLUCH after a refused OK")
            << QStringLiteral("POLUCH") << true << QStringList{"edtNaimk=УФК", "chbMark=1"};
        QTest::newRow("Edit TAXPAYER") << QStringLiteral("TAXPAYER") << false << QStringList{};
        // A blank account makes OK fail. The other taxpayer chosen along with it must be forgotten
        // on cancel.
        QTest::newRow("Edit RASSCHET after a refused OK")
            << QStringLiteral("RASSCHET") << false << QStringList{"edtSchet= ", "cmbTaxpayer=1"};
    }
    void cancelChangesNothing() {
        QFETCH(QString, token);
        QFETCH(bool, adding);
        QFETCH(QStringList, refusedFirst);
        CommandSession s;
        fillBooks(s.db);
        BrowseCursor& cursor = s.open(token);
        const QString table = QLatin1String(info(token).table);
        const QStringList before = tableSnapshot(s.store(), table);
        const int counter = s.counter(token);
        const int row = cursor.currentRow();
        // After a refused accept the dialog is still open, so the reject that follows acts as the
        // user's Cancel on the same dialog.
        s.port.onDialog([&](QDialog& dialog) {
            if (!refusedFirst.isEmpty()) {
                fillControls(dialog, refusedFirst);
                dialog.accept();
            }
            dialog.reject();
        });
        CommandContext ctx = s.context(token);
        adding ? addReferenceRecord(ctx) : editReferenceRecord(ctx);
        // A refused OK brings one message, a plain cancel none. This also confirms that the OK
        // really was refused.
        QCOMPARE(s.port.messages.size(), refusedFirst.isEmpty() ? 0 : 1);
        // Compares the table's contents and not just its row count, so a change to a single column
        // would show.
        QCOMPARE(tableSnapshot(s.store(), table), before);
        QCOMPARE(s.counter(token), counter);
        QCOMPARE(cursor.currentRow(), row);
        QCOMPARE(s.updateRecordActionsCalls, 0);
    }

    // A ticked mark leaves exactly one marked record in the book; unticking
    // removes only this record's mark.
    void markMovesWithinTheBook() {
        CommandSession s;
        fillBooks(s.db);
        s.port.unqueuedAnswer = MsgButton::Yes; // the made-up ИНН saved past its warning
        BrowseCursor& cursor = s.open(QStringLiteral("TAXPAYER"));
        const auto marked = [&] {
            return markedKeys(s.store(), QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"));
        };
        QCOMPARE(marked(), QList<int>{1});

        cursor.setCurrentRow(1); // the natural person
        s.fillAndAccept({"chbMark=1"});
        CommandContext ctx = s.context(QStringLiteral("TAXPAYER"));
        editReferenceRecord(ctx);
        QCOMPARE(marked(), QList<int>{2});

        s.fillAndAccept({"edtNaimk=ООО Лютик", "edtNaimk_p=ООО Лютик", "edtInn=7701000002", "chbMark=1"});
        addReferenceRecord(ctx);
        QCOMPARE(marked(), QList<int>{3});
        QCOMPARE(currentKey(cursor, QStringLiteral("id_taxpayer")), 3);

        s.fillAndAccept({"chbMark=0"});
        editReferenceRecord(ctx);
        QCOMPARE(marked(), QList<int>{});
    }

    // Accounts keep one default per taxpayer: other taxpayers' marks stay.
    void accountMarkPerTaxpayer() {
        CommandSession s;
        s.port.unqueuedAnswer = MsgButton::Yes; // the made-up accounts saved past their warning
        const int first = s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        const int second = s.db.addTaxpayer(QStringLiteral("ООО Лютик"), QStringLiteral("7701000002"));
        const int bank = s.db.addBank(QStringLiteral("Банк"));
        const int a1 =
            s.db.addRasschet(first, bank, QStringLiteral("40702810000000000001"), QStringLiteral("*"));
        const int b1 =
            s.db.addRasschet(second, bank, QStringLiteral("40702810500000000002"), QStringLiteral("*"));
        BrowseCursor& cursor = s.open(QStringLiteral("RASSCHET"));
        const auto marked = [&] {
            return markedKeys(s.store(), QStringLiteral("rasschet"), QStringLiteral("id_rasschet"));
        };

        s.fillAndAccept({"cmbTaxpayer=0", "edtSchet=40702810000000000003", "chbMark=1"});
        CommandContext ctx = s.context(QStringLiteral("RASSCHET"));
        addReferenceRecord(ctx);
        const int a2 = 3;
        QCOMPARE(marked(), (QList<int>{b1, a2}));
        QCOMPARE(currentKey(cursor, QStringLiteral("id_rasschet")), a2);

        QVERIFY(cursor.locate(QStringLiteral("id_rasschet"), a1));
        s.fillAndAccept({"chbMark=1"});
        editReferenceRecord(ctx);
        QCOMPARE(marked(), (QList<int>{a1, b1}));
        QCOMPARE(currentKey(cursor, QStringLiteral("id_rasschet")), a1);
    }

    // Add refuses while a book its pick lists need is empty.
    void addPreconditions_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withBank");
        QTest::addColumn<bool>("withTaxpayer");
        QTest::addColumn<QString>("message");
        const QString heading = QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n");
        // Both flags are true and the add is still refused: withBank fills the book of BANK, while
        // a recipient needs one from BANK_POLUCH, which stays empty.
        QTest::newRow("recipient without recipients' banks")
            << QStringLiteral("POLUCH") << true << true
            << QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nПУСТОЙ СПРАВОЧНИК БАНКОВ ПОЛУЧАТЕЛЕЙ.");
        QTest::newRow("tax without taxpayers")
            << QStringLiteral("NALOG") << true << false
            << heading + QStringLiteral("- НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n");
        // With both books empty the reasons are listed in one message, banks first. The text is
        // compared exactly, dashes and line ends included.
        QTest::newRow("account without banks and taxpayers")
            << QStringLiteral("RASSCHET") << false << false
            << heading + QStringLiteral(
                             "- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВ\n- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n");
        QTest::newRow("account without banks")
            << QStringLiteral("RASSCHET") << false << true
            << heading + QStringLiteral("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВ\n");
        QTest::newRow("account without taxpayers")
            << QStringLiteral("RASSCHET") << true << false
            << heading + QStringLiteral("- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n");
    }
    void addPreconditions() {
        QFETCH(QString, token);
        QFETCH(bool, withBank);
        QFETCH(bool, withTaxpayer);
        QFETCH(QString, message);
        CommandSession s;
        if (withBank)
            s.db.addBank(QStringLiteral("Банк"));
        if (withTaxpayer)
            s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        s.open(token);
        // Would accept a dialog if one opened, so a missing check would show up in the list of
        // dialogs below.
        s.fillAndAccept({});
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList());
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(s.port.messages.at(0).text, message);
        QCOMPARE(s.port.messages.at(0).icon, MsgIcon::Warning);
        // The message is a notice with a single button, not a question: there is nothing to
        // decide.
        QCOMPARE(s.port.messages.at(0).buttons, MsgButtons(MsgButton::Yes));
        // The refusal comes before a number is taken from the counter.
        QCOMPARE(s.counter(token), 0);
        QCOMPARE(s.updateRecordActionsCalls, 0);
    }

    void addWithoutCounterRowDoesNothing() {
        CommandSession s;
        // A book's counter is the row of the table amount whose table_name is the book's token;
        // removing it leaves the book without a source of keys.
        const auto row =
            s.store().find(QStringLiteral("amount"), QStringLiteral("table_name"), QStringLiteral("VIDPLAT"));
        s.store().remove(QStringLiteral("amount"), row->rowid());
        s.open(QStringLiteral("VIDPLAT"));
        s.fillAndAccept({"edtNaimk=ПОЧТОЙ"});
        CommandContext ctx = s.context(QStringLiteral("VIDPLAT"));
        addReferenceRecord(ctx);
        // Without a counter row the command returns before opening its dialog, and says nothing
        // about it either.
        QCOMPARE(s.port.dialogs, QStringList());
        QCOMPARE(s.port.messages.size(), 0);
        QCOMPARE(s.store().count(QStringLiteral("vidplat")), 0);
    }

    // Pick lists: "name | inn" as stored; Add presets the last marked
    // taxpayer and sets КПП by that taxpayer's type.
    void addPresetsMarkedTaxpayer() {
        // Two taxpayers are marked, so first and last marked differ: positions 0 and 1. The third
        // has no mark and shows that the choice is not simply the last in the list.
        CommandSession s;
        s.db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7701234567"), 0, QStringLiteral("*"));
        s.db.addTaxpayer(QStringLiteral("Иванов"), QStringLiteral("770123456789"), 1, QStringLiteral("*"));
        s.db.addTaxpayer(QStringLiteral("ООО Лютик"), QStringLiteral("7701000002"), 0);
        s.open(QStringLiteral("NALOG"));
        QStringList items;
        // Starts at -2 because a combo box reports -1 for no selection, which keeps "nothing
        // preset" apart from "no dialog shown".
        int preset = -2;
        bool kppEnabled = true;
        s.port.onDialog([&](QDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("cmbTaxpayer"));
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            preset = combo->currentIndex();
            kppEnabled = dialog.findChild<QWidget*>(QStringLiteral("edtKpp"))->isEnabled();
            dialog.reject();
        });
        CommandContext ctx = s.context(QStringLiteral("NALOG"));
        addReferenceRecord(ctx);
        // The name has 11 characters and is padded with 39 blanks to 50; the ten-digit ИНН is
        // followed by two blanks, making 12. The list thus shows the texts with their padding, not
        // trimmed.
        const QString pad50(50 - 11, QLatin1Char(' '));
        QCOMPARE(items.value(0), QStringLiteral("ООО Ромашка") + pad50 + QStringLiteral(" | 7701234567  "));
        QCOMPARE(items.size(), 3);
        QCOMPARE(preset, 1);
        // The preset taxpayer has type 1, for which the КПП field is switched off as soon as the
        // dialog opens.
        QVERIFY(!kppEnabled);
    }

    // With no rows there is no current record to edit, so the command must return without a dialog
    // and without creating a record.
    void editOnEmptyBookDoesNothing() {
        CommandSession s;
        s.open(QStringLiteral("VIDPLAT"));
        s.fillAndAccept({"edtNaimk=ПОЧТОЙ"});
        CommandContext ctx = s.context(QStringLiteral("VIDPLAT"));
        editReferenceRecord(ctx);
        QCOMPARE(s.port.dialogs, QStringList());
        QCOMPARE(s.store().count(QStringLiteral("vidplat")), 0);
    }

    // Filling pick lists and moving marks never moves another browse window.
    void otherBrowseWindowsKeepTheirRow() {
        CommandSession s;
        fillBooks(s.db);
        // Gives the bank book a second row, so its window can stand somewhere other than at the
        // start, where an unwanted move would go unnoticed.
        s.db.addBank(QStringLiteral("Второй банк"));
        BrowseCursor& taxpayers = s.open(QStringLiteral("TAXPAYER"));
        BrowseCursor& banks = s.open(QStringLiteral("BANK"));
        taxpayers.setCurrentRow(1);
        banks.setCurrentRow(1);
        s.open(QStringLiteral("RASSCHET"));
        // Combines what could disturb other windows: both pick lists are filled and the tick makes
        // the command go through the marks.
        s.fillAndAccept({"edtSchet=40702810000000000005", "cmbBank=0", "chbMark=1"});
        CommandContext ctx = s.context(QStringLiteral("RASSCHET"));
        addReferenceRecord(ctx);
        // Edits the account just added, since the add left the window on it.
        s.fillAndAccept({"cmbTaxpayer=1"});
        editReferenceRecord(ctx);
        s.open(QStringLiteral("NALOG"));
        s.fillAndAccept({"edtNaimk=Другой"});
        // Needs a context of its own because the first one belongs to the RASSCHET window.
        CommandContext nalog = s.context(QStringLiteral("NALOG"));
        editReferenceRecord(nalog);
        // Confirms that the three commands really opened their dialogs; otherwise the unmoved rows
        // would prove nothing.
        QCOMPARE(s.port.dialogs.size(), 3);
        QCOMPARE(taxpayers.currentRow(), 1);
        QCOMPARE(banks.currentRow(), 1);
    }

    // Texts come back exactly as typed, cut only at the field's limit.
    void textsStoredAndShownUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("quotes, apostrophes, semicolons") << QStringLiteral("ООО \"Рога; и 'копыта'\"")
                                                         << QStringLiteral("г. Москва;\nд'Артаньян; \"1\" --")
                                                         << QStringLiteral("ООО \"Рога; и 'копыта'\"");
        QTest::newRow("name past its limit")
            << QString(70, QChar(0x042F)) << QStringLiteral("Я") << QString(50, QChar(0x042F));
        QTest::newRow("blanks around are dropped")
            << QStringLiteral("  ООО Ромашка  ") << QStringLiteral("  ООО  \n")
            << QStringLiteral("ООО Ромашка");
    }
    void textsStoredAndShownUnchanged() {
        QFETCH(QString, name);
        QFETCH(QString, full);
        QFETCH(QString, storedName);
        CommandSession s;
        s.open(QStringLiteral("TAXPAYER"));
        s.port.unqueuedAnswer = MsgButton::Yes; // the made-up ИНН saved past its warning
        CommandContext ctx = s.context(QStringLiteral("TAXPAYER"));
        s.port.onDialog([&](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("edtNaimk"));
            edit->setFocus();
            edit->insert(name); // as typed or pasted
            fillControls(dialog, {"edtNaimk_p=" + full, "edtInn=7701234567"});
            dialog.accept();
        });
        addReferenceRecord(ctx);
        const auto row = s.store().find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), 1);
        QVERIFY(row);
        QCOMPARE(row->trimmed(QStringLiteral("name")), storedName);
        QCOMPARE(row->trimmed(QStringLiteral("name_p")), full.trimmed());

        QString shownName, shownFull;
        s.port.onDialog([&](QDialog& dialog) {
            shownName = controlValue(dialog, QStringLiteral("edtNaimk"));
            shownFull = controlValue(dialog, QStringLiteral("edtNaimk_p"));
            dialog.reject();
        });
        editReferenceRecord(ctx);
        QCOMPARE(shownName, storedName);
        QCOMPARE(shownFull, full.trimmed());
    }

    // A recipient whose bank row was deleted outside the program: it is not
    // in the browse window, and Add and Edit of the others work on.
    void recipientWithoutItsBank() {
        CommandSession s;
        const int kept = s.db.addBankPoluch(QStringLiteral("Банк 1"));
        const int gone = s.db.addBankPoluch(QStringLiteral("Банк 2"));
        const int p1 = s.db.addPoluch(QStringLiteral("УФК 1"), gone);
        const int p2 = s.db.addPoluch(QStringLiteral("УФК 2"), kept);
        QSqlQuery outside(s.store().database());
        QVERIFY(outside.exec(QStringLiteral("DELETE FROM bank_poluch WHERE id_bank = %1").arg(gone)));
        outside.finish();
        BrowseCursor& cursor = s.open(QStringLiteral("POLUCH"));
        QCOMPARE(cursor.count(), 1);

        int bankItems = -1;
        s.port.onDialog([&](QDialog& dialog) {
            bankItems = dialog.findChild<QComboBox*>(QStringLiteral("cmbBank"))->count();
            fillControls(dialog, {"edtKpp=770101009"});
            dialog.accept();
        });
        CommandContext ctx = s.context(QStringLiteral("POLUCH"));
        editReferenceRecord(ctx);
        QCOMPARE(bankItems, 1);
        compareStored(s.store(), QStringLiteral("POLUCH"), p2, {"kpp_poluch=770101009", "id_bank=1"});
        compareStored(s.store(), QStringLiteral("POLUCH"), p1, {"id_bank=2"});

        s.port.unqueuedAnswer = MsgButton::Yes; // the made-up ИНН saved past its warning
        s.fillAndAccept({"edtNaimk=УФК 3", "edtNaimk_p=УФК 3", "edtInn=7701000003", "edtKpp=770101003",
                         "edtSchet=40101810800000010041"});
        addReferenceRecord(ctx);
        QCOMPARE(cursor.count(), 2);
        QCOMPARE(currentKey(cursor, QStringLiteral("id_poluch")), 3);
    }
};

// Supplies main() with a QApplication, which the dialogs need. The .moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp gets its generated code from there.
QTEST_MAIN(ReferenceCommandsTest)
#include "test_reference_commands.moc"
