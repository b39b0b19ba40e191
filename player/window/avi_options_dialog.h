#pragma once
#include "platform/avi/encoder_list.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;

namespace tovaline {

// The video compression options: the compressors of AviEncoders(), a key-frame interval, a data
// rate and, for a compressor that has one, a quality.
class AviOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AviOptionsDialog(const AviCompressOptions &initial, QWidget *parent = nullptr);

    // The choice as the controls now show it.
    AviCompressOptions options() const;

    QListWidget *compressors() const { return m_list; }
    QCheckBox *keyFrameCheck() const { return m_keyCheck; }
    QSpinBox *keyFrameEvery() const { return m_keyEvery; }
    QCheckBox *dataRateCheck() const { return m_rateCheck; }
    QSpinBox *dataRate() const { return m_rate; }
    QSlider *quality() const { return m_quality; }

private:
    void updateEnabled();

    QListWidget *m_list = nullptr;
    QCheckBox *m_keyCheck = nullptr;
    QSpinBox *m_keyEvery = nullptr;
    QCheckBox *m_rateCheck = nullptr;
    QSpinBox *m_rate = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QSlider *m_quality = nullptr;
    QLabel *m_qualityValue = nullptr;
};

// Shows the dialog modally. OK: *options becomes the choice and true is returned. Cancel or
// closing the dialog: *options stays as it was (so a fccHandler of 0 stays 0).
bool AviSaveOptions(QWidget *parent, AviCompressOptions *options);

} // namespace tovaline
