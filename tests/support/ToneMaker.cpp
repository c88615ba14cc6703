/*
 * Makes and measures test sounds. Sine, level and beep signals are built as interleaved float
 * samples, by default stereo at 44.1 kHz. They are written as 16-bit WAV through WavFile, or coded
 * through the platform's AudioFileWriter, AudioEncoder and Muxer, or by an external ffmpeg
 * process. A second group damages coded files on disk: packet byte positions read with libavformat
 * decide where bytes are overwritten, cut or put in, while walks over ISO boxes and MP3 frame
 * headers edit M4A and MP3 structure directly. Each call reads the file, edits it in place or in
 * memory and writes it back, keeping no state between calls; rms and beepOnsets measure what a
 * reader decodes.
 */
#include "support/ToneMaker.h"

#include "platform/media/AudioEncoder.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/Muxer.h"
#include "support/WavFile.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

std::vector<float> ToneMaker::sine(double frequency, double seconds, float amplitude, int channels,
                                   int sampleRate) {
    // Frames are rounded, not truncated: 0.5 s at 44100 gives 22050 frames, so 44100 floats for
    // stereo.
    const size_t frames = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame index each time rather than being accumulated, so long
        // tones do not drift; the one value is copied into every channel of the frame.
        const float value = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency *
                                                                    static_cast<double>(i) / sampleRate));
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
    }
    return samples;
}

std::vector<int16_t> ToneMaker::toInt16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        // Scaling by 32767 maps ±1.0 to ±32767, and the clamp stops louder input from wrapping:
        // 1.5 gives 49150, clamped to 32767.
        return static_cast<int16_t>(std::clamp(std::lround(s * 32767.0f), -32768L, 32767L));
    });
    return out;
}

bool ToneMaker::writeWav(const QString& path, double frequency, double seconds, float amplitude, int channels,
                         int sampleRate) {
    return WavFile::write(path, toInt16(sine(frequency, seconds, amplitude, channels, sampleRate)), channels,
                          sampleRate);
}

bool ToneMaker::writeLevels(const QString& path, double seconds, float left, float right) {
    // Rounds by adding 0.5 and truncating, so 1.0 s gives 44100 frames and 88200 samples, all
    // first set to the left value; unlike toInt16 this scales by 32768.
    std::vector<int16_t> samples(std::size_t(seconds * 44100 + 0.5) * 2, int16_t(left * 32768.0f));
    // Odd indices are the right channel of interleaved stereo.
    for (std::size_t i = 1; i < samples.size(); i += 2)
        samples[i] = int16_t(right * 32768.0f);
    return WavFile::write(path, samples, 2, 44100);
}

