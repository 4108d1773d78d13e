/*
 * Lets the user pick one of two filling rules with radio buttons; the caller sets the rules before
 * running the dialog and reads them after it is accepted.
 */
#include "app/filling_rules_dialog.h"

#include "ui_filling_rules_dialog.h"

namespace tarvena {

TfrmUstRules::TfrmUstRules(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfrmUstRules>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    connect(ui_->btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmUstRules::~TfrmUstRules() = default;

void TfrmUstRules::setRules(FillingRules rules) {
    (rules == FillingRules::Current ? ui_->rbtnCurrent : ui_->rbtnProgram)->setChecked(true);
}

FillingRules TfrmUstRules::rules() const {
    // Program is the answer whenever rbtnCurrent is not checked.
    return ui_->rbtnCurrent->isChecked() ? FillingRules::Current : FillingRules::Program;
}

} // namespace tarvena
