#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace tarvena {

// The masked field used for every digit field and amount field. Its text has a
// blank in every unfilled position, so digits keep their places: maskedText()
// reads the display text, blanks included, and setMaskedText() keeps every
// blank's position (Qt's own text() drops them). The screen shows no mask
// characters: an unfilled position is a blank, and the amount stands at the
// right. The amount variant moves a typed "," to the
// kopecks like "." (typed, pasted or dropped), so "1234,50" from another
// program is never read as 123450; blanks typed, pasted or dropped between
// digit groups ("1 234,50", "4070 2810 ...") take no position. entered()/exited() follow the input focus
// between the controls of the window; a window merely losing and regaining
// the activation (a message box, another program) emits neither.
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
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool masked() const;
    // Text to be inserted, as the mask is to see it: blanks between digit
    // groups dropped, a "," of the amount becomes ".".
    QString insertable(const QString& text) const;
    void pasteFromClipboard(QClipboard::Mode mode);

    bool amount_ = false;
    bool inside_ = false; // the focus is in this field (entered() emitted, exited() not yet)
};

} // namespace tarvena
