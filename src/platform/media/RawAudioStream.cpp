#include "platform/media/RawAudioStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace platform::media::detail {

namespace {

struct Header {
    int length = 0; // the frame's bytes, header included; 0: no header here
    int sampleRate = 0;
    int samples = 0;
    int kind = 0;       // the frames of one stream share it
    bool joins = false; // a frame that belongs in the packet of the frame before it (E-AC-3)
};

Header mpegAudioHeader(const uint8_t* b) {
    const uint32_t h = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    if ((h & 0xffe00000u) != 0xffe00000u)
        return {};
    const int version = int(h >> 19) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 4 - (int(h >> 17) & 3);
    const int rateIndex = int(h >> 12) & 15;
    const int srIndex = int(h >> 10) & 3;
    if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return {};
    static constexpr std::array<std::array<int, 15>, 5> kKbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2 and 2.5, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2 and 2.5, II and III
    }};
    static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    const bool first = version == 3;
    const int kbps = kKbps[std::size_t(first ? layer - 1 : (layer == 1 ? 3 : 4))][std::size_t(rateIndex)];
    const int rate = kRates[std::size_t(srIndex)] >> (first ? 0 : version == 2 ? 1 : 2);
    const int padding = int(h >> 9) & 1;
    const int kind = version << 2 | layer;
    if (layer == 1)
        return {(12000 * kbps / rate + padding) * 4, rate, 384, kind};
    const int samples = layer == 3 && !first ? 576 : 1152;
    return {samples / 8 * 1000 * kbps / rate + padding, rate, samples, kind};
}

Header adtsHeader(const uint8_t* b) {
    if (b[0] != 0xff || (b[1] & 0xf6) != 0xf0)
        return {};
    static constexpr std::array<int, 13> kRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                22050, 16000, 12000, 11025, 8000,  7350};
    const int srIndex = (b[2] >> 2) & 15;
    const int length = (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
    if (srIndex >= int(kRates.size()) || length < 7)
        return {};
    return {length, kRates[std::size_t(srIndex)], 1024 * ((b[6] & 3) + 1)};
}

Header ac3Header(const uint8_t* b) {
    if (b[0] != 0x0b || b[1] != 0x77)
        return {};
    static constexpr std::array<int, 3> kRates{48000, 44100, 32000};
    const int bsid = b[5] >> 3;
    const int fscod = b[4] >> 6;
    if (bsid > 10 && bsid <= 16) { // E-AC-3 tells its length and blocks outright
        const int rate =
            fscod == 3 ? kRates[std::size_t((b[4] >> 4) & 3) % 3] / 2 : kRates[std::size_t(fscod)];
        static constexpr std::array<int, 4> kBlocks{1, 2, 3, 6};
        const int blocks = fscod == 3 ? 6 : kBlocks[std::size_t((b[4] >> 4) & 3)];
        const int streamType = b[2] >> 6;
        const int substream = (b[2] >> 3) & 7;
        return {(((b[2] & 7) << 8 | b[3]) + 1) * 2, rate, blocks * 256, 0, streamType == 1 || substream != 0};
    }
    const int sizeCode = b[4] & 63;
    if (bsid > 10 || fscod == 3 || sizeCode >= 38)
        return {};
    static constexpr std::array<int, 19> kKbps{32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                               192, 224, 256, 320, 384, 448, 512, 576, 640};
    const int kbps = kKbps[std::size_t(sizeCode / 2)];
    const int words = fscod == 0   ? 2 * kbps
                      : fscod == 2 ? 3 * kbps
                                   : kbps * 1536000 / 44100 / 16 + (sizeCode & 1);
    return {words * 2, kRates[std::size_t(fscod)], 1536};
}

constexpr int kHeaderBytes = 10; // enough for every header above and for a tag's

Header headerAt(AVCodecID codec, const uint8_t* data, int available) {
    switch (codec) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return available >= 4 ? mpegAudioHeader(data) : Header{};
    case AV_CODEC_ID_AAC:
        return available >= 7 ? adtsHeader(data) : Header{};
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
        return available >= 6 ? ac3Header(data) : Header{};
    default:
        return {};
    }
}

