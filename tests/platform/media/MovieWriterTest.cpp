/*
 * Exercises MovieWriter end to end. Each test builds a movie, either directly or through
 * ClipMaker, and then checks the file with the probe, the decoders and the readers. The helpers
 * make colour-bar and noise frames and compare bar colours at each bar's centre. Every test uses
 * the same call order: construct with Settings, start(), append frames or samples at rising times,
 * then finish() or cancel(). After a cancel or a failure, further appends and finish() return
 * false. The tests cover both containers, kept frame times, padded and planar input, cancellation,
 * failures, threaded and queue-paced appending, encoder lanes, level limits and colour labelling.
 */
#include "platform/media/MovieWriter.h"
#include "platform/media/AudioReader.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/SerialQueue.h"
#include "platform/media/VideoReader.h"
#include "support/ClipMaker.h"
#include "support/ColourBars.h"
#include "support/FilesBeingMade.h"
#include "support/MediaProbe.h"
#include "support/MovieDecoder.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/ToneMaker.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

using namespace platform::media;

namespace {

// Samples the pixel at the centre of every bar and compares each channel with the colour
// ColourBars gives that bar in that frame. The 12-level tolerance allows for lossy coding. The
// ASSERT on a null image returns only from this helper.
void expectColoursOfFrame(const QImage& image, int frameIndex) {
    ASSERT_FALSE(image.isNull());
    for (int bar = 0; bar < ColourBars::kBars; ++bar) {
        const QColor want = ColourBars::barColour(frameIndex, bar);
        const QColor got = image.pixelColor(ColourBars::barCentre(image.size(), bar));
        EXPECT_NEAR(got.red(), want.red(), 12) << "frame " << frameIndex << " bar " << bar;
        EXPECT_NEAR(got.green(), want.green(), 12) << "frame " << frameIndex << " bar " << bar;
        EXPECT_NEAR(got.blue(), want.blue(), 12) << "frame " << frameIndex << " bar " << bar;
    }
}

// Returns the largest gap, in packets, between consecutive key frames, counting from packet 0 and
// up to the end of the stream. Example: key frames {0,10,20,30,40} over 47 packets give gaps
// 0,10,10,10,10 and a tail of 47-40=7, so the result is 10. An empty key-frame list yields the
// packet count.
int longestKeyFrameDistance(const MediaProbe::Stream& stream) {
    int longest = 0;
    int previous = 0;
    for (int key : stream.keyFrames) {
        longest = std::max(longest, key - previous);
        previous = key;
    }
    return std::max(longest, stream.packets - previous);
}

// Small, quick defaults: 64x48 at 500 kbit/s. Tests override fields on the returned copy before
// constructing a writer.
MovieWriter::Settings settingsFor(const QString& path, QSize size = QSize(64, 48)) {
    MovieWriter::Settings settings;
    settings.path = path;
    settings.frameSize = size;
    settings.videoBitRate = 500'000;
    settings.encoderLanes = 2; // the joined stream on every machine, whatever its cores would choose
    return settings;
}

void checkTwoSecondMovie(const QString& path, const QString& formatName) {
    const MediaProbe probe = MediaProbe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_TRUE(probe.formatName.contains(formatName)) << probe.formatName.toStdString();
    ASSERT_EQ(probe.streams.size(), 2u);
    const MediaProbe::Stream* video = probe.firstOfType("video");
    const MediaProbe::Stream* audio = probe.firstOfType("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 360);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(video->packets, 60);
    EXPECT_NEAR(probe.durationSeconds, 2.0, 0.05);
    // Sixty frames at 1/30 s must give the video stream two seconds almost exactly, while the
    // whole file is allowed 50 ms.
    EXPECT_NEAR(video->durationSeconds, 2.0, 0.001);
    ASSERT_FALSE(video->keyFrames.empty());
    EXPECT_EQ(video->keyFrames.front(), 0);
    EXPECT_LE(longestKeyFrameDistance(*video), 30);
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_EQ(asset.metadata().value("title").toString(), "Bars & Tone");
    EXPECT_EQ(asset.metadata().value("description").toString(), "Sixty frames of colour bars");
    if (formatName == "mov") { // players of QuickTime movies look for the QuickTime key space's title
        EXPECT_EQ(probe.tags.value("com.apple.quicktime.title").toString(), "Bars & Tone");
    }
}

} // namespace

// Value-parameterised fixture, so the container test runs once per MovieContainer listed in the
// instantiation below.
class MovieWriterContainers : public ::testing::TestWithParam<MovieContainer> {};

TEST_P(MovieWriterContainers, WritesATwoSecondMovieWithSound) {
    TempDir dir;
    const bool quickTime = GetParam() == MovieContainer::QuickTime;
    // The file extension follows the container under test, and checkTwoSecondMovie is told which
    // format name to expect.
    const QString path = dir.file(quickTime ? "bars.mov" : "bars.mp4");
    ClipMaker::Options options;
    options.size = QSize(640, 360);
    options.frames = 60;
    options.audio = true;
    options.container = GetParam();
    options.title = "Bars & Tone";
    options.description = "Sixty frames of colour bars";
    QString error;
    ASSERT_TRUE(ClipMaker::make(path, options, &error)) << error.toStdString();
    checkTwoSecondMovie(path, quickTime ? "mov" : "mp4");

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    // Seeks to the first frame, the last frame and two in between. Each must come back at exactly
    // n/30 s and show that frame's bars.
    for (int n : {0, 17, 45, 59}) {
        ASSERT_TRUE(reader.seek(MediaTime(n, 30)));
        VideoFrame frame;
        ASSERT_TRUE(reader.readFrame(frame));
        EXPECT_EQ(frame.time, MediaTime(n, 30));
        expectColoursOfFrame(frame.image, n);
    }
    AudioReader sound;
    ASSERT_TRUE(sound.open(path));
    // Interleaved stereo floats: two seconds at 44100 Hz is 176400 values, plus room for a read.
    std::vector<float> samples(2 * 44100 * 2 + 4096);
    int total = 0;
    // read() is given a count of stereo frames and returns how many it produced; total counts
    // frames, so the write offset is total*2 floats. The loop ends when read returns zero or less.
    for (int got = 0; (got = sound.read(samples.data() + total * 2, 4096)) > 0;)
        total += got;
    // Two seconds at 44100 Hz is 88200 frames, give or take 50.
    EXPECT_NEAR(total, 88200, 50);
    samples.resize(static_cast<size_t>(total) * 2);
    // The expected RMS is that of a sine with peak 0.5, which is 0.5/sqrt(2), about 0.354.
    EXPECT_NEAR(ToneMaker::rms(samples), 0.5 / std::sqrt(2.0), 0.02);
}

// Runs the parameterised test for both containers and names each instance after its container
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Containers, MovieWriterContainers,
                         ::testing::Values(MovieContainer::MPEG4, MovieContainer::QuickTime),
                         [](const auto& info) {
                             return info.param == MovieContainer::QuickTime ? "QuickTime" : "MPEG4";
                         });

