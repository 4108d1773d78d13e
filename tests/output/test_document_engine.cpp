// The document engine over the two templates of form 0401060: the fields the
// templates carry, the failures it reports, and, on a PDF written by the
// engine, where each value lands.

#include "core/error.h"
#include "output/document_engine.h"
#include "output/document_printer.h"
#include "tests/fixtures/pdf_gates.h"
#include "tests/output/output_fixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// TARVENA_DIST_DIR must expand to a string literal, since it is joined to the file name at compile
// time. The print template is also read as text by two tests, which build altered copies of it in
// a temporary folder.
const QString kPrintTemplate = QStringLiteral(TARVENA_DIST_DIR "/Platej1.svg");
const QString kPreviewTemplate = QStringLiteral(TARVENA_DIST_DIR "/Platej.svg");

// The origin and unit are those toPoints() gives for a field's box, so words and boxes can be
// compared without flipping the y axis.
struct Word {
    QRectF box; // points, from the page's top left corner
    QString text;
};

// The tool's standard output; empty when it failed (its failure is shown as a warning).
// A word printed outside the box it belongs to, for a failure message.
QString outsideItsBox(const Word& word, const QRectF& box) {
    return QStringLiteral("«%1» at %2,%3-%4,%5 outside its box %6,%7-%8,%9")
        .arg(word.text)
        .arg(word.box.left())
        .arg(word.box.top())
        .arg(word.box.right())
        .arg(word.box.bottom())
        .arg(box.left())
        .arg(box.top())
        .arg(box.right())
        .arg(box.bottom());
}

QString runTool(const QString& program, const QStringList& args) {
    const CommandResult result = runCommand(program, args);
    return result.ok() ? result.output() : QString();
}

// Undoes the escaping pdftotext applies to the words in its -bbox output, so that they can be
// compared with the plain field values.
QString unescape(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to come last. The escaped form of the literal text "&lt;" is "&amp;lt;":
    // replacing the ampersand first would make "&lt;" of it and then "<", while this order stops
    // at "&lt;".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The words of a PDF with their boxes (pdftotext -bbox).
QList<Word> pdfWords(const QString& pdf) {
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Four captures for the corners and one for the text. The text can be matched up to the next
    // "<" because a "<" inside a word arrives escaped.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    // The words keep the order of the tool's output, on which checkValuesInBoxes() relies when it
    // joins them back into a value.
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({QRectF(topLeft, bottomRight), unescape(m.captured(5))});
    }
    return words;
}

