#pragma once

#include "platform/system.h"

namespace tarvena {

// The installed printers (CUPS). names() asks the print server on this
// machine for its queues over its socket; when it cannot be asked that way
// (a server reached by host name, no answer, an error) or lists no queue, the
// answer is Qt's print support's list, which also holds printers found on the
// network. defaultName() is Qt's.
class QtPrinters : public Printers {
public:
    QStringList names() const override;
    QString defaultName() const override;
};

} // namespace tarvena
