#include "app/about_dialog.h"

#include "ui_about_dialog.h"

namespace tarvena {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont title = ui->lblTitle->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 6);
    ui->lblTitle->setFont(title);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmAbout::~TfrmAbout() = default;

} // namespace tarvena
