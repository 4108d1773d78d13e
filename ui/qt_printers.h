#pragma once

#include "platform/system.h"

#include <optional>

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

    // The first half of names(): the print server's queues asked over its
    // socket, or nothing when it cannot be asked that way or lists none. It
    // uses no part of Qt's print support, so any thread may ask.
    static std::optional<QStringList> localServerQueues();
    // The second half: Qt's print support's list.
    static QStringList printSupportNames();
    // The answer of names() given the first half's: the queues, else the second half.
    static QStringList namesFrom(std::optional<QStringList> queues);
};

} // namespace tarvena
