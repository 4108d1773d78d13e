/*
 * Sends F1 to a field inside a dialog and checks which help topic opens, if one does. The key
 * handler is an event filter on the whole application; it takes the topic number from the dialog's
 * helpContext property and keeps the help window as a child of that dialog. Each row gives a
 * context, the modifiers held, whether help opens and the topic shown.
 */
#include "app/dialog_help_key.h"
#include "app/help_window.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace tarvena;

class TestDialogHelpKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void f1OpensTheDialogsOwnContext_data();
    void f1OpensTheDialogsOwnContext();
};

void TestDialogHelpKey::f1OpensTheDialogsOwnContext_data() {
    QTest::addColumn<QVariant>("context");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("shown");
    QTest::newRow("tax dialog") << QVariant(310) << Qt::KeyboardModifiers() << true << 310;
    QTest::newRow("order dialog") << QVariant(200) << Qt::KeyboardModifiers() << true << 200;
    // An invalid QVariant stands for a dialog on which the property is never set.
    QTest::newRow("dialog without a context") << QVariant() << Qt::KeyboardModifiers() << false << 0;
    // The context is the valid 310 of the first row, so only the modifier can be what keeps help
    // closed.
    QTest::newRow("Shift+F1 is not the help key")
        << QVariant(310) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0;
}

void TestDialogHelpKey::f1OpensTheDialogsOwnContext() {
    QFETCH(QVariant, context);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);
    QFETCH(int, shown);

    QTemporaryDir dir;
    const QString helpFile = dir.filePath(QStringLiteral("plat_doc.html"));
    {
        // The inner block closes the file, so its text is on disk before the help window reads it.
        QFile file(helpFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "<html><body><a name=\"ctx200\"></a><p>200</p><a name=\"ctx310\"></a><p>310</p></body></html>");
    }
    DialogHelpKey helpKey(helpFile);
    // Installed on the application, the filter sees the key before the line edit does.
    qApp->installEventFilter(&helpKey);

    QDialog dialog;
    if (context.isValid())
        dialog.setProperty("helpContext", context);
    auto* edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    dialog.show();
    edit->setFocus();

    // The key goes to the field while the context sits on the dialog, so the handler has to get
    // from one to the other.
    QTest::keyClick(edit, Qt::Key_F1, modifiers);
    HelpWindow* help = helpKey.helpWindowOf(&dialog);
    QCOMPARE(help != nullptr, opens);
    if (opens) {
        QVERIFY(help->isVisible());
        // A window of the dialog itself, so it is not blocked while the dialog is modal.
        QCOMPARE(help->parentWidget(), &dialog);
        QCOMPARE(help->helpFile(), helpFile);
        auto* browser = help->findChild<QTextBrowser*>();
        QVERIFY(browser);
        // For context 310 the address must end in #ctx310.
        QCOMPARE(browser->source().fragment(), QStringLiteral("ctx%1").arg(shown));
        // A second press reuses the same window.
        QTest::keyClick(edit, Qt::Key_F1);
        QCOMPARE(dialog.findChildren<HelpWindow*>().size(), 1);
    }
    // A failed check returns before this line; Qt then drops the filter when helpKey is destroyed.
    qApp->removeEventFilter(&helpKey);
}

QTEST_MAIN(TestDialogHelpKey)
#include "test_dialog_help_key.moc"