// Frames start at 1/30 s rather than zero. The file's first presentation time and the reader's
// times must both match what was appended.
TEST(MovieWriter, FrameTimesAreKeptAsGiven) {
    TempDir dir;
    MovieWriter writer(settingsFor(dir.file("late.mp4")));
    ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
    for (int n = 1; n <= 10; ++n) // the first frame at 1/30 s, as the frame pump delivers them
        ASSERT_TRUE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), n), MediaTime(n, 30)));
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    EXPECT_EQ(writer.status(), MovieWriter::Status::Completed);
    EXPECT_EQ(writer.videoFramesWritten(), 10);
    const MediaProbe probe = MediaProbe::probe(dir.file("late.mp4"));
    const MediaProbe::Stream* video = probe.firstOfType("video");
    ASSERT_TRUE(video);
    EXPECT_NEAR(video->firstPtsSeconds, 1.0 / 30, 1e-9);
    // The reader keeps the movie's times, exactly: the movie's own timescale is 600.
    VideoReader reader;
    ASSERT_TRUE(reader.open(dir.file("late.mp4")));
    VideoFrame frame;
    ASSERT_TRUE(reader.readFrame(frame));
    // 1/30 s is exactly 20 ticks at a timescale of 600, so the comparison can be exact rather than
    // approximate.
    EXPECT_EQ(frame.time, MediaTime(1, 30));
    ASSERT_TRUE(reader.readFrame(frame));
    EXPECT_EQ(frame.time, MediaTime(2, 30));
}

