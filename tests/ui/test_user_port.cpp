#include "ui/user_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <bit>
#include <functional>

using namespace tarvena;

namespace {

// Runs the step inside the modal loop that is about to start, on the widget
// that loop shows.
template <typename W> void whenShown(std::function<void(W*)> step) {
    QTimer::singleShot(0, qApp, [step] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        QVERIFY2(w, "no modal widget of the expected type is shown");
        step(w);
    });
}

enum class Press { Yes, No, Ok, Abort, Escape, Enter };

} // namespace

Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(tarvena::MsgButton)
Q_DECLARE_METATYPE(tarvena::MsgButtons)
Q_DECLARE_METATYPE(tarvena::MsgIcon)

class TestUserPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageAnswers_data();
    void messageAnswers();
    void messageLooks_data();
    void messageLooks();
    void afterModalRunsOnceWhenTheBoxIsGone();
    void runDialogReturnsTheResultThenRunsTheHook();
    void saveDialogAddsTheDefaultSuffix_data();
    void saveDialogAddsTheDefaultSuffix();
    void saveDialogCancelled();
    void printDialogOffersOnlyWhatTheOptionsAllow_data();
    void printDialogOffersOnlyWhatTheOptionsAllow();
    void progressDialogStopsOnItsButton();
};

void TestUserPort::messageAnswers_data() {
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgButton>("defaultButton");
    QTest::addColumn<Press>("press");
    QTest::addColumn<MsgButton>("expected");
    const MsgButtons yesNo = MsgButton::Yes | MsgButton::No;
    QTest::newRow("yes/no, Yes clicked") << yesNo << MsgButton::Yes << Press::Yes << MsgButton::Yes;
    QTest::newRow("yes/no, No clicked") << yesNo << MsgButton::Yes << Press::No << MsgButton::No;
    QTest::newRow("yes/no, Escape answers No") << yesNo << MsgButton::Yes << Press::Escape << MsgButton::No;
    QTest::newRow("yes/no default Yes, Enter answers Yes")
        << yesNo << MsgButton::Yes << Press::Enter << MsgButton::Yes;
    QTest::newRow("yes/no default No, Enter answers No")
        << yesNo << MsgButton::No << Press::Enter << MsgButton::No;
    QTest::newRow("single Yes, Escape answers Yes")
        << MsgButtons(MsgButton::Yes) << MsgButton::NoButton << Press::Escape << MsgButton::Yes;
    QTest::newRow("single Abort, Escape answers Abort")
        << MsgButtons(MsgButton::Abort) << MsgButton::NoButton << Press::Escape << MsgButton::Abort;
    QTest::newRow("single OK, Enter answers OK")
        << MsgButtons(MsgButton::Ok) << MsgButton::Ok << Press::Enter << MsgButton::Ok;
}

void TestUserPort::messageAnswers() {
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgButton, defaultButton);
    QFETCH(Press, press);
    QFETCH(MsgButton, expected);
    WidgetUserPort port;
    whenShown<QMessageBox>([press](QMessageBox* box) {
        switch (press) {
        case Press::Yes:
            box->button(QMessageBox::Yes)->click();
            break;
        case Press::No:
            box->button(QMessageBox::No)->click();
            break;
        case Press::Ok:
            box->button(QMessageBox::Ok)->click();
            break;
        case Press::Abort:
            box->button(QMessageBox::Abort)->click();
            break;
        case Press::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Press::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        }
    });
    QCOMPARE(port.message(QStringLiteral("ВОПРОС?"), MsgIcon::Question, buttons, defaultButton), expected);
}

