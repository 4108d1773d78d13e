// The main window's action states: the one rule that enables the record and journal
// actions, and the activations that apply it.
#include "app/main_window.h"

#include "app/child_window.h"
#include "app/main_window_parts.h"
#include "app/session.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "ui/user_port.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tarvena {

using namespace main_window_parts;

namespace {

// The action's hint, with the note why it is off when the database cannot be written.
void noteReadOnly(QAction* action, const QString& reason) {
    const QString hint = action->property(kHint).toString();
    const QString name = hint.trimmed().isEmpty() ? action->text().remove(QLatin1Char('&')) : hint.trimmed();
    const QString tip = reason.isEmpty() ? hint : QStringLiteral("%1 — недоступно: %2").arg(name, reason);
    action->setStatusTip(tip);
    action->setToolTip(tip);
}

} // namespace

TfrmChild* TfrmMain::activeChild() const {
    QMdiSubWindow* window = MdiArea->currentSubWindow();
    if (!window)
        return nullptr;
    auto* child = qobject_cast<TfrmChild*>(window->widget());
    if (!child || child->closing || !children_.contains(child))
        return nullptr;
    return child;
}
QString TfrmMain::CurrentTableToken() const {
    const TfrmChild* child = activeChild();
    return child ? child->TableToken : QString();
}
void TfrmMain::applyActionRule(ActionRule rule) {
    rule_ = rule;
    const TfrmChild* child = activeChild();
    const bool anyOpen = !children_.isEmpty();
    const bool rows = child && session_.connected() && child->cursor().count() > 0;
    const bool journalRows = rows && isJournal(child->TableToken);

    bool add = false;
    bool editDelete = false;
    bool journal = false;
    switch (rule) {
    case ActionRule::MainActivated:
        add = anyOpen;
        editDelete = anyOpen;
        journal = journalRows;
        break;
    case ActionRule::ChildActivated:
        add = child != nullptr;
        editDelete = rows;
        journal = journalRows;
        break;
    case ActionRule::ChildDestroyed:
        break;
    case ActionRule::RecordAdded:
        add = true;
        editDelete = true;
        journal = journalRows;
        break;
    case ActionRule::TableEmptied:
        add = true;
        break;
    }
    acAddRecord->setEnabled(add);
    acEditRecord->setEnabled(editDelete);
    acDelRecord->setEnabled(editDelete);
    acCopyRecord->setEnabled(journal);
    acPrint->setEnabled(journal);
    acPrintMas->setEnabled(journal);
    AcFilter->setEnabled(journal);
    acPreview->setEnabled(journal);
    acExport->setEnabled(journal);
    acStatement->setEnabled(journal);
    acRefresh->setEnabled(anyOpen && session_.connected());

    // A database that cannot be written: what would write stays off, and says why.
    const QString reason = readOnlyReason();
    barUstNom->setEnabled(true);
    barUstRules->setEnabled(true);
    barUstBik->setEnabled(true);
    for (QAction* action : {acAddRecord, acEditRecord, acCopyRecord, acDelRecord, acPrintMas, acStatement,
                            barUstNom, barUstRules, barUstBik}) {
        if (!reason.isEmpty())
            action->setEnabled(false);
        noteReadOnly(action, reason);
    }
}
QString TfrmMain::readOnlyReason() const {
    return session_.connected() ? session_.store->readOnlyReason() : QString();
}
bool TfrmMain::refusedForReadOnly() {
    const QString reason = readOnlyReason();
    if (reason.isEmpty())
        return false;
    session_.port.message(QStringLiteral("В базу данных нельзя записывать: %1.").arg(reason),
                          MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
    return true;
}
void TfrmMain::UpdateRecordActions() {
    applyActionRule(ActionRule::RecordAdded);
}
void TfrmMain::SetEmptyTableActions() {
    applyActionRule(ActionRule::TableEmptied);
}
void TfrmMain::FormActivate() {
    if (session_.StartFailed) {
        // A failed start ends the program at its first activation, without asking.
        // Decided when the close comes: a message of the start shown before
        // the session held its outcome brings an activation too early.
        if (!closingSelf_) {
            closingSelf_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    closingSelf_ = false;
                    if (session_.StartFailed)
                        close();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (shutDown_)
        return;
    applyActionRule(ActionRule::MainActivated);
}
void TfrmMain::subWindowActivated(QMdiSubWindow* window) {
    auto* child = window ? qobject_cast<TfrmChild*>(window->widget()) : nullptr;
    if (!child || child->closing || !children_.contains(child))
        return;
    // The frame re-activating the same window (the program came back, a modal
    // returned) is no new activation.
    if (child == lastActivated_)
        return;
    lastActivated_ = child;
    applyActionRule(ActionRule::ChildActivated);
}
bool TfrmMain::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        leftForModal_ = QApplication::activeModalWidget() != nullptr;
        break;
    case QEvent::WindowActivate:
        // Back from another application (or from a window of ours that is not
        // modal) counts as an activation; back from one of our own modals the
        // port has already done it.
        if (!leftForModal_)
            FormActivate();
        leftForModal_ = false;
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

} // namespace tarvena