// Hands the writer a raw buffer whose rows are longer than the picture, to check that it steps by
// the given stride.
TEST(MovieWriter, TakesFramesWithPaddedRows) {
    TempDir dir;
    const QSize size(64, 48);
    MovieWriter writer(settingsFor(dir.file("stride.mp4"), size));
    ASSERT_TRUE(writer.start());
    // 64 pixels at 4 bytes is 256 bytes, plus 96 bytes of padding, giving a stride of 352. The
    // padding bytes stay 0xEE.
    const int stride = size.width() * 4 + 96;
    std::vector<uchar> buffer(static_cast<size_t>(stride) * size.height(), 0xEE);
    const QImage bars = ColourBars::frame(size, 3);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(buffer.data() + y * stride, bars.constScanLine(y), static_cast<size_t>(size.width()) * 4);
    ASSERT_TRUE(writer.appendVideoFrame(buffer.data(), stride, MediaTime::zero()));
    ASSERT_TRUE(writer.finish());
    VideoReader reader;
    ASSERT_TRUE(reader.open(dir.file("stride.mp4")));
    VideoFrame frame;
    ASSERT_TRUE(reader.readFrame(frame));
    expectColoursOfFrame(frame.image, 3);
}

// Cancels after one frame and checks that nothing remains, either at the movie's name or as a file
// still being made.
TEST(MovieWriter, CancelRemovesThePartialFile) {
    TempDir dir;
    const QString path = dir.file("cancelled.mp4");
    MovieWriter writer(settingsFor(path));
    ASSERT_TRUE(writer.start());
    ASSERT_TRUE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), 0), MediaTime::zero()));
    EXPECT_FALSE(QFile::exists(path)) << "the name is taken only by a finished movie";
    // While the movie is being made, exactly one in-progress file is tied to its name.
    EXPECT_EQ(test_support::filesBeingMadeFor(path).size(), 1);
    writer.cancel();
    EXPECT_EQ(writer.status(), MovieWriter::Status::Cancelled);
    // Cancel removes every file in the folder, hidden ones included, so the in-progress file is
    // gone too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(test_support::filesBeingMadeFor(path).isEmpty());
    EXPECT_FALSE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), 1), MediaTime(1, 30)));
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.status(), MovieWriter::Status::Cancelled);

    // A started writer destroyed without finish() or cancel() must not leave a movie at its name
    // either.
    const QString dropped = dir.file("dropped.mp4");
    {
        MovieWriter unfinished(settingsFor(dropped));
        ASSERT_TRUE(unfinished.start());
        ASSERT_TRUE(unfinished.appendVideoFrame(ColourBars::frame(QSize(64, 48), 0), MediaTime::zero()));
    }
    EXPECT_FALSE(QFile::exists(dropped));
}

