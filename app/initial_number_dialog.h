#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmUstNom;
}

namespace tarvena {

class UserPort;

// "УСТАНОВКА ПЕРВИЧНОГО НОМЕРА ПЛ.ДОКУМЕНТА": the number the next payment
// order of the year receives. Whichever way it is left ("Сохранить",
// "Отказаться", Escape or the close box), the field must hold a whole number
// of 1 or more; otherwise the dialog says so and stays open.
class TfrmUstNom : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUstNom(UserPort& port, QWidget* parent = nullptr);
    ~TfrmUstNom() override;

    void setNumber(int number);
    // The number the field held when the dialog closed.
    int number() const { return number_; }

    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmUstNom> ui;
    UserPort& port_;
    int number_ = 0;
};

} // namespace tarvena
