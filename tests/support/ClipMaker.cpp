/*
 * Builds short test clips. make writes colour-bar or caller-drawn frames, and optionally a stereo
 * sound, through MovieWriter. When stamps must shift, or the name asks for a transport stream, it
 * writes to a temporary MPEG-4 first and has the ffmpeg program copy the coded streams into the
 * final file with offsets. makeWithFFmpeg skips MovieWriter and has ffmpeg generate and encode the
 * whole clip itself.
 */
#include "support/ClipMaker.h"

#include "support/ColourBars.h"
#include "support/ToneMaker.h"

#include "platform/foundation/ChildProcess.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <random>

using namespace platform::media;

namespace {

// Copies the coded pictures and sound of a clip into the container `to` names, the pictures' stamps moved
// later by `pictureStart` seconds and the sound's by `soundStart`.
bool rewrap(const QString& from, const QString& to, bool audio, double pictureStart, double soundStart,
            QString* error) {
    // Each input reopens the same file; -itsoffset applies to the input after it and is passed
    // only for a positive shift, so zero leaves that input's stamps as they were.
    const auto moved = [&](double seconds) {
        return (seconds > 0.0 ? QStringList{"-itsoffset", QString::number(seconds, 'f', 6)} : QStringList()) +
               QStringList{"-i", from};
    };
    platform::ChildProcess::Options options;
    options.program = QStringLiteral("ffmpeg");
    // Pictures come from the first input and sound from the second, so each keeps its own shift;
    // -c copy re-wraps without re-coding, ffmpeg choosing the container from the extension of
    // `to`.
    options.arguments = QStringList{"-hide_banner", "-loglevel", "error", "-y"} + moved(pictureStart) +
                        moved(soundStart) + QStringList{"-map", "0:v"} +
                        (audio ? QStringList{"-map", "1:a"} : QStringList()) + QStringList{"-c", "copy", to};
    return platform::ChildProcess::run(options, nullptr, error);
}

} // namespace

bool ClipMaker::make(const QString& path, const Options& options, QString* error) {
    // A soundStart without audio changes nothing here.
    const bool moved = (options.audio && options.soundStart != 0.0) || options.pictureStart > 0.0 ||
                       path.endsWith(QLatin1String(".ts"));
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
        // The count is of stereo sample pairs.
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
        const double soundStart = options.audio ? options.soundStart : 0.0;
        // Since rewrap only moves stamps later, an early sound moves the pictures instead:
        // soundStart -0.3 gives pictures 0.3 and sound 0, while soundStart 0.5 gives pictures 0
        // and sound 0.5.
        ok = rewrap(settings.path, path, options.audio, options.pictureStart + std::max(-soundStart, 0.0),
                    std::max(soundStart, 0.0), error);
        // The unmoved file is removed whether or not the re-wrap worked.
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
        // Seeding with n draws the same noise for frame n on every run, different from its
        // neighbours.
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
    // The lavfi sources read no file; the sound's length is set apart from the pictures' so the
    // two may differ.
    const QString pattern =
        QStringLiteral("testsrc2=s=%1x%2:r=30:d=%3").arg(size.width()).arg(size.height()).arg(pictureSeconds);
    options.arguments = QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                        QStringList{"-f", "lavfi", "-i", pattern} +
                        QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=d=%1").arg(soundSeconds)} +
                        QStringList{"-c:v", "libx264", "-c:a", "aac", path};
    return platform::ChildProcess::run(options, nullptr, error);
}