namespace {

// Frames of grain, which keep the encoders busy for a while each.
std::vector<QImage> grainFrames(QSize size, int count) {
    // A fixed seed makes the frames the same on every run. Each pixel gets a random 24-bit colour
    // with opaque alpha.
    std::mt19937 random(11);
    std::vector<QImage> frames;
    for (int n = 0; n < count; ++n) {
        QImage frame(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = 0xff000000u | (random() & 0xffffffu);
        }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace

// Another program writes into whatever stands at the movie's name while the movie is made, a stale movie
// there too: the finished movie holds none of its bytes.
TEST(MovieWriter, AProgramWritingAtTheMoviesNameMeanwhileDoesNotReachTheMovie) {
    TempDir dir;
    const QString path = dir.file("movie.mp4");
    // A stale 64 KiB file already stands at the movie's name before the writer starts.
    ASSERT_TRUE(test_support::writeBytes(path, QByteArray(64 * 1024, 'm')));
    const QSize size(320, 180);
    const std::vector<QImage> grain = grainFrames(size, 8);
    MovieWriter writer(settingsFor(path, size));
    ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
    int frames = 0;
    // Cycles through the eight grain pictures at 30 frames a second, counting frames so the final
    // check knows how many were appended.
    const auto append = [&] {
        ASSERT_TRUE(
            writer.appendVideoFrame(grain[std::size_t(frames) % grain.size()], MediaTime(frames, 30)));
        ++frames;
    };
    // Until a good part of the pictures is in the movie being made, wherever it is.
    while (test_support::largestFileIn(dir.path()) < 256 * 1024 && frames < 3000)
        append();
    // Another program writes into the file at the movie's name in place. Thirty more frames
    // follow, so the writer is still working afterwards.
    EXPECT_TRUE(test_support::writeIntoInPlace(path));
    for (int more = 0; more < 30; ++more)
        append();
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    const DecodedMovie movie = DecodedMovie::decode(path);
    ASSERT_TRUE(movie.ok) << movie.error.toStdString();
    // Every appended frame must decode without errors, so the foreign bytes reached neither the
    // frames nor their count.
    EXPECT_EQ(movie.decodeErrors, 0);
    EXPECT_EQ(int(movie.frameTimes.size()), frames);
    // The file the writer reports having written is the one that now stands at the path.
    EXPECT_EQ(writer.writtenFile(), platform::FileIdentity::ofPath(path));
}

// Cancels from the test thread while a feeder thread keeps appending. This is repeated at 20
// different points, so the cancel lands in different phases of the lanes' work.
TEST(MovieWriter, ACancelWhileBothLanesWriteEndsCancelledAndLeavesNothing) {
    TempDir dir;
    const QSize size(640, 360);
    const std::vector<QImage> grain = grainFrames(size, 4);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const QString path = dir.file(QStringLiteral("cancelled%1.mp4").arg(run));
        MovieWriter::Settings settings = settingsFor(path, size);
        settings.gopSize = 6; // the lanes take turns often: either may be writing packets at the cancel
        settings.videoBitRate = 8'000'000;
        MovieWriter writer(settings);
        ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
        std::atomic<int> appended{0};
        std::thread feeder([&] {
            // The feeder runs until an append fails, which after the cancel ends its loop.
            // appended counts only successful appends.
            for (int n = 0; writer.appendVideoFrame(grain[std::size_t(n) % grain.size()], MediaTime(n, 30));
                 ++n)
                ++appended;
        });
        // The cancel point moves from 1 to 58 frames in steps of three. With groups of six frames,
        // that spans about ten groups.
        const int cancelAfter = 1 + 3 * run; // spread over the first groups of both lanes
        // Busy-waits, yielding, until the feeder has appended enough frames; the atomic makes its
        // count visible here.
        while (appended < cancelAfter)
            std::this_thread::yield();
        writer.cancel();
        feeder.join();
        EXPECT_EQ(writer.status(), MovieWriter::Status::Cancelled);
        // A cancel that races with lane writes must still end as Cancelled with this exact
        // message, not as a failure.
        EXPECT_EQ(writer.errorString(), QStringLiteral("The movie was cancelled"));
        EXPECT_FALSE(QFile::exists(path));
    }
    // After all 20 runs, the folder holds no entries at all, hidden ones and subfolders included.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(MovieWriter, FailuresAreReportedAndLeaveNoFile) {
    TempDir dir;
    {
        // finish() with no frames appended fails, sets an error and leaves no file.
        MovieWriter empty(settingsFor(dir.file("empty.mp4")));
        ASSERT_TRUE(empty.start());
        EXPECT_FALSE(empty.finish());
        EXPECT_EQ(empty.status(), MovieWriter::Status::Failed);
        EXPECT_FALSE(empty.errorString().isEmpty());
        EXPECT_FALSE(QFile::exists(dir.file("empty.mp4")));
    }
    {
        MovieWriter backwards(settingsFor(dir.file("backwards.mp4")));
        ASSERT_TRUE(backwards.start());
        // A second frame at the same time as the first is refused, so times must strictly
        // increase. The refusal fails the whole writer, and a later finish() fails too.
        ASSERT_TRUE(backwards.appendVideoFrame(ColourBars::frame(QSize(64, 48), 0), MediaTime(2, 30)));
        EXPECT_FALSE(backwards.appendVideoFrame(ColourBars::frame(QSize(64, 48), 1), MediaTime(2, 30)));
        EXPECT_EQ(backwards.status(), MovieWriter::Status::Failed);
        EXPECT_FALSE(QFile::exists(dir.file("backwards.mp4")));
        EXPECT_FALSE(backwards.finish());
    }
    {
        MovieWriter wrongSize(settingsFor(dir.file("size.mp4")));
        ASSERT_TRUE(wrongSize.start());
        // A frame of a different size is refused, and the error names the size that was given.
        EXPECT_FALSE(wrongSize.appendVideoFrame(ColourBars::frame(QSize(32, 48), 0), MediaTime::zero()));
        EXPECT_TRUE(wrongSize.errorString().contains("32x48")) << wrongSize.errorString().toStdString();
    }
    {
        // An odd width is refused already at start(), and the error names the size.
        MovieWriter odd(settingsFor(dir.file("odd.mp4"), QSize(63, 48)));
        EXPECT_FALSE(odd.start());
        EXPECT_TRUE(odd.errorString().contains("63x48"));
        EXPECT_FALSE(QFile::exists(dir.file("odd.mp4")));
    }
    {
        // A folder that does not exist makes start() fail, with the file's name in the error.
        MovieWriter nowhere(settingsFor(dir.file("no/such/folder/m.mp4")));
        EXPECT_FALSE(nowhere.start());
        EXPECT_TRUE(nowhere.errorString().contains("m.mp4")) << nowhere.errorString().toStdString();
    }
    {
        MovieWriter silent(settingsFor(dir.file("silent.mp4")));
        ASSERT_TRUE(silent.start());
        // Four zero values, read as two interleaved stereo frames.
        const int16_t samples[4] = {};
        EXPECT_FALSE(silent.appendAudioSamples(samples, 2)); // no sound track was asked for
    }
}

// Appends video and sound from two threads at once on one writer, then checks that both tracks
// come out whole.
TEST(MovieWriter, VideoAndSoundMayBeAppendedFromTwoThreads) {
    TempDir dir;
    MovieWriter::Settings settings = settingsFor(dir.file("threads.mp4"));
    settings.audio = true;
    MovieWriter writer(settings);
    ASSERT_TRUE(writer.start());
    std::promise<void> go;
    // A shared future releases both threads together, so their appends overlap rather than run one
    // after the other.
    std::shared_future<void> start = go.get_future().share();
    std::thread video([&] {
        start.wait();
        for (int n = 0; n < 45; ++n)
            ASSERT_TRUE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), n), MediaTime(n, 30)));
    });
    std::thread sound([&] {
        start.wait();
        const std::vector<int16_t> tone = ToneMaker::toInt16(ToneMaker::sine(440.0, 1.5, 0.5f));
        // Each call hands over 441 stereo frames, 882 values or 10 ms at 44.1 kHz, so the pointer
        // advances 2*441 values.
        for (size_t done = 0; done < tone.size(); done += 2 * 441)
            ASSERT_TRUE(writer.appendAudioSamples(tone.data() + done, 441));
    });
    go.set_value();
    video.join();
    sound.join();
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    const MediaProbe probe = MediaProbe::probe(dir.file("threads.mp4"));
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.firstOfType("video")->packets, 45);
    // The sound track must last the 1.5 s of tone, within 2 ms.
    EXPECT_NEAR(MediaAsset::open(dir.file("threads.mp4")).audioTimeRange().duration.seconds(), 1.5, 0.002);
}

