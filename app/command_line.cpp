#include "app/command_line.h"

#include "app/about_dialog.h"
#include "app/build_info.h"

#include <QtGlobal>

#include <algorithm>

namespace tarvena {

namespace {

const CommandOption kFrom{"--from", "ДД.ММ.ГГГГ", "только поручения с датой не раньше этой"};
const CommandOption kTo{"--to", "ДД.ММ.ГГГГ", "только поручения с датой не позже этой"};
const CommandOption kOverwrite{"--overwrite", nullptr,
                               "заменить файл, если он уже есть (без него файл не заменяется)"};
const QList<CommandOption> kServerOptions{
    {"--host", "СЕРВЕР", "сервер PostgreSQL (по умолчанию Host записи источника данных)"},
    {"--port", "ПОРТ", "его порт (по умолчанию Port записи, иначе 5432)"},
    {"--database", "БАЗА", "имя базы данных на сервере (по умолчанию Database записи)"},
    {"--user", "ПОЛЬЗОВАТЕЛЬ", "имя входа на сервере (по умолчанию User записи, иначе имя в системе)"},
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

const CommandOption* findOption(const CommandForm& form, const QString& name) {
    for (const CommandOption& option : form.options)
        if (utf8(option.name) == name)
            return &option;
    return nullptr;
}

// The part of the usage line for one option: "[--to ДД.ММ.ГГГГ]".
QString optionUsage(const CommandOption& option) {
    return option.value ? QStringLiteral("[%1 %2]").arg(utf8(option.name), utf8(option.value))
                        : QStringLiteral("[%1]").arg(utf8(option.name));
}

QString commandLine(const CommandForm& form) {
    QStringList parts{QStringLiteral("tarvena")};
    if (form.name)
        parts << utf8(form.name);
    if (form.operand)
        parts << utf8(form.operand);
    for (const CommandOption& option : form.options)
        parts << optionUsage(option);
    return parts.join(QLatin1Char(' '));
}

// The text in lines of at most kHelpWidth characters, each after the indent.
constexpr qsizetype kHelpWidth = 79;
QStringList wrapped(const QString& text, const QString& indent, const QString& firstIndent) {
    QStringList lines;
    QString line = firstIndent;
    bool empty = true;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!empty && line.size() + 1 + word.size() > kHelpWidth) {
            lines << line;
            line = indent;
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    lines << line;
    return lines;
}

QStringList excluded(const CommandOption& option) {
    return option.excludes ? utf8(option.excludes).split(QLatin1Char(' ')) : QStringList();
}

// What an option does, and the options it may not be given with.
QString optionHelp(const CommandOption& option) {
    QString help = utf8(option.help);
    if (option.excludes)
        help += QStringLiteral(" (не вместе с %1)").arg(excluded(option).join(QStringLiteral(", ")));
    return help;
}

bool looksLikeOption(const QString& arg) {
    return arg.startsWith(QLatin1String("--"));
}

} // namespace

const QList<CommandForm>& commandTable() {
    static const QList<CommandForm> table{
        {Command::Window,
         nullptr,
         nullptr,
         "открыть окно программы (параметры Qt с одним дефисом, например -platform или -style, передаются "
         "окну)",
         {}},
        {Command::PrintPdf,
         "--print-pdf",
         "ФАЙЛ",
         "записать платежные поручения журнала в один файл PDF, каждое на своей странице, по тому же "
         "бланку, что и печать из меню; даты печати не ставятся",
         {{"--unprinted", nullptr, "только поручения без даты печати", "--from --to"},
          kFrom,
          kTo,
          kOverwrite}},
        {Command::ExportBank,
         "--export-bank",
         "ФАЙЛ",
         "записать файл обмена с банком (как «Выгрузка в банк» из меню) с платежными поручениями журнала",
         {kFrom, kTo, kOverwrite}},
        {Command::Backup,
         "--backup",
         "ФАЙЛ",
         "записать проверенную резервную копию базы данных в файл (существующий файл заменяется)",
         {}},
        {Command::CreateDatabase, "--create-database", nullptr,
         "создать базу данных программы на сервере PostgreSQL и роли бухгалтеров", kServerOptions},
        {Command::CopyToServer, "--copy-to-server", nullptr,
         "перенести записи из файла базы данных в пустую базу данных на сервере и сверить их",
         QList<CommandOption>{
             {"--from", "ФАЙЛ", "файл базы данных (по умолчанию тот, с которым работает программа)"}} +
             kServerOptions},
        {Command::Help, "--help", nullptr, "показать эту справку (также -h)", {}},
        {Command::Version, "--version", nullptr, "показать версию программы", {}},
    };
    return table;
}

const CommandForm& commandForm(Command command) {
    const QList<CommandForm>& table = commandTable();
    return *std::find_if(table.begin(), table.end(),
                         [&](const CommandForm& s) { return s.command == command; });
}

CommandLineRequest parseCommandOptions(Command command, const QStringList& options) {
    const CommandForm& form = commandForm(command);
    CommandLineRequest request;
    request.command = command;
    for (qsizetype i = 0; i < options.size(); ++i) {
        QString name = options[i];
        QString value;
        bool joined = false;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); looksLikeOption(name) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            joined = true;
        }
        const CommandOption* option = findOption(form, name);
        if (!option) {
            request.error =
                form.name
                    ? QStringLiteral("неизвестный параметр %1 команды %2").arg(options[i], utf8(form.name))
                    : QStringLiteral("неизвестный параметр %1").arg(options[i]);
            return request;
        }
        if (request.values.contains(name)) {
            request.error = QStringLiteral("параметр %1 указан дважды").arg(name);
            return request;
        }
        // Excluded either way: named in this option's list or in the other's.
        for (const CommandOption& other : form.options) {
            const QString otherName = utf8(other.name);
            if (request.values.contains(otherName) &&
                (excluded(*option).contains(otherName) || excluded(other).contains(name))) {
                request.error =
                    QStringLiteral("параметры %1 и %2 нельзя указывать вместе").arg(otherName, name);
                return request;
            }
        }
        if (!option->value) {
            if (joined) {
                request.error = QStringLiteral("у параметра %1 не бывает значения").arg(name);
                return request;
            }
            request.values.insert(name, QString());
            continue;
        }
        if (!joined) {
            if (i + 1 >= options.size() || looksLikeOption(options[i + 1])) {
                request.error =
                    i + 1 >= options.size()
                        ? QStringLiteral("после %1 нужно значение %2").arg(name, utf8(option->value))
                        : QStringLiteral("после %1 нужно значение %2, а стоит %3")
                              .arg(name, utf8(option->value), options[i + 1]);
                return request;
            }
            value = options[++i];
        }
        if (value.trimmed().isEmpty()) {
            request.error = QStringLiteral("значение %1 пусто").arg(name);
            return request;
        }
        request.values.insert(name, value);
    }
    return request;
}