// Field boxes are in millimetres, PDF coordinates in points of 1/72 inch. With 25.4 mm to the
// inch, a width of 210 mm becomes 210 * 72 / 25.4, about 595.3 points.
QRectF toPoints(const QRectF& mm) {
    const qreal k = 72.0 / 25.4;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

// Removes line breaks as well as blanks, so a value compares equal however it was wrapped or
// padded.
QString withoutBlanks(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Values are padded as well as bare, so the layout has to cope with trailing blanks. N_plat must
// stay the first pair: pagesOfOneJob() changes the number through values[0]. There is no "Kod"
// here; tests that need box 22 append it.
FieldValues typicalOrder() {
    return {{"N_plat", "125"},
            {"Data_plat", "15.03.2026"},
            {"Vidpl", pad("ЭЛЕКТРОННО", 50)},
            {"Summa", "1500="},
            {"Payer_inn", pad("7701234567", 12)},
            {"Payer_kpp", "   0    "},
            {"Payer_name", pad("ООО Ромашка, г. Москва", 160) + " " + pad("(ИП)", 20)},
            {"N_schet", pad("40702810938000012345", 30)},
            {"Payer_bank", pad("ПАО Сбербанк г. Москва", 160)},
            {"Bik_bank", "044525225"},
            {"Korschet", pad("30101810400000000225", 30)},
            {"Poluch_inn", "7707329152"},
            {"Poluch_kpp", "770701001"},
            {"Poluch_name", pad("УФК по г. Москве (ИФНС России № 7 по г. Москве)", 160)},
            {"Schet_poluch", pad("03100643000000017300", 30)},
            {"Poluch_bank", pad("ГУ Банка России по ЦФО", 160)},
            {"Poluch_bik", "044583001"},
            {"Poluch_Korschet", pad("40102810545370000003", 30)},
            {"Vid_oper", "01"},
            {"Nazn_plat", pad("Налог на доходы физических лиц за март 2026 года", 210)},
            {"Sum_prop", " одна тысяча пятьсот рублей"},
            {"Name_ocher", "05"},
            {"Status", "01"},
            {"KBK", "18210102010011000110"},
            {"OKATO", "45286575000"},
            {"OsnPlat", "ТП"},
            {"NalPeriod", "МС.03.2026"},
            {"Ndocument", pad("123456789012345", 15)},
            {"DataDocument", "01.03.2026"},
            {"VidPlat", "НС"}};
}

// Works on its own copy and returns it, leaving the caller's list as it was. Only fields already
// in the list are changed: a name that is not there is skipped without notice, which is why "Kod"
// is appended and not passed through here.
FieldValues withValues(FieldValues values, const QList<QPair<QString, QString>>& changes) {
    for (const auto& [field, value] : changes)
        for (auto& pair : values)
            if (pair.first == field)
                pair.second = value;
    return values;
}

// A text of words of varied length, exactly `length` characters long.
QString wordsOfLength(int length, const QString& words) {
    QString text;
    while (text.size() < length)
        text += words + QLatin1Char(' ');
    // The loop overshoots and the cut brings the text back to the exact length. For 50 characters
    // of "ЭЛЕКТРОННО СРОЧНО" (17, or 18 with the blank) three rounds give 54, and the cut ends the
    // text in "СРО".
    text = text.left(length);
    // A cut that falls just after a word would leave a trailing blank, and the visible text would
    // be one character short of the length under test. A full stop takes its place.
    if (text.endsWith(QLatin1Char(' ')))
        text[length - 1] = QLatin1Char('.');
    return text;
}

} // namespace

class TestDocumentEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templatesCarryEveryField_data();
    void templatesCarryEveryField();
    void templateFailures_data();
    void templateFailures();
    void unwritableTarget_data();
    void unwritableTarget();
    void pagesOfOneJob();
    void valuesInsideTheirBoxes_data();
    void valuesInsideTheirBoxes();
    void everyKindOfGlyph_data();
    void everyKindOfGlyph();
    void codeOnOneLine_data();
    void codeOnOneLine();
    void drawingOfTheTemplate_data();
    void drawingOfTheTemplate();
    void realTextWithEmbeddedFonts();
    void savingAPdfLoadsNoPrintClient();
    void tooLongValueIsShrunkNotDropped();
    void valueBeyondItsBoxIsRefused();
    void charactersOfTheFont_data();
    void charactersOfTheFont();
    void windowsLineBreaksAreLineBreaks();
};

void TestDocumentEngine::templatesCarryEveryField_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("print template") << kPrintTemplate;
    QTest::newRow("preview template") << kPreviewTemplate;
}

void TestDocumentEngine::templatesCarryEveryField() {
    QFETCH(QString, path);
    FieldValues values = typicalOrder();
    // The sample order has no value for box 22, so one is added here to have that field among the
    // document's values.
    values.append({QStringLiteral("Kod"), QStringLiteral("0")});
    const Document document = Document::fromTemplate(path, values);
    const QRectF page(0, 0, Document::kPageWidthMm, Document::kPageHeightMm);
    // Within the form's width (x 20 to 200) and no two boxes overlapping.
    const QRectF form(19.9, 11.9, 180.2, 200);
    // Box 22 ("Kod") too, which today's rules of the tax fields fill.
    const QStringList names = formFieldNames() + QStringList{QStringLiteral("Kod")};
    // Each pair is compared in both directions. QRectF::intersects() is false for rectangles that
    // merely share an edge, so adjoining boxes pass and only a common area fails.
    for (const QString& name : names) {
        const QRectF box = document.fieldRect(name);
        QVERIFY2(!box.isEmpty() && form.contains(box), qPrintable(name));
        for (const QString& other : names)
            QVERIFY2(other == name || !box.intersects(document.fieldRect(other)),
                     qPrintable(name + " overlaps " + other));
    }
    // The boxes were checked against the form only; with the form inside the page, they are on the
    // page too.
    QVERIFY(page.contains(form));
}

