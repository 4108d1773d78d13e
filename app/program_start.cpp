#include "app/program_start.h"

#include "app/main_window.h"
#include "app/program_style.h"
#include "app/session.h"
#include "app/startup.h"
#include "ui/guard.h"
#include "ui/qt_printers.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLibraryInfo>
#include <QScreen>
#include <QStatusBar>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

namespace tarvena {

namespace {

// Text with the scripts of the menu's captions (Cyrillic, digits): measuring
// it resolves the menu font and its fallbacks for each.
const QString kSampleText = QStringLiteral("Справочники 0401060");

// The start of a PNG file. Asking for its format with the format guessed from
// the contents makes Qt load its image plugins, as the style's first picture
// in the window does; loaded here, they are there when the main thread reads one.
const char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";

void warmPictures() {
    QByteArray png(kPngStart, sizeof kPngStart - 1);
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader(&buffer).format();
}

void warmFonts() {
    QFontDatabase::families();
    // The line metrics ask for the font of no script in particular, the
    // text for the Cyrillic one: the menu bar's first layout needs both.
    const QFontMetrics menu(QApplication::font("QMenuBar"));
    menu.leading();
    menu.boundingRect(kSampleText);
}

} // namespace

bool loadQtTranslation(QTranslator& translator, const QString& folder) {
    // Russian whatever the user's language: the program's own texts are.
    return translator.load(QStringLiteral("qtbase_ru"),
                           folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder);
}

namespace {

class MissingQtTexts : public QTranslator {
public:
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* russian;
        } texts[] = {{"Folder", "Папка"},   {"File Folder", "Папка"}, {"Drive", "Диск"},
                     {"Shortcut", "Ярлык"}, {"Alias", "Псевдоним"},   {"Unknown", "Неизвестный"}};
        for (const auto& text : texts)
            if (qstrcmp(source, text.source) == 0)
                return QString::fromUtf8(text.russian);
        return {};
    }
};

} // namespace

std::unique_ptr<QTranslator> missingQtTexts() {
    return std::make_unique<MissingQtTexts>();
}

ProgramStart::ProgramStart()
    : applicationReady_(readySignal_.get_future().share()),
      fonts_(std::async(std::launch::async,
                        [ready = applicationReady_] {
                            // fontconfig's configuration and caches need no application.
                            FcInit();
                            // Qt's font database needs the application (its platform's fonts).
                            ready.wait();
                            if (QCoreApplication::instance())
                                warmFonts();
                        })),
      pictures_(std::async(std::launch::async,
                           [ready = applicationReady_] {
                               ready.wait();
                               if (QCoreApplication::instance())
                                   warmPictures();
                           })),
      printers_(std::async(std::launch::async, &QtPrinters::localServerQueues)) {}

ProgramStart::~ProgramStart() {
    signalApplicationReady(); // workers still waiting for an application give up
    waitForWorkers();
}

void ProgramStart::signalApplicationReady() {
    if (!applicationSignalled_) {
        applicationSignalled_ = true;
        readySignal_.set_value();
    }
}

void ProgramStart::waitForWorkers() {
    for (std::future<void>* worker : {&fonts_, &pictures_})
        if (worker->valid())
            worker->wait();
}

void ProgramStart::applicationMade() {
    QApplication::setApplicationName(QStringLiteral("tarvena"));
    QApplication::setStyle(new ProgramStyle);
    // Outside a desktop session Qt names no icon theme; use the common one
    // when it is installed, for the browse windows' icon (the toolbar has its
    // own pictures; without the theme the style's picture is shown).
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    signalApplicationReady();
    qtTexts_ = std::make_unique<QTranslator>();
    if (loadQtTranslation(*qtTexts_))
        QCoreApplication::installTranslator(qtTexts_.get());
    missingQtTexts_ = missingQtTexts();
    QCoreApplication::installTranslator(missingQtTexts_.get());
}

std::unique_ptr<TfrmMain> ProgramStart::startSession(StartupEnvironment& env, Session& session) {
    std::unique_ptr<TfrmMain> window;
    const auto buildWindow = [&] {
        if (!window)
            window = std::make_unique<TfrmMain>(session);
    };
    StartupResult started; // a start that throws counts as failed
    runGuarded(env.port, [&] { started = runStartupAlongside(env, buildWindow); });
    buildWindow();
    const QString notice = started.notice;
    session.adopt(std::move(started), env.currentFolder);
    // Several bookkeepers share a server's database: the title says which one.
    if (session.store && session.store->engine() == Store::Engine::PostgreSQL) {
        window->setWindowTitle(QStringLiteral("ТАРВЕНА — %1").arg(session.store->place()));
        auto* where = new QLabel(QStringLiteral("Общая %1").arg(session.store->place()), window->statusBar());
        where->setObjectName(QStringLiteral("lblServerDatabase"));
        window->statusBar()->addWidget(where);
    }
    // Said once the session holds the outcome: the window's activation after
    // the message must find the start succeeded.
    runGuarded(env.port, [&] { showStartNotice(env.port, notice); });
    // The window's first layout needs the fonts now; and the workers are done
    // long before the application can go.
    waitForWorkers();
    return window;
}

void ProgramStart::showMainWindow(TfrmMain& window) {
    // As the user left it, when they left it other than maximised.
    if (window.showRemembered())
        return;
    // Without a window manager "maximised" means nothing: take the screen as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
}

ProgramStart::PrefetchedPrinters::PrefetchedPrinters(std::future<std::optional<QStringList>> queues)
    : queues_(std::move(queues)) {}

QStringList ProgramStart::PrefetchedPrinters::names() const {
    return queues_.valid() ? QtPrinters::namesFrom(queues_.get()) : QtPrinters().names();
}

QString ProgramStart::PrefetchedPrinters::defaultName() const {
    return QtPrinters().defaultName();
}

} // namespace tarvena
