#pragma once

#include <QList>
#include <QRect>
#include <QSettings>
#include <QString>

#include <optional>

namespace tarvena {

// How the user left the windows, kept between starts in a file of the user's
// own (not the data source entry's): the main window's place and size, and for
// each book its browse window's place and size and its grid's columns.
class WindowMemory {
public:
    // A window's place and size when neither maximised nor minimised, and
    // whether it was maximised.
    struct Frame {
        QRect geometry;
        bool maximized = false;
    };
    // A grid column by the data column it shows, in the order shown.
    struct Column {
        QString field;
        int width = 0;
    };
    struct Browse {
        Frame frame;
        QList<Column> columns;
    };

    explicit WindowMemory(const QString& file);

    // ~/.config/tarvena/windows.ini (under $XDG_CONFIG_HOME when set).
    static QString userFile();
    QString file() const { return settings_.fileName(); }

    std::optional<Frame> mainWindow() const;
    void setMainWindow(const Frame& frame);
    std::optional<Browse> browse(const QString& token) const;
    void setBrowse(const QString& token, const Browse& browse);
    // Everything forgotten: the windows start as at the first start.
    void forget();
    // Written to the file now (else when the memory goes).
    void sync() { settings_.sync(); }

private:
    mutable QSettings settings_;
};

} // namespace tarvena
