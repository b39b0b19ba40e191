// The programs' message boxes: what each shows and what each answer returns.
#include "platform/widgets/message_box.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QtTest>
#include <functional>

using Answer = std::function<void(QMessageBox *)>;
// Registers the Answer callback type with Qt's meta-type system, so that questionAnswers_data can
// store it in a QTest data column and questionAnswers can fetch it again.
Q_DECLARE_METATYPE(Answer)

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    // Each row passes an icon and a title and gives the title and object name the box should show.
    // An empty title falls back to the application's name. A Critical icon gives the object name
    // "ErrorBox"; the other rows give "MessageBox".
    void messageHasTitleIconAndOk_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("name");
        QTest::newRow("no title: the application's name")
            << int(QMessageBox::Information) << QString() << QCoreApplication::applicationName() << "MessageBox";
        QTest::newRow("own title") << int(QMessageBox::NoIcon) << "Tovaline" << "Tovaline" << "MessageBox";
        QTest::newRow("critical: the error box")
            << int(QMessageBox::Critical) << QString() << QCoreApplication::applicationName() << "ErrorBox";
    }
    void messageHasTitleIconAndOk()
    {
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, shownTitle);
        QFETCH(QString, name);
        QWidget parent;
        QString seenTitle, seenText, seenName;
        QWidget *seenParent = nullptr;
        int seenIcon = -1;
        QMessageBox::StandardButtons buttons;
        // The box is modal, so ShowMessageBox does not return until this callback answers it. The
        // callback only copies what it sees into the locals; the comparisons run after the call
        // returns.
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A QVERIFY inside the lambda can return only from the lambda, so each property is
            // copied out here and checked in the test body.
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenName = box->objectName();
            seenParent = box->parentWidget();
            seenIcon = box->icon();
            buttons = box->standardButtons();
            // Clicking Ok ends the box's modal loop, which lets ShowMessageBox return to the test.
            box->button(QMessageBox::Ok)->click();
        });
        ShowMessageBox(&parent, QStringLiteral("Incorrect Password."), QMessageBox::Icon(icon), title);
        QCOMPARE(seenText, QStringLiteral("Incorrect Password."));
        QCOMPARE(seenTitle, shownTitle);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenName, name);
        // The box must be parented to the widget passed in, not shown as a top-level box.
        QCOMPARE(seenParent, &parent);
        // Exactly one standard button, Ok, is allowed; any extra button would change the flag set.
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // Each way out of a question, with standard buttons and with captioned ones.
    void questionAnswers_data()
    {
        // Eight rows come from two button styles times four ways out. Clicking the accept button
        // or pressing Enter on the default button accepts. Esc and closing the window both count
        // as refusal.
        QTest::addColumn<bool>("captions");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("accepted");
        // Clicks every button whose role is YesRole or AcceptRole. The standard Ok button and the
        // "&Yes" caption must each carry one of these roles for the accept rows to pass.
        const Answer acceptButton = [](QMessageBox *b) {
            for (QAbstractButton *button : b->buttons())
                if (b->buttonRole(button) == QMessageBox::YesRole || b->buttonRole(button) == QMessageBox::AcceptRole)
                    button->click();
        };
        const Answer escape = [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); };
        const Answer closeBox = [](QMessageBox *b) { b->close(); };
        const Answer enter = [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); };
        for (bool captions : {false, true}) {
            const char *kind = captions ? "captions" : "standard";
            QTest::addRow("%s, accept", kind) << captions << acceptButton << true;
            QTest::addRow("%s, Esc", kind) << captions << escape << false;
            QTest::addRow("%s, close box", kind) << captions << closeBox << false;
            QTest::addRow("%s, Enter on the default", kind) << captions << enter << true;
        }
    }
    void questionAnswers()
    {
        QFETCH(bool, captions);
        QFETCH(Answer, answer);
        QFETCH(bool, accepted);
        Question q;
        q.title = QStringLiteral("Confirm");
        q.text = QStringLiteral("Confirm: close Kestrune?");
        q.acceptIsDefault = true;
        // With captions the two buttons are custom ones. Without captions only the accept button
        // is given as the standard Ok, and the test still expects a "Cancel" button next to it.
        if (captions) {
            q.acceptCaption = QStringLiteral("&Yes");
            q.cancelCaption = QStringLiteral("Cancel");
        } else {
            q.accept = QMessageBox::Ok;
        }
        bool placed = false;
        // The hook must run before the box is shown, so placed is true only if the box is still
        // hidden. The move it makes must be the position the answering callback later reads.
        q.place = [&](QMessageBox &box) {
            placed = !box.isVisible();
            box.move(40, 30);
        };
        QStringList texts;
        QString defaultText, escapeText, title;
        int icon = -1;
        QPoint at;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                texts << b->text();
            // Either button may be unset, so a null button gives an empty string rather than a
            // dereference.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
            title = box->windowTitle();
            icon = box->icon();
            at = box->pos();
            answer(box);
        });
        // AskQuestion returns true only for the accepting answers; a null parent is allowed.
        QCOMPARE(AskQuestion(nullptr, q), accepted);
        // The standard Ok button shows Qt's own text "OK"; the captioned form keeps the mnemonic
        // ampersand as typed.
        const QString yes = captions ? QStringLiteral("&Yes") : QStringLiteral("OK");
        QCOMPARE(texts.size(), 2);
        // The button texts are joined with commas so that a failure message shows what the box
        // actually held.
        QVERIFY2(texts.contains(yes) && texts.contains(QStringLiteral("Cancel")), qPrintable(texts.join(',')));
        QCOMPARE(defaultText, yes);
        // Cancel being the escape button is why the Esc and close rows refuse.
        QCOMPARE(escapeText, QStringLiteral("Cancel"));
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(icon, int(QMessageBox::Question));
        QVERIFY(placed);
        QCOMPARE(at, QPoint(40, 30));
    }

    // Standard buttons keep their identity, so that a caller may ask for them by kind.
    void questionStandardButtonsAreStandard()
    {
        // Only the text is set, so the button choice comes from Question's defaults. Those
        // defaults must be the standard Yes and Cancel buttons, not captioned ones.
        Question q;
        q.text = QStringLiteral("A file is being exported as AVI.");
        QMessageBox::StandardButtons buttons;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            buttons = box->standardButtons();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(AskQuestion(nullptr, q));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::Cancel);
    }
};

// QTEST_MAIN builds a full QApplication, which the widget boxes need.
QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