void TestUserPort::messageLooks_data() {
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgButton>("defaultButton");
    QTest::addColumn<int>("qtDefault");
    QTest::addColumn<QStringList>("expectedCaptions");
    QTest::newRow("exit question") << MsgIcon::Question << int(QMessageBox::Question)
                                   << (MsgButton::Yes | MsgButton::No) << MsgButton::Yes
                                   << int(QMessageBox::Yes)
                                   << QStringList{QStringLiteral("Да"), QStringLiteral("Нет")};
    QTest::newRow("warning with one button")
        << MsgIcon::Warning << int(QMessageBox::Warning) << MsgButtons(MsgButton::Yes) << MsgButton::NoButton
        << int(QMessageBox::NoButton) << QStringList{QStringLiteral("Да")};
    QTest::newRow("registry error") << MsgIcon::Critical << int(QMessageBox::Critical)
                                    << MsgButtons(MsgButton::Abort) << MsgButton::Abort
                                    << int(QMessageBox::Abort) << QStringList{QStringLiteral("Прервать")};
    QTest::newRow("plain box") << MsgIcon::None << int(QMessageBox::NoIcon) << MsgButtons(MsgButton::Ok)
                               << MsgButton::Ok << int(QMessageBox::Ok) << QStringList{QStringLiteral("OK")};
}

void TestUserPort::messageLooks() {
    QFETCH(MsgIcon, icon);
    QFETCH(int, qtIcon);
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgButton, defaultButton);
    QFETCH(int, qtDefault);
    QFETCH(QStringList, expectedCaptions);
    QWidget parent;
    WidgetUserPort port(&parent);
    const QString text = QStringLiteral("  <b>СТРОКА 1</b>\nСТРОКА 2");
    QString caption, shownText;
    int shownIcon = -1, shownDefault = -2, textFormat = -1;
    QList<int> shownButtons;
    QStringList captions;
    QWidget* shownParent = nullptr;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        shownText = box->text();
        textFormat = int(box->textFormat());
        shownIcon = int(box->icon());
        shownParent = box->parentWidget();
        for (QAbstractButton* b : box->buttons()) {
            shownButtons.append(int(box->standardButton(b)));
            captions.append(b->text());
        }
        QAbstractButton* def = box->defaultButton();
        shownDefault = def ? int(box->standardButton(def)) : 0;
        box->buttons().constFirst()->click();
    });
    port.message(text, icon, buttons, defaultButton);
    QCOMPARE(caption, QStringLiteral("ТАРВЕНА"));
    QCOMPARE(shownText, text);
    QCOMPARE(textFormat, int(Qt::PlainText));
    QCOMPARE(shownIcon, qtIcon);
    QCOMPARE(shownParent, &parent);
    QCOMPARE(shownButtons.size(), int(std::popcount(uint(buttons.toInt()))));
    QCOMPARE(captions, expectedCaptions);
    if (qtDefault != int(QMessageBox::NoButton))
        QCOMPARE(shownDefault, qtDefault);
}

void TestUserPort::afterModalRunsOnceWhenTheBoxIsGone() {
    WidgetUserPort port;
    int calls = 0;
    bool boxStillShown = true;
    port.setAfterModal([&] {
        ++calls;
        boxStillShown = QApplication::activeModalWidget() != nullptr;
    });
    whenShown<QMessageBox>([&](QMessageBox* box) {
        QCOMPARE(calls, 0);
        box->button(QMessageBox::Ok)->click();
    });
    port.message(QStringLiteral("X"), MsgIcon::Information, MsgButton::Ok);
    QCOMPARE(calls, 1);
    QVERIFY(!boxStillShown);
}

void TestUserPort::runDialogReturnsTheResultThenRunsTheHook() {
    WidgetUserPort port;
    QList<int> order;
    QDialog dialog;
    port.setAfterModal([&] { order.append(dialog.isVisible() ? 1 : 2); });
    whenShown<QDialog>([&](QDialog* d) {
        order.append(0);
        d->done(7);
    });
    QCOMPARE(port.runDialog(dialog), 7);
    QCOMPARE(order, (QList<int>{0, 2}));
}

void TestUserPort::saveDialogAddsTheDefaultSuffix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension typed") << QStringLiteral("order") << QStringLiteral("order.pdf");
    QTest::newRow("extension typed") << QStringLiteral("order.pdf") << QStringLiteral("order.pdf");
    QTest::newRow("another extension kept") << QStringLiteral("order.txt") << QStringLiteral("order.txt");
}

