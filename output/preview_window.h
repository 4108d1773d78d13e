#pragma once

#include "output/document_engine.h"
#include "output/document_printer.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class PreviewWindow;
}

namespace tarvena {

class UserPort;

// A page of a document drawn at its real size on the screen.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(const Document& document, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Document& document_;
};

// The preview of a payment order: a window of its own, not modal, showing the
// filled document. Its print runs the single print command for the order (the
// print dialog, the job and the print date), so the order is never printed
// twice by mistake; its save writes the shown document as a PDF file and
// records nothing. Closing the window discards the document.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // printer: where to save; nullptr for the real one. print: runs the print
    // command for the order (the print button is off without it). pdfName: the
    // file name the save dialog proposes.
    PreviewWindow(const Document& document, UserPort& port, DocumentPrinter* printer,
                  std::function<void()> print, const QString& pdfName, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    const Document& document() const { return document_; }

public Q_SLOTS:
    void btnPrintClick();
    void btnSaveClick();

private:
    DocumentPrinter& printer();

    std::unique_ptr<Ui::PreviewWindow> ui_;
    Document document_;
    UserPort& port_;
    DocumentPrinter* printer_;
    std::function<void()> print_;
    QString pdfName_;
    CupsDocumentPrinter realPrinter_;
};

} // namespace tarvena
