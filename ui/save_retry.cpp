#include "ui/save_retry.h"

#include "core/error.h"
#include "ui/user_port.h"

namespace tarvena {

bool saveUntilDone(UserPort& port, const std::function<bool()>& runDialog,
                   const std::function<void()>& save) {
    while (runDialog()) {
        QString text;
        try {
            save();
            return true;
        } catch (const Error& e) {
            text =
                Error(e.summary() + QStringLiteral("\n\nЗапись не сохранена. Всё введённое осталось в окне: "
                                                   "устраните причину и нажмите «Сохранить» ещё раз "
                                                   "или «Отказаться», чтобы закрыть окно без сохранения."),
                      e.detail())
                    .text();
        }
        port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
    }
    return false;
}

} // namespace tarvena
