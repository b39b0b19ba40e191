#include "form1.h"

namespace kestrune {

void TForm1::TabSheet1Show() {}

void TForm1::TabSheet2Show() {}

void TForm1::TabSheet3Show() {}

void TForm1::TabSheet4Show() {}

void TForm1::TabSheet5Show() {}

void TForm1::tmrUpdateOverlayTimer() {}

void TForm1::btnFontClick() {}

} // namespace kestrune
