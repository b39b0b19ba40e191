/*
 * Handlers for TForm1's association menu and activation, and for TForm3; TForm3's OK button closes
 * its dialog as accepted.
 */
#include "form1.h"
#include "form3.h"

namespace tovaline {

void TForm1::mnuSetAssocClick() {}

void TForm1::FormActivate() {}

void TForm3::FormShow() {}

void TForm3::btnOKClick()
{
    accept();
}

void TForm3::RegMJPG() {}

void TForm3::UnRegMJPG() {}

} // namespace tovaline
