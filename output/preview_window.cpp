#include "output/preview_window.h"

#include "output/print_target.h"
#include "ui/guard.h"
#include "ui/user_port.h"
#include "ui_preview_window.h"

#include <QPainter>
#include <QPushButton>

namespace tarvena {

PageView::PageView(const Document& document, QWidget* parent) : QWidget(parent), document_(document) {
    setFixedSize(sizeHint());
}

QSize PageView::sizeHint() const {
    const qreal pixelsPerMm = logicalDpiX() / 25.4;
    return QSize(qRound(Document::kPageWidthMm * pixelsPerMm),
                 qRound(Document::kPageHeightMm * logicalDpiY() / 25.4));
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Qt::white);
    document_.render(painter, QRectF(rect()));
}

PreviewWindow::PreviewWindow(const Document& document, UserPort& port, DocumentPrinter* printer,
                             std::function<void()> print, const QString& pdfName, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PreviewWindow>()), document_(document), port_(port),
      printer_(printer), print_(std::move(print)), pdfName_(pdfName) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* page = new PageView(document_, ui_->scrollArea);
    ui_->scrollArea->setWidget(page);
    ui_->scrollArea->setAlignment(Qt::AlignHCenter);
    connect(ui_->btnPrint, &QPushButton::clicked, this, &PreviewWindow::btnPrintClick);
    connect(ui_->btnSave, &QPushButton::clicked, this, &PreviewWindow::btnSaveClick);
    connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::close);
    ui_->btnPrint->setEnabled(bool(print_));
}

PreviewWindow::~PreviewWindow() = default;

DocumentPrinter& PreviewWindow::printer() {
    return printer_ ? *printer_ : realPrinter_;
}

void PreviewWindow::btnPrintClick() {
    // The runner guards the command and shows its errors; the window stays open.
    if (print_)
        print_();
}

void PreviewWindow::btnSaveClick() {
    runGuarded(port_, [this] {
        if (const std::optional<QString> path = askPdfPath(port_, pdfName_))
            printer().savePdf(document_, *path);
    });
}

} // namespace tarvena
