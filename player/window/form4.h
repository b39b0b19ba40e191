#pragma once
// The dialog "Set AVI Frames Per Second".
#include "platform/widgets/secondary_window.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class ClampSpinBox;

namespace tovaline {

class TForm4 : public QDialog {
    Q_OBJECT
    CurrentWindow<TForm4> m_current; // Form4

public:
    explicit TForm4(QWidget *parent = nullptr);

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr; // "AVI Frames per second"
    ClampSpinBox *spFPS = nullptr; // 1..30
    QPushButton *btnClose = nullptr; // "OK"

    // avi_export.cpp
    void btnCloseClick();
};

extern TForm4 *Form4;

} // namespace tovaline
