#pragma once

#include "platform/system.h"

namespace tarvena {

// The installed printers as Qt's print support sees them (CUPS).
class QtPrinters : public Printers {
public:
    QStringList names() const override;
    QString defaultName() const override;
};

} // namespace tarvena
