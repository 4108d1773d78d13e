/*
 * Asks for a whole number of 1 or more and checks it in done(), which accept and reject both pass
 * through.
 */
#include "app/initial_number_dialog.h"

#include "ui/user_port.h"

#include "ui_initial_number_dialog.h"

#include <limits>

namespace tarvena {

TfrmUstNom::TfrmUstNom(UserPort& port, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmUstNom>()), port_(port) {
    ui->setupUi(this);
    // The full int range lets zero and negative numbers be typed, so that done() can answer them
    // with its own message.
    ui->EdtN_doc->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(ui->btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmUstNom::~TfrmUstNom() = default;

void TfrmUstNom::setNumber(int number) {
    ui->EdtN_doc->setValue(number);
}

void TfrmUstNom::done(int result) {
    // The text as it stands: the spin box's value lags behind a half-typed entry.
    bool ok = false;
    const int value = ui->EdtN_doc->cleanText().trimmed().toInt(&ok);
    if (!ok) {
        port_.message(QStringLiteral("ЗНАЧЕНИЕ ДОЛЖНО БЫТЬ ЦЕЛЫМ ЧИСЛОМ"), MsgIcon::Warning, MsgButton::Yes,
                      MsgButton::Yes);
        ui->EdtN_doc->setFocus();
        // Returning without QDialog::done keeps the dialog open and number_ unchanged: an empty
        // field stops here, "0" stops at the next test.
        return;
    }
    if (value < 1) {
        port_.message(QStringLiteral("ЗНАЧЕНИЕ НЕ МОЖЕТ БЫТЬ МЕНЬШЕ ИЛИ РАВНО 0"), MsgIcon::Warning,
                      MsgButton::Yes, MsgButton::Yes);
        ui->EdtN_doc->setFocus();
        return;
    }
    number_ = value;
    QDialog::done(result);
}

} // namespace tarvena
