#include "app/about_dialog.h"

#include "app/build_info.h"
#include "ui_about_dialog.h"

#include <QDate>

#include <sqlite3.h>

namespace tarvena {

namespace {

// A link for the address: mail for a mail address, else the address itself.
QString addressLink(const QString& address) {
    // Escaped once for both the href and the text, so a quote in the address can't end the
    // attribute.
    const QString shown = address.toHtmlEscaped();
    // Tested before the @, so an address holding both becomes a plain link, not mail.
    if (address.contains(QLatin1String("://")))
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(shown, shown);
    if (address.contains(QLatin1Char('@')))
        return QStringLiteral("<a href=\"mailto:%1\">%2</a>").arg(shown, shown);
    return shown;
}

} // namespace

AboutFacts aboutFacts(const BuildInfo& build, const QString& qtVersion, const QString& sqliteVersion,
                      const QString& address) {
    AboutFacts facts;
    // 2026-12-20 is shown as 20.12.2026; a date that doesn't parse leaves the day blank.
    const QDate day = QDate::fromString(QString::fromLatin1(build.date), Qt::ISODate);
    facts.version = QStringLiteral("(Версия %1 от %2)")
                        .arg(QString::fromLatin1(build.version), day.toString(QStringLiteral("dd.MM.yyyy")));
    const QString commit = QString::fromLatin1(build.commit);
    // Without a commit the modified flag is not looked at.
    if (commit.isEmpty())
        facts.build = QStringLiteral("Сборка без сведений о коммите");
    else if (build.modified)
        facts.build = QStringLiteral("Сборка из коммита %1 с изменениями").arg(commit);
    else
        facts.build = QStringLiteral("Сборка из коммита %1").arg(commit);
    facts.components = QStringLiteral("Qt %1, SQLite %2").arg(qtVersion, sqliteVersion);
    facts.address = addressLink(address);
    return facts;
}

QString supportAddress() {
    return QString::fromUtf8(TARVENA_SUPPORT_ADDRESS).trimmed();
}

TfrmAbout::TfrmAbout(const QString& address, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont title = ui->lblTitle->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 6);
    ui->lblTitle->setFont(title);

    // The versions of the libraries the program runs with, not those it was built against.
    const AboutFacts facts = aboutFacts(buildInfo(), QString::fromLatin1(qVersion()),
                                        QString::fromLatin1(sqlite3_libversion()), address.trimmed());
    ui->lblVersion->setText(facts.version);
    ui->lblBuild->setText(facts.build);
    ui->lblComponents->setText(facts.components);
    ui->lblAddress->setText(facts.address);
    // No address: the lines that would lead to it go too, and their gap.
    if (facts.address.isEmpty()) {
        for (QWidget* line : {ui->lblSupport1, ui->lblSupport2, ui->lblAddress})
            line->hide();
        ui->phoneSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui::TfrmAbout to delete it.
TfrmAbout::~TfrmAbout() = default;

} // namespace tarvena
