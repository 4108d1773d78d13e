#pragma once

#include <QString>

#include <optional>

namespace tarvena {

// Whether the standard input is a terminal someone can type at.
bool inputIsTerminal();

// Shows the prompt on the standard error and reads one line from the
// terminal with its echo off (the echo comes back afterwards, also when the
// read fails). nullopt when the input is no terminal or is closed.
std::optional<QString> readHiddenLine(const QString& prompt);

} // namespace tarvena
