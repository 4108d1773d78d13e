#include "ui/guard.h"

#include "core/error.h"
#include "platform/log.h"
#include "ui/user_port.h"

#include <exception>

namespace tarvena {

void runGuarded(UserPort& port, const std::function<void()>& action) {
    QString text;
    try {
        action();
        return;
    } catch (const Error& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Непредвиденная ошибка программы.");
    }
    // The log gets the text with the values it quotes masked: the statement
    // and the engine's message stay, the user's data does not.
    qCWarning(lcError).noquote() << "ошибка показана пользователю:" << withoutQuotedValues(text);
    // Shown outside the handler, so that a failure of the message itself
    // (another exception) cannot be caught by the same handler again.
    try {
        port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
    } catch (...) {
    }
}

} // namespace tarvena
