// The whole Video section a close writes, byte for byte, and every key of it read back into the
// place it came from.
#include "platform/ini/ini_file.h"
#include "platform/protect/protect.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/password_edit.h"
#include "tests/recorder/recorder_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QtTest>

using namespace recordertest;
using kestrune::TForm1;

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    // Sets every Video setting away from its default, closes so the window writes the file, and
    // compares the Video section byte for byte with the protected values masked. It then reads the
    // file into a fresh window and checks each value against the one it was set from.
    void everyKeyWrittenAndReadBack()
    {
        RecorderFolder f;
        QTemporaryDir dirs;
        // Each path ends in a separator and is created first, so it exists and is written and read
        // back exactly as given. At start-up a missing movies folder is swapped for the default
        // one.
        const QString movies = dirs.path() + "/m/", snaps = dirs.path() + "/s/", root = dirs.path() + "/r/";
        for (const QString &d : {movies, snaps, root})
            QVERIFY(QDir().mkpath(d));

        // Every setting away from its default, each to a value of its own.
        auto w = f.start();
        w->OverlayX = 12;
        w->OverlayY = -3;
        w->edOverlay->setText("hh:nn dd");
        w->OverlayFontSize = 14;
        w->OverlayFontName = "DejaVu Sans";
        // Style is a bit set: in the stamp tests 1 is bold, 2 italic, 4 underline and 8
        // strike-out, so 6 means italic and underline.
        w->OverlayFontStyle = 6;
        w->OverlayFontCharSet = 161;
        {
            // Their handlers would start recording and the server; only the stored state counts here.
            const QSignalBlocker a(w->cbAutorecord), s(w->cbServer);
            w->cbAutorecord->setChecked(true);
            w->cbServer->setChecked(true);
        }
        w->spQuality->setValue(77);
        w->spFrames->setValue(250);
        // Both radio buttons are stored as keys of their own, so checking DMY must give YMD=0 and
        // DMY=1.
        w->rbDMY->setChecked(true);
        w->edMovies->setText(movies);
        w->edSnapshots->setText(snaps);
        w->edPort->setText("8080");
        w->edRoot->setText(root);
        w->cbAuth->setChecked(true);
        w->edUsername->setText("ann");
        w->edPassword->setText("hunter2");
        w->cbShow->setChecked(true);
        w->edImage->setText("cam.jpg");
        w->cbForceImage->setChecked(true);
        w->spDays->setValue(30);
        w->cbDelete->setChecked(true);
        w->cbRecycle->setChecked(false);
        w->DateTimePicker1->setTime(QTime(7, 8, 9));
        w->cbMinimize->setChecked(true);
        w->cbStartMinimized->setChecked(true);
        // With Prompt off, a close asks no confirmation, so the close below can return true
        // without a message box being answered.
        w->cbPrompt->setChecked(false);
        w->edPlayer->setText("/usr/bin/true");
        w->cbEnableRemote->setChecked(true);
        w->edKey->setText("k1");
        // The close is what writes the file; a false result would mean the close was refused and
        // nothing was saved.
        QVERIFY(w->close());
        // Destroying the window first means the file is read only after everything it writes on
        // the way out has been written.
        w.reset();

        const QByteArray file = testsupport::ReadBytes(f.ini);
        // The ComPort1 section must open the file. On a failure the message shows the whole file.
        QVERIFY2(file.startsWith("[ComPort1]\n"), file.constData());
        const qsizetype video = file.indexOf("[Video]\n");
        // Greater than zero, not just found, because ComPort1 comes before it.
        QVERIFY(video > 0);
        // The expected text ends in a newline, so the split leaves an empty last element, and the
        // join below puts that final newline back.
        QList<QByteArray> lines = file.mid(video).split('\n');
        // The protected values differ from write to write: they are compared by what they hold.
        for (QByteArray &line : lines) {
            for (const auto &[key, clear] : {std::pair{QByteArray("Password="), QString("hunter2")},
                                             std::pair{QByteArray("RemoteKey="), QString("k1")}}) {
                if (!line.startsWith(key))
                    continue;
                const QString stored = QString::fromLatin1(line.mid(key.size()));
                // The stored form must not contain the clear text but must turn back into it. The
                // line is then swapped for a fixed marker, because the protected form changes from
                // write to write.
                QVERIFY(!stored.contains(clear));
                QCOMPARE(Unprotect(stored), clear);
                line = key + "(protected)";
            }
        }
        // Source=-1 was never set here, so it is the value a started window writes. Time is
        // written as zero-padded hh:mm:ss, so 7:08:09 becomes 07:08:09.
        const QByteArray expected = "[Video]\nSource=-1\nOvX=12\nOvY=-3\nOverlay=hh:nn dd\nFontSize=14\n"
                                    "FontName=DejaVu Sans\nFontStyle=6\nFontCharSet=161\nAutorecord=1\nQuality=77\n"
                                    "Frames=250\nYMD=0\nDMY=1\nMoviesFolder="
                                    + movies.toUtf8() + "\nSnapshots=" + snaps.toUtf8()
                                    + "\nPort=8080\nServer=1\nRoot=" + root.toUtf8()
                                    + "\nAuth=1\nUsername=ann\nPassword=(protected)\nShow=1\nImage=cam.jpg\n"
                                      "ForceImage=1\nDays=30\nDelete=1\nRecycle=0\nTime=07:08:09\nMinimize=1\n"
                                      "StartMinimized=1\nPrompt=0\nPlayer=/usr/bin/true\nRemote=1\n"
                                      "RemoteKey=(protected)\n";
        QCOMPARE(lines.join('\n'), expected);

        // Read into a window that start-up has not touched: each value lands where it came from.
        TForm1 r(nullptr, TForm1::Creation::DesignOnly);
        r.ReadSettings();
        QCOMPARE(r.SourceFromSettings, -1);
        QCOMPARE(r.OverlayX, 12);
        QCOMPARE(r.OverlayY, -3);
        QCOMPARE(r.edOverlay->text(), QStringLiteral("hh:nn dd"));
        QCOMPARE(r.OverlayFontSize, 14);
        QCOMPARE(r.OverlayFontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(r.OverlayFontStyle, 6);
        QCOMPARE(r.OverlayFontCharSet, 161);
        QVERIFY(r.cbAutorecord->isChecked());
        QCOMPARE(r.spQuality->value(), 77);
        QCOMPARE(r.spFrames->value(), 250);
        QVERIFY(!r.rbYMD->isChecked());
        QVERIFY(r.rbDMY->isChecked());
        QCOMPARE(r.edMovies->text(), movies);
        QCOMPARE(r.edSnapshots->text(), snaps);
        QCOMPARE(r.edPort->text(), QStringLiteral("8080"));
        QVERIFY(r.cbServer->isChecked());
        QCOMPARE(r.edRoot->text(), root);
        QVERIFY(r.cbAuth->isChecked());
        QCOMPARE(r.edUsername->text(), QStringLiteral("ann"));
        // The password box shows the clear text again, so reading undoes the protection applied
        // when writing.
        QCOMPARE(r.edPassword->text(), QStringLiteral("hunter2"));
        QVERIFY(r.cbShow->isChecked());
        QCOMPARE(r.edImage->text(), QStringLiteral("cam.jpg"));
        QVERIFY(r.cbForceImage->isChecked());
        QCOMPARE(r.spDays->value(), 30);
        QVERIFY(r.cbDelete->isChecked());
        QVERIFY(!r.cbRecycle->isChecked());
        QCOMPARE(r.DateTimePicker1->time(), QTime(7, 8, 9));
        QVERIFY(r.cbMinimize->isChecked());
        QVERIFY(r.cbStartMinimized->isChecked());
        QVERIFY(!r.cbPrompt->isChecked());
        QCOMPARE(r.edPlayer->text(), QStringLiteral("/usr/bin/true"));
        QVERIFY(r.cbEnableRemote->isChecked());
        QCOMPARE(r.edKey->text(), QStringLiteral("k1"));
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
