#include "app/settings_commands.h"

#include "app/about_dialog.h"
#include "app/book_screens.h"
#include "app/filling_rules_dialog.h"
#include "app/initial_number_dialog.h"
#include "app/system_date_dialog.h"
#include "core/formats.h"
#include "data/settings.h"
#include "data/store.h"
#include "platform/system.h"
#include "ui/user_port.h"

#include <QDir>
#include <QFileInfo>

namespace tarvena {

void setSystemDate(UserPort& port, QWidget* parent, QDate& workDate) {
    TfrmUstDat dialog(parent);
    dialog.setDate(workDate);
    if (port.runDialog(dialog) == QDialog::Accepted)
        workDate = dialog.date();
}

void setInitialNumber(Store& store, UserPort& port, const Clock& clock, QWidget* parent) {
    // The numbering year follows the computer clock, not the working date.
    const QString year = dateText(clock.today()).mid(6, 4);
    const int current = store.yearCounter(year);

    TfrmUstNom dialog(port, parent);
    dialog.setNumber(current);
    if (port.runDialog(dialog) != QDialog::Accepted)
        return;
    const int value = dialog.number();

    // The largest number over the whole journal, every year included.
    const std::optional<qint64> largest =
        store.maxValue(db::journal_platej::table, db::journal_platej::id_journal);
    if (largest && *largest != 0 && *largest >= value) {
        port.message(QStringLiteral("Максимальный номер платежного поручения в журнале превышает введенный "
                                    "вами.\nИзмените начальный номер платежного поручения."),
                     MsgIcon::None, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    store.setYearCounter(year, value);
}

bool setFillingRulesCommand(Store& store, UserPort& port, QWidget* parent) {
    const FillingRules before = fillingRules(store);
    TfrmUstRules dialog(parent);
    dialog.setRules(before);
    if (port.runDialog(dialog) != QDialog::Accepted || dialog.rules() == before)
        return false;
    setFillingRules(store, dialog.rules());
    return true;
}

QString fillingRulesStatusText(FillingRules rules) {
    return QStringLiteral("Правила заполнения: ") + fillingRulesCaption(rules);
}

void backupDatabaseCopy(Store& store, UserPort& port, QDate workDate) {
    if (store.engine() == Store::Engine::PostgreSQL) {
        port.message(QStringLiteral("Программа работает с общей базой данных на сервере:\n%1.\n\n"
                                    "Её резервные копии делает администратор сервера (программой pg_dump); "
                                    "копию файлом программа делает только для базы данных в файле.")
                         .arg(store.place()),
                     MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    const QFileInfo db(store.path());
    const QDir folder(db.absolutePath() + QStringLiteral("/backup"));
    folder.mkpath(QStringLiteral("."));
    SaveDialogOptions options;
    options.caption = QStringLiteral("Резервная копия базы данных");
    options.defaultSuffix = QStringLiteral("dbc");
    options.filter = QStringLiteral("База данных (*.dbc)");
    options.fileName =
        folder.filePath(QStringLiteral("%1-%2.dbc")
                            .arg(db.completeBaseName(), workDate.toString(QStringLiteral("yyyy-MM-dd"))));
    const std::optional<QString> target = port.saveDialog(options);
    if (!target)
        return;
    store.backup(*target);
    port.message(QStringLiteral("Резервная копия базы данных записана в файл:\n%1")
                     .arg(QDir::toNativeSeparators(QFileInfo(*target).absoluteFilePath())),
                 MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
}

void showAbout(UserPort& port, QWidget* parent) {
    TfrmAbout dialog(supportAddress(), parent);
    port.runDialog(dialog);
}

int helpContextForToken(const QString& token) {
    const Book* book = bookByToken(token);
    return book ? bookScreen(book->id).helpContext : 0;
}

} // namespace tarvena
