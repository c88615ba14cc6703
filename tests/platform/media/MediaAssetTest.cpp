#include "platform/media/MediaAsset.h"
#include "platform/media/AudioReader.h"
#include "support/ClipMaker.h"
#include "support/LocalListener.h"
#include "support/TempDir.h"
#include "support/ToneMaker.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace platform::media;

TEST(MediaAsset, DescribesAWavFile) {
    TempDir dir;
    ASSERT_TRUE(ToneMaker::writeWav(dir.file("a.wav"), 440.0, 1.5, 0.5f, 1, 22050));
    const MediaAsset asset = MediaAsset::open(dir.file("a.wav"));
    ASSERT_TRUE(asset.isValid()) << asset.errorString().toStdString();
    EXPECT_TRUE(asset.hasAudio());
    EXPECT_FALSE(asset.hasVideo());
    EXPECT_EQ(asset.sampleRate(), 22050);
    EXPECT_EQ(asset.channels(), 1);
    EXPECT_EQ(asset.audioTimeRange(), TimeRange::fromSeconds(0.0, 1.5));
    EXPECT_EQ(asset.duration(), MediaTime::fromSeconds(1.5));
    EXPECT_EQ(asset.formatName(), "wav");
}

TEST(MediaAsset, PreciseDurationsOfEncodedSongsLeaveOutPrimingAndPadding) {
    TempDir dir;
    const QVariantMap tags{{"title", "Évening tone"}, {"artist", "Test Bench"}, {"album", "Sines"}};
    for (const auto& [name, container, codec] :
         {std::tuple{"t.m4a", "ipod", "aac"}, std::tuple{"t.mp3", "mp3", "libmp3lame"}}) {
        ASSERT_TRUE(ToneMaker::writeEncoded(dir.file(name), container, codec, 440.0, 1.0, 0.5f, tags));
        const MediaAsset asset = MediaAsset::open(dir.file(name));
        ASSERT_TRUE(asset.isValid()) << asset.errorString().toStdString();
        EXPECT_NEAR(asset.audioTimeRange().duration.seconds(), 1.0, 0.002) << name;
        EXPECT_EQ(asset.sampleRate(), 44100);
        EXPECT_EQ(asset.channels(), 2);
        EXPECT_EQ(asset.audioCodecName(), QString(name).endsWith("mp3") ? "mp3" : "aac");
        EXPECT_EQ(asset.metadata().value("title").toString(), "Évening tone") << name;
        EXPECT_EQ(asset.metadata().value("artist").toString(), "Test Bench") << name;
        EXPECT_EQ(asset.metadata().value("album").toString(), "Sines") << name;
        EXPECT_FALSE(asset.hasVideo());
    }
}

namespace {

QByteArray randomBytes(int count) {
    std::mt19937 random(20261212u);
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(random() & 0xff);
    return bytes;
}

QByteArray littleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray syncSafe(quint32 value) {
    const char bytes[] = {char(value >> 21 & 0x7f), char(value >> 14 & 0x7f), char(value >> 7 & 0x7f),
                          char(value & 0x7f)};
    return QByteArray(bytes, 4);
}

// An APEv2 tag with its header (or without) and its footer, holding a cover picture of `bytes` random bytes.
QByteArray apeTag(int bytes, bool headed = true) {
    const QByteArray item = littleEndian(quint32(bytes)) + littleEndian(2u) +
                            QByteArray("Cover Art (Front)\0", 18) + randomBytes(bytes);
    const auto frame = [&](quint32 flags) {
        return "APETAGEX" + littleEndian(2000) + littleEndian(quint32(item.size() + 32)) + littleEndian(1) +
               littleEndian(flags) + QByteArray(8, '\0');
    };
    return headed ? frame(0xa0000000u) + item + frame(0x80000000u) : item + frame(0u);
}

// An ID3v2.4 tag with a footer, as at the end of a file, holding a picture of `bytes` random bytes.
QByteArray id3TagWithFooter(int bytes) {
    const QByteArray picture = QByteArray("\0image/png\0\3\0", 13) + randomBytes(bytes);
    const QByteArray frames = "APIC" + syncSafe(quint32(picture.size())) + QByteArray(2, '\0') + picture;
    const QByteArray size = syncSafe(quint32(frames.size()));
    return "ID3" + QByteArray("\4\0\x10", 3) + size + frames + "3DI" + QByteArray("\4\0\x10", 3) + size;
}

// Lyrics3 (version 2) followed by an ID3v1 tag.
QByteArray lyricsAndId3v1() {
    const QByteArray field = "LYR00011" + QByteArray("la la la la");
    const QByteArray lyrics = "LYRICSBEGIN" + field;
    return lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200" + "TAG" +
           QByteArray(125, ' ');
}

bool append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// An ID3v2 tag, then zeros, before the sound.
bool padStart(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray sound = file.readAll();
    const QByteArray tag = "ID3" + QByteArray("\4\0\0", 3) + syncSafe(20) + QByteArray(20, '\0');
    const QByteArray whole = tag + QByteArray(3000, '\0') + sound;
    return file.resize(0) && file.seek(0) && file.write(whole) == whole.size();
}

// Each E-AC-3 frame followed by a dependent frame of the same length (as a 7.1 stream has them), made of the
// frame itself with its stream type changed.
bool addDependentFrames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    QByteArray whole;
    for (int at = 0; at + 6 <= bytes.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
        const int length = (((b[2] & 7) << 8 | b[3]) + 1) * 2;
        if (b[0] != 0x0b || b[1] != 0x77 || at + length > bytes.size())
            return false;
        QByteArray dependent = bytes.mid(at, length);
        dependent[2] = char((dependent[2] & 0x3f) | 0x40);
        whole += bytes.mid(at, length) + dependent;
        at += length;
    }
    return file.resize(0) && file.seek(0) && file.write(whole) == whole.size();
}

