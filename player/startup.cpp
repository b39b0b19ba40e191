#include "form1.h"

namespace tovaline {

void TForm1::FormCreate() {}

void TForm1::FormCloseQuery(bool &CanClose)
{
    Q_UNUSED(CanClose);
}

void TForm1::FormDestroy() {}

} // namespace tovaline
