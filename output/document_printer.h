#pragma once

#include "output/document_engine.h"

#include <QString>

#include <memory>

class QIODevice;

namespace tarvena {

// What the print server said of a job it accepted.
struct JobReceipt {
    QString printerName; // the queue the job went to (the default one's name when none was named)
    int jobId = 0;
    // The printer is stopped: the server keeps the job in its queue and prints
    // it when the printer is started again.
    bool held = false;
};

// One print job: documents laid out one after another, each on a page of its
// own, then handed to the print server whole. A job dropped without submit()
// never reaches the printer.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    // Lays the document out as the next page. Throws tarvena::Error when the
    // page cannot be drawn or kept.
    virtual void addPage(const Document& document) = 0;
    // Hands the pages to the print server and returns once the server has
    // accepted the job. Throws tarvena::Error naming the printer when the
    // server refuses the job, cannot be reached or fails on the way; the job
    // is then not printed.
    virtual JobReceipt submit() = 0;
};

// Where documents go: print jobs, or a PDF file. The print commands talk to
// this interface only, so a test can see what was printed and make it fail.
class DocumentPrinter {
public:
    virtual ~DocumentPrinter() = default;
    // A new job for the named printer (the system's default printer when the
    // name is empty), in the given number of copies. Throws tarvena::Error when
    // the printer is unknown or the print server cannot be reached.
    virtual std::unique_ptr<PrintJob> startJob(const QString& printerName, int copies,
                                               const QString& title) = 0;
    // Writes the document as a PDF file and returns once the file is complete
    // under its name. Throws tarvena::Error when it cannot be written; an
    // earlier file of that name is then left as it was.
    virtual void savePdf(const Document& document, const QString& path) = 0;
};

// The user's words for a refusal or failure of the print server, by its
// status code (IPP's, as libcups gives it), naming the printer and, where the
// user can, what to do.
QString printServerRefusal(int code, const QString& printer);

// Prints one document as a job of its own; returns when the job is accepted.
JobReceipt printDocument(DocumentPrinter& printer, const Document& document, const QString& printerName,
                         int copies, const QString& title);

// Pages drawn by the document engine into a PDF written on a device, one
// document a page, the fonts embedded once for all the pages.
class PdfPages {
public:
    explicit PdfPages(QIODevice& device, const QString& title);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // Throws tarvena::Error with the failure text when the page cannot be drawn.
    void add(const Document& document, const QString& failure);
    // Ends the PDF; false when it could not be completed.
    bool finish();
    int count() const { return count_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    int count_ = 0;
};

// The real one: each job is rendered as PDF by the document engine and handed
// to the CUPS server through libcups, which says whether it accepted the job;
// PDF files are written under a temporary name and renamed when complete.
class CupsDocumentPrinter : public DocumentPrinter {
public:
    std::unique_ptr<PrintJob> startJob(const QString& printerName, int copies, const QString& title) override;
    void savePdf(const Document& document, const QString& path) override;
};

} // namespace tarvena
