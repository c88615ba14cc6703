#include "platform/media/AudioRenderer.h"
#include "platform/media/MediaAsset.h"
#include "support/ClipMaker.h"
#include "support/TempDir.h"
#include "support/ToneMaker.h"
#include "support/WavFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace platform::media;

namespace {

TimeRange seconds(double start, double duration) {
    return TimeRange::fromSeconds(start, duration);
}

// A WAV whose every sample has the same value: the mix's gains can then be read off sample by sample.
void writeConstant(const QString& path, double seconds, int16_t value) {
    const std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * 2, value);
    ASSERT_TRUE(WavFile::write(path, samples, 2, 44100));
}

// A WAV whose left channel counts frames (value = frame index / 32768), to check positions.
void writeCounting(const QString& path, int frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i) * 2] = static_cast<int16_t>(i);
    ASSERT_TRUE(WavFile::write(path, samples, 2, 44100));
}

class AudioRendererTest : public ::testing::Test {
protected:
    MediaAsset asset(const QString& name) {
        MediaAsset a = MediaAsset::open(dir.file(name));
        EXPECT_TRUE(a.isValid()) << a.errorString().toStdString();
        return a;
    }

    TempDir dir;
};

} // namespace

TEST_F(AudioRendererTest, ATrackWithoutParametersPlaysItsSourceUnchanged) {
    ASSERT_TRUE(ToneMaker::writeWav(dir.file("tone.wav"), 440.0, 1.0, 0.5f));
    Composition composition;
    ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0, 1), asset("tone.wav"), MediaTime::zero()));
    AudioRenderer renderer(composition, AudioMix());
    EXPECT_EQ(renderer.frameCount(), 44100);
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 1), mixed)) << renderer.errorString().toStdString();
    const std::vector<float> expected = ToneMaker::sine(440.0, 1.0, 0.5f);
    ASSERT_EQ(mixed.size(), expected.size());
    for (size_t i = 0; i < mixed.size(); i += 997)
        ASSERT_NEAR(mixed[i], expected[i], 1.0 / 16384) << i;
}

TEST_F(AudioRendererTest, TwoTracksMixWithTheirEnvelopes) {
    writeConstant(dir.file("quarter.wav"), 2.0, 8192); // 0.25
    writeConstant(dir.file("eighth.wav"), 2.0, 4096);  // 0.125
    Composition composition;
    CompositionTrack& a = composition.addTrack();
    CompositionTrack& b = composition.addTrack();
    ASSERT_TRUE(a.insertTimeRange(seconds(0, 2), asset("quarter.wav"), MediaTime::zero()));
    ASSERT_TRUE(b.insertTimeRange(seconds(0, 2), asset("eighth.wav"), MediaTime::zero()));
    MixInputParameters ramp(a.trackID());
    ramp.setVolumeRamp(0.0f, 1.0f, seconds(0.5, 1.0));
    MixInputParameters step(b.trackID());
    step.setVolume(0.5f, MediaTime::fromSeconds(1.0));
    AudioRenderer renderer(composition, AudioMix({ramp, step}));
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 2), mixed));
    auto expected = [](double t) {
        const double gainA = t < 0.5 ? 1.0 : t < 1.5 ? t - 0.5 : 1.0;
        const double gainB = t < 1.0 ? 1.0 : 0.5;
        return 0.25 * gainA + 0.125 * gainB;
    };
    for (double t : {0.1, 0.49, 0.5, 0.75, 0.999, 1.0, 1.25, 1.49, 1.5, 1.9}) {
        const size_t frame = static_cast<size_t>(t * 44100);
        EXPECT_NEAR(mixed[frame * 2], expected(frame / 44100.0), 1e-4) << t;
        EXPECT_NEAR(mixed[frame * 2 + 1], expected(frame / 44100.0), 1e-4) << t;
    }
}

