#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tarvena {

// The program's help viewer: shows the help file (dist/plat_doc.html, copied
// into the working folder) at the topic of a context number (the anchor
// "ctx" + number). Not modal; a missing help file is told in the window itself.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& helpFile, QWidget* parent = nullptr);
    // Shows the window at the topic of the context number.
    void showContext(int context);
    QString helpFile() const { return helpFile_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString helpFile_;
    QTextBrowser* browser_;
};

} // namespace tarvena
