#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmUstDat;
}

namespace tarvena {

// "УСТАНОВКА СИСТЕМНОЙ ДАТЫ": picks the working date. Fixed size, with the
// help and close buttons in its title bar; its help topic is HelpContext
// (also kept in the dialog's "helpContext" property for the help key).
class TfrmUstDat : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 600;

    explicit TfrmUstDat(QWidget* parent = nullptr);
    ~TfrmUstDat() override;

    void setDate(const QDate& date);
    QDate date() const;

    // "Сохранить" is refused while the field holds no real date.
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmUstDat> ui;
};

} // namespace tarvena
