// The small widgets both programs' windows are built from.
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/event_hooks.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/password_edit.h"
#include "platform/widgets/speed_buttons.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Delivers a focus-out straight to the widget, so its focus-out handling runs without showing a
// window or giving it real focus; sendEvent is synchronous, so the effects can be checked as soon
// as it returns.
void loseFocus(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// Each test builds its own widgets on the stack, so nothing carries over from one test to the
// next.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    // Typed text applies as typed; it comes into range only when the focus leaves.
    void clampSpinBoxTyping_data()
    {
        // The box gets the range min..max. typed is the text entered after clearing the box,
        // asTyped is value() while the focus stays in, and afterFocusOut is the text expected once
        // the focus leaves.
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("asTyped");
        QTest::addColumn<QString>("afterFocusOut");
        QTest::newRow("inside") << 33 << 10000 << "150" << 150 << "150";
        QTest::newRow("below") << 33 << 10000 << "5" << 5 << "33";
        QTest::newRow("above") << 33 << 10000 << "20000" << 20000 << "10000";
        // The empty text reads as the minimum: value() is 33 at once, and the focus-out writes
        // "33" into the box.
        QTest::newRow("empty counts as minimum") << 33 << 999999 << "" << 33 << "33";
        QTest::newRow("sign alone") << 1 << 30 << "-" << 1 << "1";
        // The number is kept out of range while typing, -5 with a minimum of 1, and brought up to
        // 1 only on focus-out.
        QTest::newRow("negative") << 1 << 30 << "-5" << -5 << "1";
        // Eleven nines do not fit in an int, so the value reads as the minimum 1 while the text
        // still shows the digits.
        QTest::newRow("too big for a number") << 1 << 999999 << "99999999999" << 1 << "1";
        QTest::newRow("zero") << 40 << 100 << "0" << 0 << "40";
    }

    void clampSpinBoxTyping()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, typed);
        QFETCH(int, asTyped);
        QFETCH(QString, afterFocusOut);
        ClampSpinBox box;
        box.setRange(min, max);
        // Starting one above the minimum keeps the first value different from every asTyped, so
        // clearing the box always gives a change.
        box.setValue(min + 1);
        QSignalSpy changes(&box, &ClampSpinBox::valueChanged);
        // Clearing through the line edit, as a user's select-all and delete would, counts as the
        // first of the 1 + typed.size() changes. Typing "150" gives 4: the clearing, then 1, 15
        // and 150.
        box.lineEdit()->selectAll();
        box.lineEdit()->del();
        QTest::keyClicks(box.lineEdit(), typed);
        QCOMPARE(box.text(), typed);
        QCOMPARE(box.value(), asTyped);
        // clampedValue is value() brought into the range without touching the text: "5" in
        // 33..10000 gives 33 while value() is still 5.
        QCOMPARE(box.clampedValue(), qBound(min, asTyped, max));
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().at(0).toInt(), asTyped);
        // Each keystroke is one change with the number as it stands.
        QCOMPARE(changes.size(), 1 + int(typed.size()));
        changes.clear();
        loseFocus(&box);
        QCOMPARE(box.text(), afterFocusOut);
        // The focus-out fires a change only when it rewrites the text: "150" stays as it is and
        // fires nothing, while "5" becomes "33" and fires one.
        QCOMPARE(changes.isEmpty(), afterFocusOut == typed);
        QCOMPARE(box.value(), afterFocusOut.toInt());
    }

    void clampSpinBoxSettingAndStepping()
    {
        ClampSpinBox box;
        box.setRange(40, 100);
        QSignalSpy changes(&box, &ClampSpinBox::valueChanged);
        box.setValue(20); // a stored value outside the range takes the nearest end
        QCOMPARE(box.value(), 40);
        // Exactly one change for setValue(20), reporting the stored 40.
        QCOMPARE(changes.size(), 1);
        box.setValue(150);
        QCOMPARE(box.value(), 100);
        // Already at the maximum 100, a step up stays at 100, and 100 - 3 gives 97.
        box.stepBy(1);
        QCOMPARE(box.value(), 100);
        box.stepBy(-3);
        QCOMPARE(box.value(), 97);
        // Letters are not typed in.
        QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
        QCOMPARE(box.text(), QStringLiteral("97"));
        // Arrows step from the typed number brought into range.
        box.setText(QStringLiteral("7"));
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), 41);
        // A number inside the range is left alone when the focus leaves (no change fires).
        changes.clear();
        loseFocus(&box);
        QVERIFY(changes.isEmpty());
    }

    void speedButtonGroup()
    {
        QToolButton a, b;
        QObject owner;
        // The group starts with b down; the owner QObject is passed along with the buttons.
        QButtonGroup *g = MakeSpeedButtonGroup({&a, &b}, &b, &owner);
        QCOMPARE(g->checkedButton(), &b);
        QSignalSpy clicksA(&a, &QToolButton::clicked);
        a.click();
        QVERIFY(a.isChecked() && !b.isChecked());
        a.click(); // pressing the one that is down keeps it down and still clicks
        QVERIFY(a.isChecked() && !b.isChecked());
        QCOMPARE(clicksA.size(), 2);
        b.setChecked(true); // putting one down in code raises no click
        // The buttons are exclusive, so putting b down releases a.
        QVERIFY(!a.isChecked());
        QCOMPARE(clicksA.size(), 2);
    }

    void keyPressHookDropsOrReplaces()
    {
        QLineEdit edit;
        // The hook gets each typed character by reference: setting a null QChar drops it and
        // assigning another character types that one instead.
        OnKeyPress(&edit, [](QChar &key) {
            if (key == QLatin1Char('x'))
                key = QChar();
            else if (key == QLatin1Char('a'))
                key = QLatin1Char('b');
        });
        // 'a' becomes 'b', 'x' is dropped and 'y' and 'z' pass unchanged, which gives "byz".
        QTest::keyClicks(&edit, QStringLiteral("axyz"));
        QCOMPARE(edit.text(), QStringLiteral("byz"));
    }

    void mouseAndFocusHooks()
    {
        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        auto *target = new QLabel(QStringLiteral("target"));
        auto *other = new QLineEdit;
        // StrongFocus lets a label take focus, and the minimum size gives it room for the clicks
        // at 7,9 and 8,9.
        target->setFocusPolicy(Qt::StrongFocus);
        target->setMinimumSize(100, 40);
        layout->addWidget(target);
        layout->addWidget(other);
        QList<QString> seen;
        // The callbacks get the button, the modifiers and x, y in the target's own coordinates.
        // Each call is written to seen as text, so the order and arguments are compared as
        // strings.
        OnMouseDown(target, [&](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            seen << QStringLiteral("down %1 %2 %3,%4").arg(int(b)).arg(int(m)).arg(x).arg(y);
        });
        OnMouseUp(target, [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            seen << QStringLiteral("up %1 %2,%3").arg(int(b)).arg(x).arg(y);
        });
        OnMouseMove(target, [&](Qt::MouseButtons b, Qt::KeyboardModifiers, int x, int y) {
            seen << QStringLiteral("move %1 %2,%3").arg(int(b)).arg(x).arg(y);
        });
        int focusOuts = 0;
        OnFocusOut(target, [&] { ++focusOuts; });
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QTest::mousePress(target, Qt::RightButton, Qt::ShiftModifier, QPoint(7, 9));
        QTest::mouseRelease(target, Qt::RightButton, Qt::NoModifier, QPoint(8, 9));
        // With a move hook installed, the target has mouse tracking, so moves reach it with no
        // button held.
        QVERIFY(target->hasMouseTracking());
        // seen.value returns an empty string for a missing entry, so a hook that never ran fails
        // the comparison and does not read out of range.
        QCOMPARE(seen.value(0), QStringLiteral("down %1 %2 7,9").arg(int(Qt::RightButton)).arg(int(Qt::ShiftModifier)));
        QCOMPARE(seen.value(1), QStringLiteral("up %1 8,9").arg(int(Qt::RightButton)));

        loseFocus(target);
        QCOMPARE(focusOuts, 1);
    }

    void passwordMask()
    {
        PasswordEdit edit;
        edit.setText(QStringLiteral("secret"));
        edit.setPasswordChar(QLatin1Char('+'));
        // One mask character for each of the six in "secret".
        QCOMPARE(edit.displayText(), QStringLiteral("++++++"));
        // A null password character shows the plain text; setting '+' again masks it again, and
        // text() never changes.
        edit.setPasswordChar(QChar());
        QCOMPARE(edit.displayText(), QStringLiteral("secret"));
        edit.setPasswordChar(QLatin1Char('+'));
        QCOMPARE(edit.displayText(), QStringLiteral("++++++"));
        QCOMPARE(edit.text(), QStringLiteral("secret"));
    }

    // Side by side with a 2-pixel gap, the bar's height less a 2-pixel top margin; a last panel of
    // width 0 takes the rest, also after a resize.
    void statusBarPanelPlaces_data()
    {
        // widths are the panel widths given to the bar, width is the bar's width after the resize,
        // and panels are the expected geometries in order.
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("panels");
        // The second panel starts at 300 + 2 = 302. The height is 19 - 2 = 17, below a top margin
        // of 2.
        QTest::newRow("two fixed") << QList<int>{300, 50} << 476 << QList<QRect>{QRect(0, 2, 300, 17), QRect(302, 2, 50, 17)};
        QTest::newRow("one of width 0") << QList<int>{0} << 640 << QList<QRect>{QRect(0, 2, 640, 17)};
        // The last panel starts at 100 + 2 = 102 and takes the rest: 500 - 102 = 398.
        QTest::newRow("last of width 0") << QList<int>{100, 0} << 500
                                         << QList<QRect>{QRect(0, 2, 100, 17), QRect(102, 2, 398, 17)};
    }
    void statusBarPanelPlaces()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, width);
        QFETCH(QList<QRect>, panels);
        PanelStatusBar b(widths);
        // The bar is shown 40 pixels wider and then narrowed, so the places are checked after a
        // resize as well as at the first layout.
        b.resize(width + 40, 19);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        b.resize(width, 19);
        // A shown window's resize can take effect only after the window system replies, hence the
        // retrying compare.
        QTRY_COMPARE(b.width(), width);
        for (int i = 0; i < panels.size(); ++i)
            QCOMPARE(b.panel(i)->geometry(), panels[i]);
        QVERIFY(b.sizeHint().height() >= 19);
    }

    void statusBarPanelsAndLed()
    {
        PanelStatusBar bar({300, 50});
        bar.resize(476, 19);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.panelCount(), 2);
        QCOMPARE(bar.panelWidth(0), 300);
        QCOMPARE(bar.panelWidth(1), 50);
        bar.setPanelText(0, QStringLiteral("/movies/a b.mjpeg"));
        QCOMPARE(bar.panelText(0), QStringLiteral("/movies/a b.mjpeg"));
        // Index 5 is past the two panels and gives an empty string.
        QCOMPARE(bar.panelText(5), QString());
        QSignalSpy downs(&bar, &PanelStatusBar::mouseDown);
        // A press over a panel reaches the bar.
        QTest::mousePress(bar.panel(0), Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
        QCOMPARE(downs.size(), 1);
        QCOMPARE(downs.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);

        LedWidget led;
        // Unlit is red and lit is green.
        QCOMPARE(led.currentColor(), QColor(Qt::red));
        led.setLit(true);
        QCOMPARE(led.currentColor(), QColor(Qt::green));
    }

    void comboBoxReportsTheChoiceAtCloseUp_data()
    {
        // "click N" clicks row N, "keys" presses Down until row 1 is current and then Return, and
        // "escape" cancels. chosen is the expected currentIndex at close-up, where -1 means
        // nothing.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("chosen");
        QTest::newRow("click on a row") << "click 2" << 2;
        QTest::newRow("keys Down until the row, Return") << "keys" << 1;
        QTest::newRow("Escape") << "escape" << -1;
    }

    // The list as the recorder uses it: refilled with nothing chosen when it opens.
    void comboBoxReportsTheChoiceAtCloseUp()
    {
        QFETCH(QString, gesture);
        QFETCH(int, chosen);
        DropDownComboBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QStringList order;
        // Because the list is refilled with no current index each time it opens, any index seen at
        // close-up can only come from the gesture.
        connect(&box, &DropDownComboBox::dropDown, this, [&] {
            order << "drop";
            box.clear();
            box.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
            box.setCurrentIndex(-1);
        });
        connect(&box, &DropDownComboBox::closeUp, this,
                [&] { order << QStringLiteral("close %1 '%2'").arg(box.currentIndex()).arg(box.currentText()); });
        // order stays empty here, so a close-up raised by hidePopup would show as an extra first
        // entry.
        box.hidePopup(); // not open: no close-up
        box.showPopup();
        QAbstractItemView *view = box.view();
        QTRY_VERIFY(view->isVisible());
        if (gesture.startsWith(QLatin1String("click"))) {
            // "click 2".section(' ', 1) gives "2", the third row.
            const QRect row = view->visualRect(box.model()->index(gesture.section(' ', 1).toInt(), 0));
            QTest::mouseMove(view->viewport(), row.center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
        } else if (gesture == QLatin1String("keys")) {
            // At most five presses, so the loop ends even if row 1 is never reached.
            for (int i = 0; i < 5 && view->currentIndex().row() != 1; ++i)
                QTest::keyClick(view, Qt::Key_Down);
            QCOMPARE(box.currentIndex(), -1); // moving in the list chooses nothing yet
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            QTest::keyClick(view, Qt::Key_Escape);
        }
        // The close-up may be reported only after the popup's own event handling returns, hence
        // the wait.
        QTRY_COMPARE(order.size(), 2);
        QTRY_VERIFY(!view->isVisible());
        // Escape expects -1 with an empty text; a click on row 2 expects "three".
        const QString text = chosen < 0 ? QString() : box.itemText(chosen);
        QCOMPARE(order, QStringList({"drop", QStringLiteral("close %1 '%2'").arg(chosen).arg(text)}));
        // Once: nothing more by the time everything queued so far has run.
        bool drained = false;
        // A zero-time timer runs after everything queued before it, so a second close-up that was
        // already queued would show in order before drained is set.
        QTimer::singleShot(0, [&] { drained = true; });
        QTRY_VERIFY(drained);
        QCOMPARE(order.size(), 2);
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
