/*
 * Keeps a plain-text field within a maximum length. Typed and pasted text is measured against
 * room() before it is inserted; changes that come by other routes are trimmed afterwards by
 * cutToLimit(), which the textChanged signal calls.
 */
#include "refbooks/memo_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace tarvena {

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    // Whatever slips past the key and paste handlers (input methods, undo of
    // a longer text, a programmatic setPlainText) is cut back here.
    connect(this, &QPlainTextEdit::textChanged, this, &MemoEdit::cutToLimit);
}

void MemoEdit::setMaxLength(int length) {
    maxLength_ = length;
    cutToLimit();
}

// The selection counts as free because inserting replaces it: with a limit of 160, 158 characters
// and 5 of them selected, 7 may go in.
int MemoEdit::room() const {
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return maxLength_ - static_cast<int>(toPlainText().size()) + selected;
}

void MemoEdit::keyPressEvent(QKeyEvent* event) {
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keys such as Backspace carry no printable text and so still work in a full field.
    const bool insertsText = lineBreak || (!event->text().isEmpty() && event->text().at(0).isPrint());
    if (insertsText && room() < (lineBreak ? 1 : static_cast<int>(event->text().size()))) {
        event->accept(); // full: the key is swallowed, not passed to the dialog
        return;
    }
    if (lineBreak && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // The pairs go first; otherwise one \r\n would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int free = room();
    if (free <= 0)
        return;
    textCursor().insertText(text.left(free));
    ensureCursorVisible();
}

void MemoEdit::cutToLimit() {
    if (cutting_ || maxLength_ < 0)
        return;
    const QString text = toPlainText();
    if (text.size() <= maxLength_)
        return;
    // Removing text emits textChanged, which calls this method again; the flag ends that inner
    // call at once.
    cutting_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(maxLength_);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cutting_ = false;
}

} // namespace tarvena
