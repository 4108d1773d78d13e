#pragma once

#include <QString>

#include <optional>

namespace tarvena {

class UserPort;
struct PrintRequest;

// Asks for the PDF file to write through the save dialog (filter "PDF
// (*.pdf)", default suffix "pdf", the proposed name); nullopt when the user
// cancels.
std::optional<QString> askPdfPath(UserPort& port, const QString& proposedName);

// The PDF file of a print to a file: the name the print dialog itself gave,
// else the save dialog's answer; nullopt when the user cancels.
std::optional<QString> pdfTarget(UserPort& port, const PrintRequest& request, const QString& proposedName);

// The name with ".pdf" added when it has no extension.
QString withPdfSuffix(const QString& path);

} // namespace tarvena
