#pragma once

#include <QString>
#include <QWidget>

namespace tarvena {

// The program's help viewer: shows the help file (dist/plat_doc.html, copied
// into the working folder) at the topic of a context number. Not modal.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& helpFile, QWidget* parent = nullptr);
    // Shows the window at the topic of the context number.
    void showContext(int context);
    QString helpFile() const { return helpFile_; }

private:
    QString helpFile_;
};

} // namespace tarvena