void TestDocumentEngine::templateFailures_data() {
    QTest::addColumn<QString>("content"); // empty: no file at all
    QTest::addColumn<QString>("messagePart");
    QFile print(kPrintTemplate);
    QVERIFY(print.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(print.readAll());
    QTest::newRow("template file missing") << QString() << "Не найден шаблон документа";
    QTest::newRow("not an SVG file") << "Платежное поручение"
                                     << "не является рисунком SVG";
    // Renaming the id leaves a well-formed drawing in which just this one field cannot be found,
    // so the failure comes from the field check and not from reading the SVG.
    QString lacking = svg;
    lacking.replace(QLatin1String("id=\"OKATO\""), QLatin1String("id=\"OKATO_old\""));
    QTest::newRow("template lacks a field") << lacking << "нет поля «OKATO»";
}

void TestDocumentEngine::templateFailures() {
    QFETCH(QString, content);
    QFETCH(QString, messagePart);
    QTemporaryDir dir;
    const QString path = dir.filePath("Platej1.svg");
    // For the row with empty content nothing is written, and the path names a file that does not
    // exist.
    if (!content.isEmpty()) {
        // The file object ends with this block, which flushes and closes the file before
        // fromTemplate() reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }
    try {
        Document::fromTemplate(path, typicalOrder());
        // QFAIL records the failure and returns from the slot, so a call that throws nothing
        // cannot pass as a success.
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains(messagePart), qPrintable(e.text()));
        // The path is required in the message for a missing file and for a missing field, the
        // latter recognised by "поля" in the expected text. The row with a file that is not SVG is
        // checked for its message alone.
        if (content.isEmpty() || messagePart.contains("поля"))
            QVERIFY2(e.text().contains(path), qPrintable(e.text()));
    }
}

void TestDocumentEngine::unwritableTarget_data() {
    QTest::addColumn<QString>("target"); // below a temp folder holding a directory "dir" and a file "file"
    QTest::newRow("a directory stands at the path") << "dir";
    QTest::newRow("the folder is a file") << "file/order.pdf";
    QTest::newRow("the folder does not exist") << "none/order.pdf";
}

void TestDocumentEngine::unwritableTarget() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    // The directory and the empty file are the two obstacles the rows refer to; "none" is
    // deliberately not created.
    QVERIFY(QDir(dir.path()).mkdir("dir"));
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = dir.filePath(target);
    // The template and the values are good and the document is built outside the try block, so an
    // error caught below can only come from savePdf().
    const Document document = Document::fromTemplate(kPrintTemplate, typicalOrder());
    CupsDocumentPrinter printer;
    try {
        printer.savePdf(document, path);
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains("Не удалось записать файл") && e.text().contains(path),
                 qPrintable(e.text()));
    }
    // No regular file may be left at the target after the failure. In the first row the directory
    // itself still stands there, and isFile() is false for it.
    QVERIFY(!QFileInfo(path).isFile());
}

// One PDF of several documents: a page each, in order, each with its own values.
void TestDocumentEngine::pagesOfOneJob() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("job.pdf");
    const Document form = Document::fromTemplate(kPrintTemplate, {});
    QList<Document> documents;
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        PdfPages pages(file, QStringLiteral("Платежные поручения"));
        for (const char* number : {"901", "902", "903"}) {
            FieldValues values = typicalOrder();
            values[0].second = QString::fromLatin1(number);
            // Letters that only the last page has: the fonts embedded at the end carry them too.
            if (values[0].second == QLatin1String("903"))
                values = withValues(values, {{"Nazn_plat", "Щебень для Ёлкина; ЪЫЭЮЯ qjz"}});
            documents.append(form.withValues(values));
            pages.add(documents.last(), QStringLiteral("сбой"));
        }
        QCOMPARE(pages.count(), 3);
        QVERIFY(pages.finish());
    }
    QCOMPARE(pdfPages(pdf), 3);
    TARVENA_VERIFY_PDF(pdf, documents);
    for (int page = 1; page <= 3; ++page) {
        const QString text = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                      QString::number(page), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("90%1").arg(page)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ")));
        QCOMPARE(text.contains(QStringLiteral("Щебень для Ёлкина; ЪЫЭЮЯ qjz")), page == 3);
    }
}

