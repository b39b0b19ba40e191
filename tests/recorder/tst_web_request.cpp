// The recorder's answer to a web request: path resolution, the decision, and every case of it
// over a real socket (with curl as the peer for several).
#include "platform/core/error.h"
#include "tests/support/http_client.h"
#include "tests/support/test_support.h"
#include "recorder/logic/web_request.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <sys/stat.h>

using namespace testsupport;
using namespace kestrune;

namespace {

// One case of the answers table: the settings the decision gets, the request to send, and what the
// reply must hold. The defaults describe a plain GET, without authentication, on the fixture's
// "web" folder, answered 200.
struct Row {
    // settings
    bool auth = false;
    QString user, pass;
    bool remote = false;
    QString key = QStringLiteral("9695");
    QString root = QStringLiteral("web"); // a folder of the fixture, "" for none, "rel:" + text as typed
    // When false, the handler's key callback throws PlatformError("Port Not Open") instead of
    // recording the key.
    bool portOpen = true;
    // request
    QByteArray method = "GET";
    // "@x" stands for the absolute path of the fixture's file x, filled in by answers.
    QByteArray target;
    bool sendAuth = false;
    QByteArray credentials; // user:password
    QByteArray rawCredentials; // sent as the Basic text as it stands
    QByteArray headers;        // further header lines, each ending in CR LF
    // true sends the request with the curl program instead of the raw socket exchange.
    bool curl = false;
    // expected
    int status = 200;
    QByteArray contentType;  // empty: not checked
    QByteArray body;         // checked when bodyChecked
    bool bodyChecked = false;
    int contentLength = -1;  // -1: not checked; -2: no header
    QStringList keys;        // keys handed to the serial write
};

} // namespace
// Registers Row with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Row)