namespace {

// Treats the samples as interleaved stereo: the frame count passed is half their number. start,
// write and finish run in that order and stop at the first failure, whose message is copied only
// when `error` is given.
bool encode(const QString& path, const QString& container, const QString& codec,
            const std::vector<float>& samples, const QVariantMap& metadata, QString* error) {
    platform::media::AudioFileWriter::Settings settings;
    settings.path = path;
    settings.container = container;
    settings.codec = codec;
    settings.metadata = metadata;
    platform::media::AudioFileWriter writer(settings);
    const bool ok = writer.start() && writer.write(samples.data(), static_cast<int>(samples.size() / 2)) &&
                    writer.finish();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace

bool ToneMaker::writeEncoded(const QString& path, const QString& container, const QString& codec,
                             double frequency, double seconds, float amplitude, const QVariantMap& metadata,
                             QString* error) {
    // sine's defaults give stereo at 44100 Hz, matching the halving in encode.
    return encode(path, container, codec, sine(frequency, seconds, amplitude), metadata, error);
}

bool ToneMaker::writeEncoded(const QString& path, const QString& container, const QString& codec,
                             const std::vector<float>& samples, QString* error) {
    return encode(path, container, codec, samples, {}, error);
}

// Gathers every span while the demuxer holds the file, and closes it before QFile writes, so no
// demuxer read meets altered bytes.
int ToneMaker::spoilSoundPackets(const QString& path, double from, double seconds) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    // Stream info must be found before the best audio stream can be chosen; a failure leaves -1,
    // which skips the loop and returns -1 below.
    const int audio = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    std::vector<std::pair<int64_t, int>> spans; // where each packet to spoil lies in the file, and its size
    AVPacket* packet = av_packet_alloc();
    while (audio >= 0 && packet && av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[audio];
        // A stream with no start time counts from 0. With pts 88200, time base 1/44100 and start
        // 0, the packet lies at 2.0 s.
        const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const double at = double(packet->pts - origin) * av_q2d(stream->time_base);
        // The window is half-open, [from, from + seconds); packets with no pts or no byte position
        // are left alone.
        if (packet->stream_index == audio && packet->pts != AV_NOPTS_VALUE && packet->pos >= 0 &&
            at >= from && at < from + seconds)
            spans.emplace_back(packet->pos, packet->size);
        // av_read_frame refills the same packet each time, so its data is released before the next
        // read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    QFile file(path);
    if (audio < 0 || !file.open(QIODevice::ReadWrite))
        return -1;
    // Each packet keeps its length, now all 0xFF, so the file's size and layout are unchanged; the
    // count returned is 0 when no packet fell in the window.
    for (const auto& [at, size] : spans)
        if (!file.seek(at) || file.write(QByteArray(size, char(0xFF))) != size)
            return -1;
    return int(spans.size());
}

// Without a bed the base is silence of the same length as the hum would have; each beep is 880 Hz
// at amplitude 0.5 for 2205 frames (4410 floats).
std::vector<float> ToneMaker::beeps(double seconds, double first, float bed) {
    std::vector<float> samples = bed > 0.0f
                                     ? sine(110.0, seconds, bed)
                                     : std::vector<float>(std::size_t(std::llround(seconds * 44100)) * 2);
    const std::vector<float> beep = sine(880.0, 0.05, 0.5f);
    // Beeps fall at first, first + 1, … below `seconds`: 3 s with first 0.5 gives beeps at 0.5,
    // 1.5 and 2.5.
    for (double at = first; at < seconds; at += 1.0) {
        // Clamping `from` to the end keeps the subtraction below from going negative, so a late
        // beep is clipped or dropped; beeps add onto the hum, so peaks reach bed + 0.5.
        const std::size_t from = std::min(std::size_t(std::llround(at * 44100)) * 2, samples.size());
        const std::size_t count = std::min(beep.size(), samples.size() - from);
        for (std::size_t i = 0; i < count; ++i)
            samples[from + i] += beep[i];
    }
    return samples;
}

bool ToneMaker::writeByFfmpeg(const QString& path, const std::vector<float>& samples,
                              const QStringList& codecArguments) {
    // The source WAV sits beside the target and is removed whether ffmpeg succeeds or not.
    const QString wav = path + QStringLiteral(".source.wav");
    if (!WavFile::write(wav, toInt16(samples), 2, 44100))
        return false;
    QProcess ffmpeg;
    // The codec arguments come after the input and before the output path, so ffmpeg applies them
    // to the output; -y overwrites an existing file.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-y", "-i", wav} + codecArguments + QStringList{path});
    // Waits without a time limit; success needs a normal exit with code 0, and a process that
    // never starts counts as a failure.
    const bool ok =
        ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    QFile::remove(wav);
    return ok;
}

namespace {

// The time (from the stream's start) and the byte of each packet of the file's first audio stream.
std::vector<std::pair<double, int64_t>> soundPackets(const QString& path) {
    // Keeps every packet of the stream that has a byte position, in the order the demuxer reads
    // them.
    std::vector<std::pair<double, int64_t>> packets;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return packets;
    const int audio = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    AVPacket* packet = av_packet_alloc();
    while (audio >= 0 && packet && av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[audio];
        const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        if (packet->stream_index == audio && packet->pos >= 0)
            packets.emplace_back(double(packet->pts - origin) * av_q2d(stream->time_base), packet->pos);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return packets;
}

// The byte of the first packet at or after `seconds`; -1 when there is none.
int64_t packetAt(const std::vector<std::pair<double, int64_t>>& packets, double seconds) {
    // A linear scan in read order, so the first packet reaching `seconds` wins even if a later one
    // is earlier in time.
    for (const auto& [at, position] : packets)
        if (at >= seconds)
            return position;
    return -1;
}

QByteArray randomBytes(qint64 count) {
    QByteArray bytes(count, '\0');
    // A fixed seed, so the same count always gives the same bytes and Spoilt::Random runs repeat
    // exactly.
    std::mt19937 random(20240611u);
    for (char& byte : bytes)
        byte = char(random() & 0xff);
    return bytes;
}

bool rewrite(QFile& file, const QByteArray& whole) {
    // Truncating first means a shorter result leaves none of the old tail behind.
    return file.resize(0) && file.seek(0) && file.write(whole) == whole.size();
}

} // namespace

bool ToneMaker::spoilStretch(const QString& path, double from, double seconds, Spoilt how) {
    const auto packets = soundPackets(path);
    const int64_t start = packetAt(packets, from);
    const int64_t end = packetAt(packets, from + seconds);
    QFile file(path);
    // Fails when no packet reaches `from`, or the end packet is missing (-1) or does not lie after
    // the start.
    if (start < 0 || end <= start || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = how == Spoilt::Zeros ? QByteArray(end - start, '\0') : randomBytes(end - start);
    // Random and Zeros overwrite in place over [start, end), keeping the file's length.
    if (how == Spoilt::Random || how == Spoilt::Zeros)
        return file.seek(start) && file.write(bytes) == bytes.size();
    QByteArray whole = file.readAll();
    // As a copy loses them: from inside a frame, and not a whole number of frames.
    constexpr int kInsideThePacket = 37;
    // CutWhole removes exactly [start, end). CutOut starts 37 bytes into the packet and removes
    // 150 bytes more than the stretch: with start 1000 and end 5000 it removes bytes 1037 to 5186.
    // PutIn inserts the random bytes 37 bytes in.
    if (how == Spoilt::CutWhole)
        whole.remove(start, end - start);
    else if (how == Spoilt::CutOut)
        whole.remove(start + kInsideThePacket, end - start + 150);
    else
        whole.insert(start + kInsideThePacket, bytes);
    // The length has changed, so the whole file is rewritten.
    return rewrite(file, whole);
}

namespace {

// Where a file's sound starts: after the ID3v2 tag that leads it, if one does.
qint64 afterLeadingTag(const QByteArray& bytes) {
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The tag size is syncsafe, 7 bits from each of four bytes: 00 00 02 01 gives 2<<7 | 1 = 257,
    // so the sound starts at 267.
    const qint64 size =
        qint64(b[6] & 0x7f) << 21 | qint64(b[7] & 0x7f) << 14 | qint64(b[8] & 0x7f) << 7 | (b[9] & 0x7f);
    // Bit 0x10 of the flags byte adds the 10-byte footer that follows the tag.
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

} // namespace

bool ToneMaker::spoilOpening(const QString& path, double seconds) {
    const int64_t end = packetAt(soundPackets(path), seconds);
    QFile file(path);
    // An end of 0 or less rules out a missing packet and a first packet at byte 0.
    if (end <= 0 || !file.open(QIODevice::ReadWrite))
        return false;
    const qint64 start = afterLeadingTag(file.readAll());
    // Random bytes fill [start, end); a tag reaching the packet at `seconds` fails.
    return start < end && file.seek(start) && file.write(randomBytes(end - start)) == end - start;
}

bool ToneMaker::putIn(const QString& path, double at, const QByteArray& bytes) {
    const int64_t position = packetAt(soundPackets(path), at);
    QFile file(path);
    if (position < 0 || !file.open(QIODevice::ReadWrite))
        return false;
    QByteArray whole = file.readAll();
    // Inserting at the packet's first byte puts the bytes on a frame's edge and shifts everything
    // after it.
    whole.insert(position, bytes);
    return rewrite(file, whole);
}

bool ToneMaker::declareFrames(const QString& path, quint32 frames) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray whole = file.readAll();
    const qint64 sound = afterLeadingTag(whole);
    // The info tag is looked for only in the first 200 bytes of sound, as "Xing" or else "Info".
    const QByteArray head = whole.mid(sound, 200);
    qint64 tag = head.indexOf("Xing");
    if (tag < 0)
        tag = head.indexOf("Info");
    // The flags word follows the tag; bit 0 says a frame count is present, and that count sits 8
    // bytes after the tag.
    if (tag < 0 || !(qFromBigEndian<quint32>(head.constData() + tag + 4) & 1))
        return false;
    // The count is overwritten in place, so the file keeps its length.
    qToBigEndian<quint32>(frames, whole.data() + sound + tag + 8);
    return rewrite(file, whole);
}

std::vector<int64_t> ToneMaker::beepOnsets(const std::vector<float>& interleaved) {
    std::vector<int64_t> onsets;
    // Only the left channel is tested. Starting 88200 frames back lets a beep at frame 0 count;
    // 8820 frames is 0.2 s.
    int64_t quietSince = -88200;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        const auto frame = int64_t(i / 2);
        if (std::fabs(interleaved[i]) < 0.25f)
            continue;
        if (frame - quietSince >= 8820)
            onsets.push_back(frame);
        // Every loud sample moves the mark, so a beep's later samples never count as new onsets: a
        // beep at frames 44100 to 46304 gives one onset, at 44100.
        quietSince = frame;
    }
    return onsets;
}

bool ToneMaker::spoilEncodedFrom(const QString& path, double share, double until) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The top-level boxes: a 32-bit size (1: a 64-bit one follows the type; 0: up to the end) and a type.
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        const auto word = [&](qint64 from) { return qFromBigEndian<quint32>(bytes.constData() + from); };
        qint64 size = word(at);
        qint64 header = 8;
        // A 64-bit size needs 16 bytes; when too few remain the size stays 1 and fails the check
        // below.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = qint64(qFromBigEndian<quint64>(bytes.constData() + at + 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || at + size > bytes.size())
            return false;
        if (bytes.mid(at + 4, 4) == "mdat") {
            // Maps a share to a byte of the box's payload: an mdat at 1000 with an 8-byte header
            // and size 10008 gives 6008 for 0.5 and 11008 for 1.0.
            const auto offset = [&](double part) {
                return at + header + qint64(double(size - header) * std::clamp(part, 0.0, 1.0));
            };
            // The max leaves the range empty when `until` lies before `share`.
            std::fill(bytes.begin() + offset(share), bytes.begin() + std::max(offset(share), offset(until)),
                      char(0xFF));
            // The length is unchanged, so writing from 0 replaces the file.
            return file.seek(0) && file.write(bytes) == bytes.size();
        }
        at += size;
    }
    return false;
}

bool ToneMaker::moveIndexFirst(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    QByteArray index, rest;
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        const qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size < 8 || at + size > bytes.size())
            return false; // 64-bit and open-ended boxes are not written for a short tone
        (bytes.mid(at + 4, 4) == "moov" ? index : rest).append(bytes.mid(at, size));
        at += size;
    }
    // `rest` must open with ftyp, whose size splits it so the index goes right after it.
    const qint64 typeSize = qFromBigEndian<quint32>(rest.constData());
    if (index.isEmpty() || rest.mid(4, 4) != "ftyp")
        return false;
    // Every sample now lies the index's size further on.
    for (qint64 table = index.indexOf("stco"); table > 0; table = index.indexOf("stco", table + 4)) {
        // `table` points at the "stco" type; version and flags take 4 bytes, then the entry count
        // at +8 and 32-bit offsets from +12.
        const quint32 count = qFromBigEndian<quint32>(index.constData() + table + 8);
        for (quint32 i = 0; i < count; ++i) {
            char* entry = index.data() + table + 12 + 4 * i;
            // An offset of 40 becomes 40 plus the moov box's size.
            qToBigEndian<quint32>(qFromBigEndian<quint32>(entry) + quint32(index.size()), entry);
        }
    }
    const QByteArray moved = rest.left(typeSize) + index + rest.mid(typeSize);
    // The result is as long as the file, so no truncation is needed.
    return file.seek(0) && file.write(moved) == moved.size();
}