int64_t syncSafe(const uint8_t* b) {
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80)
        return -1;
    return int64_t(b[0]) << 21 | int64_t(b[1]) << 14 | int64_t(b[2]) << 7 | int64_t(b[3]);
}

// The file's bytes, read through a window that moves with the walk.
class Bytes {
public:
    Bytes(AVIOContext* file, int64_t size) : file(file), size(size), buffer(size_t(1) << 16) {}

    // `count` bytes at `position`, or null beyond the end or when they cannot be read.
    const uint8_t* at(int64_t position, int count) {
        if (position < 0 || count <= 0 || count > int(buffer.size()) || position + count > size)
            return nullptr;
        if (position < from || position + count > from + int64_t(have)) {
            from = position;
            have = 0;
            if (avio_seek(file, position, SEEK_SET) < 0)
                return nullptr;
            const int wanted = int(std::min<int64_t>(int64_t(buffer.size()), size - position));
            const int got = avio_read(file, buffer.data(), wanted);
            have = size_t(std::max(got, 0));
            if (position + count > from + int64_t(have))
                return nullptr;
        }
        return buffer.data() + (position - from);
    }

    bool matches(int64_t position, const char* text) {
        const int length = int(std::strlen(text));
        const uint8_t* b = at(position, length);
        return b && std::memcmp(b, text, size_t(length)) == 0;
    }

private:
    AVIOContext* file;
    int64_t size;
    std::vector<uint8_t> buffer;
    int64_t from = 0;
    size_t have = 0;
};

