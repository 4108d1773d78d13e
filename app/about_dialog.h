#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmAbout;
}

namespace tarvena {

struct BuildInfo;

// The About box's lines that come from the build and the machine.
struct AboutFacts {
    QString version;    // "(Версия 1.0.0 от 20.12.2026)": the project's version and the build's day
    QString build;      // the commit built from, or that it is unknown
    QString components; // the versions of Qt and SQLite the program runs with
    QString address;    // where questions go, as a link; empty when the build names none
};
AboutFacts aboutFacts(const BuildInfo& build, const QString& qtVersion, const QString& sqliteVersion,
                      const QString& address);

// Where questions about the program go, as the build names it; empty when
// it names none (a build not made for users).
QString supportAddress();

// "О программе...": the program's name, version and where to turn for
// support; without an address, no support line at all. No close button in
// the title bar; "Закрыть" closes it.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(const QString& address, QWidget* parent = nullptr);
    ~TfrmAbout() override;

private:
    std::unique_ptr<Ui::TfrmAbout> ui;
};

} // namespace tarvena
