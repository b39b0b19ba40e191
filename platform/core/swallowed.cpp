/*
 * Turns the exception currently being handled into one debug line, the catch site first, and does
 * nothing while the category's debug output is off.
 */
#include "platform/core/swallowed.h"

#include "platform/core/error.h"

#include <exception>

Q_LOGGING_CATEGORY(lcSwallowed, "kestrune.swallowed", QtInfoMsg)

void LogSwallowed(const char *where) noexcept
{
    if (!lcSwallowed().isDebugEnabled())
        return;
    try {
        QString what = QStringLiteral("an unknown exception");
        try {
            // Rethrows the active exception so its type can be tested; with no exception active
            // this calls std::terminate.
            throw;
        } catch (const PlatformError &e) {
            what = e.text();
        } catch (const std::exception &e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
            // any other type: the text above
        }
        qCDebug(lcSwallowed).noquote() << where << what;
    } catch (...) {
        // logging itself failed: nothing more to do
    }
}
