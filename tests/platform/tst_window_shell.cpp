// The main windows' shell: creation and destruction, the close query, activation, minimising and
// guarded handlers, on a small window of its own; and the secondary windows' common set-up.
#include "platform/core/error.h"
#include "platform/widgets/secondary_window.h"
#include "platform/widgets/window_shell.h"
#include "tests/support/test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Answers every message box while it lives (OK or the escape button) and keeps the texts.
class BoxWatch {
public:
    // Message boxes run their own event loop and block the code that opened them, but the timer
    // keeps firing inside that loop. Each 5 ms it looks at the active modal widget.
    BoxWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // m_last makes sure a box is answered only once while it is closing; the QPointer goes
            // null if the box is deleted.
            if (!box || !box->isVisible() || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            // The escape button is preferred, so a box with a cancel choice is dismissed;
            // otherwise its first button is clicked.
            QAbstractButton *b = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            // The click is deferred to the event loop, with b as the context, so it does not run
            // if the button is gone first.
            QTimer::singleShot(0, b, &QAbstractButton::click);
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// Tells FormCloseQuery to allow the close, refuse it or throw a PlatformError.
enum class Query { Allow, Refuse, Throw };

class Window;
// RunFormCreate gets this by reference. The tests expect it to point at the newest Window and to
// be null once that window ends.
Window *Current = nullptr; // as a program's Form1

class Window : public WindowShell {
public:
    // Full runs FormCreate and DesignOnly does not, as created shows. With failCreate, FormCreate
    // throws after counting.
    explicit Window(Creation creation = Creation::Full, bool failCreate = false)
        : WindowShell(nullptr), m_failCreate(failCreate)
    {
        button = new QPushButton(this);
        // Handler wraps the members, so an exception in a slot goes to the error box and does not
        // escape the signal.
        connect(button, &QPushButton::clicked, this, Handler(&Window::buttonClick));
        connect(&tick, &QTimer::timeout, this, Handler(&Window::tickTimer));
        // Run last, after the button and timer exist, so FormCreate sees the whole window.
        RunFormCreate(creation, Current);
    }
    ~Window() override
    {
        // Called from Window's own destructor, where the FormDestroy override is still dispatched
        // and the child button has not yet been deleted by QObject's destructor.
        RunFormDestroy();
    }

    void FormCreate() override
    {
        ++created;
        if (m_failCreate)
            throw PlatformError(QStringLiteral("Cannot create file \"x\"."));
    }
    // Kept past the window's end: whether the controls still existed when FormDestroy ran.
    void FormDestroy() override
    {
        // destroyLog stays null unless a test sets it, so only that test records.
        if (destroyLog)
            *destroyLog << (children().contains(button) ? QStringLiteral("with controls") : QStringLiteral("without"));
    }
    void FormCloseQuery(bool &CanClose) override
    {
        ++queries;
        if (query == Query::Throw)
            throw PlatformError(QStringLiteral("Failed to store settings"));
        // Not reached after the throw, so a failing query leaves CanClose as the caller passed it.
        CanClose = query == Query::Allow;
    }
    void FormActivate() override { ++activations; }
    void WindowMinimized() override { ++minimised; }

    void buttonClick()
    {
        ++clicks;
        // Every click fails, to show that the guard catches it.
        throw PlatformError(QStringLiteral("Port Not Open"));
    }
    void tickTimer() { ++ticks; }

    QPushButton *button = nullptr;
    QTimer tick;
    Query query = Query::Allow;
    int created = 0, queries = 0, activations = 0, minimised = 0, clicks = 0, ticks = 0;
    QStringList *destroyLog = nullptr;

private:
    bool m_failCreate;
};

} // namespace

class TestWindowShell : public QObject {
    Q_OBJECT
private slots:
    void creationRunsCreateAndDestroy_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("failCreate");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("full") << true << false << QStringList();
        QTest::newRow("design only") << false << false << QStringList();
        QTest::newRow("failing create: the error box, the window stays")
            << true << true << QStringList{"Cannot create file \"x\"."};
    }
    void creationRunsCreateAndDestroy()
    {
        QFETCH(bool, full);
        QFETCH(bool, failCreate);
        QFETCH(QStringList, boxes);
        // Made before the window, so it is already polling when a failing FormCreate raises its
        // box.
        BoxWatch watch;
        QStringList destroyLog;
        {
            Window w(full ? Window::Creation::Full : Window::Creation::DesignOnly, failCreate);
            w.destroyLog = &destroyLog;
            QCOMPARE(w.created, full ? 1 : 0);
            QTRY_COMPARE(watch.texts, boxes);
            // Even after FormCreate fails, the window is built and is the current one.
            QCOMPARE(Current, &w);
        }
        // Only a Full window runs FormDestroy, and it still finds its controls; a failing create
        // is logged too.
        QCOMPARE(destroyLog, full ? QStringList{"with controls"} : QStringList());
        QCOMPARE(Current, nullptr);
    }

