#pragma once
#include <QDateTime>
#include <functional>

// The local date and time that the programs read; tests install a fixed or stepping clock.
QDateTime Now();
void SetClockForTests(std::function<QDateTime()> clock); // empty function: the real clock
