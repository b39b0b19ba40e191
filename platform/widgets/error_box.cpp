/*
 * Shows errors in a critical message box, also for the exception currently being handled.
 */
#include "platform/widgets/error_box.h"

#include "platform/widgets/message_box.h"

#include <stdexcept>

void ShowErrorBox(const QString &text, QWidget *parent) { ShowMessageBox(parent, text, QMessageBox::Critical); }

void ShowErrorBoxForCurrentException(QWidget *parent)
{
    try {
        // Rethrows the active exception, so this must be called from inside a catch block.
        throw;
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()), parent);
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"), parent);
    }
}
