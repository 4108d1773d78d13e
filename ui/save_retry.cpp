#include "ui/save_retry.h"

#include "core/error.h"
#include "ui/user_port.h"

namespace tarvena {

namespace {

// What the user is asked when another user changed the record meanwhile.
QString changedText(const QStringList& changes) {
    QString text = QStringLiteral(
        "Запись не сохранена: пока она была открыта у вас, её изменил и сохранил другой пользователь.\n\n"
        "Теперь в записи:\n");
    for (const QString& change : changes)
        text += QStringLiteral("    ") + change + QLatin1Char('\n');
    if (changes.isEmpty())
        text += QStringLiteral("    те же значения полей, что в окне до ваших изменений\n");
    text += QStringLiteral(
        "\nОткрыть запись снова с сохранёнными значениями?\n"
        "«Да» — окно откроется с тем, что сохранил другой пользователь; свои изменения введите заново.\n"
        "«Нет» — окно закроется, запись останется такой, как её сохранил другой пользователь.");
    return text;
}

const QString kDeletedText =
    QStringLiteral("Запись не сохранена: запись удалена другим пользователем, пока была открыта у вас.\n"
                   "Окно закрыто, заново запись не создана.");

} // namespace

bool saveUntilDone(UserPort& port, const std::function<bool()>& runDialog, const std::function<void()>& save,
                   const std::function<SaveConflict(const Error&)>& conflictOf) {
    while (runDialog()) {
        QString text;
        int silentRetries = 0;
        for (;;) {
            try {
                save();
                return true;
            } catch (const Error& e) {
                SaveConflict conflict = conflictOf ? conflictOf(e) : SaveConflict{};
                if (conflict.kind == SaveConflict::Kind::Deleted) {
                    port.message(kDeletedText, MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
                    return false;
                }
                if (conflict.kind == SaveConflict::Kind::Changed) {
                    if (conflict.takeStored)
                        conflict.takeStored();
                    // Nothing of theirs in what this save writes: saved again at
                    // once (a few times, while others go on writing the row).
                    if (conflict.changes.isEmpty() && ++silentRetries <= 3)
                        continue;
                    if (port.message(changedText(conflict.changes), MsgIcon::Warning,
                                     MsgButton::Yes | MsgButton::No, MsgButton::Yes) != MsgButton::Yes)
                        return false;
                    if (conflict.reloadDialog)
                        conflict.reloadDialog();
                    break; // the dialog again, with the stored values
                }
                text = Error(e.summary() +
                                 QStringLiteral("\n\nЗапись не сохранена. Всё введённое осталось в окне: "
                                                "устраните причину и нажмите «Сохранить» ещё раз "
                                                "или «Отказаться», чтобы закрыть окно без сохранения."),
                             e.detail())
                           .text();
                break;
            }
        }
        if (!text.isEmpty())
            port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
    }
    return false;
}

} // namespace tarvena
