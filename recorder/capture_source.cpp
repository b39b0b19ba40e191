/*
 * Capture-source handlers of TForm1 for the combo box and buttons; each body does nothing.
 */
#include "form1.h"

namespace kestrune {

void TForm1::cbComboBox1DropDown() {}

void TForm1::cbComboBox1CloseUp() {}

void TForm1::btnCrossbarClick() {}

void TForm1::btnPropertiesClick() {}

} // namespace kestrune
