/*
 * Builds the File Associations dialog: a raised panel with two explanation labels and the Set
 * Association check box, plus an OK button. Showing the dialog runs FormShow through GuardedCall
 * after the base show handling, and OK runs btnOKClick the same way; both are declared for
 * association.cpp. Because reject is overridden and empty, OK is left as the only way the shown
 * code offers to close the dialog.
 */
#include "player/window/form3.h"

#include "platform/widgets/error_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tovaline {

TForm3 *Form3 = nullptr;

// Only the title hint is given, so the frame has no close box.
TForm3::TForm3(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_current(this, Form3)
{
    SetUpSecondaryWindow(this, {"Form3", QStringLiteral("File Associations"), QFont(QStringLiteral("Arial"), 8),
                                QSize(330, 245), BorderIcons::None});

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 8, 317, 161);

    Label1 = new QLabel(QStringLiteral("Associate Motion JPEG Video files (*.mjpg and *.mjpeg) with Tovaline to open "
                                       "files by double-clicking or 'Open With'"),
                        Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 12, 288, 40);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = new QLabel(QStringLiteral("(Un-check checkbox to remove the association)"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(28, 56);
    Label2->adjustSize();

    cbSet = new QCheckBox(QStringLiteral("Set Association"), Panel1);
    cbSet->setObjectName(QStringLiteral("cbSet"));
    cbSet->move(28, 108);
    cbSet->adjustSize();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(128, 192, 75, 25);
    // As the default button, OK is clicked by Enter, which is the keyboard's only way out since
    // Escape goes to the empty reject.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOKClick(); }, this); });
}


// Escape and the other reject paths land here and do nothing, so the dialog stays open.
void TForm3::reject() {}

void TForm3::showEvent(QShowEvent *event)
{
    // The base handling runs first, so the dialog and its controls are already shown when FormShow
    // runs.
    QDialog::showEvent(event);
    GuardedCall([this] { FormShow(); }, this);
}

} // namespace tovaline
