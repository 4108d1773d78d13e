#include "data/bik_directory_store.h"
#include "data/store.h"
#include "refbooks/bik_directory_command.h"
#include "refbooks/reference_commands.h"
#include "tests/fixtures/ed807_files.h"
#include "tests/refbooks/command_session.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

const QString kImported = QStringLiteral("Справочник БИК загружен: 5 записей от 05.01.2027.");
const QString kKept =
    QStringLiteral("В базе данных остался прежний справочник БИК: 5 записей от 05.01.2027.");

// Every row of the directory, for before/after comparisons.
QStringList directoryRows(Store& store) {
    return tableSnapshot(store, QStringLiteral("bik_directory"));
}

// Leaves the БИК field as the bookkeeper does: the text typed, then the focus gone.
void typeBik(QDialog& dialog, const QString& bik) {
    auto* field = dialog.findChild<MaskedEdit*>(QStringLiteral("edtBik"));
    QVERIFY(field);
    field->setMaskedText(bik);
    Q_EMIT field->editingFinished();
}

const char* tableOf(const QString& token) {
    return token == QLatin1String("BANK") ? "bank" : "bank_poluch";
}

} // namespace

class TestBikDirectoryCommand : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Imports the hand-made directory (windows-1251 XML) through the command.
    void importDirectory(CommandSession& s) {
        const QString file = path(QStringLiteral("ed807.xml"));
        writeFile(file, ed807Bytes());
        s.port.onOpen(file);
        importBikDirectory(s.store(), s.port);
        QCOMPARE(s.store().count(QStringLiteral("bik_directory")), 5);
        s.port.clearLog();
    }