bool ToneMaker::writeTracks(const QString& path, const std::vector<double>& frequencies, double seconds,
                            float amplitude, QString* error) {
    using platform::media::AudioEncoder;
    QString failure;
    platform::media::Muxer muxer;
    std::vector<std::unique_ptr<AudioEncoder>> encoders;
    std::vector<std::vector<float>> tones;
    // Each step runs only while ok holds, so the first failure stops the rest and leaves its
    // message in failure.
    bool ok = muxer.open(path, "ipod", &failure);
    for (size_t i = 0; ok && i < frequencies.size(); ++i) {
        auto encoder = std::make_unique<AudioEncoder>();
        ok = encoder->open("aac", 128000, muxer.wantsGlobalHeader(), &failure);
        const AVStream* stream = ok ? muxer.addStream(encoder->context(), &failure) : nullptr;
        ok = stream != nullptr;
        AudioEncoder* raw = encoder.get();
        // The sink sends each packet straight to the muxer with its encoder's time base; the muxer
        // and the encoders in the vector outlive every call to it.
        encoder->setPacketSink([&muxer, raw, stream](AVPacket* packet, QString* sinkError) {
            return muxer.writePacket(packet, raw->context()->time_base, stream, sinkError);
        });
        encoders.push_back(std::move(encoder));
        tones.push_back(sine(frequencies[i], seconds, amplitude));
    }
    // The header is written only after every stream has been added.
    ok = ok && muxer.writeHeader(&failure);
    // A second at a time per stream, so that the muxer interleaves them.
    const size_t frames = tones.empty() ? 0 : tones.front().size() / 2;
    // With 2.5 s, 110250 frames: chunks of 44100, 44100 and 22050 frames, each stream in turn.
    for (size_t from = 0; ok && from < frames; from += 44100)
        for (size_t i = 0; ok && i < encoders.size(); ++i)
            ok = encoders[i]->write(tones[i].data() + from * 2,
                                    static_cast<int>(std::min<size_t>(44100, frames - from)), &failure);
    // Every encoder is flushed before the muxer finishes the file.
    for (size_t i = 0; ok && i < encoders.size(); ++i)
        ok = encoders[i]->finish(&failure);
    ok = ok && muxer.finish(&failure);
    if (!ok && error)
        *error = failure;
    return ok;
}