TEST_F(AudioRendererTest, EmptyRangesAndGapsAreSilent) {
    writeConstant(dir.file("half.wav"), 1.0, 16384);
    Composition composition;
    CompositionTrack& track = composition.addTrack();
    const MediaAsset half = asset("half.wav");
    ASSERT_TRUE(track.insertTimeRange(seconds(0, 0.5), half, MediaTime::zero()));
    ASSERT_TRUE(track.insertEmptyTimeRange(seconds(0.5, 0.5)));
    ASSERT_TRUE(track.insertTimeRange(seconds(0, 0.25), half, MediaTime::fromSeconds(1.5))); // gap 1.0-1.5
    AudioRenderer renderer(composition, AudioMix());
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 2.0), mixed));
    EXPECT_NEAR(ToneMaker::rms(mixed, 2, -1, 0, 22050), 0.5, 1e-4);
    EXPECT_EQ(ToneMaker::rms(mixed, 2, -1, 22050, 44100), 0.0);
    EXPECT_NEAR(ToneMaker::rms(mixed, 2, -1, 66150, 11025), 0.5, 1e-4);
    EXPECT_EQ(ToneMaker::rms(mixed, 2, -1, 77175), 0.0); // after the composition's end
}

TEST_F(AudioRendererTest, SumsAreClampedToFullScale) {
    writeConstant(dir.file("loud.wav"), 0.5, 24576); // 0.75
    Composition composition;
    const MediaAsset loud = asset("loud.wav");
    ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0, 0.5), loud, MediaTime::zero()));
    ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0, 0.5), loud, MediaTime::zero()));
    AudioRenderer renderer(composition, AudioMix());
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 0.5), mixed));
    EXPECT_FLOAT_EQ(*std::max_element(mixed.begin(), mixed.end()), 1.0f);
    EXPECT_FLOAT_EQ(mixed[1000], 1.0f);
}

TEST_F(AudioRendererTest, SegmentsPlayTheirSourceRangeAtTheirPlace) {
    writeCounting(dir.file("count.wav"), 20000);
    Composition composition;
    // 0.1 s of the source from frame 4410 on, placed at frame 8820.
    ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0.1, 0.1), asset("count.wav"),
                                                       MediaTime::fromSeconds(0.2)));
    AudioRenderer renderer(composition, AudioMix());
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 0.4), mixed));
    EXPECT_EQ(mixed[8819 * 2], 0.0f);
    EXPECT_NEAR(mixed[8820 * 2] * 32768.0f, 4410.0f, 0.01f);
    EXPECT_NEAR(mixed[13229 * 2] * 32768.0f, 8819.0f, 0.01f);
    EXPECT_EQ(mixed[13230 * 2], 0.0f);
}

TEST_F(AudioRendererTest, WindowsInAnyOrderGiveTheSameSamples) {
    ASSERT_TRUE(ToneMaker::writeWav(dir.file("tone.wav"), 330.0, 1.0, 0.4f));
    writeCounting(dir.file("count.wav"), 30000);
    Composition composition;
    CompositionTrack& track = composition.addTrack();
    ASSERT_TRUE(track.insertTimeRange(seconds(0.2, 0.5), asset("count.wav"), MediaTime::zero()));
    ASSERT_TRUE(track.insertTimeRange(seconds(0.0, 0.5), asset("tone.wav"), MediaTime::fromSeconds(0.5)));
    MixInputParameters fade(track.trackID());
    fade.setVolumeRamp(1.0f, 0.0f, seconds(0.6, 0.3));
    const AudioMix mix({fade});
    std::vector<float> whole;
    AudioRenderer first(composition, mix);
    ASSERT_TRUE(first.render(seconds(0, 1), whole));
    AudioRenderer second(composition, mix);
    std::vector<float> pieces(whole.size());
    const int64_t total = 44100;
    for (int64_t start : {30000, 0, 1000, 20000, 1001, 40000, 22050, 12345}) {
        const int count = static_cast<int>(std::min<int64_t>(5000, total - start));
        ASSERT_TRUE(second.render(start, count, pieces.data() + start * 2));
    }
    for (int64_t start : {6000, 11000, 17000, 25000, 35000})
        ASSERT_TRUE(second.render(start, 5000, pieces.data() + start * 2));
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(pieces[i], whole[i]) << "sample " << i;
}

