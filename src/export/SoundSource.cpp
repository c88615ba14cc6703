#include "export/SoundSource.h"

#include "platform/foundation/StringTable.h"
#include "platform/media/AudioReader.h"
#include "platform/media/AudioRenderer.h"

#include <algorithm>

using platform::media::AudioReader;
using platform::media::AudioRenderer;

namespace {

class FileSound : public SoundSource {
public:
    // The output format is fixed at construction. The reader takes the renderer's
    // kMostSpoiltSeconds, so a file read alone and one read inside a mix share that limit.
    explicit FileSound(int sampleRate) : reader(AudioReader::OutputFormat{sampleRate, kChannels}) {
        reader.setMostSpoiltSeconds(AudioRenderer::kMostSpoiltSeconds);
    }

    bool open(const QString& path) { return reader.open(path); }
    bool open(int fd, const QString& name) { return reader.open(fd, name); }
    int read(float* interleaved, int maxFrames) override { return reader.read(interleaved, maxFrames); }
    QString errorString() const override { return reader.errorString(); }

private:
    AudioReader reader;
};

class MixSound : public SoundSource {
public:
    MixSound(platform::media::Composition composition, platform::media::AudioMix mix, int sampleRate)
        : renderer(std::move(composition), std::move(mix), sampleRate), length(renderer.frameCount()) {
        renderer.setSourcesMustSound(true);
    }

    int read(float* interleaved, int maxFrames) override {
        // The clamp also covers negative maxFrames and a position past the end. For example,
        // length 1000, position 900 and maxFrames 512 give 100 frames; the next call gives 0, the
        // end.
        const int frames = int(std::clamp<int64_t>(length - position, 0, std::max(maxFrames, 0)));
        if (frames == 0)
            return 0;
        // On failure position stays where it was, so the frames already returned are unaffected.
        if (!renderer.render(position, frames, interleaved))
            return -1;
        position += frames;
        return frames;
    }
    QString errorString() const override { return renderer.errorString(); }
    QString unreadableFile() const override { return renderer.failedSourcePath(); }
    double unreadableFileSpoilt() const override { return renderer.failedSourceSpoilt(); }

private:
    AudioRenderer renderer;
    int64_t length;
    int64_t position = 0;
};

class UnreadableMix : public SoundSource {
public:
    explicit UnreadableMix(QString path) : path(std::move(path)) {}

    // Every read fails, so an export can never finish this sound without the missing file.
    int read(float*, int) override { return -1; }
    QString errorString() const override {
        return QStringLiteral("Cannot mix the sound of \"%1\"").arg(path);
    }
    QString unreadableFile() const override { return path; }

private:
    QString path;
};

} // namespace

std::unique_ptr<SoundSource> SoundSource::unreadableMix(const QString& path) {
    return std::make_unique<UnreadableMix>(path);
}

std::unique_ptr<SoundSource> SoundSource::openFile(const QString& path, int sampleRate, QString* error) {
    auto sound = std::make_unique<FileSound>(sampleRate);
    if (sound->open(path))
        return sound;
    // error may be null. The failed reader is dropped either way.
    if (error)
        *error = sound->errorString();
    return nullptr;
}

std::unique_ptr<SoundSource> SoundSource::openFile(int fd, const QString& name, int sampleRate,
                                                   QString* error) {
    auto sound = std::make_unique<FileSound>(sampleRate);
    if (sound->open(fd, name))
        return sound;
    if (error)
        *error = sound->errorString();
    return nullptr;
}

std::unique_ptr<SoundSource> SoundSource::openMix(platform::media::Composition composition,
                                                  platform::media::AudioMix mix, int sampleRate) {
    return std::make_unique<MixSound>(std::move(composition), std::move(mix), sampleRate);
}

std::unique_ptr<SoundSource> SoundSource::openSong(const SlideshowProject& project, int index, int sampleRate,
                                                   QString* failure) {
    const auto songs = project.musicArray();
    std::unique_ptr<SoundSource> sound;
    // An out-of-range index or a null song opens nothing. openFile's own error is discarded in
    // favour of the user-facing message.
    if (index >= 0 && std::size_t(index) < songs.size() && songs[std::size_t(index)])
        sound = openFile(songs[std::size_t(index)]->strFilePathIn(project.strMacProjectBundleContentsPath()),
                         sampleRate, nullptr);
    if (!sound && failure)
        *failure = songReadFailure(&project, index);
    return sound;
}

QString SoundSource::mixedSoundFailure() {
    return tr_("The sound of the slideshow could not be made. Please export the slideshow again.");
}

QString SoundSource::songReadFailure(const SlideshowProject* project, int index) {
    // A null project or an unknown title leaves the "%@" spot empty.
    return tr_("Can't read %@ song's data correctly, please try to change the song to another one.")
        .replace(QLatin1String("%@"), project ? project->getSongTitle(index) : QString());
}
