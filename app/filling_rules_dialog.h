#pragma once

#include "core/filling_rules.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmUstRules;
}

namespace tarvena {

// "ПРАВИЛА ЗАПОЛНЕНИЯ": the rules by which the tax fields of the orders are
// filled, one of two.
class TfrmUstRules : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext CONSTANT)
public:
    explicit TfrmUstRules(QWidget* parent = nullptr);
    ~TfrmUstRules() override;

    int helpContext() const { return 610; }
    Ui::TfrmUstRules& ui() { return *ui_; }

    void setRules(FillingRules rules);
    FillingRules rules() const;

private:
    std::unique_ptr<Ui::TfrmUstRules> ui_;
};

} // namespace tarvena
