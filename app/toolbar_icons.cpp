#include "app/toolbar_icons.h"

#include <QImageReader>
#include <QPixmap>

// The pictures live in a static library: its resources are registered by hand
// (registering them again is harmless).
static void registerToolbarPictures() {
    Q_INIT_RESOURCE(icons);
}

namespace tarvena {

namespace {

// Read as PNG only: the reader asks no image plugin to guess the format, so
// none is loaded.
void addPicture(QIcon& icon, const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
}

} // namespace

QIcon toolbarIcon(const char* name) {
    registerToolbarPictures();
    const QString base = QStringLiteral(":/icons/") + QLatin1String(name);
    QIcon icon;
    addPicture(icon, base + QStringLiteral(".png"));
    addPicture(icon, base + QStringLiteral("@2x.png"));
    return icon;
}

} // namespace tarvena
