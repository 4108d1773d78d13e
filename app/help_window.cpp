#include "app/help_window.h"

namespace tarvena {

HelpWindow::HelpWindow(const QString& helpFile, QWidget* parent) : QWidget(parent), helpFile_(helpFile) {}

void HelpWindow::showContext(int) {}

} // namespace tarvena
