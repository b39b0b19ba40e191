// The desktop's warning sound: played without waiting, also where no sound server answers.
#include "platform/desktop/warning_sound.h"

#include <QElapsedTimer>
#include <QtTest>

class TestWarningSound : public QObject {
    Q_OBJECT
private slots:
    void playsWithoutWaitingOrFailing()
    {
        QElapsedTimer t;
        t.start();
        PlayWarningSound();
        PlayWarningSound(); // restarts it
        QVERIFY2(t.elapsed() < 5000, "the sound was waited for");
    }

    void testsCanReplaceIt()
    {
        int plays = 0;
        SetWarningSoundForTests([&] { ++plays; });
        PlayWarningSound();
        SetWarningSoundForTests({});
        QCOMPARE(plays, 1);
    }
};

QTEST_GUILESS_MAIN(TestWarningSound)
#include "tst_warning_sound.moc"
