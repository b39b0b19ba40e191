#include "form1.h"

namespace kestrune {

void TForm1::btnSetPortClick() {}

void TForm1::btnOpenPortClick() {}

void TForm1::ComPort1AfterOpen() {}

void TForm1::ComPort1AfterClose() {}

void TForm1::btnTestClick() {}

void TForm1::cbEnableRemoteClick() {}

} // namespace kestrune
