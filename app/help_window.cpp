/*
 * Shows a local HTML file in a text browser at an anchor built from a context number, or a notice
 * with the expected path when the file cannot be read.
 */
#include "app/help_window.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvena {

HelpWindow::HelpWindow(const QString& helpFile, QWidget* parent)
    : QWidget(parent, Qt::Window), helpFile_(helpFile), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("ТАРВЕНА — Справка"));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(780, 620);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // Escape puts the help away, as it leaves a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::showContext(int context) {
    // The file is looked up at each call, so one copied into place while the window is open is
    // found at the next request.
    const QFileInfo info(helpFile_);
    if (!info.isFile() || !info.isReadable()) {
        // The source is emptied before the notice is set, so the browser no longer names a help
        // file as its document.
        browser_->setSource(QUrl());
        browser_->setHtml(
            QStringLiteral("<h3>Файл справки не найден</h3><p>Программа ищет справку в файле:</p>"
                           "<p><b>%1</b></p><p>Скопируйте файл plat_doc.html в рабочую папку "
                           "программы и откройте справку снова.</p>")
                .arg(helpFile_.toHtmlEscaped()));
    } else {
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        // Context 610 becomes the fragment "ctx610".
        url.setFragment(QStringLiteral("ctx%1").arg(context));
        browser_->setSource(url);
    }
    show();
    raise();
    activateWindow();
}

} // namespace tarvena
