// The overlay font dialog as a user drives it: what it shows for the stored font, OK without a change
// keeping every stored value, a chosen writing system kept as a character set, and both across a
// restart of the recorder.
#include "platform/ini/ini_file.h"
#include "tests/recorder/recorder_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

using namespace recordertest;
using kestrune::TForm1;

namespace {

// What the dialog showed when it opened.
struct Shown {
    QString family, style, size, writingSystem, sample;
    bool sampleFits = false; // the sample box shows its text whole, in the font shown
    bool effects = true;
};

QLineEdit *editShowing(QFontDialog *dialog, int index)
{
    // The family, style and size boxes above their lists, then the sample, in creation order.
    const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
    return edits.value(index);
}

Shown read(QFontDialog *dialog)
{
    Shown s;
    s.family = editShowing(dialog, 0)->text();
    s.style = editShowing(dialog, 1)->text();
    s.size = editShowing(dialog, 2)->text();
    s.writingSystem = dialog->findChild<QComboBox *>()->currentText();
    for (QGroupBox *g : dialog->findChildren<QGroupBox *>()) {
        const QString title = g->title().remove('&');
        if (title == QLatin1String("Effects"))
            s.effects = g->isVisible();
        if (title == QLatin1String("Sample")) {
            const QLineEdit *sample = editShowing(dialog, 3);
            s.sample = sample->text();
            const QFontMetrics m(sample->font());
            s.sampleFits = g->isVisible() && sample->height() >= m.height() + 4
                           && sample->width() >= m.horizontalAdvance(s.sample);
        }
    }
    return s;
}

void clickOk(QFontDialog *dialog)
{
    QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Presses "Font", lets `drive` look at and work the dialog, and returns what it showed at first.
Shown useFontDialog(TForm1 &w, const std::function<void(QFontDialog *)> &drive)
{
    Shown shown;
    testsupport::answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFontDialog *>(modal);
        QVERIFY(dialog);
        shown = read(dialog);
        drive(dialog);
    });
    QTest::mouseClick(w.btnFont, Qt::LeftButton);
    return shown;
}

struct Stored {
    QString name;
    int size, style, charSet;
};

void store(const QString &ini, const Stored &s)
{
    QVERIFY(WriteBytes(ini, QStringLiteral("[Video]\nFontName=%1\nFontSize=%2\nFontStyle=%3\nFontCharSet=%4\n")
                              .arg(s.name)
                              .arg(s.size)
                              .arg(s.style)
                              .arg(s.charSet)
                              .toUtf8()));
}

void expectStored(const QString &ini, const Stored &s)
{
    IniFile file(ini);
    QCOMPARE(file.readString("Video", "FontName", QStringLiteral("(missing)")), s.name);
    QCOMPARE(file.readString("Video", "FontSize", QStringLiteral("(missing)")), QString::number(s.size));
    QCOMPARE(file.readString("Video", "FontStyle", QStringLiteral("(missing)")), QString::number(s.style));
    QCOMPARE(file.readString("Video", "FontCharSet", QStringLiteral("(missing)")), QString::number(s.charSet));
}

void expectVariables(const TForm1 &w, const Stored &s)
{
    QCOMPARE(w.OverlayFontName, s.name);
    QCOMPARE(w.OverlayFontSize, s.size);
    QCOMPARE(w.OverlayFontStyle, s.style);
    QCOMPARE(w.OverlayFontCharSet, s.charSet);
}

bool closeWithoutPrompt(TForm1 &w)
{
    w.cbPrompt->setChecked(false);
    return w.close();
}

} // namespace

