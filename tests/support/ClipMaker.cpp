#include "support/ClipMaker.h"

#include "support/ColourBars.h"
#include "support/ToneMaker.h"

#include "platform/foundation/ChildProcess.h"

#include <QFile>
#include <cmath>
#include <random>

using namespace platform::media;

namespace {

// Copies the coded pictures and sound of a clip with the sound's stamps moved by `soundStart` seconds
// against the pictures': a later sound is moved itself, an earlier one by moving the pictures instead, so
// that no stamp falls before 0.
bool moveSound(const QString& from, const QString& to, double soundStart, QString* error) {
    const QStringList offset{"-itsoffset", QString::number(std::abs(soundStart), 'f', 6)};
    platform::ChildProcess::Options options;
    options.program = QStringLiteral("ffmpeg");
    options.arguments = QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                        (soundStart < 0.0 ? offset : QStringList()) + QStringList{"-i", from} +
                        (soundStart > 0.0 ? offset : QStringList()) + QStringList{"-i", from} +
                        QStringList{"-map", "0:v", "-map", "1:a", "-c", "copy", to};
    return platform::ChildProcess::run(options, nullptr, error);
}

} // namespace

bool ClipMaker::make(const QString& path, const Options& options, QString* error) {
    const bool moved = options.audio && options.soundStart != 0.0;
    MovieWriter::Settings settings;
    settings.path = moved ? path + QStringLiteral(".unmoved.mp4") : path;
    settings.container = options.container;
    settings.frameSize = options.size;
    settings.videoBitRate = options.bitRate;
    settings.audio = options.audio;
    settings.rotation = options.rotation;
    MovieWriter writer(settings);
    if (!options.title.isEmpty())
        writer.setMetadata(QStringLiteral("title"), options.title);
    if (!options.description.isEmpty())
        writer.setMetadata(QStringLiteral("description"), options.description);
    bool ok = writer.start();
    if (ok && options.audio) {
        const std::vector<float> sound =
            options.sound.empty() ? ToneMaker::sine(440.0, options.frames / 30.0, 0.5f) : options.sound;
        ok = writer.appendAudioSamples(sound.data(), static_cast<int>(sound.size() / 2));
    }
    for (int n = 0; ok && n < options.frames; ++n)
        ok = writer.appendVideoFrame(options.picture ? options.picture(options.size, n)
                                                     : ColourBars::frame(options.size, n),
                                     MediaTime(n, 30));
    ok = ok && writer.finish();
    if (!ok && error)
        *error = writer.errorString();
    if (ok && moved) {
        ok = moveSound(settings.path, path, options.soundStart, error);
        QFile::remove(settings.path);
    }
    return ok;
}

ClipMaker::Options ClipMaker::grain(int frames) {
    Options options;
    options.size = QSize(320, 180);
    options.frames = frames;
    options.bitRate = 8'000'000;
    options.picture = [](QSize size, int n) {
        QImage image(size, QImage::Format_RGB32);
        std::mt19937 grain{std::uint32_t(n)};
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = 0xFF000000u | (grain() & 0xFFFFFFu);
        }
        return image;
    };
    return options;
}

bool ClipMaker::makeWithFFmpeg(const QString& path, QSize size, double pictureSeconds, double soundSeconds,
                               QString* error) {
    platform::ChildProcess::Options options;
    options.program = QStringLiteral("ffmpeg");
    const QString pattern =
        QStringLiteral("testsrc2=s=%1x%2:r=30:d=%3").arg(size.width()).arg(size.height()).arg(pictureSeconds);
    options.arguments = QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                        QStringList{"-f", "lavfi", "-i", pattern} +
                        QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=d=%1").arg(soundSeconds)} +
                        QStringList{"-c:v", "libx264", "-c:a", "aac", path};
    return platform::ChildProcess::run(options, nullptr, error);
}