// The length of a tag that starts at `position` with its header (ID3v2, APEv2), 0 when none does.
int64_t headedTagAt(Bytes& bytes, int64_t position) {
    if (bytes.matches(position, "ID3")) {
        const uint8_t* b = bytes.at(position, 10);
        const int64_t size = b && b[3] != 0xff && b[4] != 0xff ? syncSafe(b + 6) : -1;
        if (size >= 0)
            return 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    if (bytes.matches(position, "APETAGEX")) {
        const uint8_t* b = bytes.at(position, 32);
        if (b && (AV_RL32(b + 20) & (1u << 29)))
            return 32 + int64_t(AV_RL32(b + 12));
    }
    return 0;
}

// Where the tags that end the file (ID3v1, APEv2, Lyrics3, an ID3v2 with its footer) begin, in any order.
int64_t tagsAtEnd(Bytes& bytes, int64_t from, int64_t end) {
    for (;;) {
        if (end - from >= 128 && bytes.matches(end - 128, "TAG")) {
            end -= 128;
            continue;
        }
        if (end - from >= 32 && bytes.matches(end - 32, "APETAGEX")) {
            const uint8_t* b = bytes.at(end - 32, 32);
            const uint32_t flags = AV_RL32(b + 20);
            const int64_t size = int64_t(AV_RL32(b + 12)) + ((flags & (1u << 31)) ? 32 : 0);
            if (size >= 32 && size <= end - from) {
                end -= size;
                continue;
            }
        }
        if (end - from >= 15 && bytes.matches(end - 9, "LYRICS200")) {
            const uint8_t* b = bytes.at(end - 15, 6);
            int64_t size = 0;
            for (int i = 0; i < 6 && size >= 0; ++i)
                size = b[i] >= '0' && b[i] <= '9' ? size * 10 + (b[i] - '0') : -1;
            if (size >= 11 && size + 15 <= end - from && bytes.matches(end - 15 - size, "LYRICSBEGIN")) {
                end -= size + 15;
                continue;
            }
        }
        if (end - from >= 20 && bytes.matches(end - 9, "LYRICSEND")) {
            // The first version tells no size: its text is at most 5100 bytes.
            const int64_t low = std::max(from, end - 9 - 5100 - 11);
            const uint8_t* b = bytes.at(low, int(end - 9 - low));
            int64_t begin = -1;
            for (int64_t at = end - 20; b && at >= low && begin < 0; --at)
                if (std::memcmp(b + (at - low), "LYRICSBEGIN", 11) == 0)
                    begin = at;
            if (begin >= 0) {
                end = begin;
                continue;
            }
        }
        if (end - from >= 20 && bytes.matches(end - 10, "3DI")) {
            const uint8_t* b = bytes.at(end - 10, 10);
            const int64_t size = syncSafe(b + 6);
            if (size >= 0 && size + 20 <= end - from && bytes.matches(end - 20 - size, "ID3")) {
                end -= size + 20;
                continue;
            }
        }
        return end;
    }
}

// What the info frame an MP3 encoder writes first declares: how many frames follow, and the samples of
// priming before the sound and of padding after it.
struct Declared {
    int64_t frames = 0;
    int64_t priming = -1; // -1: not declared
    int64_t padding = 0;
};

std::optional<Declared> infoFrame(const uint8_t* b, int length) {
    const int version = (b[1] >> 3) & 3;
    const int layer = 4 - ((b[1] >> 1) & 3);
    const bool mono = (b[3] >> 6) == 3;
    if (layer != 3)
        return std::nullopt;
    const auto word = [b](int at) { return int64_t(AV_RB32(b + at)); };
    Declared declared;
    const int vbri = 4 + 32;
    if (vbri + 18 <= length && std::memcmp(b + vbri, "VBRI", 4) == 0) {
        declared.frames = word(vbri + 14);
        return declared;
    }
    const int tag = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (tag + 8 > length || (std::memcmp(b + tag, "Xing", 4) != 0 && std::memcmp(b + tag, "Info", 4) != 0))
        return std::nullopt;
    const int64_t flags = word(tag + 4);
    int at = tag + 8;
    if (flags & 1) {
        if (at + 4 > length)
            return declared;
        declared.frames = word(at);
        at += 4;
    }
    at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The encoder's name (9 bytes), then 12 bytes of its settings, then the priming and padding.
    if (at + 24 > length)
        return declared;
    if (std::memcmp(b + at, "LAME", 4) == 0 || std::memcmp(b + at, "Lavf", 4) == 0 ||
        std::memcmp(b + at, "Lavc", 4) == 0) {
        const int64_t delays = int64_t(AV_RB24(b + at + 21));
        declared.priming = delays >> 12;
        declared.padding = delays & 4095;
    }
    return declared;
}

// Frames of an MP3 decoder's delay on top of what the encoder declares.
constexpr int64_t kDecoderDelay = 529;
// A loss is timed by the frames this close on either side of it.
constexpr size_t kNeighbours = 32;

// A frame the walk found, and the bytes lost before it.
struct Found {
    RawAudioStream::Frame frame;
    Header header;
    int64_t lostBytes = 0;
};

struct Walk {
    std::vector<Found> found;
    int64_t lostAfter = 0; // bytes after the last frame
};

// Every frame of the stream, from after its leading tags to the tags that end the file. A frame is known by
// its header; one found after a loss (or first) must be followed by another, or by the end.
Walk walkFrames(Bytes& bytes, AVCodecID codec, int64_t size) {
    int64_t position = 0;
    while (const int64_t tag = headedTagAt(bytes, position))
        position += tag;
    const int64_t streamEnd = tagsAtEnd(bytes, position, size);
    Walk walk;
    int64_t lostBytes = 0;
    bool inStep = false; // the last frame ends here
    const auto headerHere = [&](int64_t at) {
        const int available = int(std::min<int64_t>(kHeaderBytes, streamEnd - at));
        const uint8_t* b = bytes.at(at, available);
        return b ? headerAt(codec, b, available) : Header{};
    };
    const auto alike = [](const Header& one, const Header& other) {
        return one.sampleRate == other.sampleRate && one.kind == other.kind;
    };
    while (position < streamEnd) {
        if (const int64_t tag = headedTagAt(bytes, position)) {
            position += tag;
            inStep = false;
            continue;
        }
        const Header header = headerHere(position);
        bool frame = header.length > 0 && position + header.length <= streamEnd &&
                     (walk.found.empty() || alike(header, walk.found[0].header));
        if (frame && !inStep) {
            const int64_t next = position + header.length;
            const Header following = next < streamEnd ? headerHere(next) : Header{};
            frame = next == streamEnd || headedTagAt(bytes, next) > 0 ||
                    (following.length > 0 && alike(following, header));
        }
        if (!frame) {
            const uint8_t* b = bytes.at(position, 1);
            if (!b)
                break;
            if (!walk.found.empty() || lostBytes > 0 || *b != 0) // zeros before the first frame are padding
                ++lostBytes;
            ++position;
            inStep = false;
            continue;
        }
        walk.found.push_back({{position, 0, header.length, header.samples, false}, header, lostBytes});
        lostBytes = 0;
        inStep = true;
        position += header.length;
    }
    walk.lostAfter = lostBytes + std::max<int64_t>(streamEnd - position, 0);
    return walk;
}

// A frame that belongs with the one before it goes into its packet; one whose frame was lost, with it.
std::vector<Found> intoPackets(Walk& walk) {
    std::vector<Found> packets;
    int64_t orphaned = 0;
    for (Found& each : walk.found) {
        if (each.header.joins && (packets.empty() || each.lostBytes > 0 || orphaned > 0)) {
            orphaned += each.lostBytes + each.frame.length;
            continue;
        }
        if (each.header.joins) {
            packets.back().frame.length += each.frame.length;
            continue;
        }
        each.lostBytes += orphaned;
        orphaned = 0;
        packets.push_back(each);
    }
    walk.lostAfter += orphaned;
    return packets;
}

// The samples lost before each packet, and (the last) after them all: by the frames beside each loss, or by
// the frames the file declares.
std::vector<int64_t> lossesOf(const std::vector<Found>& packets, int64_t lostAfter,
                              const Declared& declared) {
    const size_t count = packets.size();
    std::vector<int64_t> samplesBefore(count + 1, 0);
    std::vector<int64_t> bytesBefore(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        samplesBefore[i + 1] = samplesBefore[i] + packets[i].frame.samples;
        bytesBefore[i + 1] = bytesBefore[i] + packets[i].frame.length;
    }
    std::vector<double> estimate(count + 1, 0.0);
    for (size_t i = 0; i <= count; ++i) {
        const int64_t lostHere = i < count ? packets[i].lostBytes : lostAfter;
        if (lostHere <= 0)
            continue;
        const size_t from = i > kNeighbours ? i - kNeighbours : 0;
        const size_t to = std::min(count, i + kNeighbours);
        estimate[i] = double(lostHere) * double(samplesBefore[to] - samplesBefore[from]) /
                      double(std::max<int64_t>(bytesBefore[to] - bytesBefore[from], 1));
    }
    std::vector<int64_t> loss(count + 1, 0);
    if (declared.frames <= 0) {
        for (size_t i = 0; i <= count; ++i)
            loss[i] = std::llround(estimate[i]);
        return loss;
    }
    const int64_t missing =
        std::max<int64_t>(declared.frames * packets[0].frame.samples - samplesBefore[count], 0);
    double total = 0.0;
    for (double each : estimate)
        total += each;
    if (total <= 0.0) {
        loss[count] = missing; // cut out where nothing tells: counted at the end
        return loss;
    }
    double share = 0.0;
    int64_t given = 0;
    for (size_t i = 0; i <= count; ++i) {
        share += estimate[i];
        const int64_t upTo = std::llround(double(missing) * share / total);
        loss[i] = upTo - given;
        given = upTo;
    }
    return loss;
}

} // namespace