private Q_SLOTS:
    // The XML in either encoding, or the zip archive as published: every
    // participant is kept with the directory's date, with progress shown,
    // and the end says which banks of the books differ from it.
    void importsTheFileAsPublished_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("XML in windows-1251") << QStringLiteral("windows-1251");
        QTest::newRow("XML in UTF-8") << QStringLiteral("UTF-8");
        QTest::newRow("zip archive") << QStringLiteral("zip");
    }
    void importsTheFileAsPublished() {
        QFETCH(QString, kind);
        CommandSession s;
        fillBooks(s.db);
        s.db.addBankPoluch(QStringLiteral("УФК"), QStringLiteral("7703000000"), QStringLiteral("770301001"),
                           QStringLiteral("004525988"), QStringLiteral("40102810545370000003"),
                           QStringLiteral("ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ г. Москва"));
        s.db.addBankPoluch(QStringLiteral("Закрытый"), QStringLiteral("7703000000"),
                           QStringLiteral("770301001"), QStringLiteral("044525999"),
                           QStringLiteral("30101810600000000999"));
        s.db.addBankPoluch(QStringLiteral("АЛЬФА-БАНК"), QStringLiteral("7703000000"),
                           QStringLiteral("770301001"), QStringLiteral("044525593"),
                           QStringLiteral("30101810200000000111"),
                           QStringLiteral("АО «АЛЬФА-БАНК» г. Москва"));
        const QString file = path(kind == QLatin1String("zip") ? QStringLiteral("20270105ED01OSBR.zip")
                                                               : QStringLiteral("ed807-%1.xml").arg(kind));
        if (kind == QLatin1String("zip"))
            writeZip(file, QStringLiteral("20270105_ED807_full.xml"), ed807Bytes());
        else
            writeFile(file, ed807Bytes(kind));
        s.port.onOpen(file);
        importBikDirectory(s.store(), s.port);
        QVERIFY(s.port.allAnswersUsed());
        QCOMPARE(s.port.openRequests.size(), 1);
        QCOMPARE(s.port.progresses.size(), 1);
        QVERIFY(s.port.progresses[0].closed);
        QVERIFY(!s.port.progresses[0].done.isEmpty());
        QCOMPARE(s.port.progresses[0].done.last(), s.port.progresses[0].options.total);
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(s.port.messages[0].icon, MsgIcon::Information);
        QCOMPARE(
            s.port.messages[0].text,
            kImported +
                QStringLiteral("\n\nБанки справочников, расходящиеся с ним (4):\n"
                               "- БАНКИ НАЛОГОПЛАТЕЛЬЩИКА: Банк (БИК 044525225): наименование в "
                               "справочнике «ПАО СБЕРБАНК»\n"
                               "- БАНКИ ПОЛУЧАТЕЛЯ: Банк получателя (БИК 044583001): БИК нет в справочнике\n"
                               "- БАНКИ ПОЛУЧАТЕЛЯ: Закрытый (БИК 044525999): БИК исключен из справочника "
                               "с 01.10.2026\n"
                               "- БАНКИ ПОЛУЧАТЕЛЯ: АЛЬФА-БАНК (БИК 044525593): корр. счет "
                               "30101810200000000111, в справочнике 30101810200000000593"));
        const BikDirectoryState state = bikDirectoryState(s.store());
        QCOMPARE(state.entries, 5);
        QCOMPARE(state.date, QDate(2027, 1, 5));
        const std::optional<BikEntry> treasury = findBik(s.store(), QStringLiteral("004525988"));
        QVERIFY(treasury);
        QCOMPARE(treasury->name, QStringLiteral("ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ"));
        QCOMPARE(treasury->account, QStringLiteral("40102810545370000003"));
        QCOMPARE(treasury->city(), QStringLiteral("г. Москва"));
        const std::optional<BikEntry> closed = findBik(s.store(), QStringLiteral("044525999"));
        QVERIFY(closed && closed->closed());
        QCOMPARE(closed->dateOut, QDate(2026, 10, 1));
        QCOMPARE(findBik(s.store(), QStringLiteral("044525000"))->account, QString());
    }

    // A file that cannot be read whole is refused with its cause, and the
    // directory imported before stays as it was, every row.
    void damagedFileKeepsThePreviousImport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("XML cut short") << QStringLiteral("cut") << QStringLiteral("файл оборван");
        QTest::newRow("damaged archive")
            << QStringLiteral("damaged zip") << QStringLiteral("Файл не читается до конца: архив поврежден.");
        QTest::newRow("archive without XML")
            << QStringLiteral("zip without xml") << QStringLiteral("нет файла .xml");
        QTest::newRow("a БИК twice") << QStringLiteral("twice")
                                     << QStringLiteral("БИК 044525225 встречается в файле дважды.");
        QTest::newRow("a name longer than its column")
            << QStringLiteral("long")
            << QStringLiteral("У БИК 044525225 значение name_p длиннее 160 знаков.");
        QTest::newRow("a text file") << QStringLiteral("text") << QStringLiteral("нарушена разметка XML");
    }
    void damagedFileKeepsThePreviousImport() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        CommandSession s;
        importDirectory(s);
        const QStringList before = directoryRows(s.store());
        const QString file = path(QStringLiteral("damaged-") + QString(kind).replace(QLatin1Char(' '), '-'));
        const QByteArray whole = ed807Bytes();
        if (kind == QLatin1String("cut")) {
            writeFile(file, whole.left(whole.size() * 2 / 3));
        } else if (kind == QLatin1String("damaged zip")) {
            writeZip(file, QStringLiteral("ed807.xml"), whole);
            QFile zip(file);
            QVERIFY(zip.open(QIODevice::ReadWrite));
            QByteArray bytes = zip.readAll();
            for (int i = 200; i < 260; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
            zip.seek(0);
            zip.write(bytes);
        } else if (kind == QLatin1String("zip without xml")) {
            writeZip(file, QStringLiteral("readme.txt"), QByteArray("справочник"));
        } else if (kind == QLatin1String("twice")) {
            const QString text = ed807Text();
            const qsizetype from = text.indexOf(QStringLiteral("<BICDirectoryEntry"));
            const qsizetype to = text.indexOf(QStringLiteral("</BICDirectoryEntry>")) + 20;
            writeFile(file, encoded(QString(text).insert(text.indexOf(QStringLiteral("</ED807>")),
                                                         text.mid(from, to - from)),
                                    QStringLiteral("windows-1251")));
        } else if (kind == QLatin1String("long")) {
            writeFile(file,
                      encoded(ed807Text().replace(QStringLiteral("NameP=\"ПАО СБЕРБАНК\""),
                                                  QStringLiteral("NameP=\"%1\"").arg(QString(161, u'Б'))),
                              QStringLiteral("windows-1251")));
        } else {
            writeFile(file, QByteArray("БИК;Наименование\n044525225;ПАО СБЕРБАНК\n"));
        }
        s.port.onOpen(file);
        importBikDirectory(s.store(), s.port);
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(s.port.messages[0].icon, MsgIcon::Critical);
        const QString text = s.port.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Справочник БИК не загружен из файла %1.").arg(file)),
                 qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY2(text.endsWith(kKept), qPrintable(text));
        QCOMPARE(directoryRows(s.store()), before);
        QCOMPARE(bikDirectoryState(s.store()).date, QDate(2027, 1, 5));
    }

    // The progress's stop rolls the import back: the database keeps what it had.
    void stoppedImportKeepsWhatWasThere() {
        CommandSession s;
        const QString file = path(QStringLiteral("stopped.xml"));
        writeFile(file, ed807Bytes());
        s.port.onOpen(file);
        s.port.stopProgressAt(1);
        importBikDirectory(s.store(), s.port);
        QCOMPARE(s.port.messageTexts(),
                 QStringList{QStringLiteral("Загрузка справочника БИК остановлена.\n\n"
                                            "Справочник БИК в базе данных по-прежнему пуст.")});
        QCOMPARE(s.store().count(QStringLiteral("bik_directory")), 0);
        QVERIFY(bikDirectoryState(s.store()).empty());
    }

    // A directory without BusinessDay is of its EDDate; the count is said in words.
    void oneEntryOfItsEdDate() {
        CommandSession s;
        const QString file = path(QStringLiteral("one.xml"));
        writeFile(file, QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<ED807 xmlns="urn:cbr-ru:ed:v2.0" EDDate="2027-01-04"><BICDirectoryEntry BIC="044525225">
<ParticipantInfo NameP="ПАО СБЕРБАНК" Tnp="г" Nnp="Москва"/></BICDirectoryEntry></ED807>)"));
        s.port.onOpen(file);
        importBikDirectory(s.store(), s.port);
        QCOMPARE(s.port.messageTexts(),
                 QStringList{QStringLiteral("Справочник БИК загружен: 1 запись от 04.01.2027.\n\n"
                                            "Банки справочников банков налогоплательщика и получателя с ним "
                                            "совпадают.")});
    }

    // Cancelling the file dialog changes nothing and says nothing.
    void cancelledChoiceDoesNothing() {
        CommandSession s;
        importDirectory(s);
        const QStringList before = directoryRows(s.store());
        s.port.onOpen(std::nullopt);
        importBikDirectory(s.store(), s.port);
        QVERIFY(s.port.messages.isEmpty());
        QVERIFY(s.port.progresses.isEmpty());
        QCOMPARE(directoryRows(s.store()), before);
    }

    // A БИК typed and left fills the empty fields from the directory: a bank
    // with its correspondent account, the Treasury's office with its ЕКС, an
    // institution of the Bank of Russia with no account. Saved without a
    // warning, as filled.
    void bikFillsTheBankFromTheDirectory_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("bik");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("account");
        QTest::newRow("a bank, payer's book") << "BANK"
                                              << "044525225"
                                              << "ПАО СБЕРБАНК"
                                              << "ПАО СБЕРБАНК г. Москва"
                                              << "30101810400000000225";
        QTest::newRow("a bank, recipient's book") << "BANK_POLUCH"
                                                  << "044525593"
                                                  << "АО «АЛЬФА-БАНК»"
                                                  << "АО «АЛЬФА-БАНК» г. Москва"
                                                  << "30101810200000000593";
        QTest::newRow("the Treasury's office with its ЕКС")
            << "BANK_POLUCH"
            << "004525988"
            << "ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ"
            << "ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ г. Москва"
            << "40102810545370000003";
        QTest::newRow("an institution of the Bank of Russia") << "BANK_POLUCH"
                                                              << "044525000"
                                                              << "ГУ БАНКА РОССИИ ПО ЦФО"
                                                              << "ГУ БАНКА РОССИИ ПО ЦФО г. Москва 35"
                                                              << "";
    }
    void bikFillsTheBankFromTheDirectory() {
        QFETCH(QString, token);
        QFETCH(QString, bik);
        QFETCH(QString, name);
        QFETCH(QString, fullName);
        QFETCH(QString, account);
        CommandSession s;
        importDirectory(s);
        s.open(token);
        QStringList shown;
        s.port.onDialog([&](QDialog& d) {
            fillControls(d, {"edtInn=7707083893", "edtKpp=773601001"});
            typeBik(d, bik);
            shown = {controlValue(d, "edtNaimk"), controlValue(d, "edtNaimk_p"), controlValue(d, "edtSchet")};
            d.accept();
        });
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(shown, (QStringList{name, fullName, account}));
        QCOMPARE(s.port.messageTexts(), QStringList{});
        const QList<Record> rows = s.store().walk(QLatin1String(tableOf(token)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].trimmed(QStringLiteral("name_bank")), name);
        QCOMPARE(rows[0].trimmed(QStringLiteral("name_bank_p")), fullName);
        QCOMPARE(rows[0].trimmed(QStringLiteral("korschet")), account);
    }

    // What the bookkeeper typed is kept unless the question is answered
    // Yes; a field left empty is filled either way, and one that agrees is
    // not asked about.
    void typedValuesAreReplacedOnlyWhenAsked_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("No keeps what was typed") << false;
        QTest::newRow("Yes takes the directory's") << true;
    }
    void typedValuesAreReplacedOnlyWhenAsked() {
        QFETCH(bool, replace);
        CommandSession s;
        importDirectory(s);
        s.open(QStringLiteral("BANK"));
        QStringList shown;
        s.port.answer(replace ? MsgButton::Yes : MsgButton::No);
        s.port.onDialog([&](QDialog& d) {
            fillControls(d, {"edtNaimk=Мой банк", "edtSchet=30101810400000000225"});
            typeBik(d, QStringLiteral("044525225"));
            // Left again with the same БИК: not asked twice.
            typeBik(d, QStringLiteral("044525225"));
            shown = {controlValue(d, "edtNaimk"), controlValue(d, "edtNaimk_p"), controlValue(d, "edtSchet")};
            d.reject();
        });
        CommandContext ctx = s.context(QStringLiteral("BANK"));
        addReferenceRecord(ctx);
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(s.port.messages[0].text,
                 QStringLiteral("В справочнике БИК от 05.01.2027 у БИК 044525225 другие сведения:\n\n"
                                "- КРАТКОЕ НАИМЕНОВАНИЕ: «ПАО СБЕРБАНК» вместо «Мой банк»\n\n"
                                "Заменить введенное сведениями справочника?"));
        QCOMPARE(s.port.messages[0].defaultButton, MsgButton::No);
        QCOMPARE(shown, (QStringList{replace ? QStringLiteral("ПАО СБЕРБАНК") : QStringLiteral("Мой банк"),
                                     QStringLiteral("ПАО СБЕРБАНК г. Москва"),
                                     QStringLiteral("30101810400000000225")}));
    }

    // An existing bank opened for editing is not looked up while its БИК
    // stays: nothing is asked, nothing changes.
    void editingWithTheSameBikAsksNothing() {
        CommandSession s;
        fillBooks(s.db);
        importDirectory(s);
        BrowseCursor& cursor = s.open(QStringLiteral("BANK"));
        Q_UNUSED(cursor);
        const QStringList before = tableSnapshot(s.store(), QStringLiteral("bank"));
        s.port.onDialog([](QDialog& d) {
            Q_EMIT d.findChild<MaskedEdit*>(QStringLiteral("edtBik"))->editingFinished();
            d.reject();
        });
        CommandContext ctx = s.context(QStringLiteral("BANK"));
        editReferenceRecord(ctx);
        QCOMPARE(s.port.messageTexts(), QStringList{});
        QCOMPARE(tableSnapshot(s.store(), QStringLiteral("bank")), before);
    }

    // The save warns of a БИК the directory does not have or has closed, and
    // of a correspondent account that is not the directory's, each with its
    // reason, in the requisite warning (No, the default, keeps the dialog
    // open and stores nothing; Yes saves as typed).
    void requisitesWarnAgainstTheDirectory_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("bik");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("saved");
        QTest::newRow("absent, saved anyway")
            << "BANK"
            << "044525111"
            << "30101810200000000111"
            << "- БИК 044525111: НЕТ В СПРАВОЧНИКЕ БИК ОТ 05.01.2027" << true;
        QTest::newRow("closed, not saved")
            << "BANK_POLUCH"
            << "044525999"
            << "30101810600000000999"
            << "- БИК 044525999: ИСКЛЮЧЕН ИЗ СПРАВОЧНИКА БИК С 01.10.2026" << false;
        QTest::newRow("closed, saved anyway")
            << "BANK"
            << "044525999"
            << ""
            << "- БИК 044525999: ИСКЛЮЧЕН ИЗ СПРАВОЧНИКА БИК С 01.10.2026" << true;
        QTest::newRow("another account")
            << "BANK_POLUCH"
            << "044525593"
            << "30101810000000000777"
            << "- КОРРЕСПОНДЕНТСКИЙ СЧЕТ 30101810000000000777: В СПРАВОЧНИКЕ БИК ОТ 05.01.2027 СЧЕТ "
               "30101810200000000593"
            << false;
        QTest::newRow("an account where the directory has none")
            << "BANK_POLUCH"
            << "044525000"
            << "30101810400000000500"
            << "- КОРРЕСПОНДЕНТСКИЙ СЧЕТ 30101810400000000500: В СПРАВОЧНИКЕ БИК ОТ 05.01.2027 У БИК "
               "044525000 НЕТ КОРРЕСПОНДЕНТСКОГО СЧЕТА"
            << true;
    }
    void requisitesWarnAgainstTheDirectory() {
        QFETCH(QString, token);
        QFETCH(QString, bik);
        QFETCH(QString, account);
        QFETCH(QString, line);
        QFETCH(bool, saved);
        CommandSession s;
        importDirectory(s);
        s.open(token);
        s.port.answer(saved ? MsgButton::Yes : MsgButton::No);
        s.port.onDialog([&](QDialog& d) {
            fillControls(d, {"edtNaimk=Банк", "edtNaimk_p=Банк г. Москва", "edtInn=7707083893",
                             "edtKpp=773601001", "edtBik=" + bik, "edtSchet=" + account});
            d.accept();
            if (d.isVisible() || !saved)
                d.reject();
        });
        CommandContext ctx = s.context(token);
        addReferenceRecord(ctx);
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(
            s.port.messages[0].text,
            QStringLiteral("БАНК МОЖЕТ НЕ ПРИНЯТЬ ПЛАТЕЖ С ЭТИМИ РЕКВИЗИТАМИ:\n\n%1\n\nСОХРАНИТЬ ВСЕ РАВНО?")
                .arg(line));
        QCOMPARE(s.port.messages[0].defaultButton, MsgButton::No);
        QCOMPARE(s.store().count(QLatin1String(tableOf(token))), saved ? 1 : 0);
    }

    // Without a directory the dialogs fill nothing and warn of nothing new.
    void withoutDirectoryEverythingIsAsBefore() {
        CommandSession s;
        s.open(QStringLiteral("BANK_POLUCH"));
        QStringList shown;
        s.port.onDialog([&](QDialog& d) {
            fillControls(d, {"edtInn=7707083893", "edtKpp=773601001"});
            typeBik(d, QStringLiteral("044525225"));
            shown = {controlValue(d, "edtNaimk"), controlValue(d, "edtNaimk_p"), controlValue(d, "edtSchet")};
            fillControls(d, {"edtNaimk=Банк", "edtNaimk_p=Банк г. Москва", "edtSchet=30101810400000000225"});
            d.accept();
        });
        CommandContext ctx = s.context(QStringLiteral("BANK_POLUCH"));
        addReferenceRecord(ctx);
        QCOMPARE(shown, (QStringList{QString(), QString(), QString()}));
        QCOMPARE(s.port.messageTexts(), QStringList{});
        QCOMPARE(s.store().count(QStringLiteral("bank_poluch")), 1);
    }
};

QTEST_MAIN(TestBikDirectoryCommand)
#include "test_bik_directory_command.moc"
