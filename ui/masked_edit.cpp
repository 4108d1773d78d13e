#include "ui/masked_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace tarvena {

namespace {

// The character Qt shows in an unfilled position of the mask: a blank, so
// that the screen shows the digits alone, as the stored forms hold them.
const QChar kBlankChar = QLatin1Char(' ');

// A blank that may stand between digit groups in a copied number: the
// blank, the no-break space and the thin spaces.
bool isGroupBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x2009) || c == QChar(0x202F);
}

// Just after the last filled position: where typing goes on.
int afterLastFilled(const QString& shown) {
    int end = int(shown.size());
    while (end > 0 && shown.at(end - 1) == kBlankChar)
        --end;
    return end;
}

// The system's digit "9" (optional) is Qt's "0"; Qt's "9" would require the digit.
QString qtDigits(int positions) {
    return QString(positions, QLatin1Char('0'));
}

} // namespace

MaskedEdit::MaskedEdit(QWidget* parent) : QLineEdit(parent) {}

void MaskedEdit::setDigitMask(int positions) {
    amount_ = false;
    setInputMask(positions > 0 ? qtDigits(positions) + QLatin1Char(';') + kBlankChar : QString());
}

void MaskedEdit::setAmountMask() {
    amount_ = true;
    setInputMask(qtDigits(12) + QLatin1Char('.') + qtDigits(2) + QLatin1Char(';') + kBlankChar);
    // The amount as a bookkeeper reads it: its blanks before the roubles
    // stay out of sight at the left.
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString MaskedEdit::maskedText() const {
    if (inputMask().isEmpty())
        return text();
    // The display text has the blank character in every unfilled position.
    return displayText();
}

void MaskedEdit::setMaskedText(const QString& text) {
    // Qt skips a blank that is not its blank character and shifts the digits
    // after it to the left; its own blank character, " ", keeps the position
    // empty.
    setText(text);
}

bool MaskedEdit::masked() const {
    return !inputMask().isEmpty();
}

QString MaskedEdit::insertable(const QString& text) const {
    if (!masked())
        return text;
    QString mapped = text;
    // Blanks between digit groups ("4070 2810 ...", "1 234.50") are not
    // positions: a blank put in would empty one, as the blank character.
    mapped.removeIf([](QChar c) { return isGroupBlank(c); });
    if (amount_)
        mapped.replace(QLatin1Char(','), QLatin1Char('.'));
    return mapped;
}

void MaskedEdit::pasteFromClipboard(QClipboard::Mode mode) {
    if (isReadOnly())
        return;
    insert(insertable(QGuiApplication::clipboard()->text(mode)));
}

void MaskedEdit::keyPressEvent(QKeyEvent* event) {
    // A typed blank does not empty a position (Delete and Backspace do).
    if (masked() && event->text().size() == 1 && isGroupBlank(event->text().at(0))) {
        event->accept();
        return;
    }
    if (amount_ && event->text() == QLatin1String(",")) {
        // As the point does: jump over the literal to the kopecks.
        QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers(), QStringLiteral("."),
                        event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&point);
        event->setAccepted(point.isAccepted());
        return;
    }
    if (masked() && event->matches(QKeySequence::Paste)) {
        pasteFromClipboard(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (masked() && !amount_ &&
        (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::MoveToEndOfBlock))) {
        // End goes where typing goes on, just after the last digit: at the end
        // of the blanks nothing could be typed.
        deselect();
        setCursorPosition(afterLastFilled(displayText()));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MaskedEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back after a message box or a popup menu is no new entry.
    if (inside_ || event->reason() == Qt::PopupFocusReason)
        return;
    inside_ = true;
    Q_EMIT entered();
    // Entered by the keyboard, the amount is selected whole, so that what is
    // typed replaces it: the cursor Qt leaves there (or past the kopecks,
    // where the entry handler's normalised text puts it) takes no digit.
    const Qt::FocusReason reason = event->reason();
    if (amount_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                    reason == Qt::ShortcutFocusReason))
        selectAll();
}

void MaskedEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The window losing the activation, or a popup menu opening, leaves the
    // focus with this field; it returns here when the window is active again.
    if (!inside_ || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    inside_ = false;
    Q_EMIT exited();
}

void MaskedEdit::hideEvent(QHideEvent* event) {
    // A dialog closed with the focus here starts afresh when it is shown again.
    inside_ = false;
    QLineEdit::hideEvent(event);
}

void MaskedEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (!masked()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    // The standard Paste item is known by the shortcut it shows; it is made to
    // paste through the field's mapping instead.
    const QString pasteKey =
        QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (!action->text().endsWith(pasteKey))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteFromClipboard(QClipboard::Clipboard); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void MaskedEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection where the system has one.
    if (masked() && event->button() == Qt::MiddleButton &&
        QGuiApplication::clipboard()->supportsSelection() && !isReadOnly()) {
        deselect();
        pasteFromClipboard(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
    // A click past the digits of a digit field puts the cursor after them,
    // where typing goes on (at the end of the blanks nothing could be typed).
    if (masked() && !amount_ && event->button() == Qt::LeftButton && !hasSelectedText()) {
        const int end = afterLastFilled(displayText());
        if (cursorPosition() > end)
            setCursorPosition(end);
    }
}

void MaskedEdit::dropEvent(QDropEvent* event) {
    if (!masked() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData mapped;
    mapped.setText(insertable(event->mimeData()->text()));
    QDropEvent copy(event->position(), event->possibleActions(), &mapped, event->buttons(),
                    event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

} // namespace tarvena