class TestWebRequest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_parent;
    http::MimeTable m_types{""};
    // Published by the test thread and copied by the server handler for each request.
    SharedWebSettings m_settings;
    // Guards m_keys, which the server handler appends to while the test reads and clears it.
    std::mutex m_keysLock;
    QStringList m_keys;
    // Atomic because the handler reads it while the test sets it for each row.
    std::atomic<bool> m_portOpen{true};
    // The name given here is what every reply's Server header must carry.
    http::HttpServer m_server{"Kestrune"};

    // A QVERIFY failing here returns only from this helper; the failure is still recorded for the
    // running test.
    void write(const QString &rel, const QByteArray &bytes)
    {
        QFile f(m_parent + "/" + rel);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        m_parent = m_tmp.path();
        QVERIFY(QDir(m_parent).mkpath("web"));
        QVERIFY(QDir(m_parent).mkpath("web2"));
        QVERIFY(QDir(m_parent).mkpath("web/sub"));
        write("web/image1.jpg", QByteArray("\xFF\xD8jpegdata\xFF\xD9", 12));
        write("web/sample.htm", "<html>sample</html>");
        write("web/a b.jpg", "blank");
        write("web/a+b.jpg", "plus");
        write("web/file.qqq", "q");
        write("web/README", "readme");
        // An empty file, used to show that a zero-length image is still served with 200.
        write("web2/image1.jpg", "");
        // x lies beside the web folders, outside any root, so outside-the-root requests have an
        // existing target.
        write("x", "outside");
        // A symbolic link inside the root that points out to ../x.
        QVERIFY(QFile::link("../x", m_parent + "/web/link.txt"));
        // A FIFO with no writer, used to check that asking for it neither blocks nor counts as a
        // file.
        QCOMPARE(::mkfifo(QFile::encodeName(m_parent + "/web/pipe").constData(), 0644), 0);

        // Each request copies the current settings and then decides. The key callback either
        // throws when the port is closed or records the key under the lock.
        m_server.setHandler([this](const http::HttpRequest &rq, http::HttpResponse &rs) {
            const auto copy = m_settings.copy();
            AnswerWebRequest(*copy, m_types, rq, rs, [this](const QString &key) {
                if (!m_portOpen)
                    throw PlatformError(QStringLiteral("Port Not Open"));
                std::lock_guard lk(m_keysLock);
                m_keys.append(key);
            });
        });
        // Port 0 lets the system choose a free loopback port; answers reads it back through
        // boundPort.
        m_server.addBinding({"127.0.0.1", 0});
        m_server.start();
    }

    void rootFromText()
    {
        QCOMPARE(WebRootFromText(""), QString());
        QCOMPARE(WebRootFromText("/srv/web"), QString("/srv/web/"));
        QCOMPARE(WebRootFromText("/srv/web/"), QString("/srv/web/"));
        // Empty text and text made only of separators name no folder, and give an empty root.
        for (const char *none : {"", "/", "//", "///"}) {
            QVERIFY(WebRootNamesNoFolder(none));
            QCOMPARE(WebRootFromText(none), QString());
        }
        QVERIFY(!WebRootNamesNoFolder("/a"));
        // "./" names the current folder, so it counts as a folder.
        QVERIFY(!WebRootNamesNoFolder("./"));
    }

    // ResolveLocalPath joins root and path, then collapses ".", ".." and repeated separators by
    // text alone. It does not stop at the root, so "/../x" leaves it.
    void resolvesLocalPath_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("local");
        QTest::newRow("file") << QByteArray("/srv/web/") << QByteArray("/image1.jpg") << QByteArray("/srv/web/image1.jpg");
        QTest::newRow("root itself") << QByteArray("/srv/web/") << QByteArray("/") << QByteArray("/srv/web/");
        QTest::newRow("no path") << QByteArray("/srv/web/") << QByteArray() << QByteArray("/srv/web/");
        QTest::newRow("dot segments") << QByteArray("/srv/web/") << QByteArray("/a/./b/../c") << QByteArray("/srv/web/a/c");
        QTest::newRow("up one") << QByteArray("/srv/web/") << QByteArray("/../x") << QByteArray("/srv/x");
        // From /srv/web the first ".." gives /srv and the second gives "/". The two further ones
        // stay at "/", leaving /etc/passwd.
        QTest::newRow("up past the top") << QByteArray("/srv/web/") << QByteArray("/../../../../etc/passwd")
                                         << QByteArray("/etc/passwd");
        QTest::newRow("repeated separators") << QByteArray("/srv//web/") << QByteArray("//a//b") << QByteArray("/srv/web/a/b");
        // A trailing separator survives, so "/9695/" stays distinct from the key "/9695".
        QTest::newRow("trailing separator kept") << QByteArray("/srv/web/") << QByteArray("/9695/") << QByteArray("/srv/web/9695/");
        // Names that merely contain dots are not dot segments and are kept as they are.
        QTest::newRow("dots in a name") << QByteArray("/srv/web/") << QByteArray("/..a/b..") << QByteArray("/srv/web/..a/b..");
        QTest::newRow("no root") << QByteArray() << QByteArray("/x") << QByteArray("/x");
    }
    void resolvesLocalPath()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, local);
        QCOMPARE(QByteArray::fromStdString(ResolveLocalPath(root.toStdString(), path.toStdString())), local);
    }

    void relativePathsStartAtTheCurrentFolder()
    {
        const std::string cwd = QFile::encodeName(QDir::currentPath()).toStdString();
        // A relative root is completed with the current folder. When that folder is "/", no prefix
        // is added, giving "/web/a" rather than "//web/a".
        QCOMPARE(ResolveLocalPath("web/", "/a"), (cwd == "/" ? std::string() : cwd) + "/web/a");
    }

    void bodies()
    {
        // These lengths are the Content-Length values the answers rows expect for 404 and 403.
        QCOMPARE(qstrlen(WebNotFoundBody), 77u);
        QCOMPARE(qstrlen(WebAccessDeniedBody), 145u);
        // The access-denied body holds one CR and no LF.
        QCOMPARE(QByteArray(WebAccessDeniedBody).count('\r'), 1);
        QCOMPARE(QByteArray(WebAccessDeniedBody).count('\n'), 0);
    }

    void answers_data()
    {
        QTest::addColumn<Row>("row");
        // The rows reuse r and change only some fields, so each row keeps the values of the one
        // before it unless reset with {}.
        auto add = [](const char *name, Row r) { QTest::newRow(name) << r; };
        Row r;

        // Authentication
        r = {};
        // With authentication on but no user or password stored, a request without credentials
        // still gets the page.
        r.auth = true, r.target = "/sample.htm", r.contentType = "text/html";
        add("auth on, empty settings, no header", r);
        r = {};
        r.auth = true, r.user = "Admin", r.pass = "Secret", r.target = "/sample.htm";
        // The user name comparison is case-sensitive, so "admin" against "Admin" is refused.
        r.sendAuth = true, r.credentials = "admin:Secret", r.status = 401, r.contentType = "text/html";
        // 49 is the length of the 401 body: 6 + 6 + 3 + 16 + 4 + 7 + 7 characters.
        r.body = "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>", r.bodyChecked = true, r.contentLength = 49;
        add("auth: user name in other letter case", r);
        r.credentials = "Admin:secret";
        add("auth: password in other letter case", r);
        r.sendAuth = false, r.credentials = {};
        add("auth: no credentials", r);
        r = {};
        // Credentials split at the first colon, so "u:p:w:" is user "u" with password "p:w:".
        r.auth = true, r.user = "u", r.pass = "p:w:", r.target = "/sample.htm", r.sendAuth = true;
        r.credentials = "u:p:w:", r.curl = true, r.body = "<html>sample</html>", r.bodyChecked = true;
        add("auth: colon in the password (curl)", r);
        r = {};
        // Authentication is checked before the trigger, so wrong credentials give 401 and no key
        // is handed on.
        r.auth = true, r.user = "u", r.pass = "p", r.remote = true, r.target = "/9695", r.sendAuth = true;
        r.credentials = "u:x", r.status = 401, r.contentLength = 49;
        add("auth: wrong credentials on the trigger", r);

        // The trigger
        r = {};
        // The trigger answers 204 with an empty body and no Content-Length, and hands the key over
        // once.
        r.remote = true, r.target = "/9695", r.status = 204, r.contentType = "text/html", r.contentLength = -2;
        r.body = "", r.bodyChecked = true, r.keys = QStringList{"9695"};
        add("trigger", r);
        // The query part is ignored when matching the key.
        r.target = "/9695?x=1", r.curl = true;
        add("trigger with a query (curl)", r);
        // POST and HEAD fire the trigger just as GET does.
        r.curl = false, r.method = "POST", r.target = "/9695";
        add("trigger by POST", r);
        r.method = "HEAD";
        add("trigger by HEAD", r);
        // A closed port still gets 204. The callback throws before recording, so answers expects
        // no keys.
        r.method = "GET", r.portOpen = false;
        add("trigger with the port closed", r);
        r = {};
        r.remote = true, r.auth = true, r.user = "u", r.pass = "p", r.target = "/9695", r.sendAuth = true;
        r.credentials = "u:p", r.status = 204, r.keys = QStringList{"9695"}, r.curl = true;
        add("trigger with the right credentials (curl)", r);
        r = {};
        // A trailing '/' or extra characters stop the path matching the key; with no such file the
        // answer is 404.
        r.remote = true, r.target = "/9695/", r.status = 404;
        add("trigger path with a slash", r);
        r.target = "/9695x";
        add("trigger path with more", r);
        // With remote control off, "/9695" is only a file name, and a missing one.
        r.remote = false, r.target = "/9695";
        add("remote switching off", r);
        r = {};
        // An empty key makes "/" itself the trigger, handing over an empty key.
        r.remote = true, r.key = "", r.target = "/", r.status = 204, r.keys = QStringList{""};
        add("empty key: / is the trigger", r);
        r.portOpen = false;
        add("empty key, port closed", r);
        r = {};
        // Without the trigger, "/" is the root folder, which is not a file, so the answer is 404
        // with the not-found body.
        r.target = "/", r.status = 404, r.body = WebNotFoundBody, r.bodyChecked = true, r.contentLength = 77;
        r.contentType = "text/html";
        add("/ with remote switching off", r);

        // Files
        r = {};
        // 19 is the length of "<html>sample</html>": 6 + 6 + 7.
        r.target = "/sample.htm", r.contentType = "text/html", r.contentLength = 19;
        add("sample page", r);
        // The query after the file name is dropped before the file is looked up.
        r.target = "/image1.jpg?1700000000", r.contentType = "image/jpeg", r.contentLength = 12, r.curl = true;
        r.body = QByteArray("\xFF\xD8jpegdata\xFF\xD9", 12), r.bodyChecked = true;
        add("web image (curl)", r);
        // HEAD still reports the length of 12, but answers checks that the body is empty.
        r.curl = false, r.method = "HEAD", r.body = "";
        add("HEAD on the web image", r);
        r = {};
        // An empty file is served with 200 and Content-Length 0.
        r.root = "web2", r.target = "/image1.jpg", r.contentType = "image/jpeg", r.contentLength = 0;
        r.body = "", r.bodyChecked = true;
        add("empty web image", r);
        r = {};
        r.target = "/a%20b.jpg", r.body = "blank", r.bodyChecked = true;
        add("%20 reaches a blank", r);
        // A '+' in the path decodes to a blank, like %20, so both reach "a b.jpg".
        r.target = "/a+b.jpg";
        add("+ is a blank too", r);
        // To reach the file named with '+', the plus must be sent encoded as %2B.
        r.target = "/a%2Bb.jpg", r.body = "plus", r.curl = true;
        add("a+b.jpg as a%2Bb.jpg (curl)", r);
        r = {};
        r.target = "/file.qqq", r.contentType = "application/octet-stream";
        add("unknown extension", r);
        r.target = "/README";
        add("no extension", r);
        r = {};
        // A folder, a FIFO and a name holding a decoded NUL byte all count as no file and get 404.
        r.target = "/sub", r.status = 404;
        add("a folder is no file", r);
        r.target = "/pipe";
        add("a FIFO is no file, and opening it does not wait for a writer", r);
        r.target = "/a%00b.jpg";
        add("NUL byte names no file", r);
        r = {};
        // The link inside the root is followed even though its target lies outside.
        r.target = "/link.txt", r.body = "outside", r.bodyChecked = true;
        add("a link the owner put in the root is followed", r);

        // Outside the root
        r = {};
        // A target outside the root that exists gets 403 with the access-denied body.
        r.target = "/../x", r.status = 403, r.contentType = "text/html", r.body = WebAccessDeniedBody;
        r.bodyChecked = true, r.contentLength = 145;
        add("/../x existing", r);
        // curl's --path-as-is keeps the encoded dots, so the server decodes them itself before
        // resolving.
        r.target = "/%2e%2e/x", r.curl = true;
        add("/%2e%2e/x existing (curl)", r);
        // Backslashes are treated as separators, so "\..\x" climbs out just as "/../x" does.
        r.curl = false, r.target = "\\..\\x";
        add("backslashes", r);
        r.target = "/sub/../../x";
        add("down and up", r);
        r = {};
        // A missing target outside the root gets 404, not 403.
        r.target = "/../y", r.status = 404, r.body = WebNotFoundBody, r.bodyChecked = true;
        add("/../y missing", r);
        r.target = "/%2e%2e/y";
        add("/%2e%2e/y missing", r);
        r = {};
        // Without a root nothing is served: even the absolute path of an existing file gets 403.
        r.root = "", r.target = "@x", r.status = 403; // the absolute path of the fixture's x
        add("no root serves nothing", r);
        // A relative root also serves nothing, even for a file inside it.
        r.root = "rel:web", r.target = "/sample.htm";
        add("a relative root serves nothing", r);
        r.root = "rel:/", r.target = "@x";
        add("root / serves nothing", r);
        r.root = "rel://", r.target = "@x";
        add("root // serves nothing", r);
        r.target = "/etc/passwd";
        add("root // and a file of the system", r);

        // The request rules
        r = {};
        // An absolute-form target is reduced to its path before resolving.
        r.target = "http://127.0.0.1/sample.htm", r.body = "<html>sample</html>", r.bodyChecked = true;
        add("absolute target", r);
        r.target = "http://127.0.0.1/../x", r.status = 403, r.body = WebAccessDeniedBody;
        add("absolute target outside the root", r);
        r = {};
        // With authentication off, an Authorization header that is not valid base64 is ignored.
        r.target = "/sample.htm", r.rawCredentials = "dX*l", r.body = "<html>sample</html>", r.bodyChecked = true;
        add("base64 with a letter outside the alphabet, auth off", r);
        r = {};
        // With authentication on, the same header gets 401, even though an absent header passes
        // when no user is stored.
        r.auth = true, r.target = "/sample.htm", r.rawCredentials = "dX*l", r.status = 401, r.contentLength = 49;
        add("base64 with a letter outside the alphabet, auth on", r);
        r.user = "u", r.pass = "p";
        add("base64 with a letter outside the alphabet, credentials set", r);
        r = {};
        // A Content-Length that is not a number does not stop a GET from being answered.
        r.target = "/sample.htm", r.headers = "Content-Length: abc\r\n", r.contentLength = 19;
        add("length no number", r);
        // A negative length on a POST is still answered with the page.
        r.method = "POST", r.headers = "Content-Length: -5\r\n";
        add("negative length, POST", r);
    }
    void answers()
    {
        QFETCH(Row, row);
        if (!isLoopbackAddress(QByteArray::fromStdString(m_server.boundAddress())))
            QSKIP("the server is not bound to a 127.0.0.0/8 address");
        if (row.curl && !haveProgram("curl"))
            QFAIL("curl is not installed (scripts/install-deps installs every test peer)");

        WebSettingsRecord s;
        s.Auth = row.auth;
        s.Username = row.user;
        s.Password = row.pass;
        s.Remote = row.remote;
        s.RemoteKey = row.key;
        QString cwd = QDir::currentPath();
        // The "rel:/" test must come before "rel:", since both prefixes match such a root.
        if (row.root.startsWith("rel:/")) {
            s.Root = row.root.mid(4); // as it stands: the decision itself refuses it
        } else if (row.root.startsWith("rel:")) {
            // The current folder changes so the relative root resolves under the fixture; it is
            // restored after the request.
            QDir::setCurrent(m_parent);
            s.Root = WebRootFromText(row.root.mid(4));
        } else if (!row.root.isEmpty()) {
            s.Root = WebRootFromText(m_parent + "/" + row.root);
        }
        // The handler copies the settings for each request, so publishing here takes effect on the
        // very next one.
        m_settings.publish(s);
        m_portOpen = row.portOpen;
        {
            std::lock_guard lk(m_keysLock);
            m_keys.clear();
        }
        QByteArray target = row.target;
        if (target == "@x")
            target = QFile::encodeName(m_parent + "/x");

        QByteArray raw;
        if (row.curl) {
            // -D - writes the reply headers to standard output along with the body, so raw holds
            // the whole reply. --path-as-is stops curl from collapsing dot segments.
            QStringList args{"-sS", "--noproxy", "*", "--path-as-is", "-D", "-"};
            if (row.sendAuth)
                args << "-u" << QString::fromUtf8(row.credentials);
            if (row.method == "HEAD")
                args << "-I";
            else if (row.method == "POST")
                args << "--data" << "";
            args << QStringLiteral("http://127.0.0.1:%1").arg(m_server.boundPort()) + QString::fromLatin1(target);
            QCOMPARE(runCommand("curl", args, &raw), 0);
        } else {
            QByteArray rq = row.method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (row.sendAuth)
                rq += "Authorization: Basic " + row.credentials.toBase64() + "\r\n";
            if (!row.rawCredentials.isEmpty())
                rq += "Authorization: Basic " + row.rawCredentials + "\r\n";
            // A POST without its own headers gets "Content-Length: 0", so the server does not wait
            // for a body.
            if (row.method == "POST" && row.headers.isEmpty())
                rq += "Content-Length: 0\r\n";
            rq += row.headers;
            raw = exchange(m_server.boundPort(), rq + "\r\n");
        }
        // Restores the folder changed for "rel:" rows before any check can end the function.
        QDir::setCurrent(cwd);

        const HttpReply reply = parseReply(raw);
        QVERIFY2(reply.valid, raw.constData());
        QCOMPARE(reply.status, row.status);
        // Every answer, whatever its status, closes the connection and names the server.
        QCOMPARE(reply.header("Connection"), QByteArray("close"));
        QCOMPARE(reply.header("Server"), QByteArray("Kestrune"));
        if (!row.contentType.isEmpty())
            QCOMPARE(reply.header("Content-Type"), row.contentType);
        // -2 demands that the header be absent, as on the trigger's 204.
        if (row.contentLength == -2)
            QVERIFY(!reply.hasHeader("Content-Length"));
        else if (row.contentLength >= 0)
            QCOMPARE(reply.header("Content-Length"), QByteArray::number(row.contentLength));
        if (row.status == 401)
            QCOMPARE(reply.header("WWW-Authenticate"), QByteArray("Basic realm=\"Kestrune\""));
        if (row.method == "HEAD")
            QVERIFY(reply.body.isEmpty());
        else if (row.bodyChecked)
            QCOMPARE(reply.body, row.body);
        std::lock_guard lk(m_keysLock);
        // Keys are expected only with the port open. With it closed, the callback throws before
        // appending.
        QCOMPARE(m_keys, row.portOpen ? row.keys : QStringList());
    }

    void settingsChangeTakesEffectOnTheNextRequest()
    {
        WebSettingsRecord s;
        s.Root = WebRootFromText(m_parent + "/web");
        m_settings.publish(s);
        // A copy taken under the first settings, kept to compare after the next publish.
        const auto before = m_settings.copy();
        s.Auth = true;
        s.Username = "u";
        m_settings.publish(s);
        // A copy taken before the change keeps the old record whole.
        QVERIFY(!before->Auth);
        QVERIFY(before->Username.isEmpty());
        // The next request already uses the new record: authentication on with a user set, and no
        // credentials sent, gives 401.
        QCOMPARE(parseReply(exchange(m_server.boundPort(), "GET /sample.htm HTTP/1.1\r\n\r\n")).status, 401);
    }
};

// Builds only a QCoreApplication, enough for the server and the file work without widgets.
QTEST_GUILESS_MAIN(TestWebRequest)
#include "tst_web_request.moc"