void TestDocumentEngine::valuesInsideTheirBoxes_data() {
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<FieldValues>("values");
    const QString name160 = wordsOfLength(160, "Общество с ограниченной ответственностью «Ромашка-Север»");
    // Texts that fill the fields to their limits and force the engine to wrap or shrink them. The
    // payer's name is 160 characters, a blank and the padded "(ИП)", laid out as in
    // typicalOrder().
    const QList<QPair<QString, QString>> fullLengths{
        {"Payer_name", name160 + " " + pad("(ИП)", 20)},
        {"Payer_bank", wordsOfLength(160, "Публичное акционерное общество Сбербанк России, г. Москва")},
        {"Poluch_name",
         wordsOfLength(160, "Управление Федерального казначейства по г. Москве (ИФНС России № 7)")},
        {"Poluch_bank",
         wordsOfLength(160, "Главное управление Банка России по Центральному федеральному округу")},
        {"Nazn_plat",
         wordsOfLength(210, "Налог на доходы физических лиц за март 2026 года, НДС не облагается")},
        {"Vidpl", wordsOfLength(50, "ЭЛЕКТРОННО СРОЧНО")},
        {"Sum_prop", " девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот "
                     "девяносто девять тысяч девятьсот девяносто девять рублей 99 копеек"},
        {"Summa", "999999999999-99"}};
    // Characters with a meaning in XML. They must reach the page as themselves, neither lost nor
    // shown as entities.
    const QList<QPair<QString, QString>> markup{
        {"Payer_name", pad("ООО \"Ромашка\" & <Ко> «Север» 'Юг'", 160) + " " + pad("(ИП)", 20)},
        {"Poluch_name", "ИП <Иванов> & \"Сыновья\" «Заря»"},
        {"Nazn_plat", "Оплата по счёту № 5 & 6 <важно> \"срочно\" «НДС» 'без'"}};
    // Four rows for each of the two templates, eight in all.
    for (const auto& [label, path] :
         {qMakePair("print", kPrintTemplate), qMakePair("preview", kPreviewTemplate)}) {
        QTest::addRow("typical order, %s template", label) << path << typicalOrder();
        QTest::addRow("names and purpose at full length, %s template", label)
            << path << withValues(typicalOrder(), fullLengths);
        QTest::addRow("quotes, guillemets, & and <, %s template", label)
            << path << withValues(typicalOrder(), markup);
        // VidPlat is emptied, so the check also requires that no word lands in its box. The "Kod"
        // value is 16 + 9 = 25 characters without a blank, so there is no gap between words at
        // which to break it.
        FieldValues current = withValues(typicalOrder(), {{"VidPlat", ""}});
        current.append({QStringLiteral("Kod"), QStringLiteral("0123456789ABCDEF012345678")});
        QTest::addRow("a УИН of 25 characters in box 22, %s template", label) << path << current;
    }
}

// Each word of the PDF belongs to the field whose box holds its centre; every
// field's words, in order, give its value (pdftotext drops the blanks), and
// every word lies inside its box.
void checkValuesInBoxes(const QString& pdf, const Document& document, const FieldValues& values) {
    const QList<Word> words = pdfWords(pdf);
    QVERIFY(!words.isEmpty());
    const qreal tolerance = 0.5; // points
    QHash<QString, QString> printed;
    for (const Word& word : words) {
        for (const auto& [name, value] : values) {
            const QRectF box = toPoints(document.fieldRect(name));
            if (!box.contains(word.box.center()))
                continue;
            QVERIFY2(box.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(word.box),
                     qPrintable(name + QStringLiteral(": ") + outsideItsBox(word, box)));
            printed[name] += word.text;
        }
    }
    for (const auto& [name, value] : values) {
        QCOMPARE(printed.value(name), withoutBlanks(value));
        QVERIFY(document.fittedPointSize(name) >= Document::kMinPointSize);
    }
}