// Both ready blocks run on one serial queue, so they never run at once and share the counters
// below without locks. worstLead records how far either kind ever got ahead of the other.
TEST(MovieWriter, ReadyBlocksOnASerialQueueKeepTheKindsInterleaved) {
    TempDir dir;
    MovieWriter::Settings settings = settingsFor(dir.file("paced.mp4"));
    settings.audio = true;
    MovieWriter writer(settings);
    ASSERT_TRUE(writer.start());
    SerialQueue queue("mediaInputQueue");
    const int frames = 60;
    const std::vector<float> tone = ToneMaker::sine(440.0, 2.0, 0.5f);
    int nextFrame = 0;
    size_t nextSample = 0;
    double videoEnd = 0.0;
    double audioEnd = 0.0;
    double worstLead = 0.0;
    std::promise<void> videoDone;
    std::promise<void> audioDone;
    writer.requestMediaDataWhenReady(MediaKind::Video, queue, [&] {
        EXPECT_TRUE(queue.isCurrentThread());
        // Appends while the writer says it is ready, then returns. The test can only finish if the
        // writer calls the block again once it is ready.
        while (writer.isReadyForMoreMediaData(MediaKind::Video)) {
            // Once all 60 frames are in, the track is marked finished and the main thread is
            // signalled.
            if (nextFrame == frames) {
                writer.markAsFinished(MediaKind::Video);
                videoDone.set_value();
                return;
            }
            // The lead is measured before each append, as this kind's end time minus the other
            // kind's.
            worstLead = std::max(worstLead, videoEnd - audioEnd);
            ASSERT_TRUE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), nextFrame),
                                                MediaTime(nextFrame, 30)));
            // End of the video so far: after the 30th frame, 30/30 = 1.0 s.
            videoEnd = ++nextFrame / 30.0;
        }
    });
    writer.requestMediaDataWhenReady(MediaKind::Audio, queue, [&] {
        while (writer.isReadyForMoreMediaData(MediaKind::Audio)) {
            if (nextSample == tone.size()) {
                writer.markAsFinished(MediaKind::Audio);
                audioDone.set_value();
                return;
            }
            worstLead = std::max(worstLead, audioEnd - videoEnd);
            // At most 1024 stereo frames per append, or whatever is left. Remaining values divided
            // by 2 gives frames.
            const int count = static_cast<int>(std::min<size_t>(1024, (tone.size() - nextSample) / 2));
            ASSERT_TRUE(writer.appendAudioSamples(tone.data() + nextSample, count));
            nextSample += static_cast<size_t>(count) * 2;
            // End of the sound so far: after 1024 frames, 1024/44100 s, about 0.023 s.
            audioEnd = static_cast<double>(nextSample / 2) / 44100.0;
        }
    });
    // Waits for both tracks, then for the queue to drain, so no block is still running when
    // finish() is called.
    videoDone.get_future().wait();
    audioDone.get_future().wait();
    queue.waitUntilIdle();
    // Neither kind may lead by more than half a second plus one audio chunk, about 0.523 s.
    EXPECT_LE(worstLead, 0.5 + 1024.0 / 44100.0);
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    EXPECT_EQ(MediaProbe::probe(dir.file("paced.mp4")).firstOfType("video")->packets, frames);
}

