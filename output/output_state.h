#pragma once

#include <QString>

namespace tarvena {

class DocumentPrinter;

// State of the print commands, owned by the session.
struct OutputState {
    bool PreviewMode = false;
    // Folder holding the templates Platej.svg and Platej1.svg (the working folder).
    QString templateFolder;
    // Where documents are printed and saved; nullptr: the printers and PDF
    // output through QPrinter. Tests put their own here to see what was printed.
    DocumentPrinter* printer = nullptr;
    // Said once: on a database that cannot be written orders print without a print date.
    bool toldPrintDateNotStamped = false;
};

} // namespace tarvena