void TestDocumentEngine::valuesInsideTheirBoxes() {
    QFETCH(QString, templatePath);
    QFETCH(FieldValues, values);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    const Document document = Document::fromTemplate(templatePath, values);
    CupsDocumentPrinter().savePdf(document, pdf);
    QCOMPARE(pdfPages(pdf), 1);
    TARVENA_VERIFY_PDF(pdf, {document});
    checkValuesInBoxes(pdf, document, values);
}

void TestDocumentEngine::everyKindOfGlyph_data() {
    QTest::addColumn<QString>("templatePath");
    QTest::newRow("print template") << kPrintTemplate;
    QTest::newRow("preview template") << kPreviewTemplate;
}

// A page holding every kind of glyph the forms need: letters made of a base
// and a mark (й ё Й Ё, kept in the font's subset as parts of other glyphs),
// «№», guillemets, digits and Latin letters, in the values and the captions.
// The strict readers compare each glyph as the PDF draws it with the
// engine's own painting, which pdftotext never looks at.
void TestDocumentEngine::everyKindOfGlyph() {
    QFETCH(QString, templatePath);
    FieldValues values = withValues(
        typicalOrder(),
        {{"Payer_name", "ООО «Йошкар-Олинский ёлочный завод», Ёлкин Й. Ё."},
         {"Payer_bank", "ПАО «Сбербанк» г. Йошкар-Ола, отделение № 8614"},
         {"Poluch_name", "УФК по Республике Марий Эл (Межрайонная ИФНС России № 1), л/с 04081234567"},
         {"Nazn_plat", "Оплата по счёту № 15 от 01.03.2026 за ёлки «Йольские», НДС не облагается. "
                       "Invoice INV-2026/03-qjz; ЁЖИК, ЙОД, ёмкость, йогурт: 0123456789"},
         {"Sum_prop", " одна тысяча пятьсот рублей 00 копеек"}});
    values.append({QStringLiteral("Kod"), QStringLiteral("18209965432109876543")});
    const Document document = Document::fromTemplate(templatePath, values);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    CupsDocumentPrinter().savePdf(document, pdf);
    TARVENA_VERIFY_PDF(pdf, {document});
    checkValuesInBoxes(pdf, document, values);
}

void TestDocumentEngine::codeOnOneLine_data() {
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("legible"); // at 6 pt or more, condensed to 70 % or less
    for (const auto& [label, path] :
         {qMakePair("print", kPrintTemplate), qMakePair("preview", kPreviewTemplate)}) {
        QTest::addRow("a УИН of 20 digits in box 22, %s template", label) << path << "Kod"
                                                                          << "18209965432109876543" << true;
        QTest::addRow("a УИН of 25 digits in box 22, %s template", label)
            << path << "Kod"
            << "0123456789012345678901234" << true;
        // Capitals are wider than digits: condensed further to stay in the box.
        QTest::addRow("a УИН of 25 capitals and digits in box 22, %s template", label)
            << path << "Kod"
            << "0123456789ABCDEF012345678" << false;
        QTest::addRow("a КБК of 20 digits, %s template", label) << path << "KBK"
                                                                << "18210102010011000110" << true;
        QTest::addRow("an account of 20 digits, %s template", label) << path << "Schet_poluch"
                                                                     << "03100643000000017300" << true;
        QTest::addRow("a document number of 15 characters, %s template", label) << path << "Ndocument"
                                                                                << "ЖШЩ-ФЮ/012-4567" << true;
    }
}

