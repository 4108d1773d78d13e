#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmPassword;
}

namespace tarvena {

// "ВХОД НА СЕРВЕР": the password of the bookkeeper's login on the server of
// the shared database, asked at start when the server wants one and libpq's
// own sources (~/.pgpass, PGPASSFILE) have none. Shows the server, the
// database and the login; the field is masked. The password lives only in
// the field and in what password() returns: it is never written anywhere.
class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr);
    ~TfrmPassword() override;

    // The server ("host:port"), the database and the login.
    void setServer(const QString& server, const QString& database, const QString& login);
    // The attempt this is, of how many; from the second on the dialog says
    // that the server did not take the password typed before.
    void setAttempt(int attempt, int attempts);
    QString password() const;

private:
    std::unique_ptr<Ui::TfrmPassword> ui;
};

} // namespace tarvena