class TestOverlayFont : public QObject {
    Q_OBJECT
private slots:
    // The stored font opens as itself (a missing family as the family it is drawn with, keeping its
    // style), OK without a change keeps all four values, and so does the next start.
    void okWithoutChangeKeepsTheFont_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("charSet");
        QTest::addColumn<QString>("shownStyle");
        QTest::addColumn<QString>("shownWritingSystem");
        QTest::newRow("default bold Tahoma") << "Tahoma" << 10 << 1 << 0 << "Bold" << "Latin";
        QTest::newRow("regular") << "DejaVu Sans" << 12 << 0 << 0 << "Book" << "Latin";
        QTest::newRow("italic as oblique") << "DejaVu Sans" << 9 << 2 << 0 << "Oblique" << "Latin";
        QTest::newRow("bold italic") << "Liberation Serif" << 14 << 3 << 0 << "Bold Italic" << "Latin";
        QTest::newRow("bold underlined") << "Liberation Sans" << 11 << (1 | 4) << 0 << "Bold" << "Latin";
        QTest::newRow("Eastern Europe") << "Liberation Sans" << 10 << 0 << 238 << "Regular" << "Latin";
        QTest::newRow("Greek") << "DejaVu Serif" << 16 << 0 << 161 << "Book" << "Greek";
        QTest::newRow("Russian") << "Liberation Mono" << 10 << 1 << 204 << "Bold" << "Cyrillic";
        QTest::newRow("no writing system of its own") << "DejaVu Sans" << 10 << 0 << 255 << "Book" << "Any";
    }
    void okWithoutChangeKeepsTheFont()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, style);
        QFETCH(int, charSet);
        QFETCH(QString, shownStyle);
        QFETCH(QString, shownWritingSystem);
        const Stored stored{name, size, style, charSet};
        RecorderFolder f;
        testsupport::ModalWatch boxes;
        if (name != QLatin1String("Tahoma")) // Tahoma 10 bold, character set 0 are the defaults
            store(f.ini, stored);

        const QString drawnFamily = QFontInfo(QFont(name)).family();
        for (int start = 0; start < 2; ++start) {
            auto w = f.start();
            expectVariables(*w, stored);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            const Shown shown = useFontDialog(*w, clickOk);
            QCOMPARE(shown.family, drawnFamily);
            QCOMPARE(shown.style, shownStyle);
            QCOMPARE(shown.size, QString::number(size));
            QCOMPARE(shown.writingSystem, shownWritingSystem);
            QVERIFY(!shown.effects);
            QVERIFY(!shown.sample.isEmpty());
            QVERIFY2(shown.sampleFits, "the sample box is collapsed");
            expectVariables(*w, stored);
            QVERIFY(closeWithoutPrompt(*w));
            expectStored(f.ini, stored);
        }
    }

    // A writing system chosen by keyboard is kept as its character set and shows again after a
    // restart; another font chosen in the lists replaces the stored one.
    void chosenWritingSystemAndFontComeBack()
    {
        RecorderFolder f;
        testsupport::ModalWatch boxes;
        {
            auto w = f.start();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            useFontDialog(*w, [](QFontDialog *dialog) {
                QComboBox *ws = dialog->findChild<QComboBox *>();
                ws->setFocus();
                QTest::keyClicks(ws, QStringLiteral("Cyrillic"));
                QCOMPARE(ws->currentText(), QStringLiteral("Cyrillic"));
                // Family and style by their lists, as a click on a row does.
                const QList<QListView *> lists = dialog->findChildren<QListView *>();
                auto pick = [](QListView *list, const QString &text) {
                    const QModelIndexList hits =
                        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
                    QVERIFY2(!hits.isEmpty(), qPrintable(text));
                    list->scrollTo(hits.first());
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(hits.first()).center());
                };
                pick(lists.value(0), QStringLiteral("Liberation Serif"));
                pick(lists.value(1), QStringLiteral("Italic"));
                clickOk(dialog);
            });
            expectVariables(*w, {QStringLiteral("Liberation Serif"), 10, 2, 204});
            QVERIFY(closeWithoutPrompt(*w));
        }
        expectStored(f.ini, {QStringLiteral("Liberation Serif"), 10, 2, 204});

        auto w = f.start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const Shown shown = useFontDialog(*w, [](QFontDialog *dialog) { dialog->reject(); });
        QCOMPARE(shown.writingSystem, QStringLiteral("Cyrillic"));
        QCOMPARE(shown.family, QStringLiteral("Liberation Serif"));
        QCOMPARE(shown.style, QStringLiteral("Italic"));
        expectVariables(*w, {QStringLiteral("Liberation Serif"), 10, 2, 204});
    }
};

QTEST_MAIN(TestOverlayFont)
#include "tst_overlay_font.moc"
