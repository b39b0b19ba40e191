// The default error box and the modal-answering helper that window tests rely on.
#include "platform/core/error.h"
#include "platform/widgets/error_box.h"
#include "tests/support/test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void showsTextWithOk()
    {
        QString seen;
        // Registered before the call because the box blocks inside GuardedCall until this callback
        // answers it.
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            seen = box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });
        // GuardedCall catches the PlatformError and shows its text in a box whose only button is
        // Ok.
        GuardedCall([] { throw PlatformError(QStringLiteral("Unable to write to /x.ini")); });
        QCOMPARE(seen, QStringLiteral("Unable to write to /x.ini"));
    }
};

// A message box needs a full widget application.
QTEST_MAIN(TestErrorBox)
#include "tst_error_box.moc"
