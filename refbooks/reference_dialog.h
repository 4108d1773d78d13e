#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace tarvena {

class UserPort;

// The common frame of the nine reference dialogs: a fixed-size modal dialog
// with "Сохранить" (default button, Enter) and "Отказаться" (Esc; the close
// box counts the same), its help context number, and the close check. When
// the dialog is about to close with OK it runs every check of the dialog,
// and if any failed it shows one error message through the port and stays
// open with the user's input.
class ReferenceDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext CONSTANT)
public:
    ReferenceDialog(UserPort& port, int helpContext, QWidget* parent);

    int helpContext() const { return helpContext_; }

    // The lines of the failed checks, in the dialog's order; empty when the
    // input may be saved.
    virtual QStringList failedChecks() const { return {}; }
    // The error box text for the failed lines: the heading, an empty line,
    // then one line per failed check.
    static QString errorMessage(const QStringList& lines);

    void done(int result) override;

protected:
    void connectButtons(QPushButton* save, QPushButton* cancel);

private:
    UserPort& port_;
    int helpContext_;
};

// Emptiness and length as the checks see them: of the text with leading and
// trailing blanks removed (a blank inside a digit field counts).
bool blankText(const QString& text);
int trimmedLength(const QString& text);

} // namespace tarvena
