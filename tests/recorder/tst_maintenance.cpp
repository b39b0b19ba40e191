/*
 * Tests the recorder window's movie maintenance: the Delete Now button and the once-a-minute timer
 * that runs the daily deletion. Each test gets a new RecorderFolder fixture whose clock reports a
 * settable time, a temporary movies folder, and a design-only window pointed at that folder with
 * recycling off. Tests create movie files with chosen modification times counted back from the
 * fixed clock. They then click the button or call the timer handler directly, and check which
 * files still exist.
 */
#include "recorder/window/form1.h"
#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/widgets/clamp_spin_box.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

using namespace kestrune;

using kestrune::TForm1;

namespace {

// The fixture's clock starts at this time and every movie age is counted back from it; its time of
// day matches the deletion time the tick tests set in the picker.
const QDateTime kNow(QDate(2026, 5, 4), QTime(9, 30, 0));

// Returns the path even if the file could not be opened, so a failed write shows up in the
// caller's existence checks.
QString makeMovie(const QString &dir, const QString &name, const QDateTime &written)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("\xff\xd8\xff\xd9");
        f.flush();
        // The time is set after the flush, so the buffered bytes cannot move it forward again.
        f.setFileTime(written, QFileDevice::FileModificationTime);
    }
    return path;
}

} // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
    recordertest::RecorderFolder *m_folder = nullptr;
    QTemporaryDir *m_movies = nullptr;
    TForm1 *m_form = nullptr;

private slots:
    void init()
    {
        m_folder = new recordertest::RecorderFolder;
        m_folder->now = kNow;
        m_movies = new QTemporaryDir;
        // The test takes ownership of the window from the fixture and deletes it in cleanup.
        m_form = m_folder->start(TForm1::Creation::DesignOnly).release();
        m_form->edMovies->setText(m_movies->path());
        // With recycling off a deletion removes files outright; deleteNowToTrash turns it back on.
        m_form->cbRecycle->setChecked(false);
    }
    void cleanup()
    {
        // Deleted in the reverse order of init, so the window never outlives the folder it was
        // started from.
        delete m_form;
        delete m_movies;
        delete m_folder;
    }

    // Delete Now with the daily deletion off, and a days box that holds no usable number.
    void deleteNowWithDaysText_data()
    {
        QTest::addColumn<QString>("days");
        QTest::newRow("zero") << "0";
        QTest::newRow("no number") << "abc";
    }
    void deleteNowWithDaysText()
    {
        QFETCH(QString, days);
        m_form->spDays->setText(days);
        // With the days text counted as 1, the old movie is one day and 60 s before now and so
        // past the cutoff; the young one is 23 h old and inside it.
        const QString old = makeMovie(m_movies->path(), QStringLiteral("old.mjpeg"), kNow.addDays(-1).addSecs(-60));
        const QString young = makeMovie(m_movies->path(), QStringLiteral("young.mjpeg"), kNow.addSecs(-23 * 3600));
        // Delete Now acts even though the daily deletion is off.
        QVERIFY(!m_form->cbDelete->isChecked());
        m_form->btnDelete->click();
        QVERIFY(!QFile::exists(old)); // counted as 1 day
        QVERIFY(QFile::exists(young));
    }

    void deleteNowToTrash()
    {
        m_form->cbRecycle->setChecked(true);
        m_form->spDays->setValue(7);
        const QString old = makeMovie(m_movies->path(), QStringLiteral("old.mjpeg"), kNow.addDays(-8));
        m_form->btnDelete->click();
        QVERIFY(!QFile::exists(old));
        // The Trash lives under the fixture's home data folder.
        QVERIFY(QFile::exists(m_folder->home.dataHome() + QStringLiteral("/Trash/files/old.mjpeg")));
    }

    void emptyMoviesBoxDeletesNothing()
    {
        const QString old = makeMovie(m_movies->path(), QStringLiteral("old.mjpeg"), kNow.addDays(-100));
        const QString cwd = QDir::currentPath();
        // The current directory is the movies folder, so an empty folder text resolved against it
        // would reach the old movie; it is restored before the check.
        QDir::setCurrent(m_movies->path());
        m_form->edMovies->setText(QString());
        m_form->btnDeleteClick();
        QDir::setCurrent(cwd);
        QVERIFY(QFile::exists(old));
    }

    void timerFollowsOption()
    {
        QVERIFY(!m_form->tmrOneMinute->isActive());
        m_form->cbDelete->setChecked(true);
        QVERIFY(m_form->tmrOneMinute->isActive());
        // The timer ticks once a minute, in milliseconds.
        QCOMPARE(m_form->tmrOneMinute->interval(), 60000);
        m_form->cbDelete->setChecked(false);
        QVERIFY(!m_form->tmrOneMinute->isActive());
    }

    void tickInTheSetMinute_data()
    {
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("runs");
        // The handler runs only inside the picker's minute: 9:29:40 is before it, 9:30:40 inside
        // it, 9:31:00 just after, and with the option off not at all.
        QTest::newRow("09:29") << QTime(9, 29, 40) << true << false;
        QTest::newRow("09:30") << QTime(9, 30, 40) << true << true;
        QTest::newRow("09:31") << QTime(9, 31, 0) << true << false;
        QTest::newRow("09:30, option off") << QTime(9, 30, 0) << false << false;
    }
    void tickInTheSetMinute()
    {
        QFETCH(QTime, clock);
        QFETCH(bool, option);
        QFETCH(bool, runs);
        m_folder->now = QDateTime(kNow.date(), clock);
        m_form->DateTimePicker1->setTime(QTime(9, 30, 0));
        m_form->cbDelete->setChecked(option);
        const QString old = makeMovie(m_movies->path(), QStringLiteral("old.mjpeg"), kNow.addDays(-30));
        // The handler is called directly, so no real minute has to pass.
        m_form->tmrOneMinuteTimer();
        QCOMPARE(QFile::exists(old), !runs);
    }
};

// QTEST_MAIN builds a widget application, which the window needs.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
