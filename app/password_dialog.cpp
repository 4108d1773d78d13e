/*
 * Wires the designer form's buttons to accept and reject; the typed text lives in the form's
 * field, so password() has to be read while the dialog exists.
 */
#include "app/password_dialog.h"

#include "ui_password_dialog.h"

namespace tarvena {

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmPassword>()) {
    ui->setupUi(this);
    ui->lblWrong->hide();
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPassword::~TfrmPassword() {
    ui->EdtPassword->clear();
}

void TfrmPassword::setServer(const QString& server, const QString& database, const QString& login) {
    ui->lblServerValue->setText(server);
    ui->lblDatabaseValue->setText(database);
    ui->lblLoginValue->setText(login);
}

void TfrmPassword::setAttempt(int attempt, int attempts) {
    // The text is set on the first attempt too but stays hidden: attempt 1 of 3 shows nothing,
    // attempt 2 shows "попытка 2 из 3".
    ui->lblWrong->setVisible(attempt > 1);
    ui->lblWrong->setText(QStringLiteral("Сервер не принял пароль. Введите его ещё раз (попытка %1 из %2).")
                              .arg(attempt)
                              .arg(attempts));
    // Retyping starts from an empty field, not from the refused password.
    ui->EdtPassword->clear();
    ui->EdtPassword->setFocus();
}

QString TfrmPassword::password() const {
    return ui->EdtPassword->text();
}

} // namespace tarvena
