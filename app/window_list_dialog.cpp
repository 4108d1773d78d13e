#include "app/window_list_dialog.h"

#include "ui_window_list_dialog.h"

namespace tarvena {

TfrmWindowList::TfrmWindowList(const QStringList& captions, int current, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmWindowList>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->lstWindows->addItems(captions);
    ui->lstWindows->setCurrentRow(current >= 0 && current < captions.size() ? current : 0);
    connect(ui->lstWindows, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(ui->btnGo, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmWindowList::~TfrmWindowList() = default;

int TfrmWindowList::chosen() const {
    return ui->lstWindows->currentRow();
}

} // namespace tarvena
