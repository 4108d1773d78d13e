#pragma once

#include <QString>

#include <stdexcept>

namespace tarvena {

// The one error type of the program. The store, the document engine and the
// commands throw it with a text meant for the user; the guard around every
// action shows it and ends only the current action.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace tarvena
