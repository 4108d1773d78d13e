#pragma once

#include <QString>

#include <stdexcept>

namespace tarvena {

// The one error type of the program. The store, the document engine and the
// commands throw it with a text meant for the user; the guard around every
// action shows it and ends only the current action.
//
// An error of the database engine or the system carries the engine's own
// words as a technical detail: the main text says in Russian what failed and
// what to do, and the detail follows it, set apart, for whoever helps the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text, const QString& detail = {})
        : std::runtime_error(text.toStdString()), summary_(text), detail_(detail.trimmed()) {}

    // What is shown: the main text, then the technical detail when there is one.
    QString text() const {
        if (detail_.isEmpty())
            return summary_;
        return summary_ + QStringLiteral("\n\nТехнические сведения: ") + detail_;
    }
    const QString& summary() const { return summary_; }
    const QString& detail() const { return detail_; }

private:
    QString summary_;
    QString detail_;
};

} // namespace tarvena
