#pragma once
// The mode a capture device is run in, chosen among the modes it offers.
typedef struct _GstCaps GstCaps;

// The smallest size of at least 424 x 318 (the output frame), at its highest frame rate; raw video
// before image/jpeg at the same size and rate. A device with no mode that large runs at its largest.
// Raw formats are taken in a fixed order of preference where a mode leaves the choice open.
// Only raw video in system memory and image/jpeg count. Returns fixed caps for a capsfilter (new
// reference), or nullptr when caps offers nothing the grabber can take.
GstCaps *ChooseDeviceMode(const GstCaps *caps);

constexpr int kModeMinWidth = 424;
constexpr int kModeMinHeight = 318;
