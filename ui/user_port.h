#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace tarvena {

enum class MsgIcon { None, Information, Warning, Critical, Question };

enum class MsgButton {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Abort = 0x4,
    Retry = 0x8,
    Ignore = 0x10,
    Yes = 0x20,
    No = 0x40,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

struct PrintDialogOptions {
    bool offerPrintToFile = true;
    int copies = 1;
    // The document's name: the print dialog proposes it for a print to a file.
    QString documentName;
};

// What the user chose in the print dialog.
struct PrintRequest {
    QString printerName;
    int copies = 1;
    bool toFile = false;
    QString fileName; // set when the print dialog itself asked for the file
};

struct SaveDialogOptions {
    QString caption;
    QString defaultSuffix; // added when the user types no extension
    QString fileName;      // proposed name
    QString filter;        // empty: no filter
};

struct OpenDialogOptions {
    QString caption;
    QString filter; // empty: no filter
};

struct ProgressOptions {
    QString title;       // the window's title
    QString text;        // what is being done, shown above the bar
    QString stopCaption; // the button that stops the work
    int total = 0;       // the number of steps
};

// A modal progress dialog, open while a long command runs; it closes when
// this object goes.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows that `done` steps of the total are done, with the text of the
    // step. Returns false once the user has pressed the stop button (or closed
    // the dialog): the command then stops at the next step.
    virtual bool advance(int done, const QString& text) = 0;
};

// Every message and every modal dialog of the program goes through the port,
// so that a test can answer them and see what was asked. After each modal
// returns, the port runs the after-modal hook synchronously (the main window
// brings its actions up to date there) before the command goes on.
class UserPort {
public:
    virtual ~UserPort() = default;

    // Shows a message; returns the button pressed (Escape gives the button a
    // box treats as its escape, e.g. No for Yes/No).
    virtual MsgButton message(const QString& text, MsgIcon icon, MsgButtons buttons,
                              MsgButton defaultButton = MsgButton::NoButton) = 0;
    // Runs a dialog modally; returns its result code.
    virtual int runDialog(QDialog& dialog) = 0;
    virtual std::optional<PrintRequest> printDialog(const PrintDialogOptions& options) = 0;
    virtual std::optional<QString> saveDialog(const SaveDialogOptions& options) = 0;
    // Asks for an existing file to read; nullopt when the user cancels.
    virtual std::optional<QString> openDialog(const OpenDialogOptions& options) = 0;
    // Opens a progress dialog; the after-modal hook runs when it closes.
    virtual std::unique_ptr<Progress> progressDialog(const ProgressOptions& options) = 0;

    void setAfterModal(std::function<void()> hook) { afterModal_ = std::move(hook); }

protected:
    void afterModal() {
        if (afterModal_)
            afterModal_();
    }

private:
    std::function<void()> afterModal_;
};

// The real port: QMessageBox, QDialog::exec, QPrintDialog, QFileDialog,
// QProgressDialog.
class WidgetUserPort : public UserPort {
public:
    explicit WidgetUserPort(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { parent_ = parent; }

    MsgButton message(const QString& text, MsgIcon icon, MsgButtons buttons,
                      MsgButton defaultButton = MsgButton::NoButton) override;
    int runDialog(QDialog& dialog) override;
    std::optional<PrintRequest> printDialog(const PrintDialogOptions& options) override;
    std::optional<QString> saveDialog(const SaveDialogOptions& options) override;
    std::optional<QString> openDialog(const OpenDialogOptions& options) override;
    std::unique_ptr<Progress> progressDialog(const ProgressOptions& options) override;

private:
    QWidget* parent_;
};

} // namespace tarvena