// A code is never broken across lines: the rendered page shows it as one
// word on one line inside its box, and its ink (the page with it less the
// page without it) lies inside the box, no taller than a line.
void TestDocumentEngine::codeOnOneLine() {
    QFETCH(QString, templatePath);
    QFETCH(QString, field);
    QFETCH(QString, code);
    QFETCH(bool, legible);
    FieldValues values = withValues(typicalOrder(), {{"VidPlat", ""}});
    values.append({QStringLiteral("Kod"), QStringLiteral("0")});
    values = withValues(values, {{field, code}});
    const Document document = Document::fromTemplate(templatePath, values);
    const Document without = document.withValues(withValues(values, {{field, ""}}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf"), bare = dir.filePath("without.pdf");
    CupsDocumentPrinter().savePdf(document, pdf);
    CupsDocumentPrinter().savePdf(without, bare);
    TARVENA_VERIFY_PDF(pdf, {document});
    TARVENA_VERIFY_PDF(bare, {without});

    QVERIFY(document.fittedPointSize(field) >= Document::kMinPointSize);
    if (legible)
        QVERIFY2(document.fittedScale(field) >= Document::kMinCodeScale,
                 qPrintable(QString::number(document.fittedScale(field))));
    const QRectF box = toPoints(document.fieldRect(field));
    QStringList inBox;
    for (const Word& word : pdfWords(pdf)) {
        if (!box.contains(word.box.center()))
            continue;
        inBox << word.text;
        QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box), qPrintable(outsideItsBox(word, box)));
    }
    QCOMPARE(inBox, QStringList{code});

    const QList<QImage> with = renderedPages(pdf), bareImage = renderedPages(bare);
    QCOMPARE(with.size(), 1);
    QCOMPARE(bareImage.size(), 1);
    QRect ink;
    for (int y = 0; y < with[0].height(); ++y)
        for (int x = 0; x < with[0].width(); ++x)
            if (qAbs(with[0].constScanLine(y)[x] - bareImage[0].constScanLine(y)[x]) > 128)
                ink |= QRect(x, y, 1, 1);
    const qreal pixelsPerMm = kGateDpi / 25.4;
    const QRectF boxMm = document.fieldRect(field);
    const QRect boxPixels = QRectF(boxMm.topLeft() * pixelsPerMm, boxMm.size() * pixelsPerMm).toAlignedRect();
    QVERIFY(!ink.isEmpty());
    QVERIFY2(boxPixels.adjusted(-1, -1, 1, 1).contains(ink),
             qPrintable(QStringLiteral("ink %1,%2 %3x%4, box %5,%6 %7x%8")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(boxPixels.x())
                            .arg(boxPixels.y())
                            .arg(boxPixels.width())
                            .arg(boxPixels.height())));
    // One line: no taller than the font's size (a second line starts below it).
    const qreal sizePixels = document.fittedPointSize(field) * 25.4 / 72 * pixelsPerMm;
    QVERIFY2(ink.height() <= sizePixels,
             qPrintable(QStringLiteral("%1 > %2").arg(ink.height()).arg(sizePixels)));
}

void TestDocumentEngine::drawingOfTheTemplate_data() {
    QTest::addColumn<QString>("extra"); // SVG added to the print template
    QTest::addColumn<bool>("ownWriter");
    QTest::newRow("lines and rectangles: the engine's own PDF writer") << QString() << true;
    // The circle and the square of the next row are placed so that one probe serves both. The
    // circle's left edge is at 105 - 10 = 95 mm, at the height of its centre, 250 mm. The square's
    // left side is also at x = 95 mm and runs from 240 to 260 mm.
    QTest::newRow("a circle: Qt's PDF writer draws what the engine does not")
        << "<circle cx=\"105\" cy=\"250\" r=\"10\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>"
        << false;
    QTest::newRow("a transformed group: Qt's PDF writer")
        << "<g transform=\"translate(95,240)\"><rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" "
           "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/></g>"
        << false;
}