namespace {

// Peak bit rate and coded picture buffer of the H.264 levels of our export sizes, kbit/s and kbit, as the
// Main profile has them; High allows a quarter more.
struct LevelLimits {
    // Level as ten times the H.264 level number, so 30 stands for 3.0. It is compared with the
    // probe's level.
    int level;
    double maxRate, buffer;
};
// Rates in kbit/s and buffers in kbit, for the levels listed.
constexpr LevelLimits kLevels[] = {{30, 10000, 10000}, {31, 14000, 14000}, {32, 20000, 20000},
                                   {40, 20000, 25000}, {41, 50000, 62500}, {42, 50000, 62500}};

// The deepest a decoder's buffer, filled at the level's peak rate, falls behind the frames it must take at
// 30 a second; above the buffer's size the decoder runs dry.
double deepestShortfall(const std::vector<int>& packetSizes, double maxRate) {
    double shortfall = 0.0, deepest = 0.0;
    for (const int bytes : packetSizes) {
        // Each packet adds its bits, and each frame period drains maxRate/30 bits; the shortfall
        // never drops below zero. Example: at 10,000,000 bit/s the drain is 333,333 bits, so a
        // 50,000-byte packet (400,000 bits) leaves 66,667 behind.
        shortfall = std::max(0.0, shortfall + bytes * 8.0 - maxRate / 30.0);
        deepest = std::max(deepest, shortfall);
    }
    return deepest;
}

} // namespace

