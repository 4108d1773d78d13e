// The strict readers of the PDF files the tests write are judges only while
// they refuse what a lenient reader lets pass: a file of the engine passes
// them, and each of the faults below, made in a copy of it, is refused.

#include "output/document_engine.h"
#include "output/document_printer.h"
#include "tests/fixtures/file_contents.h"
#include "tests/fixtures/pdf_gates.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace tarvena;
using namespace tarvena::test;

namespace {

const QString kPrintTemplate = QStringLiteral(TARVENA_DIST_DIR "/Platej1.svg");

FieldValues order(const QString& amountInWords) {
    return {{"N_plat", "125"},
            {"Data_plat", "15.03.2026"},
            {"Summa", "1500="},
            {"Payer_name", "ООО «Ёлочка», г. Йошкар-Ола"},
            {"Nazn_plat", "Оплата по счёту № 15 от 01.03.2026"},
            {"Sum_prop", amountInWords}};
}

// Changes the bytes of a PDF file; false when the file is not as expected.
using Damage = std::function<bool(QByteArray&)>;

// The number after `key` (a line of its own) changed by `by`.
bool shiftNumberAfter(QByteArray& pdf, const QByteArray& key, int by) {
    const qsizetype at = pdf.lastIndexOf(key);
    if (at < 0)
        return false;
    const qsizetype start = at + key.size();
    qsizetype end = start;
    while (end < pdf.size() && pdf.at(end) >= '0' && pdf.at(end) <= '9')
        ++end;
    if (end == start)
        return false;
    const QByteArray shifted = QByteArray::number(pdf.mid(start, end - start).toLongLong() + by);
    pdf.replace(start, end - start, shifted.rightJustified(end - start, '0'));
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestPdfGates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void engineFilePasses();
    void faultsAreRefused_data();
    void faultsAreRefused();
};

void TestPdfGates::engineFilePasses() {
    QTemporaryDir dir;
    const Document document =
        Document::fromTemplate(kPrintTemplate, order(QStringLiteral(" одна тысяча пятьсот рублей")));
    CupsDocumentPrinter().savePdf(document, dir.filePath("order.pdf"));
    QCOMPARE(pdfGateFaults(dir.filePath("order.pdf"), {document}), QString());
}

void TestPdfGates::faultsAreRefused_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("written"); // the amount in words of the file; the document's is «рублей»
    QTest::addColumn<int>("pages");       // documents compared with
    QTest::addColumn<QString>("found");   // in what the gates say
    const QString amount = QStringLiteral(" одна тысяча пятьсот рублей");
    const Damage none = [](QByteArray&) { return true; };
    QTest::newRow("an object's offset in the cross-reference table one byte off")
        << Damage([](QByteArray& pdf) { return shiftNumberAfter(pdf, "65535 f \n", 1); }) << amount << 1
        << "qpdf --check";
    QTest::newRow("startxref short of the table")
        << Damage([](QByteArray& pdf) { return shiftNumberAfter(pdf, "startxref\n", -7); }) << amount << 1
        << "qpdf --check";
    QTest::newRow("a compressed stream damaged") << Damage([](QByteArray& pdf) {
        const qsizetype at = pdf.indexOf("stream\n");
        if (at < 0)
            return false;
        for (qsizetype i = at + 20; i < at + 40; ++i)
            pdf[i] = char(pdf.at(i) ^ 0x5A);
        return true;
    }) << amount << 1 << "mutool draw";
    // What a font subset that drops the parts of composite glyphs prints: the
    // breve of «й» gone.
    QTest::newRow("«рублеи» on the page where «рублей» is due")
        << none << QStringLiteral(" одна тысяча пятьсот рублеи") << 1 << "differs from the engine's painting";
    QTest::newRow("a page fewer than the documents") << none << amount << 2 << "1 pages, 2 expected";
}

void TestPdfGates::faultsAreRefused() {
    QFETCH(Damage, damage);
    QFETCH(QString, written);
    QFETCH(int, pages);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    const Document due =
        Document::fromTemplate(kPrintTemplate, order(QStringLiteral(" одна тысяча пятьсот рублей")));
    CupsDocumentPrinter().savePdf(due.withValues(order(written)), pdf);
    QByteArray bytes = fileBytes(pdf);
    QVERIFY(damage(bytes));
    writeFile(pdf, bytes);
    const QString faults = pdfGateFaults(pdf, QList<Document>(pages, due));
    QVERIFY2(faults.contains(found), qPrintable(faults));
}

QTEST_MAIN(TestPdfGates)
#include "test_pdf_gates.moc"
