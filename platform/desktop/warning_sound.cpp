/*
 * Plays the sound theme's "dialog-warning" event through libcanberra on one context that is made
 * at the first call. If a test has set a function through SetWarningSoundForTests, that function
 * runs instead. If the context cannot be created, every later call does nothing.
 */
#include "platform/desktop/warning_sound.h"

#include <QCoreApplication>

#include <canberra.h>

namespace {

// A function-local static, so the override exists before its first use, whatever the order of
// static initialization.
std::function<void()> &Override()
{
    static std::function<void()> play;
    return play;
}

constexpr uint32_t kSoundId = 1;

} // namespace

void PlayWarningSound()
{
    if (Override()) {
        Override()();
        return;
    }
    // One context for the process; it lives until the process ends.
    static ca_context *context = [] {
        ca_context *c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        const QByteArray name = QCoreApplication::applicationName().toUtf8();
        if (!name.isEmpty())
            ca_context_change_props(c, CA_PROP_APPLICATION_NAME, name.constData(), nullptr);
        return c;
    }();
    if (!context)
        return;
    // Every play uses the same id, so this cancel stops only a sound that an earlier call started.
    ca_context_cancel(context, kSoundId);
    ca_context_play(context, kSoundId, CA_PROP_EVENT_ID, "dialog-warning", CA_PROP_EVENT_DESCRIPTION,
                    "Export complete", nullptr);
}

void SetWarningSoundForTests(std::function<void()> play) { Override() = std::move(play); }
