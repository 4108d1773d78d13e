#include "ui/user_port.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>

namespace tarvena {

namespace {

const char* const kCaption = "ТАРВЕНА";

QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Our button values mapped one by one to QMessageBox's standard buttons. The
// captions are the Russian ones the user's own system would show, whatever
// translations Qt has installed.
struct ButtonPair {
    MsgButton ours;
    QMessageBox::StandardButton qt;
    const char* caption;
};
constexpr ButtonPair kButtons[] = {
    {MsgButton::Ok, QMessageBox::Ok, "OK"},
    {MsgButton::Cancel, QMessageBox::Cancel, "Отмена"},
    {MsgButton::Abort, QMessageBox::Abort, "Прервать"},
    {MsgButton::Retry, QMessageBox::Retry, "Повтор"},
    {MsgButton::Ignore, QMessageBox::Ignore, "Пропустить"},
    {MsgButton::Yes, QMessageBox::Yes, "Да"},
    {MsgButton::No, QMessageBox::No, "Нет"},
};

QMessageBox::StandardButton toQt(MsgButton button) {
    for (const ButtonPair& p : kButtons)
        if (p.ours == button)
            return p.qt;
    return QMessageBox::NoButton;
}

MsgButton fromQt(QMessageBox::StandardButton button) {
    for (const ButtonPair& p : kButtons)
        if (p.qt == button)
            return p.ours;
    return MsgButton::NoButton;
}

// The button Escape presses: Cancel, else No, else the only button there is.
MsgButton escapeButton(MsgButtons buttons) {
    if (buttons.testFlag(MsgButton::Cancel))
        return MsgButton::Cancel;
    if (buttons.testFlag(MsgButton::No))
        return MsgButton::No;
    MsgButton only = MsgButton::NoButton;
    int count = 0;
    for (const ButtonPair& p : kButtons)
        if (buttons.testFlag(p.ours)) {
            only = p.ours;
            ++count;
        }
    return count == 1 ? only : MsgButton::NoButton;
}

// A QProgressDialog shown at once and modal for the whole program; its stop
// button (or its close box, or Esc) cancels it.
class WidgetProgress : public Progress {
public:
    WidgetProgress(const ProgressOptions& options, QWidget* parent, std::function<void()> closed)
        : dialog_(options.text, options.stopCaption, 0, qMax(0, options.total), parent),
          closed_(std::move(closed)) {
        dialog_.setWindowTitle(options.title.isEmpty() ? QString::fromUtf8(kCaption) : options.title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumWidth(420);
        dialog_.show();
        dialog_.setValue(0);
        QCoreApplication::processEvents();
    }
    ~WidgetProgress() override {
        dialog_.hide();
        closed_();
    }
    bool advance(int done, const QString& text) override {
        if (!text.isEmpty())
            dialog_.setLabelText(text);
        // A modal dialog's setValue lets the events through, so the stop button works.
        dialog_.setValue(qBound(0, done, dialog_.maximum()));
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
    std::function<void()> closed_;
};

} // namespace

WidgetUserPort::WidgetUserPort(QWidget* parent) : parent_(parent) {}

MsgButton WidgetUserPort::message(const QString& text, MsgIcon icon, MsgButtons buttons,
                                  MsgButton defaultButton) {
    if (buttons == MsgButtons())
        buttons = MsgButton::Ok;
    QMessageBox box(boxIcon(icon), QString::fromUtf8(kCaption), text, QMessageBox::NoButton, parent_);
    box.setTextFormat(Qt::PlainText);
    for (const ButtonPair& p : kButtons)
        if (buttons.testFlag(p.ours))
            box.addButton(p.qt)->setText(QString::fromUtf8(p.caption));
    if (defaultButton != MsgButton::NoButton && buttons.testFlag(defaultButton))
        box.setDefaultButton(toQt(defaultButton));
    const MsgButton escape = escapeButton(buttons);
    if (escape != MsgButton::NoButton)
        box.setEscapeButton(toQt(escape));
    box.exec();
    MsgButton result = MsgButton::NoButton;
    if (QAbstractButton* clicked = box.clickedButton())
        result = fromQt(box.standardButton(clicked));
    else
        result = escape;
    afterModal();
    return result;
}

int WidgetUserPort::runDialog(QDialog& dialog) {
    const int result = dialog.exec();
    afterModal();
    return result;
}

std::optional<PrintRequest> WidgetUserPort::printDialog(const PrintDialogOptions& options) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(qMax(1, options.copies));
    if (!options.documentName.isEmpty())
        printer.setDocName(options.documentName);
    std::optional<PrintRequest> request;
    {
        QPrintDialog dialog(&printer, parent_);
        dialog.setWindowTitle(QString::fromUtf8(kCaption));
        dialog.setOption(QAbstractPrintDialog::PrintToFile, options.offerPrintToFile);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        if (dialog.exec() == QDialog::Accepted) {
            PrintRequest r;
            r.fileName = printer.outputFileName();
            r.toFile = options.offerPrintToFile && !r.fileName.isEmpty();
            if (!r.toFile)
                r.fileName.clear();
            r.printerName = r.toFile ? QString() : printer.printerName();
            r.copies = qMax(1, printer.copyCount());
            request = r;
        }
    }
    afterModal();
    return request;
}

std::optional<QString> WidgetUserPort::saveDialog(const SaveDialogOptions& options) {
    std::optional<QString> path;
    {
        // An own dialog rather than the static helper: the default suffix is then
        // added before the overwrite question, so the question names the real file.
        QFileDialog dialog(parent_,
                           options.caption.isEmpty() ? QString::fromUtf8(kCaption) : options.caption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!options.filter.isEmpty())
            dialog.setNameFilter(options.filter);
        dialog.setDefaultSuffix(options.defaultSuffix);
        if (!options.fileName.isEmpty())
            dialog.selectFile(options.fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            QString chosen = dialog.selectedFiles().constFirst();
            if (!options.defaultSuffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
                chosen += QLatin1Char('.') + options.defaultSuffix;
            path = chosen;
        }
    }
    afterModal();
    return path;
}

std::optional<QString> WidgetUserPort::openDialog(const OpenDialogOptions& options) {
    std::optional<QString> path;
    {
        QFileDialog dialog(parent_,
                           options.caption.isEmpty() ? QString::fromUtf8(kCaption) : options.caption);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!options.filter.isEmpty())
            dialog.setNameFilter(options.filter);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    afterModal();
    return path;
}

std::unique_ptr<Progress> WidgetUserPort::progressDialog(const ProgressOptions& options) {
    return std::make_unique<WidgetProgress>(options, parent_, [this] { afterModal(); });
}

} // namespace tarvena
