#pragma once

// Shared support of the output tests: a database with one complete payment
// order and its reference records, and a printer that records what it is
// given.

#include "core/error.h"
#include "output/document_engine.h"
#include "output/document_printer.h"
#include "tests/fixtures/external_command.h"
#include "tests/fixtures/pdf_gates.h"
#include "tests/fixtures/test_database.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarvena::test {

inline QString pad(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

// The thirty field names of the form, in the order they are written.
inline const QStringList& formFieldNames() {
    static const QStringList names{
        "N_plat",     "Data_plat",   "Vidpl",        "Summa",       "Payer_inn",    "Payer_kpp",
        "Payer_name", "N_schet",     "Payer_bank",   "Bik_bank",    "Korschet",     "Poluch_inn",
        "Poluch_kpp", "Poluch_name", "Schet_poluch", "Poluch_bank", "Poluch_bik",   "Poluch_Korschet",
        "Vid_oper",   "Nazn_plat",   "Sum_prop",     "Name_ocher",  "Status",       "KBK",
        "OKATO",      "OsnPlat",     "NalPeriod",    "Ndocument",   "DataDocument", "VidPlat"};
    return names;
}

// One complete order: a taxpayer with its tax and account, both banks, a
// recipient and the three small books; the year's counter set so the order
// gets number 125. The texts of the references differ from any other record
// the tests add, so a value taken from the wrong record shows.
struct OrderBook {
    TestDatabase db;
    int payer = 0, nalog = 0, bank = 0, account = 0, bankPoluch = 0, poluch = 0, vidOper = 0, ocher = 0,
        vidPlat = 0;

    OrderBook() {
        payer = db.addTaxpayer(QStringLiteral("Ромашка"), QStringLiteral("7701234567"), 0,
                               QStringLiteral("*"), QStringLiteral("ООО «Ромашка», г. Москва"));
        nalog = db.addNalog(payer, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"),
                            QStringLiteral("45286575000"), QStringLiteral("770101001"));
        bank = db.addBank(QStringLiteral("Сбербанк"), QStringLiteral("7707083893"),
                          QStringLiteral("773601001"), QStringLiteral("044525225"),
                          QStringLiteral("30101810400000000225"), QStringLiteral("ПАО Сбербанк г. Москва"));
        account = db.addRasschet(payer, bank, QStringLiteral("40702810938000012345"), QStringLiteral("*"));
        bankPoluch = db.addBankPoluch(
            QStringLiteral("ГУ ЦБ"), QStringLiteral("7702235133"), QStringLiteral("770201002"),
            QStringLiteral("044583001"), QStringLiteral("40102810545370000003"),
            QStringLiteral("ГУ Банка России по ЦФО"), QStringLiteral("115035, Москва, ул. Балчуг, д. 2"));
        poluch = db.addPoluch(QStringLiteral("УФК"), bankPoluch, QStringLiteral("7707329152"),
                              QStringLiteral("770701001"), QStringLiteral("03100643000000017300"),
                              QStringLiteral("*"), QStringLiteral("УФК по г. Москве (ИФНС России № 7)"));
        vidOper = db.addVidOper(QStringLiteral("01"));
        ocher = db.addOcher(QStringLiteral("05"));
        vidPlat = db.addVidPlat(QStringLiteral("ЭЛЕКТРОННО"));
        db.store().setYearCounter(QStringLiteral("2026"), 125);
    }

    JournalRow order() const {
        JournalRow row;
        row.dataPlat = QDate(2026, 3, 15);
        row.kopecks = 150000;
        row.idVidplat = vidPlat;
        row.idTaxpayer = payer;
        row.idRasschet = account;
        row.idPoluch = poluch;
        row.idVid = vidOper;
        row.idOcher = ocher;
        row.idNalog = nalog;
        row.status = QStringLiteral("01");
        row.dopNazv = QStringLiteral("(ИП)");
        row.kbk = QStringLiteral("18210102010011000110");
        row.okato = QStringLiteral("45286575000");
        row.osnplat = QStringLiteral("ТП");
        row.nalperiod = QStringLiteral("МС.03.2026");
        row.ndocument = QStringLiteral("15");
        row.datadocument = QDate(2026, 3, 1);
        row.vidplat = QStringLiteral("НС");
        row.naznPlat = QStringLiteral("Налог на доходы физических лиц за март 2026 года");
        return row;
    }

    // A single tax payment to the Treasury (today's rules): every
    // identification code "0", the ЕНП's own КБК.
    JournalRow enpOrder() const {
        JournalRow row = order();
        row.dataPlat = QDate(2026, 3, 25);
        row.kopecks = 2500000;
        row.kbk = QStringLiteral("18201061201010000510");
        row.okato = row.osnplat = row.nalperiod = row.ndocument = QStringLiteral("0");
        row.vidplat = {};
        row.datadocument = {};
        row.kod = QStringLiteral("0");
        row.naznPlat = QStringLiteral("Единый налоговый платеж");
        return row;
    }

    // The journal row as the store reads it back.
    Record journalRecord(qint64 rowid) const {
        return *db.store().findRow(QStringLiteral("journal_platej"), rowid);
    }
};

// A printer that records each job it is given and each PDF it writes.
// savePdf writes the file through the real engine, so a test can look at it,
// and puts it through the strict readers of PDF files (failing the test);
// a refusal of the print server can be played at the n-th job, and the
// printer can play a stopped one that holds what it accepts.
class RecordingPrinter : public DocumentPrinter {
public:
    struct Job {
        QString kind; // "print" or "pdf"
        QString printerName;
        int copies = 0;
        QString path;
        QString templatePath; // of the first page
        FieldValues values;   // of the first page
        QString title;
        int pages = 0;
        QList<FieldValues> pageValues; // every page's values, in order
    };

    class RecordingJob : public PrintJob {
    public:
        RecordingJob(RecordingPrinter& printer, Job job) : printer_(printer), job_(std::move(job)) {}
        void addPage(const Document& document) override {
            if (printer_.onPage)
                printer_.onPage(job_.pages);
            if (job_.pages++ == 0) {
                job_.templatePath = document.templatePath();
                job_.values = document.values();
            }
            job_.pageValues.append(document.values());
        }
        JobReceipt submit() override {
            if (++printer_.prints == printer_.failAtPrint)
                throw Error(QStringLiteral("Принтер «%1» не принимает задания.").arg(job_.printerName));
            printer_.jobs.append(job_);
            return {job_.printerName.isEmpty() ? QStringLiteral("Общий") : job_.printerName, printer_.prints,
                    printer_.held};
        }

    private:
        RecordingPrinter& printer_;
        Job job_;
    };

    std::unique_ptr<PrintJob> startJob(const QString& printerName, int copies,
                                       const QString& title) override {
        return std::make_unique<RecordingJob>(
            *this, Job{QStringLiteral("print"), printerName, copies, {}, {}, {}, title, 0, {}});
    }
    void savePdf(const Document& document, const QString& path) override {
        real.savePdf(document, path);
        jobs.append({QStringLiteral("pdf"),
                     {},
                     0,
                     path,
                     document.templatePath(),
                     document.values(),
                     {},
                     1,
                     {document.values()}});
        TARVENA_VERIFY_PDF(path, {document});
    }

    QList<Job> jobs;
    int prints = 0;
    int failAtPrint = 0; // 0: never
    bool held = false;
    // Called as each page of a job is added, with the pages added before it.
    std::function<void(int pages)> onPage;
    CupsDocumentPrinter real;
};

inline QString fieldOf(const FieldValues& values, const QString& name) {
    for (const auto& [field, value] : values)
        if (field == name)
            return value;
    return QStringLiteral("<no field %1>").arg(name);
}

// The number of pages of a PDF file (pdfinfo); -1 when it is not one.
inline int pdfPages(const QString& path) {
    const CommandResult pdfinfo = runCommand(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.ok())
        return -1;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto match = pages.match(pdfinfo.output());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace tarvena::test
