/* A GStreamer device provider that lists "Test Camera" video sources, for tests and benchmarks.
 *
 * The devices come from the environment variable KESTRUNE_TEST_CAMERAS, read at every probe:
 * a comma-separated list of entries, each either
 *   "WxH[@FPS][+WxH[@FPS]...][/FORMAT][:PATTERN][!N]"
 * (a live videotestsrc offering those modes with the named pattern, followed by videobalance for
 * picture controls; FORMAT "yuy2" offers only YUY2, "jpeg" only image/jpeg (encoded by jpegenc),
 * none any raw format; with !N the camera fails after N frames) or "fail" (a source that refuses
 * to start, as a camera held by another program does).
 * Unset means one 640x480 camera; an empty value means no camera. */
#pragma once
#include <gst/gst.h>

G_BEGIN_DECLS

/* Registers the provider in this process (for unit tests); safe to call more than once. */
gboolean kestrune_test_device_register_static(void);

G_END_DECLS
