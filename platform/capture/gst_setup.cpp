/*
 * Runs gst_init exactly once, even when called from several threads.
 */
#include "platform/capture/gst_setup.h"

#include <gst/gst.h>
#include <mutex>

void EnsureGstInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}