bool RawAudioStream::applies(const AVFormatContext* input) {
    static constexpr std::array<const char*, 4> kCounted{"mp3", "aac", "ac3", "eac3"};
    const char* name = input && input->iformat ? input->iformat->name : nullptr;
    for (const char* counted : kCounted)
        if (name && std::strcmp(name, counted) == 0)
            return true;
    return false;
}

std::optional<RawAudioStream> RawAudioStream::scan(AVIOContext* file, const AVStream* stream) {
    const int64_t size = file ? avio_size(file) : -1;
    if (!stream || size <= 0)
        return std::nullopt;
    const AVCodecID codec = stream->codecpar->codec_id;
    Bytes bytes(file, size);
    Walk walk = walkFrames(bytes, codec, size);
    Declared declared;
    const bool mpeg = codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3;
    if (mpeg && !walk.found.empty()) {
        const Found& first = walk.found.front();
        const uint8_t* b = bytes.at(first.frame.position, first.frame.length);
        if (const std::optional<Declared> info = b ? infoFrame(b, first.frame.length) : std::nullopt) {
            declared = *info; // the info frame holds no sound
            if (walk.found.size() > 1)
                walk.found[1].lostBytes += first.lostBytes;
            walk.found.erase(walk.found.begin());
        }
    }
    const std::vector<Found> packets = intoPackets(walk);
    if (packets.empty())
        return std::nullopt;
    const std::vector<int64_t> loss = lossesOf(packets, walk.lostAfter, declared);

    RawAudioStream raw;
    int64_t start = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        Frame frame = packets[i].frame;
        start += loss[i];
        frame.start = start;
        frame.afterLoss = loss[i] > 0;
        start += frame.samples;
        raw.frames.push_back(frame);
    }
    raw.end = start + loss.back();
    raw.file = file;
    raw.timeBase = stream->time_base;
    raw.rate = packets[0].header.sampleRate;
    if (declared.priming >= 0) {
        raw.skip = declared.priming + kDecoderDelay;
        if (declared.frames > 0)
            raw.discardFrom = declared.frames * packets[0].frame.samples - declared.padding + kDecoderDelay;
    }
    return raw;
}

