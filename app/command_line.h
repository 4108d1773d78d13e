#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tarvena {

// What the program is asked to do by its command line.
enum class Command {
    Window,         // no command: the program's window
    Help,           // --help, -h
    Version,        // --version
    Backup,         // --backup FILE
    PrintPdf,       // --print-pdf FILE [...]
    ExportBank,     // --export-bank FILE [...]
    CreateDatabase, // --create-database [...]
    CopyToServer,   // --copy-to-server [...]
};

// One option of a command. value: the name of its value in the help
// ("ДД.ММ.ГГГГ"), nullptr for a switch without one; excludes: the options it
// may not be given with, separated by blanks.
struct CommandOption {
    const char* name;
    const char* value;
    const char* help;
    const char* excludes = nullptr;
};

// One command of the command line: its name (nullptr for the window), the
// value that must follow it (nullptr: none), what it does and its options.
// The table of them is the one source of both the parser and the help.
struct CommandForm {
    Command command;
    const char* name;
    const char* operand;
    const char* help;
    QList<CommandOption> options;
};
const QList<CommandForm>& commandTable();
const CommandForm& commandForm(Command command);

// The command line read against the table. values: each option given, by
// name ("--from"), with its value (empty for a switch); error: what is wrong
// with the line, for exit code 2 (then the rest is not to be used).
struct CommandLineRequest {
    Command command = Command::Window;
    QString operand;
    QMap<QString, QString> values;
    QString error;
};

// args: the arguments after the program's name. No argument at all is the
// window; --help or -h anywhere is the help. Each option is also accepted as
// --name=value. Refused: an unknown command or option (also any argument
// after a command that is not one of its options), an option given twice or
// with one it excludes, a value missing (also when the next argument is
// another option: "--database --host x" names no database), an empty value.
CommandLineRequest parseCommandLine(const QStringList& args);

// The options of one command alone (what follows the command and its
// operand), as parseCommandLine reads them.
CommandLineRequest parseCommandOptions(Command command, const QStringList& options);

// The help: every command with its options, in Russian, from the table, and
// the exit codes.
QString commandLineHelp();

// "Использование: tarvena --print-pdf ФАЙЛ [--unprinted] ...": one command's line.
QString commandUsage(Command command);

// What --version prints: the program's name and version, then its build.
QString versionText();

} // namespace tarvena
