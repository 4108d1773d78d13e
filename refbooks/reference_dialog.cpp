#include "refbooks/reference_dialog.h"

#include "ui/printable_fields.h"
#include "ui/requisite_checks.h"
#include "ui/user_port.h"

#include <QPushButton>
#include <QWidget>

namespace tarvena {

ReferenceDialog::ReferenceDialog(UserPort& port, int helpContext, QWidget* parent)
    : QDialog(parent), port_(port), helpContext_(helpContext) {}

void ReferenceDialog::connectButtons(QPushButton* save, QPushButton* cancel) {
    // Cancel gives up autoDefault, which dialog push buttons otherwise have, so that Enter doesn't
    // reject the dialog while Cancel has the focus.
    save->setDefault(true);
    save->setAutoDefault(true);
    cancel->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList CheckList::lines() const {
    QStringList result;
    for (const auto& [line, field] : failed_)
        result.append(line);
    return result;
}

// Also null when the widget of the first failure has since been destroyed, because the list holds
// it by QPointer.
QWidget* CheckList::firstField() const {
    return failed_.isEmpty() ? nullptr : failed_.first().second.data();
}

void ReferenceDialog::checkPrintableIn(const PrintableCharacters* printable, const QList<QWidget*>& fields) {
    printable_ = printable;
    printedFields_.clear();
    for (QWidget* field : fields)
        printedFields_.append({field, buddyCaption(field)});
}

void ReferenceDialog::allChecks(CheckList& failed) const {
    runChecks(failed);
    checkPrintable(printable_, printedFields_,
                   [&failed](QWidget* field, const QString& line) { failed.fail(field, line); });
}

QStringList ReferenceDialog::failedChecks() const {
    CheckList failed;
    allChecks(failed);
    return failed.lines();
}

QWidget* ReferenceDialog::firstFailedField() const {
    CheckList failed;
    allChecks(failed);
    return failed.firstField();
}

QString ReferenceDialog::errorMessage(const QStringList& lines) {
    // The heading's own newline and the one put before the first line make the empty line between
    // them; the text ends without a newline.
    QString text = QStringLiteral("ОШИБКА ВВОДА ИНФОРМАЦИИ: ") + QLatin1Char('\n');
    for (const QString& line : lines)
        text += QLatin1Char('\n') + line;
    return text;
}

void ReferenceDialog::done(int result) {
    if (result == QDialog::Accepted) {
        CheckList failed;
        allChecks(failed);
        if (!failed.isEmpty()) {
            port_.message(errorMessage(failed.lines()), MsgIcon::Critical, MsgButton::Yes, MsgButton::Yes);
            // The user corrects the input where the message points first; as
            // with a shortcut, the field shows its focus frame and its text selected.
            if (QWidget* field = failed.firstField()) {
                setAttribute(Qt::WA_KeyboardFocusChange);
                field->setFocus(Qt::ShortcutFocusReason);
            }
            return;
        }
        RequisiteChecks requisites;
        checkRequisites(requisites);
        if (!confirmRequisites(port_, this, requisites))
            return;
    }
    QDialog::done(result);
}

bool blankText(const QString& text) {
    return text.trimmed().isEmpty();
}

int trimmedLength(const QString& text) {
    return static_cast<int>(text.trimmed().size());
}

} // namespace tarvena
