#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmWindowList;
}

namespace tarvena {

// "ВЫБОР ОКНА": every open browse window by its caption, for the windows the
// menu "Окно" has no numbered item for. Enter or a double click goes to the
// chosen one.
class TfrmWindowList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWindowList(const QStringList& captions, int current, QWidget* parent = nullptr);
    ~TfrmWindowList() override;

    // The index of the chosen caption, -1 with none.
    int chosen() const;

private:
    std::unique_ptr<Ui::TfrmWindowList> ui;
};

} // namespace tarvena
