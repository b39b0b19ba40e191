/*
 * Builds the Set AVI Frames Per Second dialog with a spin box limited to 1 to 30 and an OK button.
 * OK writes the clamped value into the main window's AviFramesPerSecond and accepts, while the
 * close box leaves the value unchanged.
 */
#include "player/window/form4.h"

#include "player/window/form1.h"

#include "platform/widgets/clamp_spin_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tovaline {

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_current(this, Form4)
{
    SetUpSecondaryWindow(this, {"Form4", QStringLiteral("Set AVI Frames Per Second"), QFont(QStringLiteral("Arial"), 8),
                                QSize(300, 121), BorderIcons::CloseOnly});

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 284, 65);

    Label1 = new QLabel(QStringLiteral("AVI Frames per second"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 21, 150, 23);

    spFPS = new ClampSpinBox(Panel1);
    spFPS->setObjectName(QStringLiteral("spFPS"));
    spFPS->setRange(1, 30);
    // The box starts at 1 each time the dialog is built; it does not read the current
    // AviFramesPerSecond.
    spFPS->setValue(1);
    spFPS->setGeometry(196, 21, 66, 23);

    btnClose = new QPushButton(QStringLiteral("OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(112, 84, 75, 25);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Uses the parent window when it is a TForm1 and falls back to the global Form1; if neither is
// set, the value is dropped but the dialog still accepts.
void TForm4::btnCloseClick()
{
    auto *main = qobject_cast<TForm1 *>(parentWidget());
    if (!main)
        main = Form1;
    if (main)
        main->AviFramesPerSecond = spFPS->clampedValue();
    accept();
}


} // namespace tovaline
