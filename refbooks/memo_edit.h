#pragma once

#include <QPlainTextEdit>

namespace tarvena {

// The multi-line field of the full names printed in a payment order. Enter
// inserts a line break (it never presses the dialog's default button), and the
// text stops at maxLength() characters whether it is typed, pasted or dropped.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
    // As a line edit's: the limits of the text fields are set through it.
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
public:
    explicit MemoEdit(QWidget* parent = nullptr);

    int maxLength() const { return maxLength_; }
    void setMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int room() const; // characters that may still be inserted in place of the selection
    void cutToLimit();

    int maxLength_ = 160;
    bool cutting_ = false;
};

} // namespace tarvena
