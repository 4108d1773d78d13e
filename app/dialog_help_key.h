#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;

namespace tarvena {

class HelpWindow;

// The help key inside the program's dialogs. Installed on the application, it
// catches F1 pressed in a dialog that carries a "helpContext" property and
// opens the help file at that context. While a dialog is modal every other
// window is blocked, so the help window is made a window of the dialog
// itself: it can be read and scrolled, and it goes when the dialog goes.
class DialogHelpKey : public QObject {
    Q_OBJECT
public:
    explicit DialogHelpKey(QString helpFile, QObject* parent = nullptr);

    // The help window opened for the dialog (nullptr when none is open).
    HelpWindow* helpWindowOf(QDialog* dialog) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString helpFile_;
};

} // namespace tarvena
