/*
 * Looks up the system's default sound output and input under one shared mutex, and returns a null
 * QAudioDevice when the default is null or has an empty id. PlayerSoundOutput keeps a player's
 * QAudioOutput on the default output and re-checks it each time the list of outputs changes. When
 * a device appears, it creates the output at the stored volume and sets it on the player; it moves
 * an existing output to a new default; and when none remains, it detaches the output and drops it.
 */
#include "platform/media/SoundDevices.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <mutex>

namespace platform::media {

namespace {

// A device with an empty id is treated the same as a null one, so callers only need to check
// isNull.
bool isReal(const QAudioDevice& device) {
    return !device.isNull() && !device.id().isEmpty();
}

// The sound threads of several players and the window may ask at once.
std::mutex& lookUp() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

QAudioDevice soundOutputDevice() {
    const std::lock_guard lock(lookUp());
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return isReal(device) ? device : QAudioDevice();
}

QAudioDevice soundInputDevice() {
    const std::lock_guard lock(lookUp());
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return isReal(device) ? device : QAudioDevice();
}

PlayerSoundOutput::PlayerSoundOutput(QMediaPlayer& mediaPlayer) : player(mediaPlayer) {
    connect(&devices, &QMediaDevices::audioOutputsChanged, this, &PlayerSoundOutput::follow);
    follow();
}

PlayerSoundOutput::~PlayerSoundOutput() {
    // Detaches only while the player still holds this object's output, so an output set on the
    // player elsewhere stays in place.
    if (output && player.audioOutput() == output.get())
        player.setAudioOutput(nullptr);
}

void PlayerSoundOutput::setVolume(float value) {
    // The level is stored even without an output, so that an output created later by follow starts
    // at it.
    level = value;
    if (output)
        output->setVolume(value);
}

void PlayerSoundOutput::follow() {
    const QAudioDevice device = soundOutputDevice();
    if (device.isNull()) {
        if (output) {
            player.setAudioOutput(nullptr);
            output.reset();
        }
        return;
    }
    if (!output) {
        output = std::make_unique<QAudioOutput>(device);
        output->setVolume(level);
        player.setAudioOutput(output.get());
    } else if (output->device() != device) {
        output->setDevice(device);
    }
}

} // namespace platform::media
