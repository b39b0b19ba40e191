// The association dialog and the first-run prompt in a temporary HOME.
#include "tests/player/player_fixture.h"

#include "platform/desktop/file_association.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace tovaline;
using testsupport::answerNextModal;

class TestPlayerAssociation : public QObject {
    Q_OBJECT
private slots:
    void dialogRegistersAndUnregisters();
    void firstRunPrompt();
};

void TestPlayerAssociation::dialogRegistersAndUnregisters()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    // An executable in a folder whose name holds blanks.
    const QString exe = f.dir.filePath("Program Files/Tovaline");
    SetAppExecutablePathForTests(exe);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const desktop::AssociationPaths p = desktop::CurrentAssociationPaths();

    auto answer = [&](bool check, bool *wasChecked, QPoint *offset = nullptr) {
        answerNextModal([&, check, wasChecked, offset](QWidget *dlg) {
            QCOMPARE(dlg, static_cast<QWidget *>(f.form3.get()));
            if (offset)
                *offset = dlg->pos() - w.pos();
            *wasChecked = f.form3->cbSet->isChecked();
            f.form3->cbSet->setChecked(check);
            f.form3->btnOK->click();
        });
    };
    bool was = true;
    QPoint offset;
    answer(true, &was, &offset);
    w.mnuSetAssocClick();
    QVERIFY(!was);
    QCOMPARE(offset, QPoint(80, 50));
    QVERIFY(!f.form3->isVisible());
    QVERIFY(QFileInfo::exists(p.desktopEntry));
    QVERIFY(QFileInfo::exists(p.mimePackage));
    const QByteArray entry = testsupport::ReadBytes(p.desktopEntry);
    QVERIFY2(entry.contains("Exec=\"" + exe.toUtf8() + "\" %f\n"), entry.constData());
    QVERIFY(entry.contains("\nIcon=/")); // the program's icon, written beside the entry
    { // xdg-utils
        QByteArray out;
        QCOMPARE(testsupport::runCommand("xdg-mime", {"query", "default", "video/x-mjpeg"}, &out), 0);
        QCOMPARE(out.trimmed(), QByteArray("BrisdanePlayer.desktop"));
    }

    // Shown again: checked. Unchecked and OK: the package and the entry go, the list stays.
    const QByteArray list = testsupport::ReadBytes(p.mimeApps);
    answer(false, &was);
    w.mnuSetAssocClick();
    QVERIFY(was);
    QVERIFY(!QFileInfo::exists(p.desktopEntry));
    QVERIFY(!QFileInfo::exists(p.mimePackage));
    QCOMPARE(testsupport::ReadBytes(p.mimeApps), list);

    // The dialog has no other way out than OK.
    f.form3->reject();
}

void TestPlayerAssociation::firstRunPrompt()
{
    // No settings file and no entry: the prompt comes once; OK with the box unchecked changes nothing.
    {
        PlayerFixture f({"Tovaline"}, false);
        f.firstRunPrompt = true;
        f.createWindows();
        TForm1 &w = *f.form;
        bool wasChecked = true;
        answerNextModal([&](QWidget *dlg) {
            wasChecked = f.form3->cbSet->isChecked();
            QCOMPARE(dlg, static_cast<QWidget *>(f.form3.get()));
            f.form3->btnOK->click();
        });
        w.FormActivate();
        QVERIFY(!wasChecked);
        QVERIFY(!desktop::AssociationIsSet());
        QVERIFY(!QFileInfo::exists(desktop::CurrentAssociationPaths().mimeApps));
        QVERIFY(!ModalAppeared([&] { w.FormActivate(); }));
    }
    // A settings file, or the entry: no prompt.
    for (int which = 0; which < 2; ++which) {
        PlayerFixture f({"Tovaline"}, false);
        f.firstRunPrompt = true;
        if (which == 0)
            testsupport::WriteBytes(f.iniPath(), "[Player]\n");
        else
            QVERIFY(desktop::RegisterAssociation("/opt/t/Tovaline", {}));
        f.createWindows();
        QVERIFY(!ModalAppeared([&] { f.form->FormActivate(); }));
    }
}

QTEST_MAIN(TestPlayerAssociation)
#include "tst_player_association.moc"
