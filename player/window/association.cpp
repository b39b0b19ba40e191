// The per-user file association of the movie extensions and its dialog.
#include "player/window/form1.h"
#include "player/window/form3.h"

#include "platform/core/app_paths.h"
#include "platform/desktop/file_association.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

namespace tovaline {

namespace {

// The program's icon as PNG for the desktop entry.
QByteArray ProgramIconPng()
{
    // Falls back to the application's icon while Form1 does not exist.
    const QIcon icon = Form1 ? Form1->windowIcon() : QGuiApplication::windowIcon();
    // No icon gives an empty PNG, which RegisterAssociation then receives.
    if (icon.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Rendered at 64 by 64 and encoded as PNG into the in-memory buffer.
    icon.pixmap(64, 64).toImage().save(&buffer, "PNG");
    return png;
}

} // namespace

void TForm1::ShowAssociationDialog()
{
    // Without the dialog object nothing is shown.
    if (!Form3)
        return;
    // Placed 80 and 50 pixels from the main window and run modally.
    Form3->move(x() + 80, y() + 50);
    Form3->exec();
}

void TForm1::mnuSetAssocClick()
{
    ShowAssociationDialog();
}

void TForm1::FormActivate()
{
    // The check runs on the first activation only.
    if (FirstActivationDone)
        return;
    FirstActivationDone = true;
    // Offered only while no INI file exists, which FormCloseQuery writes on the first close, and
    // only when no association is set yet.
    if (!QFileInfo::exists(IniFileName) && !desktop::AssociationIsSet())
        ShowAssociationDialog();
}

void TForm3::FormShow()
{
    // The checkbox shows the current association each time the dialog opens.
    cbSet->setChecked(desktop::AssociationIsSet());
}

void TForm3::btnOKClick()
{
    // OK applies the checkbox either way, registering the association or removing it.
    if (cbSet->isChecked())
        RegMJPG();
    else
        UnRegMJPG();
    accept();
}

void TForm3::RegMJPG()
{
    // The desktop is notified only when registration reports success.
    if (desktop::RegisterAssociation(AppExecutablePath(), ProgramIconPng()))
        desktop::NotifyAssociationChanged();
}

void TForm3::UnRegMJPG()
{
    // Likewise notified only when removal reports success.
    if (desktop::UnregisterAssociation())
        desktop::NotifyAssociationChanged();
}

} // namespace tovaline
