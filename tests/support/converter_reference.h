#pragma once
#include "platform/picture.h"

#include <gst/gst.h>

namespace kestrune {

// The sample through GStreamer's converter with its default settings, as 24-bit BGR: what the
// frame path ran before it converted samples itself.
Picture ConverterPicture(GstSample *sample);

} // namespace kestrune
