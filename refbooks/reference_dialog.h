#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <utility>

class QPushButton;

namespace tarvena {

class PrintableCharacters;
class RequisiteChecks;
class UserPort;

// The failed checks of a close check, in order: each line with the field it
// names, so that the focus can go to the first of them after the message.
class CheckList {
public:
    void fail(QWidget* field, const QString& line) { failed_.append({line, field}); }
    bool isEmpty() const { return failed_.isEmpty(); }
    QStringList lines() const;
    // The field of the first failed line; null when none failed.
    QWidget* firstField() const;

private:
    QList<std::pair<QString, QPointer<QWidget>>> failed_;
};

// The common frame of the nine reference dialogs: a fixed-size modal dialog
// with "Сохранить" (default button, Enter) and "Отказаться" (Esc; the close
// box counts the same), its help context number, and the close check. When
// the dialog is about to close with OK it runs every check of the dialog,
// and if any failed it shows one error message through the port and stays
// open with the user's input, the focus in the first field the message names.
// When all passed, it checks the requisites a bank checks and, if any is
// wrong, asks whether to save anyway; No keeps it open in the same way.
class ReferenceDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext CONSTANT)
public:
    ReferenceDialog(UserPort& port, int helpContext, QWidget* parent);

    int helpContext() const { return helpContext_; }

    // Runs every check of the dialog in its order, adding each failed one.
    virtual void runChecks(CheckList& failed) const { Q_UNUSED(failed); }
    // The free-text fields whose text the printed forms must be able to
    // show, each called by its label's caption: checked after runChecks, as
    // one of the dialog's checks.
    void checkPrintableIn(const PrintableCharacters* printable, const QList<QWidget*>& fields);
    // Gives the requisites a bank checks (ИНН, КПП, БИК, accounts, КБК) to
    // checks. Run once the close check has passed: what it finds is a warning
    // the bookkeeper may save past, never a refusal.
    virtual void checkRequisites(RequisiteChecks& checks) const { Q_UNUSED(checks); }
    // The lines of the failed checks, in the dialog's order; empty when the
    // input may be saved.
    QStringList failedChecks() const;
    // The field named by the first failed check; null when none failed.
    QWidget* firstFailedField() const;
    // The error box text for the failed lines: the heading, an empty line,
    // then one line per failed check.
    static QString errorMessage(const QStringList& lines);

    void done(int result) override;

protected:
    void connectButtons(QPushButton* save, QPushButton* cancel);
    UserPort& port() const { return port_; }

private:
    void allChecks(CheckList& failed) const;

    UserPort& port_;
    int helpContext_;
    const PrintableCharacters* printable_ = nullptr;
    QList<QPair<QWidget*, QString>> printedFields_;
};

// Emptiness and length as the checks see them: of the text with leading and
// trailing blanks removed (a blank inside a digit field counts).
bool blankText(const QString& text);
int trimmedLength(const QString& text);

} // namespace tarvena
