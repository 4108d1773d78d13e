// Reading the bank's statement in the exchange format: both encodings as the
// header names them, both line ends, the account section's totals, damaged
// sections told and passed over, unknown keys kept.

#include "core/bank_statement.h"

#include <QStringEncoder>
#include <QtTest>

using namespace tarvena;

namespace {

// A statement of one account with two debited orders and one receipt.
QString statementText() {
    return QStringLiteral("1CClientBankExchange\n"
                          "ВерсияФормата=1.03\n"
                          "Кодировка=%1\n"
                          "Отправитель=Банк\n"
                          "ДатаНачала=01.03.2026\n"
                          "ДатаКонца=31.03.2026\n"
                          "РасчСчет=40702810938000012345\n"
                          "СекцияРасчСчет\n"
                          "ДатаНачала=01.03.2026\n"
                          "ДатаКонца=31.03.2026\n"
                          "РасчСчет=40702810938000012345\n"
                          "НачальныйОстаток=10000.00\n"
                          "ВсегоПоступило=500.5\n"
                          "ВсегоСписано=1750.00\n"
                          "КонечныйОстаток=8750.50\n"
                          "КонецРасчСчет\n"
                          "СекцияДокумент=Платежное поручение\n"
                          "Номер=125\n"
                          "Дата=15.03.2026\n"
                          "Сумма=1500.00\n"
                          "ПлательщикСчет=40702810938000012345\n"
                          "ДатаСписано=16.03.2026\n"
                          "НазначениеПлатежа=Налог на доходы физических лиц\n"
                          "КонецДокумента\n"
                          "СекцияДокумент=Платежное поручение\n"
                          "Номер=126\n"
                          "Дата=17.03.2026\n"
                          "Сумма=250\n"
                          "ПлательщикСчет=40702810938000012345\n"
                          "ДатаСписано=17.03.2026\n"
                          "КонецДокумента\n"
                          "СекцияДокумент=Платежное поручение\n"
                          "Номер=9\n"
                          "Дата=20.03.2026\n"
                          "Сумма=500,50\n"
                          "ПлательщикСчет=40702810100000000001\n"
                          "ПолучательСчет=40702810938000012345\n"
                          "ДатаПоступило=20.03.2026\n"
                          "КонецДокумента\n"
                          "КонецФайла\n");
}

QByteArray encoded(const QString& text, const char* codec, bool crlf) {
    QString t = text;
    if (crlf)
        t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QStringEncoder encoder(codec);
    return encoder.encode(t);
}

} // namespace

