#include "app/window_memory.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvena {

namespace {

const QString kGeometry = QStringLiteral("geometry");
const QString kMaximized = QStringLiteral("maximized");
const QString kColumns = QStringLiteral("columns");

std::optional<WindowMemory::Frame> readFrame(const QSettings& settings) {
    const QRect geometry = settings.value(kGeometry).toRect();
    if (!geometry.isValid())
        return std::nullopt;
    return WindowMemory::Frame{geometry, settings.value(kMaximized, false).toBool()};
}

void writeFrame(QSettings& settings, const WindowMemory::Frame& frame) {
    settings.setValue(kGeometry, frame.geometry);
    settings.setValue(kMaximized, frame.maximized);
}

} // namespace

WindowMemory::WindowMemory(const QString& file) : settings_(file, QSettings::IniFormat) {}

QString WindowMemory::userFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tarvena/windows.ini"));
}

std::optional<WindowMemory::Frame> WindowMemory::mainWindow() const {
    settings_.beginGroup(QStringLiteral("main"));
    const std::optional<Frame> frame = readFrame(settings_);
    settings_.endGroup();
    return frame;
}

void WindowMemory::setMainWindow(const Frame& frame) {
    settings_.beginGroup(QStringLiteral("main"));
    writeFrame(settings_, frame);
    settings_.endGroup();
}

std::optional<WindowMemory::Browse> WindowMemory::browse(const QString& token) const {
    settings_.beginGroup(token);
    std::optional<Browse> browse;
    if (const std::optional<Frame> frame = readFrame(settings_)) {
        browse = Browse{*frame, {}};
        // "FIELD:width", in the order shown; what cannot be read is left out.
        for (const QString& item : settings_.value(kColumns).toStringList()) {
            const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int width = colon > 0 ? item.mid(colon + 1).toInt(&ok) : 0;
            if (ok && width > 0)
                browse->columns.append(Column{item.left(colon), width});
        }
    }
    settings_.endGroup();
    return browse;
}

void WindowMemory::setBrowse(const QString& token, const Browse& browse) {
    settings_.beginGroup(token);
    writeFrame(settings_, browse.frame);
    QStringList columns;
    for (const Column& column : browse.columns)
        columns.append(QStringLiteral("%1:%2").arg(column.field).arg(column.width));
    settings_.setValue(kColumns, columns);
    settings_.endGroup();
}

void WindowMemory::forget() {
    settings_.clear();
    settings_.sync();
}

} // namespace tarvena