// The template's lines are drawn, and whatever else it draws, whichever PDF
// writer the template needs; the values land in their boxes either way.
void TestDocumentEngine::drawingOfTheTemplate() {
    QFETCH(QString, extra);
    QFETCH(bool, ownWriter);
    QTemporaryDir dir;
    QFile print(kPrintTemplate);
    QVERIFY(print.open(QIODevice::ReadOnly));
    QString svg = QString::fromUtf8(print.readAll());
    svg.replace(QLatin1String("</svg>"), extra + QLatin1String("\n</svg>"));
    const QString path = dir.filePath("Platej1.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(svg.toUtf8());
    file.close();

    const Document document = Document::fromTemplate(path, typicalOrder());
    QCOMPARE(document.drawsTemplateItself(), ownWriter);
    const QString pdf = dir.filePath("order.pdf");
    CupsDocumentPrinter().savePdf(document, pdf);
    TARVENA_VERIFY_PDF(pdf, {document});
    checkValuesInBoxes(pdf, document, typicalOrder());

    // At 10 pixels a millimetre: the form's line at y = 50 mm, and the extra
    // drawing's edge at x = 95 mm, y = 250 mm.
    QVERIFY(runTool("pdftoppm", {"-r", "254", "-png", "-singlefile", pdf, dir.filePath("page")}).isEmpty());
    const QImage page(dir.filePath("page.png"));
    QVERIFY2(qAbs(page.width() - 2100) <= 1 && qAbs(page.height() - 2970) <= 1, "an A4 page");
    const auto dark = [&](int x, int y) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (qGray(page.pixel(x + dx, y + dy)) < 128)
                    return true;
        return false;
    };
    QVERIFY(dark(1000, 500));
    QVERIFY(!dark(1000, 520));
    QCOMPARE(dark(950, 2500), !extra.isEmpty());
}

void TestDocumentEngine::realTextWithEmbeddedFonts() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    const Document document = Document::fromTemplate(kPrintTemplate, typicalOrder());
    CupsDocumentPrinter().savePdf(document, pdf);
    TARVENA_VERIFY_PDF(pdf, {document});
    const QString text = runTool("pdftotext", {"-layout", pdf, "-"});
    for (const char* caption : {"ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №", "0401060", "Сумма", "прописью", "Плательщик",
                                "Банк плательщика", "Банк получателя", "Получатель", "Назначение платежа",
                                "Отметки банка", "М.П.", "Поступ. в банк плат.", "Списано со сч. плат."})
        QVERIFY2(text.contains(QString::fromUtf8(caption)), caption);
    QVERIFY(text.contains("одна тысяча пятьсот рублей"));
    const QStringList fonts = runTool("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    for (const QString& font : fonts) {
        // A subset: its name carries a tag, the font is embedded, its glyphs are TrueType.
        QVERIFY2(font.contains(QRegularExpression("^[A-Z]{6}\\+LiberationSerif(-Bold)?\\s+CID TrueType\\s+"
                                                  "Identity-H\\s+yes yes yes")),
                 qPrintable(font));
    }
}

// A PDF file is written without the print server's client library, which is
// loaded only when a job is handed over: nothing of it at every start.
void TestDocumentEngine::savingAPdfLoadsNoPrintClient() {
    QTemporaryDir dir;
    const Document document = Document::fromTemplate(kPrintTemplate, typicalOrder());
    CupsDocumentPrinter().savePdf(document, dir.filePath("order.pdf"));
    TARVENA_VERIFY_PDF(dir.filePath("order.pdf"), {document});
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libcups.so"));
}

void TestDocumentEngine::tooLongValueIsShrunkNotDropped() {
    const QString longPurpose = wordsOfLength(600, "Оплата налога по требованию № 12345 от 01.03.2026");
    const Document document =
        Document::fromTemplate(kPrintTemplate, withValues(typicalOrder(), {{"Nazn_plat", longPurpose}}));
    QVERIFY(document.fittedPointSize("Nazn_plat") < Document::kValuePointSize);
    QCOMPARE(document.fittedPointSize("KBK"), Document::kValuePointSize);
    QVERIFY(document.faults().isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    CupsDocumentPrinter().savePdf(document, pdf);
    TARVENA_VERIFY_PDF(pdf, {document});
    const QString text = runTool("pdftotext", {"-raw", pdf, "-"});
    QVERIFY(withoutBlanks(text).contains(withoutBlanks(longPurpose)));
}

// A text that does not fit its box even at the smallest size would be drawn
// over the captions, signatures and fields below: the engine refuses to draw
// it, naming the field, and no file is left behind.
void TestDocumentEngine::valueBeyondItsBoxIsRefused() {
    const QString longPurpose = wordsOfLength(2500, "Оплата налога по требованию № 12345 от 01.03.2026");
    const Document document =
        Document::fromTemplate(kPrintTemplate, withValues(typicalOrder(), {{"Nazn_plat", longPurpose}}));
    QCOMPARE(document.fittedPointSize("Nazn_plat"), Document::kMinPointSize);
    const QList<Document::Fault> faults = document.faults();
    QCOMPARE(faults.size(), 1);
    QCOMPARE(faults.first().field, QStringLiteral("Nazn_plat"));
    QCOMPARE(faults.first().character, char32_t(0));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("order.pdf");
    try {
        CupsDocumentPrinter().savePdf(document, pdf);
        QFAIL("a value beyond its box was drawn");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains("Nazn_plat") && e.text().contains("не помещается"), qPrintable(e.text()));
    }
    QVERIFY(QDir(dir.path()).isEmpty());
}

