#include "form1.h"
#include <QSystemTrayIcon>

namespace kestrune {

void TForm1::cbMinimizeClick() {}

void TForm1::TrayIconClick() {}

void TForm1::RestoreKestrune1Click() {}

void TForm1::CloseKestrune1Click() {}

void TForm1::tmrStartMinimizedTimer() {}

bool TForm1::IconVisible() const
{
    return TrayIcon->isVisible();
}

void TForm1::SetIconVisible(bool visible)
{
    TrayIcon->setVisible(visible);
}

} // namespace kestrune
