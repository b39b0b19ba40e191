#pragma once
// Helpers shared by the tests: paths of the build, a temporary HOME, and running programs
// (test_support_core.h, for tests without widgets too); modal windows are answered by
// modal_watch.h.
#include "tests/support/modal_watch.h"
#include "tests/support/test_support_core.h"
