// The export's state: what each command does to it, also when two of them meet between passes
// (a close during a stop, a write error after a close), read through the flags the handlers test.
#include "player/logic/avi_export_session.h"

#include <QtTest>

using tovaline::AviExportSession;

// Runs each command list on a fresh session and checks the four flags the window's handlers read
// afterwards, so each row states the whole observable result of one sequence of commands.
class TestAviExportSession : public QObject {
    Q_OBJECT
private slots:
    // Each row is a space-separated command list and the Exporting, AviOpen, StopRequested and
    // ExportAborted values expected once every command has run; the rows pair commands in both
    // orders to pin down which flags a later command keeps.
    void commands_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("aviOpen");
        QTest::addColumn<bool>("stopRequested");
        QTest::addColumn<bool>("exportAborted");
        QTest::newRow("none") << "" << false << false << false << false;
        QTest::newRow("stop or close before any export") << "stop close fail" << false << false << false << false;
        QTest::newRow("started") << "start" << true << true << false << false;
        QTest::newRow("stop") << "start stop" << true << true << true << false;
        QTest::newRow("no further frame") << "start exhausted" << true << false << false << false;
        QTest::newRow("frame error") << "start fail" << true << false << true << false;
        QTest::newRow("abandoned") << "start abandon" << true << false << false << true;
        // End clears every flag after an abandon, while "ended by a close" below keeps
        // ExportAborted true across two End calls.
        QTest::newRow("abandoned, then ended") << "start abandon end" << false << false << false << false;
        QTest::newRow("close") << "start close" << true << true << true << true;
        QTest::newRow("close after a stop") << "start stop close" << true << true << true << true;
        QTest::newRow("stop after a close") << "start close stop" << true << true << true << true;
        QTest::newRow("write error after a close") << "start close fail" << true << true << true << true;
        QTest::newRow("close after a frame error") << "start fail close" << true << true << true << true;
        QTest::newRow("ended by a stop") << "start stop end" << false << false << false << false;
        // The driver runs the end actions again after a pass ran them: still silent.
        QTest::newRow("ended by a close") << "start close end end" << false << false << false << true;
        // A Start after a closed export has ended clears both the stop and the abort flags again.
        QTest::newRow("a new export after a close") << "start close end start" << true << true << false << false;
        // A Start while exporting keeps the stop already requested instead of resetting it.
        QTest::newRow("a second start changes nothing") << "start stop start" << true << true << true << false;
    }
    void commands()
    {
        QFETCH(QString, commands);
        AviExportSession s;
        // SkipEmptyParts lets the empty "none" row run no command at all; an unknown word fails
        // the row through QFAIL and names that word.
        for (const QString &c : commands.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (c == QLatin1String("start"))
                s.Start();
            else if (c == QLatin1String("stop"))
                s.RequestStop();
            else if (c == QLatin1String("close"))
                s.RequestClose();
            else if (c == QLatin1String("exhausted"))
                s.MovieExhausted();
            else if (c == QLatin1String("fail"))
                s.Fail();
            else if (c == QLatin1String("abandon"))
                s.Abandon();
            else if (c == QLatin1String("end"))
                s.End();
            else
                QFAIL(qPrintable(c));
        }
        // QTEST looks each value up in the current row's column of that name.
        QTEST(s.Exporting(), "exporting");
        QTEST(s.AviOpen(), "aviOpen");
        QTEST(s.StopRequested(), "stopRequested");
        QTEST(s.ExportAborted(), "exportAborted");
    }
};

QTEST_GUILESS_MAIN(TestAviExportSession)
#include "tst_avi_export_session.moc"