// The same sound encoded anew and put after the file's end, as files are joined end to end.
bool joinAnother(const QString& path, const QStringList& codec) {
    const QString other = path + QStringLiteral(".other.") + QFileInfo(path).suffix();
    QFile file(other);
    return ToneMaker::writeByFfmpeg(other, ToneMaker::beeps(4.0, 0.5, 0.1f), codec) &&
           file.open(QIODevice::ReadOnly) && append(path, file.readAll()) && file.remove();
}

// A song quiet for two seconds, then loud, as a VBR MP3 without info frame: its frames are small, then large.
bool quietThenLoud(const QString& path) {
    std::vector<float> song = ToneMaker::sine(110.0, 4.0, 0.01f);
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    for (std::size_t i = song.size() / 2; i < song.size(); ++i)
        song[i] = noise(random);
    return ToneMaker::writeByFfmpeg(path, song, {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"});
}

// Random bytes with the header of the file's first frame every 300 bytes from their 150th on, none of them
// followed by a frame.
QByteArray falseFrames(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    qint64 at = 0;
    while (at + 1 < bytes.size() && !(uchar(bytes[at]) == 0xff && (uchar(bytes[at + 1]) & 0xe0) == 0xe0))
        ++at;
    QByteArray junk = randomBytes(count);
    for (int i = 150; i + 4 <= count; i += 300)
        junk.replace(i, 4, bytes.mid(at, 4));
    return junk;
}

} // namespace

// A raw stream (MP3, ADTS AAC, AC-3, E-AC-3) is as long as it plays, read as it plays: what a copy spoilt
// counts as lost, not left out, timed by the frames beside it; tags before and after its sound, however large
// and whatever they hold, and zeros before or after it, are neither timed nor lost; an E-AC-3 frame with its
// dependent frames is one. Files joined end to end play whole, a change of rate too, and frames trimmed on
// their edges are an edit: a frame count its info frame declares never makes a loss of them, nor one that its
// bytes cannot hold. Its quick length, told by its start, comes near.
TEST(MediaAsset, ARawSongIsAsLongAsItPlays) {
    TempDir dir;
    using Change = std::function<bool(const QString&)>;
    const QStringList cbr{"-c:a", "libmp3lame", "-b:a", "128k"};
    const QStringList bare{"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"};
    const QStringList aac{"-c:a", "aac"};
    const QStringList ac3{"-c:a", "ac3"};
    const QStringList eac3{"-c:a", "eac3"};
    const auto spoil = [](double seconds) -> Change {
        return [seconds](const QString& file) { return ToneMaker::spoilStretch(file, 1.3, seconds); };
    };
    const auto tag = [](const QByteArray& bytes) -> Change {
        return [bytes](const QString& file) { return append(file, bytes); };
    };
    const auto join = [](const QStringList& codec) -> Change {
        return [codec](const QString& file) { return joinAnother(file, codec); };
    };
    const auto claim = [](quint32 frames) -> Change {
        return [frames](const QString& file) {
            return ToneMaker::declareFrames(file, frames) && ToneMaker::putIn(file, 2.0, "x");
        };
    };
    const struct {
        const char* how;
        const char* name;
        QStringList codec;
        Change change;
        double lost; // seconds
        double seconds = 4.0;
        double heard = -1.0; // seconds read, when not all of them
        double quick = 0.05; // how near the quick length comes, as a share of the length
    } cases[] = {
        {"an MP3 spoilt for 1.2 s", "cbr.mp3", cbr, spoil(1.2), 1.2},
        {"an ADTS AAC spoilt for 0.3 s", "raw.aac", aac, spoil(0.3), 0.3},
        {"an MP3 with 1.3 MB of APEv2 tag after it", "ape.mp3", cbr, tag(apeTag(1300000)), 0.0},
        {"an MP3 with 200 KB of ID3v2.4 tag and its footer after it", "footer.mp3", cbr,
         tag(id3TagWithFooter(200000)), 0.0},
        {"an MP3 with Lyrics3 and ID3v1 after it", "lyrics.mp3", cbr, tag(apeTag(100000) + lyricsAndId3v1()),
         0.0},
        {"an ADTS AAC with an APEv2 tag after it", "ape.aac", aac, tag(apeTag(150000)), 0.0},
        {"an MP3 with zeros before it", "padded.mp3", cbr, padStart, 0.0},
        {"an E-AC-3 whose frames have dependent frames", "dependent.eac3", eac3, addDependentFrames, 0.0},
        {"an MP3 without info frame, with Lyrics3 and ID3v1 after it", "bare-lyrics.mp3", bare,
         tag(lyricsAndId3v1()), 0.0},
        {"an ADTS AAC with an APEv2 tag of a footer alone after it", "footer.aac", aac,
         tag(apeTag(20000, false)), 0.0},
        {"an ADTS AAC with an ID3v2.4 tag and its footer after it", "id3.aac", aac,
         tag(id3TagWithFooter(20000)), 0.0},
        {"two MP3s joined end to end, each with its info frame", "joined.mp3", cbr, join(cbr), 0.0, 8.07},
        {"an MP3 of 44.1 kHz joined to one of 48 kHz, with info frames", "rates.mp3", cbr,
         join({"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "48000"}), 0.0, 8.07},
        {"an MP3 of 44.1 kHz joined to one of 48 kHz, without info frames", "bare-rates.mp3", bare,
         join({"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "48000", "-write_xing", "0"}), 0.0, 8.07},
        {"an ADTS AAC with 16 KB of zeros after it", "zeros.aac", aac, tag(QByteArray(16384, '\0')), 0.0},
        {"an AC-3 with 16 KB of zeros after it", "zeros.ac3", ac3, tag(QByteArray(16384, '\0')), 0.0},
        {"an MP3 without info frame, with 16 KB of zeros after it", "zeros.mp3", bare,
         tag(QByteArray(16384, '\0')), 0.0},
        {"an MP3 with a second of whole frames cut on their edges", "trimmed.mp3", cbr,
         [](const QString& file) {
             return ToneMaker::spoilStretch(file, 1.3, 1.0, ToneMaker::Spoilt::CutWhole);
         },
         0.0, 3.0},
        {"an ADTS AAC spoilt after its last frame", "tail.aac", aac, tag(randomBytes(4800)), 0.3, 4.3, 4.0},
        {"an MP3 without info frame, spoilt after its last frame", "tail.mp3", bare, tag(randomBytes(4800)),
         0.3, 4.3, 4.0},
        // Its start tells nothing of its loud end.
        {"a VBR MP3, quiet then loud, spoilt for 0.3 s where it is loud", "loud.mp3", QStringList(),
         [](const QString& file) { return quietThenLoud(file) && ToneMaker::spoilStretch(file, 3.0, 0.3); },
         0.3, 4.0, -1.0, 2.0},
        {"an MP3 with bytes put in that hold frame headers no frame follows", "false.mp3", cbr,
         [](const QString& file) { return ToneMaker::putIn(file, 2.0, falseFrames(file, 7200)); }, 0.0, 4.0,
         -1.0, 0.15},
        {"an MP3 whose info frame claims 2^32-1 frames, a byte put in", "claims.mp3", cbr, claim(0xffffffffu),
         0.0},
        {"an MP3 whose info frame claims 2^20 frames, a byte put in", "claims20.mp3", cbr, claim(1u << 20),
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString file = dir.file(c.name);
        ASSERT_TRUE(c.codec.isEmpty() ||
                    ToneMaker::writeByFfmpeg(file, ToneMaker::beeps(4.0, 0.5, 0.1f), c.codec));
        ASSERT_TRUE(c.change(file));
        const MediaAsset asset = MediaAsset::open(file, true);
        ASSERT_TRUE(asset.isValid()) << asset.errorString().toStdString();
        EXPECT_NEAR(asset.audioTimeRange().duration.seconds(), c.seconds, 0.05);
        const MediaAsset quick = MediaAsset::open(file, false);
        EXPECT_NEAR(quick.audioTimeRange().duration.seconds(), c.seconds, c.seconds * c.quick);
        // Read as the waveform reads it, with no limit on what it lost.
        AudioReader reader;
        ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
        std::vector<float> buffer(8192);
        int64_t frames = 0;
        for (int got = 0; (got = reader.read(buffer.data(), 4096)) > 0;)
            frames += got;
        EXPECT_TRUE(reader.errorString().isEmpty()) << reader.errorString().toStdString();
        EXPECT_NEAR(double(frames) / 44100, c.heard < 0.0 ? c.seconds : c.heard, 0.05);
        EXPECT_NEAR(reader.spoiltSeconds(), c.lost, 0.03);
    }
}

TEST(MediaAsset, DescribesAMovie) {
    TempDir dir;
    ClipMaker::Options options;
    options.size = QSize(160, 96);
    options.frames = 15;
    options.audio = true;
    options.rotation = 90;
    ASSERT_TRUE(ClipMaker::make(dir.file("c.mov"), [&] {
        auto o = options;
        o.container = MovieContainer::QuickTime;
        return o;
    }()));
    const MediaAsset asset = MediaAsset::open(dir.file("c.mov"));
    ASSERT_TRUE(asset.isValid()) << asset.errorString().toStdString();
    EXPECT_TRUE(asset.hasVideo());
    EXPECT_TRUE(asset.hasAudio());
    EXPECT_EQ(asset.videoSize(), QSize(160, 96));
    EXPECT_EQ(asset.displaySize(), QSize(96, 160));
    EXPECT_EQ(asset.rotation(), 90);
    EXPECT_NEAR(asset.frameRate(), 30.0, 0.01);
    EXPECT_NEAR(asset.videoTimeRange().duration.seconds(), 0.5, 0.02);
    EXPECT_NEAR(asset.audioTimeRange().duration.seconds(), 0.5, 0.002);
    EXPECT_EQ(asset.videoCodecName(), "h264");
}

// A camcorder's clip re-wrapped without re-coding may have its pictures start late: in an MPEG-4 movie its
// first picture is held from the movie's start, which its length counts from, and it is whole. A transport
// stream's stamps all start late by the muxer's offset: its length counts from its first picture, and sound
// from before that is no part of it.
TEST(MediaAsset, AClipWhosePicturesStartLateLastsFromItsStartAndIsWhole) {
    TempDir dir;
    const struct {
        const char* name;
        bool audio;
        double soundStart;
        double pictureStart;
        double pictureEnd;
        double soundEnd;
    } cases[] = {
        {"cam_late.mp4", false, 0.0, 1.466, 2.466, 0.0},
        {"cam_late_sound.mp4", true, -1.466, 0.0, 2.466, 1.0},
        {"cam.ts", true, -0.3, 0.0, 1.0, 0.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMaker::Options options;
        options.size = QSize(64, 36);
        options.frames = 30;
        options.audio = c.audio;
        options.soundStart = c.soundStart;
        options.pictureStart = c.pictureStart;
        ASSERT_TRUE(ClipMaker::make(dir.file(c.name), options));
        const MediaAsset asset = MediaAsset::open(dir.file(c.name));
        ASSERT_TRUE(asset.isValid()) << asset.errorString().toStdString();
        EXPECT_NEAR(asset.videoTimeRange().duration.seconds(), c.pictureEnd, 0.002);
        EXPECT_EQ(asset.videoFrameCount(), 30);
        EXPECT_EQ(asset.hasAudio(), c.audio);
        if (c.audio) {
            EXPECT_NEAR(asset.audioTimeRange().duration.seconds(), c.soundEnd, 0.03);
        }
        EXPECT_NEAR(asset.duration().seconds(), std::max(c.pictureEnd, c.soundEnd), 0.03);
        EXPECT_FALSE(endsBeforeItsLength(dir.file(c.name)));
    }
}

TEST(MediaAsset, RotationsRoundTrip) {
    TempDir dir;
    for (int rotation : {0, 180, 270}) {
        ClipMaker::Options options;
        options.size = QSize(64, 32);
        options.frames = 2;
        options.rotation = rotation;
        const QString path = dir.file(QString("r%1.mp4").arg(rotation));
        ASSERT_TRUE(ClipMaker::make(path, options));
        EXPECT_EQ(MediaAsset::open(path).rotation(), rotation);
    }
}

TEST(MediaAsset, ReportsUnreadableFilesWithoutCrashing) {
    TempDir dir;
    const MediaAsset missing = MediaAsset::open(dir.file("missing.m4a"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.hasAudio());
    EXPECT_TRUE(missing.errorString().contains("missing.m4a")) << missing.errorString().toStdString();

    QFile text(dir.file("words.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("plain words, not a song\n").repeated(100));
    text.close();
    const MediaAsset words = MediaAsset::open(dir.file("words.mp3"));
    EXPECT_FALSE(words.isValid());
    EXPECT_FALSE(words.errorString().isEmpty());

    // Its frames tell no length: it is refused when it is added, not when it is played.
    ASSERT_TRUE(ToneMaker::writeByFfmpeg(dir.file("free.mp3"), ToneMaker::beeps(2.0),
                                         {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"}));
    ASSERT_TRUE(ToneMaker::makeFreeFormat(dir.file("free.mp3")));
    const MediaAsset free = MediaAsset::open(dir.file("free.mp3"), false);
    EXPECT_FALSE(free.isValid());
    EXPECT_TRUE(free.errorString().contains("free format")) << free.errorString().toStdString();
    EXPECT_TRUE(free.unreadableReason().contains("free format"));

    QFile empty(dir.file("empty.m4a"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(MediaAsset::open(dir.file("empty.m4a")).isValid());
}

TEST(MediaAsset, ATruncatedMovieIsRefusedOrShorter) {
    TempDir dir;
    ClipMaker::Options options;
    options.frames = 30;
    ASSERT_TRUE(ClipMaker::make(dir.file("c.mp4"), options));
    QFile file(dir.file("c.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 3));
    file.close();
    // The index of an MP4 file is written at its end: without it there is nothing to play.
    const MediaAsset asset = MediaAsset::open(dir.file("c.mp4"));
    EXPECT_FALSE(asset.isValid());
    EXPECT_FALSE(asset.errorString().isEmpty());
}

TEST(MediaAsset, OnlyLocalRegularFilesAreOpened) {
    TempDir dir;
    test_support::LocalListener listener;
    ASSERT_NE(listener.port(), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo.mov")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.file("fifo.mov"), dir.file("link-to-fifo.mov")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("zero.mov")));
    // Each of these would block, read forever or go on the network if it were opened.
    for (const QString& path : {listener.url("clip.mov"), QString("tcp://127.0.0.1:%1").arg(listener.port()),
                                QString("/dev/zero"), QString("/dev/stdin"), dir.file("fifo.mov"),
                                dir.file("link-to-fifo.mov"), dir.file("zero.mov"), dir.path()}) {
        const MediaAsset asset = MediaAsset::open(path);
        EXPECT_FALSE(asset.isValid()) << path.toStdString();
        EXPECT_FALSE(asset.errorString().isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(listener.connections(), 0);
    ASSERT_TRUE(ToneMaker::writeWav(dir.file("a.wav"), 440.0, 0.5, 0.5f, 1, 22050));
    ASSERT_TRUE(QFile::link(dir.file("a.wav"), dir.file("linked.wav")));
    EXPECT_TRUE(MediaAsset::open(dir.file("linked.wav")).isValid()) << "a link to a file is that file";
}
