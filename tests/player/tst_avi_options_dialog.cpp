// The compression-options dialog: what it lists, what OK hands back, and that Cancel changes nothing.
#include "platform/avi/encoder_list.h"
#include "player/window/avi_options_dialog.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

using namespace testsupport;
using namespace tovaline;

namespace {
// Clicks the standard button of the dialog's button box as a user would, so the dialog goes
// through its own accept or reject path.
void Press(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(box);
    box->button(which)->click();
}
// The index of the encoder with this fourcc in AviEncoders(), which is also its row in the
// dialog's list, since the first test checks the list shows the encoders in that order; -1 when no
// such encoder is installed.
int RowOf(uint32_t fourcc)
{
    const QList<AviEncoderInfo> &list = AviEncoders();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].fourcc == fourcc)
            return i;
    return -1;
}
} // namespace

class TestAviOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void listsUncompressedFirstAndTheEncoders()
    {
        const QList<AviEncoderInfo> &list = AviEncoders();
        // More than one entry means at least one real encoder follows the uncompressed entry.
        QVERIFY(list.size() > 1);
        QCOMPARE(list[0].name, QStringLiteral("Full Frames (Uncompressed)"));
        QCOMPARE(list[0].fourcc, 0x20424944u);
        QCOMPARE(FourCCText(list[0].fourcc), QStringLiteral("DIB "));
        // The spellings the player's compressor table knows.
        for (const auto &[encoder, fourcc] : {std::pair{"msvideo1", "msvc"}, {"cinepak", "cvid"}, {"msmpeg4v2", "mp42"}})
            for (const AviEncoderInfo &e : list)
                if (e.encoder == encoder)
                    QCOMPARE(FourCCText(e.fourcc), QString::fromLatin1(fourcc));

        // Default options open on row 0, the uncompressed entry, and OK would hand back
        // kFourCCUncompressed.
        AviOptionsDialog dialog(AviCompressOptions{});
        QCOMPARE(dialog.compressors()->count(), list.size());
        for (int i = 0; i < list.size(); ++i)
            QCOMPARE(dialog.compressors()->item(i)->text(), list[i].name);
        QCOMPARE(dialog.compressors()->currentRow(), 0);
        // Uncompressed has nothing to set.
        QVERIFY(!dialog.keyFrameCheck()->isEnabled());
        QVERIFY(!dialog.dataRateCheck()->isEnabled());
        QVERIFY(!dialog.quality()->isEnabled());
        QCOMPARE(dialog.options().fccHandler, kFourCCUncompressed);
    }

    void okHandsBackTheChoice()
    {
        // The msmpeg4v2 encoder may be absent, so the test skips instead of failing.
        const int row = RowOf(MakeFourCC('m', 'p', '4', '2'));
        if (row < 0)
            QSKIP("no msmpeg4v2 encoder");
        AviCompressOptions options;
        // The callback works on the next modal window, the dialog that AviSaveOptions opens, and
        // closes it with OK.
        answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<AviOptionsDialog *>(w);
            QVERIFY(d);
            d->compressors()->setCurrentRow(row);
            QVERIFY(d->quality()->isEnabled());
            // The key-frame spin box stays disabled until its check box is ticked, even when the
            // chosen encoder takes key frames.
            QVERIFY(!d->keyFrameEvery()->isEnabled());
            d->keyFrameCheck()->setChecked(true);
            QVERIFY(d->keyFrameEvery()->isEnabled());
            d->keyFrameEvery()->setValue(12);
            d->dataRateCheck()->setChecked(true);
            d->dataRate()->setValue(150);
            d->quality()->setValue(60);
            Press(d, QDialogButtonBox::Ok);
        });
        // AviSaveOptions returns true only when the dialog was accepted, and then writes the
        // choice into options.
        QVERIFY(AviSaveOptions(nullptr, &options));
        QCOMPARE(FourCCText(options.fccHandler), QStringLiteral("mp42"));
        QCOMPARE(options.keyFrameEvery, 12);
        QCOMPARE(options.dataRateKBps, 150);
        QCOMPARE(options.quality, 60);

        // Opened again on that choice; an encoder without a quality gives none.
        const int cvid = RowOf(MakeFourCC('c', 'v', 'i', 'd'));
        // The dialog is built from the options OK wrote before, so it opens on the mp42 row with
        // key frames every 12.
        answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<AviOptionsDialog *>(w);
            QVERIFY(d);
            QCOMPARE(d->compressors()->currentRow(), row);
            QVERIFY(d->keyFrameCheck()->isChecked());
            QCOMPARE(d->keyFrameEvery()->value(), 12);
            if (cvid >= 0) {
                d->compressors()->setCurrentRow(cvid);
                QVERIFY(!d->quality()->isEnabled());
            }
            // Unticking the data rate must hand back 0 at the check below.
            d->dataRateCheck()->setChecked(false);
            Press(d, QDialogButtonBox::Ok);
        });
        QVERIFY(AviSaveOptions(nullptr, &options));
        if (cvid >= 0) {
            QCOMPARE(FourCCText(options.fccHandler), QStringLiteral("cvid"));
            // An encoder without a quality setting hands back -1 rather than the 60 chosen before.
            QCOMPARE(options.quality, -1);
        }
        QCOMPARE(options.dataRateKBps, 0);
    }

    void cancelChangesNothing()
    {
        AviCompressOptions options; // fccHandler 0
        answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<AviOptionsDialog *>(w);
            QVERIFY(d);
            // The last row is picked before Cancel, so any change to options would show as a
            // non-zero fccHandler.
            d->compressors()->setCurrentRow(d->compressors()->count() - 1);
            Press(d, QDialogButtonBox::Cancel);
        });
        QVERIFY(!AviSaveOptions(nullptr, &options));
        QCOMPARE(options.fccHandler, 0u);
        // Escape closes it the same way.
        answerNextModal([&](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Escape rejects the dialog, so AviSaveOptions returns false and leaves options as they
        // were.
        QVERIFY(!AviSaveOptions(nullptr, &options));
        QCOMPARE(options.fccHandler, 0u);
    }
};

QTEST_MAIN(TestAviOptionsDialog)
#include "tst_avi_options_dialog.moc"
