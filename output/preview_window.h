#pragma once

#include "output/document_engine.h"

#include <QDialog>
#include <QWidget>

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
// filled document, from which the user may print it or save it as PDF. Nothing
// is recorded in the journal; closing the window discards the document.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // printer: where to print and save; nullptr for the real printers.
    PreviewWindow(const Document& document, UserPort& port, DocumentPrinter* printer,
                  QWidget* parent = nullptr);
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
    QtDocumentPrinter realPrinter_;
};

} // namespace tarvena