void TestUserPort::saveDialogAddsTheDefaultSuffix() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    WidgetUserPort port;
    int hook = 0;
    port.setAfterModal([&] { ++hook; });
    whenShown<QFileDialog>([&](QFileDialog* d) {
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        d->selectFile(dir.filePath(typed));
        static_cast<QDialog*>(d)->accept();
    });
    SaveDialogOptions options;
    options.defaultSuffix = QStringLiteral("pdf");
    options.fileName = dir.filePath(QStringLiteral("proposed"));
    const std::optional<QString> path = port.saveDialog(options);
    QVERIFY(path.has_value());
    QCOMPARE(*path, dir.filePath(expected));
    QCOMPARE(hook, 1);
}

void TestUserPort::saveDialogCancelled() {
    WidgetUserPort port;
    int hook = 0;
    port.setAfterModal([&] { ++hook; });
    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QVERIFY(!port.saveDialog(SaveDialogOptions{}).has_value());
    QCOMPARE(hook, 1);
}

void TestUserPort::printDialogOffersOnlyWhatTheOptionsAllow_data() {
    QTest::addColumn<bool>("toFile");
    QTest::newRow("print to file offered") << true;
    QTest::newRow("print to file not offered") << false;
}

void TestUserPort::printDialogOffersOnlyWhatTheOptionsAllow() {
    QFETCH(bool, toFile);
    WidgetUserPort port;
    int hook = 0;
    port.setAfterModal([&] { ++hook; });
    bool fileOption = !toFile, pageRange = true, selection = true, currentPage = true;
    int copies = 0;
    whenShown<QPrintDialog>([&](QPrintDialog* d) {
        fileOption = d->testOption(QAbstractPrintDialog::PrintToFile);
        pageRange = d->testOption(QAbstractPrintDialog::PrintPageRange);
        selection = d->testOption(QAbstractPrintDialog::PrintSelection);
        currentPage = d->testOption(QAbstractPrintDialog::PrintCurrentPage);
        copies = d->printer()->copyCount();
        d->reject();
    });
    PrintDialogOptions options;
    options.offerPrintToFile = toFile;
    options.copies = 3;
    QVERIFY(!port.printDialog(options).has_value());
    QCOMPARE(fileOption, toFile);
    QVERIFY(!pageRange);
    QVERIFY(!selection);
    QVERIFY(!currentPage);
    QCOMPARE(copies, 3);
    QCOMPARE(hook, 1);
}

// The progress dialog is shown modal at once with its texts; its stop button
// makes advance answer false; the hook runs once, after it is gone.
void TestUserPort::progressDialogStopsOnItsButton() {
    WidgetUserPort port;
    int calls = 0;
    bool shownAtClose = true;
    port.setAfterModal([&] {
        ++calls;
        shownAtClose = QApplication::activeModalWidget() != nullptr;
    });
    ProgressOptions options;
    options.title = QStringLiteral("Печать массовая");
    options.text = QStringLiteral("Печать платежных поручений");
    options.stopCaption = QStringLiteral("Остановить");
    options.total = 3;
    {
        std::unique_ptr<Progress> progress = port.progressDialog(options);
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), options.title);
        QCOMPARE(dialog->maximum(), 3);
        auto* stop = dialog->findChild<QPushButton*>();
        QVERIFY(stop);
        QCOMPARE(stop->text(), options.stopCaption);
        QVERIFY(progress->advance(1, QStringLiteral("первое")));
        QCOMPARE(dialog->labelText(), QStringLiteral("первое"));
        QCOMPARE(dialog->value(), 1);
        stop->click();
        QVERIFY(!progress->advance(2, QStringLiteral("второе")));
        QCOMPARE(calls, 0);
    }
    QCOMPARE(calls, 1);
    QVERIFY(!shownAtClose);
}

QTEST_MAIN(TestUserPort)
#include "test_user_port.moc"