class TestBankStatement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEitherEncodingAndLineEnd_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("Windows, CR LF") << "Windows" << QByteArray("windows-1251") << true;
        QTest::newRow("Windows, LF") << "Windows" << QByteArray("windows-1251") << false;
        QTest::newRow("DOS, CR LF") << "DOS" << QByteArray("IBM866") << true;
        QTest::newRow("DOS, LF") << "DOS" << QByteArray("IBM866") << false;
    }
    void readsEitherEncodingAndLineEnd() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, codec);
        QFETCH(bool, crlf);
        const QByteArray bytes = encoded(statementText().arg(encoding), codec.constData(), crlf);
        QString error;
        const std::optional<BankStatement> s = readBankStatement(bytes, &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->encoding, encoding);
        QVERIFY2(s->damaged.isEmpty(), qPrintable(s->damaged.join(QLatin1Char('\n'))));
        QVERIFY(s->unknownKeys.isEmpty());
        QCOMPARE(s->accounts.size(), 1);
        const StatementAccount& a = s->accounts.constFirst();
        QCOMPARE(a.account, QStringLiteral("40702810938000012345"));
        QCOMPARE(a.from, QDate(2026, 3, 1));
        QCOMPARE(a.to, QDate(2026, 3, 31));
        QCOMPARE(a.opening, std::optional<qint64>(1000000));
        QCOMPARE(a.received, std::optional<qint64>(50050));
        QCOMPARE(a.debited, std::optional<qint64>(175000));
        QCOMPARE(a.closing, std::optional<qint64>(875050));
        QCOMPARE(s->documents.size(), 3);
        const StatementDocument& first = s->documents.constFirst();
        QCOMPARE(first.kind, QStringLiteral("Платежное поручение"));
        QCOMPARE(first.line, 17);
        QCOMPARE(first.value(QStringLiteral("Номер")), QStringLiteral("125"));
        QCOMPARE(first.value(QStringLiteral("ДатаСписано")), QStringLiteral("16.03.2026"));
        QCOMPARE(first.value(QStringLiteral("НазначениеПлатежа")),
                 QStringLiteral("Налог на доходы физических лиц"));
        QCOMPARE(s->documents.at(2).value(QStringLiteral("ДатаПоступило")), QStringLiteral("20.03.2026"));
        QVERIFY(s->header.contains({QStringLiteral("Отправитель"), QStringLiteral("Банк")}));
    }

    // A damaged place is told with its line; the documents around it are read.
    void damagedPlacesAreToldAndPassedOver_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("documents");
        QTest::addColumn<QString>("told");
        QTest::newRow("a document without its end")
            << "ДатаСписано=16.03.2026\nНазначениеПлатежа=Налог на доходы физических лиц\nКонецДокумента\n"
            << "ДатаСписано=16.03.2026\n"
            << 2 << "строка 17: документ N 125 без строки «КонецДокумента» (до строки 23): не загружен";
        QTest::newRow("a bad amount")
            << "Сумма=1500.00\n"
            << "Сумма=1 500-00\n"
            << 2 << "строка 17: сумма «1 500-00» документа N 125 не является суммой";
        QTest::newRow("three decimals")
            << "Сумма=1500.00\n"
            << "Сумма=1500.001\n"
            << 2 << "строка 17: сумма «1500.001» документа N 125 не является суммой";
        QTest::newRow("a bad debit date")
            << "ДатаСписано=16.03.2026\n"
            << "ДатаСписано=32.03.2026\n"
            << 2 << "строка 17: ДатаСписано «32.03.2026» документа N 125 не является датой";
        QTest::newRow("a bad total") << "ВсегоСписано=1750.00\n"
                                     << "ВсегоСписано=много\n"
                                     << 3 << "строка 8: ВсегоСписано «много» не является суммой";
        QTest::newRow("the file cut short")
            << "КонецФайла\n"
            << "" << 3 << "строка 40: файл обрывается: нет строки «КонецФайла»";
        QTest::newRow("the last document cut short")
            << "ДатаПоступило=20.03.2026\nКонецДокумента\nКонецФайла\n"
            << "ДатаПоступило=20.03.2026\nКонецФайла\n"
            << 2 << "строка 32: документ N 9 без строки «КонецДокумента» (до строки 39): не загружен";
        QTest::newRow("an end outside its section") << "КонецРасчСчет\nСекцияДокумент"
                                                    << "КонецРасчСчет\nКонецРасчСчет\nСекцияДокумент" << 3
                                                    << "строка 17: строка «КонецРасчСчет» вне своего раздела";
    }
    void damagedPlacesAreToldAndPassedOver() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, documents);
        QFETCH(QString, told);
        QString text = statementText().arg(QStringLiteral("Windows"));
        QVERIFY2(text.contains(from), qPrintable(from));
        text.replace(text.indexOf(from), from.size(), to);
        QString error;
        const std::optional<BankStatement> s = readBankStatement(encoded(text, "windows-1251", true), &error);
        QVERIFY2(s, qPrintable(error));
        QVERIFY2(s->damaged.contains(told), qPrintable(s->damaged.join(QLatin1Char('\n'))));
        QCOMPARE(s->damaged.size(), 1);
        QCOMPARE(s->documents.size(), documents);
    }

    void unknownKeysAreKept() {
        QString text = statementText().arg(QStringLiteral("Windows"));
        text.replace(
            QStringLiteral("ДатаСписано=16.03.2026\n"),
            QStringLiteral("ДатаСписано=16.03.2026\nКодБанкаОсобый=77\nКодБанкаОсобый=78\nЕщеКлюч=\n"));
        QString error;
        const std::optional<BankStatement> s =
            readBankStatement(encoded(text, "windows-1251", false), &error);
        QVERIFY2(s, qPrintable(error));
        QVERIFY(s->damaged.isEmpty());
        QCOMPARE(s->unknownKeys, (QStringList{QStringLiteral("КодБанкаОсобый"), QStringLiteral("ЕщеКлюч")}));
        QCOMPARE(s->documents.size(), 3);
        QCOMPARE(s->documents.constFirst().value(QStringLiteral("КодБанкаОсобый")), QStringLiteral("77"));
        QCOMPARE(s->documents.constFirst().fields.size(), 9);
    }

    void notAStatementIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("another first line")
            << encoded(QStringLiteral("Выписка\nКонецФайла\n"), "windows-1251", true)
            << "Это не файл обмена с банком: его первая строка не «1CClientBankExchange».";
        QTest::newRow("an empty file")
            << QByteArray() << "Это не файл обмена с банком: его первая строка не «1CClientBankExchange».";
        QTest::newRow("an encoding without a reading")
            << encoded(statementText().arg(QStringLiteral("UTF-16")), "windows-1251", true)
            << "Файл в кодировке «UTF-16»: читаются кодировки Windows и DOS.";
    }
    void notAStatementIsRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QString told;
        QVERIFY(!readBankStatement(bytes, &told));
        QCOMPARE(told, error);
    }

    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("kopecks");
        QTest::newRow("two decimals") << "1500.25" << qint64(150025);
        QTest::newRow("one decimal") << "0.5" << qint64(50);
        QTest::newRow("whole") << "250" << qint64(25000);
        QTest::newRow("comma") << "12,07" << qint64(1207);
        QTest::newRow("blanks around") << " 3.00 " << qint64(300);
        QTest::newRow("negative") << "-3.00" << qint64(-1);
        QTest::newRow("letters") << "12р" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("a blank inside") << "1 500.00" << qint64(-1);
    }
    void amounts() {
        QFETCH(QString, text);
        QFETCH(qint64, kopecks);
        QCOMPARE(statementAmount(text).value_or(-1), kopecks);
    }
};

QTEST_GUILESS_MAIN(TestBankStatement)
#include "test_bank_statement.moc"
