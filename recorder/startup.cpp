/*
 * The window's create, show, close-query and destroy handlers take no action, and
 * GetDocumentsFolder returns an empty string.
 */
#include "form1.h"

namespace kestrune {

void TForm1::FormCreate() {}

void TForm1::FormShow() {}

void TForm1::FormCloseQuery(bool &CanClose)
{
    Q_UNUSED(CanClose);
}

void TForm1::FormDestroy() {}

QString TForm1::GetDocumentsFolder()
{
    return QString();
}

} // namespace kestrune
