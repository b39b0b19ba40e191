// Headless Chromium on the recorder's sample page, with authentication on: it shows the newest
// frame and keeps asking for the web image once a second.
#include "recorder/logic/frame_source.h"
#include "platform/widgets/password_edit.h"
#include "tests/support/test_support.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/http_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>
#include "tests/support/recorder_test_access.h"

#include <QtTest>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrune;

using namespace recordertest;
using kestrune::TForm1;

namespace {

class SolidGrabber : public kestrune::FrameSource {
public:
    QColor colour = QColor(0, 200, 0);
    bool CopyNewestSample(Picture &bmp) override
    {
        bmp = MakePicture(640, 480);
        bmp.fill(colour);
        return true;
    }
};

struct Seen {
    QByteArray path;
    int status;
    qint64 ms;
};

quint16 freePort() { return testsupport::freeLoopbackPort(); }

// Pixels of the screenshot within a small distance of colour.
int pixelsNear(const QImage &img, QColor colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

} // namespace

class TestWebBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<RecorderFolder> m_folder;
    std::unique_ptr<TForm1> m_form;
    SolidGrabber m_grabber;
    std::mutex m_lock;
    QList<Seen> m_seen;
    QElapsedTimer m_clock;
    QTemporaryDir m_profiles;
    QString m_url;
    int m_runs = 0;

    QStringList chromiumArgs()
    {
        return {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--user-data-dir=" + m_profiles.filePath(QString::number(++m_runs)), "--window-size=640,480"};
    }

    QList<Seen> seen()
    {
        std::lock_guard lk(m_lock);
        return m_seen;
    }

    QImage screenshot()
    {
        const QString shot = m_profiles.filePath(QStringLiteral("shot%1.png").arg(m_runs));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("chromium", chromiumArgs() << "--virtual-time-budget=3000" << "--screenshot=" + shot << m_url);
        if (!p.waitForStarted(10000))
            return QImage();
        (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 90000);
        return QImage(shot);
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram("chromium"))
            QFAIL("chromium is not installed (scripts/install-deps installs every test peer)");
        m_clock.start();
        m_folder = std::make_unique<RecorderFolder>();
        m_form = m_folder->start();
        TForm1TestAccess::SampleSource(*m_form) = &m_grabber;
        TForm1TestAccess::LocalAddressSource(*m_form) = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        m_form->edPort->setText(QString::number(freePort()));
        m_form->cbAuth->setChecked(true);
        m_form->edUsername->setText("viewer");
        m_form->edPassword->setText("secret");
        TForm1TestAccess::HTTPServer1(*m_form).setHandler([this](const http::HttpRequest &rq, http::HttpResponse &rs) {
            TForm1TestAccess::HTTPServer1CommandGet(*m_form, rq, rs);
            std::lock_guard lk(m_lock);
            m_seen.append({QByteArray::fromStdString(rq.path), rs.realm.empty() ? rs.status : 401, m_clock.elapsed()});
        });
        m_form->btnServerOn->click();
        QVERIFY(m_form->ServerActive());
        if (!testsupport::isLoopbackAddress(QByteArray::fromStdString(TForm1TestAccess::HTTPServer1(*m_form).boundAddress())))
            QSKIP("the server is not bound to a 127.0.0.0/8 address");
        m_url = QStringLiteral("http://viewer:secret@127.0.0.1:%1/sample.htm").arg(TForm1TestAccess::HTTPServer1(*m_form).boundPort());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_form->WebImage).size() > 0, 10000);
    }
    void cleanupTestCase()
    {
        if (m_form)
            TForm1TestAccess::SampleSource(*m_form) = nullptr;
        m_form.reset();
        m_folder.reset();
    }

    void showsTheNewestFrame()
    {
        QImage green = screenshot();
        QVERIFY(!green.isNull());
        const int area = 453 * 340;
        QVERIFY2(pixelsNear(green, QColor(0, 200, 0)) > area / 2, "the frame is not on the page");

        // The next frames are blue: the page shows them.
        const QByteArray before = ReadBytes(m_form->WebImage);
        m_grabber.colour = QColor(0, 0, 220);
        QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(m_form->WebImage) != before && !ReadBytes(m_form->WebImage).isEmpty(), 10000);
        QImage blue = screenshot();
        QVERIFY(!blue.isNull());
        QVERIFY2(pixelsNear(blue, QColor(0, 0, 220)) > area / 2, "the newest frame is not on the page");
        QVERIFY(pixelsNear(blue, QColor(0, 200, 0)) < area / 10);

        // The browser was challenged once and then brought the credentials.
        const QList<Seen> s = seen();
        QVERIFY(std::any_of(s.begin(), s.end(), [](const Seen &x) { return x.path == "/sample.htm" && x.status == 200; }));
    }

    void asksForTheImageEverySecond()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const qint64 from = m_clock.elapsed();
        p.start("chromium", chromiumArgs() << m_url);
        QVERIFY(p.waitForStarted(10000));
        // Wait until the page runs, then watch it for six seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Seen> s = seen();
                return std::count_if(s.begin(), s.end(), [&](const Seen &x) {
                           return x.ms >= from && x.path == "/image1.jpg" && x.status == 200;
                       }) >= 2;
            }(),
            60000);
        // Six seconds of requests: over once a frame has been served after them.
        const qint64 watchFrom = m_clock.elapsed(), watchTo = watchFrom + 6000;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Seen> s = seen();
                return std::any_of(s.begin(), s.end(), [&](const Seen &x) {
                    return x.ms > watchTo && x.path == "/image1.jpg" && x.status == 200;
                });
            }(),
            30000);
        p.kill();
        p.waitForFinished(10000);

        // Chromium does not keep the credentials of the address for later requests: each frame
        // request is challenged and repeated with them at once.
        QList<qint64> times;
        qint64 challengedAt = -1;
        for (const Seen &x : seen()) {
            if (x.ms < watchFrom || x.ms > watchTo || x.path != "/image1.jpg")
                continue;
            if (x.status == 401) {
                QCOMPARE(challengedAt, qint64(-1));
                challengedAt = x.ms;
                continue;
            }
            QCOMPARE(x.status, 200);
            if (challengedAt >= 0)
                QVERIFY(x.ms - challengedAt < 500);
            challengedAt = -1;
            times << x.ms;
        }
        QVERIFY2(times.size() >= 4 && times.size() <= 9, qPrintable(QString::number(times.size())));
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] > 400 && times[i] - times[i - 1] < 2500,
                     qPrintable(QString::number(times[i] - times[i - 1])));
    }
};

QTEST_MAIN(TestWebBrowser)
#include "tst_web_browser.moc"
