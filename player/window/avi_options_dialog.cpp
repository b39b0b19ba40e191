/*
 * Builds a modal dialog for choosing a compressor from AviEncoders() and, where the chosen entry
 * supports them, a quality, a key-frame interval and a data rate, starting from a given
 * AviCompressOptions. The constructor fills the controls from the initial options, using 75, 15
 * and 300 where a value is unset, and updateEnabled re-enables the controls whenever the row or a
 * check box changes. options() reads the controls back into a fresh AviCompressOptions, and
 * AviSaveOptions runs the dialog and copies that result out only on OK.
 */
#include "player/window/avi_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tovaline {

AviOptionsDialog::AviOptionsDialog(const AviCompressOptions &initial, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AviOptionsDialog"));
    setWindowTitle(QStringLiteral("Video Compression"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Compressor:"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstCompressors"));
    const QList<AviEncoderInfo> &encoders = AviEncoders();
    // Row 0 stays chosen when no encoder's fourcc matches initial.fccHandler, as with the 0 that
    // CreateAVI sets before asking; with duplicate fourccs the last match wins.
    int selected = 0;
    for (int i = 0; i < encoders.size(); ++i) {
        auto *item = new QListWidgetItem(encoders[i].name, m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(encoders[i].fourcc));
        if (encoders[i].fourcc == initial.fccHandler)
            selected = i;
    }
    m_list->setCurrentRow(selected);
    layout->addWidget(m_list);

    auto *grid = new QGridLayout;
    m_qualityLabel = new QLabel(QStringLiteral("Compression quality:"), this);
    m_quality = new QSlider(Qt::Horizontal, this);
    m_quality->setObjectName(QStringLiteral("sldQuality"));
    m_quality->setRange(0, 100);
    // A negative quality counts as unset, so the slider starts at 75; below, a key-frame interval
    // or data rate of 0 or less likewise falls back to 15 or 300.
    m_quality->setValue(initial.quality >= 0 ? initial.quality : 75);
    m_qualityValue = new QLabel(this);
    m_qualityValue->setMinimumWidth(30);
    grid->addWidget(m_qualityLabel, 0, 0);
    grid->addWidget(m_quality, 0, 1);
    grid->addWidget(m_qualityValue, 0, 2);

    m_keyCheck = new QCheckBox(QStringLiteral("&Key frame every"), this);
    m_keyCheck->setObjectName(QStringLiteral("chkKeyFrame"));
    m_keyEvery = new QSpinBox(this);
    m_keyEvery->setObjectName(QStringLiteral("spKeyFrame"));
    m_keyEvery->setRange(1, 9999);
    m_keyEvery->setValue(initial.keyFrameEvery > 0 ? initial.keyFrameEvery : 15);
    // The check box records whether an interval was set at all; the spin box still holds a usable
    // default, so checking the box later offers 15 frames.
    m_keyCheck->setChecked(initial.keyFrameEvery > 0);
    grid->addWidget(m_keyCheck, 1, 0);
    grid->addWidget(m_keyEvery, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("frames"), this), 1, 2);

    m_rateCheck = new QCheckBox(QStringLiteral("&Data rate"), this);
    m_rateCheck->setObjectName(QStringLiteral("chkDataRate"));
    m_rate = new QSpinBox(this);
    m_rate->setObjectName(QStringLiteral("spDataRate"));
    m_rate->setRange(1, 100000);
    m_rate->setValue(initial.dataRateKBps > 0 ? initial.dataRateKBps : 300);
    m_rateCheck->setChecked(initial.dataRateKBps > 0);
    grid->addWidget(m_rateCheck, 2, 0);
    grid->addWidget(m_rate, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("KB/sec"), this), 2, 2);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // These connections come after setCurrentRow and the initial values, so nothing fired while
    // the controls were filled; that is why the label text and updateEnabled are applied by hand
    // at the end.
    connect(m_list, &QListWidget::currentRowChanged, this, &AviOptionsDialog::updateEnabled);
    connect(m_keyCheck, &QCheckBox::toggled, this, &AviOptionsDialog::updateEnabled);
    connect(m_rateCheck, &QCheckBox::toggled, this, &AviOptionsDialog::updateEnabled);
    connect(m_quality, &QSlider::valueChanged, this,
            [this](int v) { m_qualityValue->setText(QString::number(v)); });
    m_qualityValue->setText(QString::number(m_quality->value()));
    updateEnabled();
}

void AviOptionsDialog::updateEnabled()
{
    // A current row of -1 is read as row 0. An entry with an empty encoder counts as uncompressed:
    // key frames and data rate are disabled, and each spin box is enabled only while its box is
    // also checked.
    const AviEncoderInfo &e = AviEncoders().at(std::max(0, m_list->currentRow()));
    const bool compressed = !e.encoder.isEmpty();
    m_quality->setEnabled(e.hasQuality);
    m_qualityLabel->setEnabled(e.hasQuality);
    m_qualityValue->setEnabled(e.hasQuality);
    m_keyCheck->setEnabled(compressed);
    m_keyEvery->setEnabled(compressed && m_keyCheck->isChecked());
    m_rateCheck->setEnabled(compressed);
    m_rate->setEnabled(compressed && m_rateCheck->isChecked());
}

AviCompressOptions AviOptionsDialog::options() const
{
    AviCompressOptions o;
    const AviEncoderInfo &e = AviEncoders().at(std::max(0, m_list->currentRow()));
    o.fccHandler = e.fourcc;
    // Interval and rate are kept only for a compressed entry and become 0 when unchecked; quality
    // becomes -1 without support. Both match the constructor's unset tests, so feeding the result
    // back in restores the same controls.
    if (!e.encoder.isEmpty()) {
        o.keyFrameEvery = m_keyCheck->isChecked() ? m_keyEvery->value() : 0;
        o.dataRateKBps = m_rateCheck->isChecked() ? m_rate->value() : 0;
    }
    o.quality = e.hasQuality ? m_quality->value() : -1;
    return o;
}

bool AviSaveOptions(QWidget *parent, AviCompressOptions *options)
{
    // The dialog is on the stack, so options() is read before it is destroyed on return.
    AviOptionsDialog dialog(*options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *options = dialog.options();
    return true;
}

} // namespace tovaline
