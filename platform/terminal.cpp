/*
 * Reads a line from the terminal without showing it, by switching echo off in the terminal
 * settings before the read and putting the saved settings back afterwards.
 */
#include "platform/terminal.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace tarvena {

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> readHiddenLine(const QString& prompt) {
    if (!inputIsTerminal())
        return std::nullopt;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios before{};
    const bool saved = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (saved) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // The newline is still echoed, so that later output starts on its own line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool got = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        got = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (saved)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    // End of input before any character gives nullopt; Enter alone gives an empty text.
    if (!got)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

} // namespace tarvena
