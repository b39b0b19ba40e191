// The close question during an export, under a real window manager: where its box appears.
#include "player_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

using namespace tovaline;

class TestPlayerCloseX11 : public QObject {
    Q_OBJECT
private slots:
    void closeQuestionPlace()
    {
        PlayerFixture f;
        TForm1 &w = *f.form;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(230, 170);
        QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(230, 170));
        QTRY_VERIFY(w.frameGeometry() != w.geometry()); // the window manager's frame is known

        w.Exporting = true; // as between two passes of an export
        QPoint offset;
        QString text;
        QString failure;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            watch.stop();
            text = box->text();
            // The window manager frames the box after it is mapped; wait for the frame to settle.
            if (!QTest::qWaitFor([&] { return box->frameGeometry() != box->geometry(); }, 5000))
                failure = QStringLiteral("the box got no frame");
            offset = box->frameGeometry().topLeft() - w.frameGeometry().topLeft();
            box->button(QMessageBox::Cancel)->click();
        });
        watch.start();
        QVERIFY(!w.close());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(text, QStringLiteral("A file is being exported as AVI.\n\rDo you really want to close Tovaline?"));
        QCOMPARE(offset, QPoint(50, 100));
        QVERIFY(w.isVisible());
        w.Exporting = false;
    }
};

QTEST_MAIN(TestPlayerCloseX11)
#include "tst_x11_player_close.moc"
