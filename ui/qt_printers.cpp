#include "ui/qt_printers.h"

#include <QPrinterInfo>

namespace tarvena {

QStringList QtPrinters::names() const {
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinters::defaultName() const {
    return QPrinterInfo::defaultPrinterName();
}

} // namespace tarvena