// What the values' font has a glyph for is printed; any other character is a
// fault of its field, found as a whole character (a surrogate pair is one).
// A purpose written on Windows ends its lines with CR LF (or a lone CR): they
// are printed as the line breaks they are, not as a glyph or a refusal.
void TestDocumentEngine::windowsLineBreaksAreLineBreaks() {
    const QSize size(1240, 1754);
    const auto page = [&](const QString& purpose) {
        return paintedPage(
            Document::fromTemplate(kPrintTemplate, withValues(typicalOrder(), {{"Nazn_plat", purpose}})),
            size);
    };
    const QImage lf = page(QStringLiteral("Налог за март\nпо требованию № 5"));
    QVERIFY(lf != page(QStringLiteral("Налог за март по требованию № 5")));
    QCOMPARE(page(QStringLiteral("Налог за март\r\nпо требованию № 5")), lf);
    QCOMPARE(page(QStringLiteral("Налог за март\rпо требованию № 5")), lf);
}

void TestDocumentEngine::charactersOfTheFont_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("missing"); // 0: printed

    QTest::newRow("emoji") << QStringLiteral("Налог \U0001F600 за март") << 0x1F600u;
    QTest::newRow("CJK") << QStringLiteral("Налог 中 за март") << 0x4E2Du;
    QTest::newRow("combining enclosing circle") << QStringLiteral("Налог 1\u20DD") << 0x20DDu;
    QTest::newRow("line break of Windows, CR LF") << QStringLiteral("Налог\r\nза март") << 0u;
    QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) << 0xD83Du;
    QTest::newRow("Latin") << QStringLiteral("Tax for March, Qwerty") << 0u;
    QTest::newRow("numero sign and quotes") << QStringLiteral("Требование № 5 «об уплате»") << 0u;
    QTest::newRow("breves and diaereses") << QStringLiteral("й ё Й Ё") << 0u;
    QTest::newRow("combining acute") << QStringLiteral("За\u0301мок") << 0u;
    QTest::newRow("line break and tab") << QStringLiteral("Налог\nза\tмарт") << 0u;
}

void TestDocumentEngine::charactersOfTheFont() {
    QFETCH(QString, text);
    QFETCH(uint, missing);
    const Document document =
        Document::fromTemplate(kPrintTemplate, withValues(typicalOrder(), {{"Nazn_plat", text}}));
    const QList<Document::Fault> faults = document.faults();
    if (!missing) {
        QVERIFY(faults.isEmpty());
        return;
    }
    QCOMPARE(faults.size(), 1);
    QCOMPARE(faults.first().field, QStringLiteral("Nazn_plat"));
    QCOMPARE(uint(faults.first().character), missing);
    try {
        QTemporaryDir dir;
        CupsDocumentPrinter().savePdf(document, dir.filePath("order.pdf"));
        QFAIL("a character without a glyph was drawn");
    } catch (const Error& e) {
        QVERIFY2(
            e.text().contains("Nazn_plat") &&
                e.text().contains(QStringLiteral("U+%1").arg(missing, 4, 16, QLatin1Char('0')).toUpper()),
            qPrintable(e.text()));
    }
}

QTEST_MAIN(TestDocumentEngine)
#include "test_document_engine.moc"
