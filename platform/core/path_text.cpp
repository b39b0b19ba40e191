/*
 * Appends a slash unless the text already ends with one.
 */
#include "platform/core/path_text.h"

QString WithTrailingSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