int64_t RawAudioStream::ticksAt(int64_t sample) const {
    return av_rescale_q(sample, AVRational{1, rate}, timeBase);
}

double RawAudioStream::seconds() const {
    const int64_t played = (discardFrom > 0 ? std::min(end, discardFrom) : end) - skip;
    return double(std::max<int64_t>(played, 0)) / rate;
}

int64_t RawAudioStream::lostAtEnd() const {
    const Frame& last = frames.back();
    return ticksAt(end) - ticksAt(last.start + last.samples);
}

void RawAudioStream::seek(int64_t stamp) {
    const int64_t sample = av_rescale_q(stamp, timeBase, AVRational{1, rate});
    const auto after = std::upper_bound(frames.begin(), frames.end(), sample,
                                        [](int64_t at, const Frame& frame) { return at < frame.start; });
    nextFrame = after == frames.begin() ? 0 : size_t(after - frames.begin() - 1);
}

RawAudioStream::Read RawAudioStream::read(AVPacket* packet) {
    if (nextFrame >= frames.size())
        return Read::End;
    const Frame& frame = frames[nextFrame];
    if (av_new_packet(packet, frame.length) < 0)
        throw std::bad_alloc();
    if (avio_seek(file, frame.position, SEEK_SET) < 0 ||
        avio_read(file, packet->data, frame.length) != frame.length) {
        av_packet_unref(packet);
        return Read::Failed;
    }
    packet->pts = packet->dts = ticksAt(frame.start);
    packet->duration = ticksAt(frame.start + frame.samples) - packet->pts;
    packet->pos = frame.position;
    const int64_t priming = nextFrame == 0 ? skip : 0;
    const int64_t padding =
        discardFrom > 0 ? std::clamp<int64_t>(frame.start + frame.samples - discardFrom, 0, frame.samples)
                        : 0;
    if (priming > 0 || padding > 0) {
        uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
        if (!side)
            throw std::bad_alloc();
        AV_WL32(side, uint32_t(priming));
        AV_WL32(side + 4, uint32_t(padding));
    }
    ++nextFrame;
    return frame.afterLoss ? Read::AfterLoss : Read::Frame;
}

} // namespace platform::media::detail
