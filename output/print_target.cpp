/*
 * Settles the path a PDF is written to: a name already in the print request wins, otherwise the
 * save dialog is asked, and both routes end in the same suffix step.
 */
#include "output/print_target.h"

#include "ui/user_port.h"

#include <QFileInfo>

namespace tarvena {

std::optional<QString> askPdfPath(UserPort& port, const QString& proposedName) {
    SaveDialogOptions options;
    options.caption = QStringLiteral("Сохранение платежного поручения");
    options.defaultSuffix = QStringLiteral("pdf");
    options.fileName = proposedName;
    options.filter = QStringLiteral("PDF (*.pdf)");
    const std::optional<QString> path = port.saveDialog(options);
    if (!path || path->isEmpty())
        return std::nullopt;
    return withPdfSuffix(*path);
}

std::optional<QString> pdfTarget(UserPort& port, const PrintRequest& request, const QString& proposedName) {
    if (!request.fileName.isEmpty())
        return withPdfSuffix(request.fileName);
    return askPdfPath(port, proposedName);
}

QString withPdfSuffix(const QString& path) {
    // Only the text after the last dot counts: "order" becomes "order.pdf", while "order.txt"
    // stays as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".pdf") : path;
}

} // namespace tarvena