// Encodes 47 frames with one, two and three lanes and groups of ten. The result must be one stream
// holding every frame at its given time, in order.
TEST(MovieWriter, LanesJoinIntoOneStreamOfEveryFrameInOrder) {
    TempDir dir;
    for (int lanes : {1, 2, 3}) {
        SCOPED_TRACE(lanes);
        const QString path = dir.file(QStringLiteral("lanes%1.mp4").arg(lanes));
        MovieWriter::Settings settings = settingsFor(path);
        settings.encoderLanes = lanes;
        settings.gopSize = 10;
        MovieWriter writer(settings);
        ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
        const int frames = 47; // the last group short
        for (int n = 0; n < frames; ++n)
            ASSERT_TRUE(writer.appendVideoFrame(ColourBars::frame(QSize(64, 48), n), MediaTime(n + 1, 30)));
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
        const MediaProbe probe = MediaProbe::probe(path);
        const MediaProbe::Stream* video = probe.firstOfType("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->packets, frames);
        // The first frame was appended at 1/30 s, and the stream must keep that start rather than
        // move it to zero.
        EXPECT_NEAR(video->firstPtsSeconds, 1.0 / 30, 1e-9);
        EXPECT_LE(longestKeyFrameDistance(*video), 10);
        if (lanes > 1) { // one key frame a group: each costs the bits of many others
            // Groups of ten over 47 frames start at 0, 10, 20, 30 and 40.
            EXPECT_EQ(video->keyFrames, (std::vector<int>{0, 10, 20, 30, 40}));
        }
        VideoReader reader;
        ASSERT_TRUE(reader.open(path));
        for (int n = 0; n < frames; ++n) {
            VideoFrame frame;
            ASSERT_TRUE(reader.readFrame(frame)) << n;
            EXPECT_EQ(frame.time, MediaTime(n + 1, 30)) << "as written";
            expectColoursOfFrame(frame.image, n);
        }
    }
}

// Codes still pictures followed by noise, with one lane and with two. The packet sizes must fit
// the buffer model of the level the stream declares, and of the encoder's own peak.
TEST(MovieWriter, TheStreamStaysWithinTheLevelItDeclares) {
    TempDir dir;
    const QSize size(640, 360);
    for (int lanes : {1, 2}) { // lanes share the decoder's buffer
        SCOPED_TRACE(lanes);
        MovieWriter::Settings settings = settingsFor(dir.file(QStringLiteral("busy%1.mp4").arg(lanes)), size);
        settings.videoBitRate = 3'800'000; // the smallest export size and its rate
        settings.encoderLanes = lanes;
        MovieWriter writer(settings);
        ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
        // Still pictures save bits that the rate control would spend at once on pictures of noise.
        QImage picture(size, QImage::Format_ARGB32);
        // A linear congruential generator seeded with 7. The top 24 of its 32 bits become each
        // pixel's colour.
        quint32 seed = 7;
        for (int n = 1; n <= 420; ++n) {
            // Frames 1 to 240, eight seconds, are one flat colour. Frames 241 to 420, six seconds,
            // are noise.
            if (n <= 240) {
                picture.fill(QColor(90, 120, 150));
            } else {
                for (int y = 0; y < size.height(); ++y) {
                    auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
                    for (int x = 0; x < size.width(); ++x)
                        row[x] = 0xff000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
                }
            }
            ASSERT_TRUE(writer.appendVideoFrame(picture, MediaTime(n, 30)));
        }
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
        const MediaProbe probe = MediaProbe::probe(settings.path);
        const MediaProbe::Stream* video = probe.firstOfType("video");
        ASSERT_TRUE(video);
        // Finds the declared level in the table; a level missing from it fails the test.
        const auto limits = std::find_if(std::begin(kLevels), std::end(kLevels),
                                         [&](const LevelLimits& l) { return l.level == video->level; });
        ASSERT_NE(limits, std::end(kLevels)) << "level " << video->level;
        // The probe's profile number; 100 and above gets the High allowance of a quarter more.
        const double high = video->profile >= 100 ? 1.25 : 1.0;
        // The table's kbit values are multiplied by 1000 to give the bits that deepestShortfall
        // works in.
        EXPECT_LE(deepestShortfall(video->packetSizes, limits->maxRate * 1000 * high),
                  limits->buffer * 1000 * high)
            << "level " << video->level;
        // And within the peak rate and buffer the encoder was given, twice the average each.
        const double peak = 2.0 * double(settings.videoBitRate);
        EXPECT_LE(deepestShortfall(video->packetSizes, peak), peak * 1.05);
    }
}

TEST(MovieWriter, HDMoviesAreConvertedAndLabelledBT709AndSmallerOnesBT601Whole) {
    TempDir dir;
    const QColor green(20, 200, 40);
    // Y'CbCr of limited range back to R'G'B' with the labelled matrix's red and blue weights.
    const auto toRGB = [](const std::array<int, 3>& ycc, double kr, double kb) {
        const double y = (ycc[0] - 16) / 219.0, cb = (ycc[1] - 128) / 224.0, cr = (ycc[2] - 128) / 224.0;
        const double r = y + 2 * (1 - kr) * cr, b = y + 2 * (1 - kb) * cb;
        // Green is recovered from the luma equation Y = kr·R + (1-kr-kb)·G + kb·B.
        const double g = (y - kr * r - kb * b) / (1 - kr - kb);
        return std::array<double, 3>{r * 255, g * 255, b * 255};
    };
    // The sizes of the movie export.
    for (const auto& [size, matrix] : {std::pair{QSize(640, 360), QString("smpte170m")},
                                       {QSize(960, 540), QString("smpte170m")},
                                       {QSize(1280, 720), QString("bt709")},
                                       {QSize(1920, 1080), QString("bt709")}}) {
        SCOPED_TRACE(matrix.toStdString());
        const QString path = dir.file(matrix + ".mp4");
        MovieWriter writer(settingsFor(path, size));
        ASSERT_TRUE(writer.start());
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(green);
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(writer.appendVideoFrame(picture, MediaTime(n, 30)));
        ASSERT_TRUE(writer.finish());
        const MediaProbe probe = MediaProbe::probe(path);
        const MediaProbe::Stream* video = probe.firstOfType("video");
        ASSERT_TRUE(video);
        // Matrix, primaries and transfer of one system, the one the pixels were converted with.
        EXPECT_EQ(video->colourMatrix.toStdString(), matrix.toStdString());
        EXPECT_EQ(video->colourPrimaries.toStdString(), matrix.toStdString());
        EXPECT_EQ(video->colourTransfer.toStdString(), matrix.toStdString());
        // Reads the luma and chroma at the centre of the first frame.
        const auto ycc = MediaProbe::firstFrameYCbCr(path, QPoint(size.width() / 2, size.height() / 2));
        ASSERT_TRUE(ycc);
        // BT.709 uses the red and blue weights 0.2126 and 0.0722; the other matrix uses 0.299 and
        // 0.114.
        const auto rgb = matrix == "bt709" ? toRGB(*ycc, 0.2126, 0.0722) : toRGB(*ycc, 0.299, 0.114);
        EXPECT_NEAR(rgb[0], green.red(), 4);
        EXPECT_NEAR(rgb[1], green.green(), 4);
        EXPECT_NEAR(rgb[2], green.blue(), 4);
    }
}

TEST(MovieWriter, PlanarPicturesAreCodedAsTheyAreAndLabelledBT601AtEverySize) {
    TempDir dir;
    // Luma 120, Cb 90, Cr 170, written straight into the planes and expected back almost
    // unchanged.
    const std::array<int, 3> ycc{120, 90, 170};
    for (const QSize size : {QSize(64, 48), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        const QString path = dir.file(QStringLiteral("planar%1.mp4").arg(size.width()));
        MovieWriter::Settings settings = settingsFor(path, size);
        settings.planarPictures = true;
        MovieWriter writer(settings);
        ASSERT_TRUE(writer.start()) << writer.errorString().toStdString();
        // Rows padded to twice the width, as a caller's buffer may be.
        const int line = 2 * size.width();
        // The buffer holds a luma plane followed by two chroma planes, each a quarter of the luma
        // plane's size. For 64x48: line is 128, luma is 6144 bytes, each chroma plane is 64*24 =
        // 1536 bytes, 9216 in all.
        std::vector<uchar> frame(std::size_t(line) * size.height() * 3 / 2);
        std::fill_n(frame.begin(), std::size_t(line) * size.height(), uchar(ycc[0]));
        const auto chroma = frame.begin() + std::ptrdiff_t(line) * size.height();
        const std::ptrdiff_t chromaBytes = std::ptrdiff_t(line / 2) * (size.height() / 2);
        std::fill_n(chroma, chromaBytes, uchar(ycc[1]));
        std::fill_n(chroma + chromaBytes, chromaBytes, uchar(ycc[2]));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(writer.appendVideoFrame(frame.data(), line, MediaTime(n, 30)));
        // A writer set for planar input refuses an RGB image, and the refusal fails it.
        EXPECT_FALSE(writer.appendVideoFrame(QImage(size, QImage::Format_ARGB32), MediaTime(4, 30)));
        EXPECT_EQ(writer.status(), MovieWriter::Status::Failed);
        // A fresh writer with the same settings writes the movie that is then probed.
        MovieWriter again(settings);
        ASSERT_TRUE(again.start());
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(again.appendVideoFrame(frame.data(), line, MediaTime(n, 30)));
        ASSERT_TRUE(again.finish()) << again.errorString().toStdString();
        const MediaProbe probe = MediaProbe::probe(path);
        const MediaProbe::Stream* video = probe.firstOfType("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->packets, 3);
        // Planar input is labelled with the BT.601 matrix at 1280x720 too, unlike RGB input at
        // that size.
        EXPECT_EQ(video->colourMatrix.toStdString(), "smpte170m");
        const auto read = MediaProbe::firstFrameYCbCr(path, QPoint(size.width() / 2, size.height() / 2));
        ASSERT_TRUE(read);
        // Each of the three values must come back within 2 of what was written.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR((*read)[i], ycc[i], 2) << i;
    }
}