double ToneMaker::rms(const std::vector<float>& interleaved, int channels, int channel, size_t from,
                      size_t count) {
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    // SIZE_MAX is tested first because from + count would overflow with it.
    const size_t end = count == SIZE_MAX ? frames : std::min(frames, from + count);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < end; ++i) {
        for (int c = 0; c < channels; ++c) {
            if (channel >= 0 && c != channel)
                continue;
            const double s = interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            sum += s * s;
            ++n;
        }
    }
    // An empty range gives 0; a full sine of amplitude 0.5 gives about 0.354.
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The frames of a CBR MP3 (after its ID3v2 tag) made free-format: each header leaves its bit rate to the
// decoder to find.
bool ToneMaker::makeFreeFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // MPEG-1 Layer III bit rates in kbps, indexed by the header's 4-bit field; index 0 is free
    // format.
    static constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    qint64 at = bytes.startsWith("ID3") ? 10 + (qint64(bytes[6]) << 21 | qint64(bytes[7]) << 14 |
                                                qint64(bytes[8]) << 7 | qint64(bytes[9]))
                                        : 0;
    int frames = 0;
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xff) {
        const int index = uchar(bytes[at + 2]) >> 4;
        // Frame bytes are 144 × bit rate / 44100 plus the padding bit: 128 kbps gives 417, or 418
        // padded.
        const int length = 144 * kKbps[index] * 1000 / 44100 + ((uchar(bytes[at + 2]) >> 1) & 1);
        // Clearing the high nibble sets bit-rate index 0; the sample rate, padding and private
        // bits stay.
        bytes[at + 2] = char(uchar(bytes[at + 2]) & 0x0f);
        at += length;
        ++frames;
    }
    // Succeeds only when more than 10 frames were changed and the walk lands exactly on the file's
    // end, so a trailing tag makes it fail.
    return frames > 10 && at == bytes.size() && file.seek(0) && file.write(bytes) == bytes.size();
}