    // The window made last is the current one; an older one's end leaves it so.
    void currentIsTheNewestWindow()
    {
        auto older = std::make_unique<Window>(Window::Creation::DesignOnly);
        Window newer(Window::Creation::DesignOnly);
        QCOMPARE(Current, &newer);
        older.reset();
        QCOMPARE(Current, &newer);
    }

    // A secondary window: its look as given, and its pointer held by the newest one while it lives.
    void secondaryWindow()
    {
        struct Small : QWidget {
            // Sets pointer to this when made, and clears it on destruction only if it still points
            // here. That is why the older window's end leaves newer in place.
            CurrentWindow<Small> current;
            explicit Small(Small *&pointer) : current(this, pointer)
            {
                // Object name, title, font, a fixed size (minimum and maximum both 120x80), and
                // CloseOnly, which gives a close button without minimise or maximise.
                SetUpSecondaryWindow(this, {"Small", QStringLiteral("Small Window"), QFont(QStringLiteral("Arial"), 8),
                                            QSize(120, 80), BorderIcons::CloseOnly});
            }
        };
        Small *pointer = nullptr;
        auto older = std::make_unique<Small>(pointer);
        QCOMPARE(pointer, older.get());
        QCOMPARE(older->objectName(), QStringLiteral("Small"));
        QCOMPARE(older->windowTitle(), QStringLiteral("Small Window"));
        QCOMPARE(older->font().family(), QStringLiteral("Arial"));
        QCOMPARE(older->font().pointSize(), 8);
        QCOMPARE(older->minimumSize(), QSize(120, 80));
        QCOMPARE(older->maximumSize(), QSize(120, 80));
        QVERIFY(older->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(older->windowFlags() & Qt::WindowMinMaxButtonsHint));
        {
            Small newer(pointer);
            QCOMPARE(pointer, &newer);
            older.reset();
            QCOMPARE(pointer, &newer);
        }
        QCOMPARE(pointer, nullptr);
    }

    void closeAsksTheQuery_data()
    {
        QTest::addColumn<int>("query");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("allowed") << int(Query::Allow) << true << QStringList();
        QTest::newRow("refused") << int(Query::Refuse) << false << QStringList();
        QTest::newRow("failing query keeps the window open")
            << int(Query::Throw) << false << QStringList{"Failed to store settings"};
    }
    void closeAsksTheQuery()
    {
        QFETCH(int, query);
        QFETCH(bool, closes);
        QFETCH(QStringList, boxes);
        Window w;
        w.query = Query(query);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy closed(&w, &WindowShell::FormClosed);
        BoxWatch watch;
        // close() returns whether the window closed; FormCloseQuery is asked once in every case.
        QCOMPARE(w.close(), closes);
        QCOMPARE(w.queries, 1);
        // FormClosed comes only from a close that goes through; a refused or failing query leaves
        // the window shown.
        QCOMPARE(closed.size(), closes ? 1 : 0);
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(watch.texts, boxes);
    }

    // A handler's failure shows in the error box and goes no further; the signal's arguments
    // (clicked's checked, none for timeout) do not matter.
    void handlersRunGuarded()
    {
        Window w(Window::Creation::DesignOnly);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        BoxWatch watch;
        QTest::mouseClick(w.button, Qt::LeftButton);
        QCOMPARE(w.clicks, 1);
        QCOMPARE(watch.texts, QStringList{"Port Not Open"});
        // A zero-time single shot calls tickTimer through Handler, though timeout carries no
        // checked argument.
        w.tick.setSingleShot(true);
        w.tick.start(0);
        QTRY_COMPARE(w.ticks, 1);
    }

    void minimisingIsReported()
    {
        Window w(Window::Creation::DesignOnly);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Maximising is not reported; minimising is reported once.
        w.setWindowState(Qt::WindowMaximized);
        QCOMPARE(w.minimised, 0);
        w.setWindowState(Qt::WindowMinimized);
        QCOMPARE(w.minimised, 1);
    }

    // FormActivate runs when the user comes from another window of the program, not when a modal
    // box or dialog closes.
    void activationFromOwnWindowsOnly()
    {
        Window w(Window::Creation::DesignOnly);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(w.activations, 1); // the first activation

        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(w.activations, 2);

        // The callback answers the next modal, so the blocking QMessageBox::information returns
        // once OK is clicked.
        testsupport::answerNextModal([](QWidget *box) {
            QTRY_VERIFY(box->isActiveWindow());
            qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
        QMessageBox::information(&w, QStringLiteral("Tovaline"), QStringLiteral("Tovaline v1.0.2"));
        w.activateWindow(); // as a window manager gives the activation back
        QTRY_VERIFY(w.isActiveWindow());
        // The activation after the box closed is not counted.
        QCOMPARE(w.activations, 2);
    }
};

QTEST_MAIN(TestWindowShell)
#include "tst_window_shell.moc"