// A source taken away, or (for an export, whose sources must sound) replaced by a clearly shorter one or
// spoilt for longer than half a second, in one stretch or in several, in its middle or at its end, after the
// composition was made fails the render naming it, rather than playing silence for the rest or in its
// middle; so does a source of a second, too short for any shortfall to tell, left with its header alone. One
// that lost sound (also for longer than its decoder refuses packets in a row, at its start or at a clip's
// end) is told apart as damaged, with how much it lost where that is known.
TEST_F(AudioRendererTest, AnUnreadableSourceFailsTheRender) {
    // An MP3 song of beeps: VBR when its name starts with "vbr", else CBR.
    const auto mp3 = [](const QString& file, double seconds) {
        const bool vbr = QFileInfo(file).fileName().startsWith("vbr");
        return ToneMaker::writeByFfmpeg(file, ToneMaker::beeps(seconds),
                                        {"-c:a", "libmp3lame", vbr ? "-q:a" : "-b:a", vbr ? "2" : "128k"});
    };
    const auto adts = [](const QString& file, double seconds) {
        return ToneMaker::writeByFfmpeg(file, ToneMaker::beeps(seconds), {"-c:a", "aac"});
    };
    // A clip of colour bars with an AAC tone.
    const auto clip = [](const QString& file, double seconds) {
        ClipMaker::Options options;
        options.size = QSize(160, 90);
        options.frames = int(seconds * 30);
        options.audio = true;
        return ClipMaker::make(file, options);
    };
    using ToneMaker::Spoilt;
    const struct {
        const char* how;
        bool mustSound;
        double length;
        std::function<bool(const QString&)> lose;
        const char* name = "gone.wav";
        bool damaged = false;
    } cases[] = {
        {"taken away", false, 3.0, [](const QString& file) { return QFile::remove(file); }},
        {"replaced by a shorter one", true, 3.0,
         [](const QString& file) { return ToneMaker::writeWav(file, 440.0, 1.0, 0.5f); }},
        {"a second long, left with its header alone", true, 1.0,
         [](const QString& file) { return QFile(file).resize(44); }},
        {"spoilt for 0.8 s in its middle", true, 3.0,
         [](const QString& file) { return ToneMaker::spoilSoundPackets(file, 1.0, 0.8) > 0; }, "gone.m4a",
         true},
        {"spoilt for 0.3 s twice", true, 3.0,
         [](const QString& file) {
             return ToneMaker::spoilSoundPackets(file, 0.6, 0.3) > 0 &&
                    ToneMaker::spoilSoundPackets(file, 1.8, 0.3) > 0;
         },
         "gone.m4a", true},
        {"spoilt for its last 0.8 s", true, 3.0,
         [](const QString& file) { return ToneMaker::spoilSoundPackets(file, 2.2, 1.0) > 0; }, "gone.m4a",
         true},
        {"an MP3 spoilt for 1.2 s in its middle", true, 4.0,
         [](const QString& file) { return ToneMaker::spoilStretch(file, 1.3, 1.2); }, "gone.mp3", true},
        {"an MP3 spoilt for 0.2 s three times", true, 4.0,
         [](const QString& file) {
             return ToneMaker::spoilStretch(file, 0.6, 0.2) && ToneMaker::spoilStretch(file, 1.6, 0.2) &&
                    ToneMaker::spoilStretch(file, 2.6, 0.2);
         },
         "gone.mp3", true},
        {"an MP3 zeroed for 12 s in its middle", true, 20.0,
         [](const QString& file) { return ToneMaker::spoilStretch(file, 3.0, 12.0, Spoilt::Zeros); },
         "long.mp3", true},
        {"a VBR MP3 spoilt to its end for its last second", true, 4.0,
         [](const QString& file) {
             QFile song(file);
             const qint64 spoilt = song.size() / 4;
             return song.open(QIODevice::ReadWrite) && song.seek(song.size() - spoilt) &&
                    song.write(QByteArray(int(spoilt), '\x5a')) == spoilt;
         },
         "vbr.mp3", true},
        {"a VBR MP3 that lost 0.8 s cut out of its middle", true, 4.0,
         [](const QString& file) { return ToneMaker::spoilStretch(file, 1.3, 0.8, Spoilt::CutOut); },
         "vbr.mp3", true},
        {"a raw ADTS AAC random for its first 0.8 s from its first byte", true, 4.0,
         [](const QString& file) { return ToneMaker::spoilOpening(file, 0.8); }, "gone.aac", true},
        // Even the preview, which plays on over losses, gives up on a song that lost more than it holds.
        {"an MP3 zeroed for 12 s of its 20, in the preview", false, 20.0,
         [](const QString& file) { return ToneMaker::spoilStretch(file, 3.0, 12.0, Spoilt::Zeros); },
         "long.mp3", true},
        {"spoilt for its first 1.6 s", true, 4.0,
         [](const QString& file) { return ToneMaker::spoilSoundPackets(file, 0.0, 1.6) > 0; }, "start.m4a",
         true},
        {"a clip whose sound is spoilt for its last 1.6 s", true, 2.0,
         [](const QString& file) { return ToneMaker::spoilSoundPackets(file, 0.4, 2.0) > 0; }, "clip.mp4",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString name = c.name;
        const QString file = dir.file(name);
        ASSERT_TRUE(name.endsWith(".m4a")
                        ? ToneMaker::writeEncoded(file, "ipod", "aac", 440.0, c.length, 0.5f)
                    : name.endsWith(".mp3") ? mp3(file, c.length)
                    : name.endsWith(".aac") ? adts(file, c.length)
                    : name.endsWith(".mp4") ? clip(file, c.length)
                                            : ToneMaker::writeWav(file, 440.0, c.length, 0.5f));
        Composition composition;
        ASSERT_TRUE(
            composition.addTrack().insertTimeRange(seconds(0, c.length), asset(name), MediaTime::zero()));
        ASSERT_TRUE(c.lose(file));
        AudioRenderer renderer(composition, AudioMix());
        renderer.setSourcesMustSound(c.mustSound);
        std::vector<float> mixed;
        EXPECT_FALSE(renderer.render(seconds(0, c.length), mixed));
        EXPECT_TRUE(renderer.errorString().contains(name)) << renderer.errorString().toStdString();
        EXPECT_EQ(renderer.failedSourcePath(), file);
        if (c.damaged)
            EXPECT_GT(renderer.failedSourceSpoilt(), 0.5);
        else
            EXPECT_EQ(renderer.failedSourceSpoilt(), 0.0);
    }
}

// A song of a beep every second (from 0.5 s) over a low hum is spoilt: an AAC one in M4A for a frame or two
// between beeps, or (in the preview, which plays on over any loss) for 0.8 s; a raw stream, whose demuxer
// would stamp its packets by counting them, for up to half a second at its start or in its middle, its bytes
// overwritten, cut out or with bytes put in. The render goes on, the lost stretch is heard as silence of its
// length (bytes put in are no loss) and every beep after it at its own time.
TEST_F(AudioRendererTest, ASourceSpoiltInItsMiddleKeepsItsTiming) {
    using Make = std::function<bool(const QString&, const std::vector<float>&)>;
    using Spoil = std::function<bool(const QString&)>;
    const Make m4a = [](const QString& file, const std::vector<float>& song) {
        return ToneMaker::writeEncoded(file, "ipod", "aac", song);
    };
    const auto ffmpeg = [](const QStringList& arguments) -> Make {
        return [arguments](const QString& file, const std::vector<float>& song) {
            return ToneMaker::writeByFfmpeg(file, song, arguments);
        };
    };
    const auto frames = [](int count) -> Spoil {
        return [count](const QString& file) {
            return ToneMaker::spoilSoundPackets(file, 0.6, count * 1024.0 / 44100) == count;
        };
    };
    const auto stretch = [](double seconds, ToneMaker::Spoilt how, double from = 2.6) -> Spoil {
        return [=](const QString& file) { return ToneMaker::spoilStretch(file, from, seconds, how); };
    };
    const auto opening = [](double seconds) -> Spoil {
        return [=](const QString& file) { return ToneMaker::spoilOpening(file, seconds); };
    };
    const Spoil asMade = [](const QString&) { return true; };
    // The song's halves encoded apart, the second after the first in one file, as files are joined.
    const auto joined = [](const QStringList& first, const QStringList& second) -> Make {
        return [=](const QString& file, const std::vector<float>& song) {
            const auto half = std::ptrdiff_t(song.size() / 2);
            const QString other = file + ".second." + QFileInfo(file).suffix();
            QFile part(other);
            QFile whole(file);
            return ToneMaker::writeByFfmpeg(file, {song.begin(), song.begin() + half}, first) &&
                   ToneMaker::writeByFfmpeg(other, {song.begin() + half, song.end()}, second) &&
                   part.open(QIODevice::ReadOnly) && whole.open(QIODevice::Append) &&
                   whole.write(part.readAll()) == part.size();
        };
    };
    const QStringList cbr{"-c:a", "libmp3lame", "-b:a", "128k"};
    const QStringList vbr{"-c:a", "libmp3lame", "-q:a", "2"};
    using ToneMaker::Spoilt;
    const struct {
        const char* how;
        const char* name;
        Make make;
        Spoil spoil;
        bool mustSound;
        double tolerance; // seconds

    } cases[] = {
        {"a frame spoilt, for an export", "late.m4a", m4a, frames(1), true, 0.003},
        {"two frames spoilt, for an export", "late.m4a", m4a, frames(2), true, 0.003},
        {"0.8 s spoilt, in the preview", "late.m4a", m4a, frames(35), false, 0.003},
        {"a CBR MP3 with 0.45 s of random bytes, for an export", "cbr.mp3", ffmpeg(cbr),
         stretch(0.45, Spoilt::Random), true, 0.03},
        {"a CBR MP3 with 0.4 s zeroed, for an export", "zeroed.mp3", ffmpeg(cbr), stretch(0.4, Spoilt::Zeros),
         true, 0.03},
        {"a VBR MP3 with 0.4 s zeroed, for an export", "vbr.mp3", ffmpeg(vbr), stretch(0.4, Spoilt::Zeros),
         true, 0.03},
        {"an AC-3 with 0.3 s of random bytes, for an export", "raw.ac3", ffmpeg({"-c:a", "ac3"}),
         stretch(0.3, Spoilt::Random), true, 0.05},
        {"a raw ADTS AAC with 0.3 s of random bytes, for an export", "raw.aac", ffmpeg({"-c:a", "aac"}),
         stretch(0.3, Spoilt::Random), true, 0.03},
        {"a CBR MP3 whose first 0.4 s are random bytes, for an export", "start.mp3", ffmpeg(cbr),
         stretch(0.4, Spoilt::Random, 0.0), true, 0.03},
        {"a CBR MP3 with 0.45 s cut out, for an export", "cut.mp3", ffmpeg(cbr),
         stretch(0.45, Spoilt::CutOut), true, 0.03},
        {"a CBR MP3 with 0.45 s of random bytes put in, for an export", "putin.mp3", ffmpeg(cbr),
         stretch(0.45, Spoilt::PutIn), true, 0.03},
        {"a VBR MP3 with 0.45 s cut out, for an export", "vbrcut.mp3", ffmpeg(vbr),
         stretch(0.45, Spoilt::CutOut), true, 0.03},
        {"a raw ADTS AAC with 0.45 s of random bytes, for an export", "raw45.aac", ffmpeg({"-c:a", "aac"}),
         stretch(0.45, Spoilt::Random), true, 0.03},
        {"a CBR MP3 with 1.2 s of random bytes, in the preview", "long.mp3", ffmpeg(cbr),
         stretch(1.2, Spoilt::Random), false, 0.03},
        {"a raw ADTS AAC whose first 0.4 s are random from its first byte, for an export", "opening.aac",
         ffmpeg({"-c:a", "aac"}), opening(0.4), true, 0.03},
        {"an AC-3 whose first 0.3 s are random from its first byte, for an export", "opening.ac3",
         ffmpeg({"-c:a", "ac3"}), opening(0.3), true, 0.05},
        // Its info frame lost, the priming it declared is not known.
        {"a CBR MP3 random for 0.4 s from its info frame on, for an export", "opening.mp3", ffmpeg(cbr),
         opening(0.4), true, 0.06},
        {"a CBR MP3 with 0.45 s cut out from inside a beep, for an export", "cutbeep.mp3", ffmpeg(cbr),
         stretch(0.45, Spoilt::CutOut, 2.5), true, 0.03},
        // After the join come the padding of the first file and the priming of the second, as players play
        // them.
        {"two MP3s joined end to end, each with its info frame, for an export", "joined.mp3",
         joined(cbr, cbr), asMade, true, 0.06},
        {"an MP3 of 44.1 kHz joined to one of 48 kHz, without info frames, for an export", "rates.mp3",
         joined({"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"},
                {"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "48000", "-write_xing", "0"}),
         asMade, true, 0.06},
    };
    const std::vector<float> song = ToneMaker::beeps(6.0, 0.5, 0.1f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(c.make(dir.file(c.name), song));
        ASSERT_TRUE(c.spoil(dir.file(c.name)));
        Composition composition;
        ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0, 6), asset(c.name), MediaTime::zero()));
        AudioRenderer renderer(composition, AudioMix());
        renderer.setSourcesMustSound(c.mustSound);
        std::vector<float> mixed;
        ASSERT_TRUE(renderer.render(seconds(0, 6), mixed)) << renderer.errorString().toStdString();
        const std::vector<int64_t> onsets = ToneMaker::beepOnsets(mixed);
        for (double beep : {4.5, 5.5})
            EXPECT_TRUE(
                std::any_of(onsets.begin(), onsets.end(),
                            [&](int64_t at) { return std::fabs(double(at) / 44100 - beep) <= c.tolerance; }))
                << "no beep at " << beep << " s";
        for (int64_t at : onsets) {
            const double off = double(at) / 44100 - 0.5;
            EXPECT_NEAR(off, std::round(off), c.tolerance) << "a beep at " << double(at) / 44100 << " s";
        }
    }
}

