// The player copy that start-up writes beside the executable starts and shows its window on a real
// X display.
#include "tests/recorder/recorder_fixture.h"

#include <QProcess>
#include <QtTest>

using namespace recordertest;

class TestPlayerCopy : public QObject {
    Q_OBJECT
private slots:
    void writtenCopyShowsItsWindow()
    {
        if (!testsupport::haveProgram("xdotool"))
            QFAIL("xdotool missing (scripts/install-deps installs every test peer)");
        RecorderFolder f;
        f.start().reset();
        QVERIFY(ReadBytes(f.player()) == ReadBytes(QStringLiteral(TOVALINE_BIN)));

        QProcess player;
        player.setProgram(f.player());
        player.setWorkingDirectory(f.exeDir + "/Tovaline");
        player.start();
        QVERIFY(player.waitForStarted());
        // xdotool waits for a visible window of that process.
        QByteArray out;
        const int rc = testsupport::runCommand(
            "timeout", {"60", "xdotool", "search", "--sync", "--onlyvisible", "--pid", QString::number(player.processId())},
            &out, 70000);
        const bool stillRunning = player.state() == QProcess::Running;
        player.kill();
        player.waitForFinished();
        QCOMPARE(rc, 0);
        QVERIFY(!out.trimmed().isEmpty());
        QVERIFY(stillRunning);
    }
};

QTEST_MAIN(TestPlayerCopy)
#include "tst_x11_player_copy.moc"
