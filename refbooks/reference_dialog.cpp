#include "refbooks/reference_dialog.h"

#include "ui/user_port.h"

#include <QPushButton>

namespace tarvena {

ReferenceDialog::ReferenceDialog(UserPort& port, int helpContext, QWidget* parent)
    : QDialog(parent), port_(port), helpContext_(helpContext) {}

void ReferenceDialog::connectButtons(QPushButton* save, QPushButton* cancel) {
    save->setDefault(true);
    save->setAutoDefault(true);
    cancel->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString ReferenceDialog::errorMessage(const QStringList& lines) {
    QString text = QStringLiteral("ОШИБКА ВВОДА ИНФОРМАЦИИ: ") + QLatin1Char('\n');
    for (const QString& line : lines)
        text += QLatin1Char('\n') + line;
    return text;
}

void ReferenceDialog::done(int result) {
    if (result == QDialog::Accepted) {
        const QStringList failed = failedChecks();
        if (!failed.isEmpty()) {
            port_.message(errorMessage(failed), MsgIcon::Critical, MsgButton::Yes, MsgButton::Yes);
            return;
        }
    }
    QDialog::done(result);
}

bool blankText(const QString& text) {
    return text.trimmed().isEmpty();
}

int trimmedLength(const QString& text) {
    return static_cast<int>(text.trimmed().size());
}

} // namespace tarvena