// A clip whose container stamps its sound to start after its first picture, or before it, as some cameras
// and editors write them: the sound keeps its place beside the pictures, as a player plays it. In an MPEG-4
// file the clip's time runs from the movie's start, where pictures that start later have their first held,
// so its sound is heard whole; in a transport stream, whose every stamp starts late by the muxer's offset,
// from its first picture, and sound from before the pictures is left out, also from the clip's length,
// which an export holds its sound to. Before the sound starts the clip is silent. So from the clip's start
// and from times that the reader seeks to.
TEST_F(AudioRendererTest, AClipsSoundKeepsTheStartItsContainerStampsBesideThePictures) {
    const struct {
        const char* how;
        const char* name;
        double soundStart; // after the first picture
        double heardFrom;  // the sound's start in the clip's time
    } cases[] = {
        {"a sound starting 0.476 s after the pictures", "clip.mp4", 0.476, 0.476},
        {"an MPEG-4 clip whose pictures start 1.2 s after its sound", "clip.mp4", -1.2, 0.0},
        {"a transport stream whose sound starts 1.2 s before its pictures", "clip.ts", -1.2, -1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ClipMaker::Options options;
        options.frames = 60;
        options.audio = true;
        // A beep at 1 s of the pictures' time, over a hum that tells where the sound starts; it ends at 1.5
        // s.
        options.sound = ToneMaker::beeps(1.5 - c.soundStart, 1.0 - c.soundStart, 0.1f);
        options.soundStart = c.soundStart;
        QString error;
        ASSERT_TRUE(ClipMaker::make(dir.file(c.name), options, &error)) << error.toStdString();
        const MediaAsset clip = asset(c.name);
        const TimeRange sound = clip.audioTimeRange();
        // Seconds of the clip's time from the first picture's stamp.
        const double pictures = c.heardFrom - c.soundStart;
        EXPECT_NEAR(sound.duration.seconds(), pictures + 1.5, 0.03);
        Composition composition;
        ASSERT_TRUE(composition.addTrack().insertTimeRange(sound, clip, MediaTime::zero()));
        for (double from : {0.0, 0.3, pictures + 0.8}) {
            AudioRenderer renderer(composition, AudioMix());
            renderer.setSourcesMustSound(true);
            std::vector<float> mixed;
            ASSERT_TRUE(renderer.render(seconds(from, sound.duration.seconds() - from), mixed))
                << renderer.errorString().toStdString();
            const std::vector<int64_t> onsets = ToneMaker::beepOnsets(mixed);
            ASSERT_EQ(onsets.size(), 1u) << "from " << from << " s";
            EXPECT_NEAR(from + double(onsets[0]) / 44100, pictures + 1.0, 0.005) << "from " << from << " s";
            if (from > 0.0)
                continue;
            const double starts = std::max(c.heardFrom, 0.0);
            if (starts > 0.0) {
                EXPECT_EQ(ToneMaker::rms(mixed, 2, -1, 0, size_t((starts - 0.03) * 44100)), 0.0)
                    << "silence first";
            }
            EXPECT_GT(ToneMaker::rms(mixed, 2, -1, size_t((starts + 0.05) * 44100), 13230), 0.05)
                << "the hum";
        }
    }
}

TEST_F(AudioRendererTest, RendersAtTheRateAskedFor) {
    ASSERT_TRUE(ToneMaker::writeWav(dir.file("tone.wav"), 440.0, 1.0, 0.5f));
    writeConstant(dir.file("quarter.wav"), 1.0, 8192); // 0.25
    Composition composition;
    ASSERT_TRUE(composition.addTrack().insertTimeRange(seconds(0, 1), asset("tone.wav"), MediaTime::zero()));
    CompositionTrack& constant = composition.addTrack();
    ASSERT_TRUE(constant.insertTimeRange(seconds(0, 1), asset("quarter.wav"), MediaTime::fromSeconds(1.0)));
    MixInputParameters ramp(constant.trackID());
    ramp.setVolumeRamp(0.0f, 1.0f, seconds(1.0, 1.0));
    AudioRenderer renderer(composition, AudioMix({ramp}), 48000);
    EXPECT_EQ(renderer.sampleRate(), 48000);
    EXPECT_EQ(renderer.frameCount(), 96000);
    std::vector<float> mixed;
    ASSERT_TRUE(renderer.render(seconds(0, 2), mixed)) << renderer.errorString().toStdString();
    ASSERT_EQ(mixed.size(), 96000u * 2);
    // The tone keeps its pitch: as many rising zero crossings in its second as it has cycles.
    int crossings = 0;
    for (size_t i = 2; i < 48000 * 2; i += 2)
        crossings += mixed[i - 2] < 0.0f && mixed[i] >= 0.0f;
    EXPECT_NEAR(crossings, 440, 2);
    // The ramp is laid out on the new rate's frames.
    EXPECT_NEAR(mixed[size_t(48000 + 24000) * 2], 0.125f, 0.002f);
    EXPECT_EQ(AudioRenderer(composition, AudioMix(), 0).sampleRate(), 44100);
}
