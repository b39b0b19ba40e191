/*
 * Now returns the installed test clock when one is set, else the local time.
 */
#include "platform/core/clock.h"

static std::function<QDateTime()> g_clock;

QDateTime Now() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

void SetClockForTests(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