CommandLineRequest parseCommandLine(const QStringList& args) {
    CommandLineRequest request;
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        request.command = Command::Help;
        return request;
    }
    // The window's arguments are Qt's own (one dash); the program checks them
    // once Qt has taken those it knows.
    if (args.isEmpty() || (args[0].startsWith(QLatin1Char('-')) && !looksLikeOption(args[0])))
        return request;
    const QString name = args[0];
    const QList<CommandForm>& table = commandTable();
    const auto form = std::find_if(table.begin(), table.end(),
                                   [&](const CommandForm& s) { return s.name && utf8(s.name) == name; });
    if (form == table.end()) {
        request.error = looksLikeOption(name) ? QStringLiteral("неизвестная команда %1").arg(name)
                                              : QStringLiteral("лишний аргумент «%1»").arg(name);
        return request;
    }
    qsizetype next = 1;
    QString operand;
    if (form->operand) {
        if (args.size() < 2 || looksLikeOption(args[1]) || args[1].trimmed().isEmpty()) {
            request.command = form->command;
            request.error = args.size() < 2 || args[1].trimmed().isEmpty()
                                ? QStringLiteral("после %1 нужно значение %2").arg(name, utf8(form->operand))
                                : QStringLiteral("после %1 нужно значение %2, а стоит %3")
                                      .arg(name, utf8(form->operand), args[1]);
            return request;
        }
        operand = args[1];
        next = 2;
    }
    request = parseCommandOptions(form->command, args.mid(next));
    request.operand = operand;
    return request;
}

QString commandUsage(Command command) {
    return QStringLiteral("Использование: ") + commandLine(commandForm(command));
}

QString commandLineHelp() {
    QStringList lines{QStringLiteral("ТАРВЕНА: журнал налоговых платежных поручений (форма 0401060)."),
                      QString(), QStringLiteral("Команды:")};
    const QString indent(6, QLatin1Char(' '));
    for (const CommandForm& form : commandTable()) {
        lines << QString() << wrapped(commandLine(form), indent + indent, QStringLiteral("  "));
        lines << wrapped(utf8(form.help) + QLatin1Char('.'), indent, indent);
        for (const CommandOption& option : form.options) {
            const QString head = option.value
                                     ? QStringLiteral("%1 %2").arg(utf8(option.name), utf8(option.value))
                                     : utf8(option.name);
            lines << wrapped(optionHelp(option), QString(32, QLatin1Char(' ')),
                             QStringLiteral("%1%2").arg(indent, QStringLiteral("%1").arg(head, -26)));
        }
    }
    lines << QString()
          << wrapped(
                 QStringLiteral("Команды работают без окна и без дисплея, с базой данных рабочей папки (или "
                                "той, что названа в записи источника данных DSNTarvena), также пока "
                                "программа открыта. Относительное имя файла берётся от текущей папки. "
                                "Файлы PDF и обмена с банком записываются целиком или не записываются "
                                "совсем."),
                 QString(), QString())
          << QString() << QStringLiteral("Коды завершения:") << QStringLiteral("  0  сделано")
          << QStringLiteral("  1  не удалось (причина сказана)") << QStringLiteral("  2  неверные параметры")
          << QStringLiteral("  3  нет подходящих платежных поручений, файл не записан");
    return lines.join(QLatin1Char('\n'));
}

QString versionText() {
    const BuildInfo& build = buildInfo();
    return QStringLiteral("tarvena %1\n%2")
        .arg(QString::fromLatin1(build.version),
             aboutFacts(build, QString::fromLatin1(qVersion()), {}, {}).build);
}

} // namespace tarvena
