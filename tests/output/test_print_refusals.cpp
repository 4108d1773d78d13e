#include "output/document_printer.h"

#include <QTest>

#include <cups/ipp.h>

using namespace tarvena;

// What the user reads when the print server refuses or breaks off a job:
// the printer, the cause in words and what to do, never a bare status code.
class TestPrintRefusals : public QObject {
    Q_OBJECT
private slots:
    void saysTheCauseAndWhatToDo_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("todo");
        QTest::newRow("internal error or a broken connection mid-job")
            << int(IPP_STATUS_ERROR_INTERNAL)
            << QStringLiteral("Сервер печати прервал задание для принтера «Бухгалтерия»: на нём произошла "
                              "внутренняя ошибка или оборвалась связь с ним. Задание отменено")
            << QStringLiteral("sudo systemctl restart cups");
        QTest::newRow("the printer's fault")
            << int(IPP_STATUS_ERROR_DEVICE)
            << QStringLiteral("Принтер «Бухгалтерия» сообщил серверу печати о "
                              "неисправности")
            << QStringLiteral("есть бумага");
        QTest::newRow("temporary") << int(IPP_STATUS_ERROR_TEMPORARY)
                                   << QStringLiteral("временно не смог принять задание")
                                   << QStringLiteral("подождите минуту");
        QTest::newRow("timeout") << int(IPP_STATUS_ERROR_TIMEOUT) << QStringLiteral("временно не смог")
                                 << QStringLiteral("подождите минуту");
        QTest::newRow("printer deactivated")
            << int(IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED) << QStringLiteral("выключен на сервере печати")
            << QStringLiteral("cupsenable");
        QTest::newRow("printer gone")
            << int(IPP_STATUS_ERROR_GONE) << QStringLiteral("удалён с сервера печати")
            << QStringLiteral("выберите другой принтер");
        QTest::newRow("job cancelled")
            << int(IPP_STATUS_ERROR_JOB_CANCELED) << QStringLiteral("отменено на сервере печати")
            << QStringLiteral("напечатайте их снова");
        QTest::newRow("too many jobs")
            << int(IPP_STATUS_ERROR_TOO_MANY_JOBS) << QStringLiteral("слишком много заданий")
            << QStringLiteral("дождитесь");
        QTest::newRow("too large") << int(IPP_STATUS_ERROR_REQUEST_ENTITY) << QStringLiteral("слишком велико")
                                   << QStringLiteral("частями");
        QTest::newRow("refused settings")
            << int(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES) << QStringLiteral("с его настройками")
            << QStringLiteral("проверьте настройки принтера");
        QTest::newRow("not possible")
            << int(IPP_STATUS_ERROR_NOT_POSSIBLE) << QStringLiteral("с его настройками")
            << QStringLiteral("проверьте настройки принтера");
        QTest::newRow("a code of no name") << 0x0599 << QStringLiteral("не принял задание")
                                           << QStringLiteral("сообщите администратору код ответа сервера "
                                                             "печати: 0x0599");
    }
    void saysTheCauseAndWhatToDo() {
        QFETCH(int, code);
        QFETCH(QString, cause);
        QFETCH(QString, todo);
        const QString text = printServerRefusal(code, QStringLiteral("Бухгалтерия"));
        QVERIFY2(text.contains(QStringLiteral("«Бухгалтерия»")), qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        const qsizetype advice = text.indexOf(QStringLiteral("\nЧто делать: "));
        QVERIFY2(advice > 0 && text.indexOf(todo) > advice, qPrintable(text));
        // The code is no cause: only a code the program has no words for is quoted, after them.
        QCOMPARE(text.contains(QLatin1String("0x")), code == 0x0599);
    }
};

QTEST_GUILESS_MAIN(TestPrintRefusals)
#include "test_print_refusals.moc"
