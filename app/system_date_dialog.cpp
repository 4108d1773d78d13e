#include "app/system_date_dialog.h"

#include "ui/date_edit.h"

#include "ui_system_date_dialog.h"

namespace tarvena {

TfrmUstDat::TfrmUstDat(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmUstDat>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", HelpContext);
    connect(ui->btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmUstDat::~TfrmUstDat() = default;

void TfrmUstDat::setDate(const QDate& date) {
    ui->DateTimePicker1->setDate(date);
}

QDate TfrmUstDat::date() const {
    return ui->DateTimePicker1->date();
}

void TfrmUstDat::done(int result) {
    if (result == QDialog::Accepted && firstRefusedDate(this))
        return;
    QDialog::done(result);
}

} // namespace tarvena
