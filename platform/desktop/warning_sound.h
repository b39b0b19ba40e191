#pragma once
#include <functional>

// Plays the desktop's warning sound (the sound theme's "dialog-warning") without waiting for it;
// a second call restarts it. Without a sound server or theme nothing is heard and nothing fails.
void PlayWarningSound();

// Tests replace what PlayWarningSound does (an empty function restores the sound).
void SetWarningSoundForTests(std::function<void()> play);
