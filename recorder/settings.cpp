/*
 * Reading settings takes no action here, and writing them always reports success.
 */
#include "form1.h"

namespace kestrune {

void TForm1::ReadSettings() {}

bool TForm1::WriteSettings()
{
    return true;
}

} // namespace kestrune
