#pragma once

#include <QLineEdit>

namespace tarvena {

// The masked field used for every digit field and amount field. Its text has a
// blank in every unfilled position, so digits keep their places: maskedText()
// reads the display text with the blank character mapped to " ", and
// setMaskedText() maps " " back, so positions stay put (Qt's own text()/
// setText() drop and shift them). The amount variant moves a typed "," to the
// kopecks like ".".
class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskedEdit(QWidget* parent = nullptr);

    // n optional digit positions (the system's mask of n nines ";1;_").
    void setDigitMask(int positions);
    // "999999999999.99;1;_": twelve digit positions, ".", two digit positions.
    void setAmountMask();
    bool isAmount() const { return amount_; }

    QString maskedText() const;
    void setMaskedText(const QString& text);

Q_SIGNALS:
    void entered(); // focus in
    void exited();  // focus out

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool amount_ = false;
};

} // namespace tarvena
