#pragma once

// Initialises GStreamer once per process; every capture call runs this first.
void EnsureGstInitialized();
