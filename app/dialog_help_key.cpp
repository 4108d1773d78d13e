/*
 * Filters key presses and answers a plain F1 in a dialog with a help window owned by that dialog,
 * made at the first press and found again among its direct children at the next.
 */
#include "app/dialog_help_key.h"

#include "app/help_window.h"

#include <QDialog>
#include <QKeyEvent>

namespace tarvena {

DialogHelpKey::DialogHelpKey(QString helpFile, QObject* parent)
    : QObject(parent), helpFile_(std::move(helpFile)) {}

HelpWindow* DialogHelpKey::helpWindowOf(QDialog* dialog) const {
    return dialog ? dialog->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool DialogHelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // With the focus inside the help window, window() is that HelpWindow and no QDialog, so F1
    // there passes on unhandled.
    auto* dialog = widget ? qobject_cast<QDialog*>(widget->window()) : nullptr;
    if (!dialog)
        return false;
    const QVariant context = dialog->property("helpContext");
    if (!context.isValid())
        return false;
    HelpWindow* help = helpWindowOf(dialog);
    if (!help)
        help = new HelpWindow(helpFile_, dialog);
    help->showContext(context.toInt());
    return true;
}

} // namespace tarvena
