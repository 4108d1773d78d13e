#include "refbooks/bik_directory_command.h"

#include "core/error.h"
#include "data/bik_directory_store.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "platform/zip_member.h"
#include "ui/user_port.h"

#include <QFile>
#include <QLocale>

namespace tarvena {

namespace {

const QString kCaption = QStringLiteral("Справочник БИК");

// Counts the bytes read through it, for the progress of a stream (a zip
// member) whose position is not known.
class CountingReader : public QIODevice {
public:
    CountingReader(QIODevice& inner, std::function<QString()> failureOf)
        : inner_(inner), failureOf_(std::move(failureOf)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 done() const { return done_; }
    // Why the file could not be read to its end (a damaged archive); empty
    // when it could.
    const QString& failure() const { return failure_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = inner_.read(data, maxSize);
        if (got < 0) {
            failure_ = failureOf_();
            return -1;
        }
        if (got == 0 && maxSize > 0)
            return -1;
        done_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& inner_;
    std::function<QString()> failureOf_;
    qint64 done_ = 0;
    QString failure_;
};

// Thrown by the progress's stop button: the import rolls back.
struct Stopped {};

QString shownDate(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("без даты");
}

QString entriesText(int entries) {
    return QLocale(QLocale::Russian).toString(entries);
}

// "1 запись", "3 записи", "5 записей".
QString entriesCounted(int entries) {
    const int last = entries % 10;
    const int lastTwo = entries % 100;
    const char* word = (last == 1 && lastTwo != 11)                                 ? "запись"
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "записи"
                                                                                    : "записей";
    return entriesText(entries) + QLatin1Char(' ') + QString::fromUtf8(word);
}

// What the database holds now, for the end of a message.
QString keptText(const Store& store) {
    const BikDirectoryState state = bikDirectoryState(store);
    if (state.empty())
        return QStringLiteral("Справочник БИК в базе данных по-прежнему пуст.");
    return QStringLiteral("В базе данных остался прежний справочник БИК: %1 от %2.")
        .arg(entriesCounted(state.entries), shownDate(state.date));
}

QString normalName(const QString& name) {
    QString text = name.simplified().toUpper();
    text.replace(QChar(u'Ё'), QChar(u'Е'));
    text.remove(QLatin1Char('"'));
    text.remove(QChar(u'«'));
    text.remove(QChar(u'»'));
    return text;
}

struct BankBook {
    const char* title;
    db::Table table;
    db::Column name;
    db::Column nameP;
    db::Column bik;
    db::Column korschet;
};

} // namespace

BikLookup bikLookup(const Store& store) {
    const BikDirectoryState state = bikDirectoryState(store);
    if (state.empty())
        return {};
    return {[&store](const QString& bik) { return findBik(store, bik); }, state.date};
}

QStringList banksDifferingFromDirectory(const Store& store) {
    const BankBook books[] = {
        {"БАНКИ НАЛОГОПЛАТЕЛЬЩИКА", db::bank::table, db::bank::name_bank, db::bank::name_bank_p,
         db::bank::bik_banl, db::bank::korschet},
        {"БАНКИ ПОЛУЧАТЕЛЯ", db::bank_poluch::table, db::bank_poluch::name_bank, db::bank_poluch::name_bank_p,
         db::bank_poluch::bik_bank, db::bank_poluch::korschet},
    };
    QStringList lines;
    for (const BankBook& book : books) {
        for (const Record& bank : store.walk(book.table)) {
            const QString bik = bank.trimmed(book.bik);
            const QString name = bank.trimmed(book.name);
            QStringList problems;
            const std::optional<BikEntry> entry = findBik(store, bik);
            if (!entry) {
                problems << QStringLiteral("БИК нет в справочнике");
            } else if (entry->closed()) {
                problems << (entry->dateOut.isValid() ? QStringLiteral("БИК исключен из справочника с %1")
                                                            .arg(shownDate(entry->dateOut))
                                                      : QStringLiteral("БИК исключается из справочника"));
            } else {
                const QString directoryName = normalName(entry->name);
                if (normalName(name) != directoryName &&
                    !normalName(bank.trimmed(book.nameP)).startsWith(directoryName))
                    problems << QStringLiteral("наименование в справочнике «%1»").arg(entry->name);
                const QString account = bank.trimmed(book.korschet);
                if (account != entry->account)
                    problems << QStringLiteral("корр. счет %1, в справочнике %2")
                                    .arg(account.isEmpty() ? QStringLiteral("не указан") : account,
                                         entry->account.isEmpty() ? QStringLiteral("нет") : entry->account);
            }
            if (!problems.isEmpty())
                lines << QStringLiteral("- %1: %2 (БИК %3): %4")
                             .arg(QString::fromUtf8(book.title), name,
                                  bik.isEmpty() ? QStringLiteral("не указан") : bik,
                                  problems.join(QStringLiteral("; ")));
        }
    }
    return lines;
}

void importBikDirectory(Store& store, UserPort& port) {
    if (store.readOnly()) {
        port.message(QStringLiteral("Справочник БИК не может быть загружен: %1.").arg(store.readOnlyReason()),
                     MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    OpenDialogOptions options;
    options.caption = QStringLiteral("Справочник БИК Банка России (ЭС ED807)");
    options.filter = QStringLiteral("Справочник БИК (*.xml *.zip *.XML *.ZIP);;Все файлы (*)");
    const std::optional<QString> path = port.openDialog(options);
    if (!path)
        return;

    int written = 0;
    try {
        ZipMember member;
        QFile file(*path);
        QIODevice* source = nullptr;
        std::function<QString()> failureOf;
        qint64 size = 0;
        if (looksLikeZip(*path)) {
            member = openZipMember(*path, QStringLiteral(".xml"));
            source = member.device.get();
            failureOf = [&member] { return member.device->failure(); };
            size = member.size;
        } else {
            if (!file.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Файл %1 не открывается.").arg(*path), file.errorString());
            source = &file;
            failureOf = [&file] { return file.atEnd() ? QString() : QStringLiteral("ошибка чтения файла"); };
            size = file.size();
        }
        CountingReader reader(*source, failureOf);
        ProgressOptions progressOptions;
        progressOptions.title = kCaption;
        progressOptions.text = QStringLiteral("Загрузка справочника БИК из файла %1").arg(*path);
        progressOptions.stopCaption = QStringLiteral("Остановить");
        constexpr qint64 kStep = 1024; // progress in KiB
        progressOptions.total = int(qMax<qint64>(1, size / kStep));
        {
            const std::unique_ptr<Progress> progress = port.progressDialog(progressOptions);
            int taken = 0;
            written = replaceBikDirectory(store, [&](const BikSink& sink) {
                BikDirectoryDate date;
                try {
                    date = readBikDirectory(reader, [&](const BikEntry& entry) {
                        sink(entry);
                        if (++taken % 2000 == 1 &&
                            !progress->advance(
                                int(qMin<qint64>(reader.done() / kStep, progressOptions.total)),
                                QStringLiteral("Загружено записей: %1").arg(entriesText(taken - 1))))
                            throw Stopped{};
                    });
                } catch (const Error&) {
                    // The end of the XML that a damaged archive gives is its fault.
                    if (!reader.failure().isEmpty())
                        throw Error(QStringLiteral("Файл не читается до конца: %1.").arg(reader.failure()),
                                    source->errorString());
                    throw;
                }
                progress->advance(progressOptions.total,
                                  QStringLiteral("Загружено записей: %1").arg(entriesText(taken)));
                return date;
            });
        }
    } catch (const Stopped&) {
        port.message(QStringLiteral("Загрузка справочника БИК остановлена.\n\n") + keptText(store),
                     MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        return;
    } catch (const Error& error) {
        port.message(QStringLiteral("Справочник БИК не загружен из файла %1.\n\n%2\n\n%3")
                         .arg(*path, error.text(), keptText(store)),
                     MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return;
    }

    const BikDirectoryState state = bikDirectoryState(store);
    QString text = QStringLiteral("Справочник БИК загружен: %1 от %2.")
                       .arg(entriesCounted(written), shownDate(state.date));
    const QStringList differing = banksDifferingFromDirectory(store);
    if (differing.isEmpty()) {
        text +=
            QStringLiteral("\n\nБанки справочников банков налогоплательщика и получателя с ним совпадают.");
    } else {
        constexpr qsizetype kShown = 25;
        text += QStringLiteral("\n\nБанки справочников, расходящиеся с ним (%1):\n").arg(differing.size());
        text += differing.mid(0, kShown).join(QLatin1Char('\n'));
        if (differing.size() > kShown)
            text += QStringLiteral("\n… и еще %1").arg(differing.size() - kShown);
    }
    port.message(text, MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
}

} // namespace tarvena
