#include "platform/media/RawAudioStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>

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

// Whether the bytes start an MPEG audio frame of free format: a header whose bit rate is left to the decoder
// to find, so that no frame tells its own length.
bool freeFormatAt(const uint8_t* b) {
    const uint32_t h = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return (h & 0xffe00000u) == 0xffe00000u && ((h >> 19) & 3) != 1 && ((h >> 17) & 3) != 0 &&
           ((h >> 12) & 15) == 0 && ((h >> 10) & 3) != 3;
}

// The shortest and the longest frame that an MPEG audio frame of the header at `b` may be, its bit rate
// aside: what a count of such frames can take up.
std::pair<int64_t, int64_t> frameLengths(const uint8_t* b) {
    const std::array<uint8_t, 4> lowest{b[0], b[1], uint8_t((b[2] & 0x0d) | 0x10), b[3]};
    const std::array<uint8_t, 4> highest{b[0], b[1], uint8_t((b[2] & 0x0d) | 0xe2), b[3]};
    return {mpegAudioHeader(lowest.data()).length, mpegAudioHeader(highest.data()).length};
}

// The file's bytes, read through a window that moves with the walk.
class Bytes {
public:
    static constexpr int kWindow = 1 << 14;

    Bytes(AVIOContext* file, int64_t size) : file(file), size(size), buffer(size_t(kWindow)) {}

    int64_t length() const { return size; }

    // `count` bytes at `position`, or null beyond the end or when they cannot be read.
    const uint8_t* at(int64_t position, int count) {
        if (position < 0 || count <= 0 || count > kWindow || position + count > size)
            return nullptr;
        if (position < from || position + count > from + int64_t(have)) {
            from = position;
            have = 0;
            if (avio_seek(file, position, SEEK_SET) < 0)
                return nullptr;
            const int wanted = int(std::min<int64_t>(kWindow, size - position));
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

    // The first byte from `position` (before `limit`) that `wanted` marks; `limit` when none is, or when
    // the file cannot be read. Long stretches of zeros, as a loss or padding leaves, go eight at a time.
    int64_t next(int64_t position, int64_t limit, const std::array<bool, 256>& wanted) {
        while (position < limit) {
            const int count = int(std::min<int64_t>(kWindow, limit - position));
            const uint8_t* b = at(position, count);
            if (!b)
                return limit;
            int i = 0;
            while (i < count) {
                if (i + 8 <= count && (i & 7) == 0) {
                    uint64_t word;
                    std::memcpy(&word, b + i, 8);
                    if (word == 0) {
                        i += 8;
                        continue;
                    }
                }
                if (wanted[b[i]])
                    return position + i;
                ++i;
            }
            position += count;
        }
        return limit;
    }

    // Where the zeros that end [from, end) begin.
    int64_t zerosBefore(int64_t from, int64_t end) {
        while (end > from) {
            const int count = int(std::min<int64_t>(kWindow, end - from));
            const uint8_t* b = at(end - count, count);
            if (!b)
                return end;
            int i = count;
            while (i >= 8) {
                uint64_t word;
                std::memcpy(&word, b + i - 8, 8);
                if (word != 0)
                    break;
                i -= 8;
            }
            while (i > 0 && b[i - 1] == 0)
                --i;
            if (i > 0)
                return end - count + i;
            end -= count;
        }
        return end;
    }

    // The first byte from `position` that is not zero.
    int64_t pastZeros(int64_t position, int64_t limit) {
        static const std::array<bool, 256> nonZero = [] {
            std::array<bool, 256> table{};
            table.fill(true);
            table[0] = false;
            return table;
        }();
        return next(position, limit, nonZero);
    }

private:
    AVIOContext* file;
    int64_t size;
    std::vector<uint8_t> buffer;
    int64_t from = 0;
    size_t have = 0;
};

// The length of a tag that starts at `position` (ID3v2 or APEv2 by their headers, ID3v1 where a frame or
// the end follows it), 0 when none does.
int64_t tagAt(Bytes& bytes, int64_t position) {
    if (const uint8_t* b = bytes.at(position, 10); b && std::memcmp(b, "ID3", 3) == 0) {
        const int64_t size = b[3] != 0xff && b[4] != 0xff ? syncSafe(b + 6) : -1;
        if (size >= 0)
            return 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    if (const uint8_t* b = bytes.at(position, 32); b && std::memcmp(b, "APETAGEX", 8) == 0) {
        if (AV_RL32(b + 20) & (1u << 29))
            return 32 + int64_t(AV_RL32(b + 12));
    }
    if (bytes.matches(position, "TAG") && position + 128 <= bytes.length())
        return 128;
    return 0;
}

// Where the tags that end the file (ID3v1, APEv2, Lyrics3, an ID3v2 with its footer) begin, in any order.
int64_t tagsAtEnd(Bytes& bytes, int64_t from, int64_t end) {
    for (;;) {
        if (end - from >= 128 && bytes.matches(end - 128, "TAG")) {
            end -= 128;
            continue;
        }
        if (const uint8_t* b = end - from >= 32 ? bytes.at(end - 32, 32) : nullptr;
            b && std::memcmp(b, "APETAGEX", 8) == 0) {
            const uint32_t flags = AV_RL32(b + 20);
            const int64_t size = int64_t(AV_RL32(b + 12)) + ((flags & (1u << 31)) ? 32 : 0);
            if (size >= 32 && size <= end - from) {
                end -= size;
                continue;
            }
        }
        if (const uint8_t* b = end - from >= 15 ? bytes.at(end - 15, 15) : nullptr;
            b && std::memcmp(b + 6, "LYRICS200", 9) == 0) {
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
        if (const uint8_t* b = end - from >= 20 ? bytes.at(end - 10, 10) : nullptr;
            b && std::memcmp(b, "3DI", 3) == 0) {
            const int64_t size = syncSafe(b + 6);
            if (size >= 0 && size + 20 <= end - from && bytes.matches(end - 20 - size, "ID3")) {
                end -= size + 20;
                continue;
            }
        }
        return end;
    }
}

// What the info frame an MP3 encoder writes first declares: how many frames and bytes the stream holds,
// and the samples of priming before the sound and of padding after it.
struct Declared {
    int64_t frames = 0;
    int64_t bytes = 0;
    int64_t priming = -1; // -1: not declared
    int64_t padding = 0;
};

// The info frame's tag, where a layer III frame of `length` bytes holds one.
std::optional<int> infoTagAt(const uint8_t* b, int length) {
    const int version = (b[1] >> 3) & 3;
    const int layer = 4 - ((b[1] >> 1) & 3);
    const bool mono = (b[3] >> 6) == 3;
    if (layer != 3)
        return std::nullopt;
    const int vbri = 4 + 32;
    if (vbri + 18 <= length && std::memcmp(b + vbri, "VBRI", 4) == 0)
        return vbri;
    const int tag = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (tag + 8 <= length && (std::memcmp(b + tag, "Xing", 4) == 0 || std::memcmp(b + tag, "Info", 4) == 0))
        return tag;
    return std::nullopt;
}

Declared infoFrame(const uint8_t* b, int length, int tag) {
    const auto word = [b](int at) { return int64_t(AV_RB32(b + at)); };
    Declared declared;
    if (std::memcmp(b + tag, "VBRI", 4) == 0) {
        declared.bytes = word(tag + 10);
        declared.frames = word(tag + 14);
        return declared;
    }
    const int64_t flags = word(tag + 4);
    int at = tag + 8;
    for (int64_t* field : {&declared.frames, &declared.bytes}) {
        const int64_t bit = field == &declared.frames ? 1 : 2;
        if (!(flags & bit))
            continue;
        if (at + 4 > length)
            return declared;
        *field = word(at);
        at += 4;
    }
    at += (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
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

// Time is counted in units that a sample of every rate above fills a whole number of.
constexpr int64_t kUnits = 705600000;
constexpr int64_t unitsPerSample(int rate) {
    return kUnits / rate;
}
// Samples of an MP3 decoder's delay on top of the priming the encoder declares.
constexpr int64_t kDecoderDelay = 529;
// A loss is timed by the frames this close on either side of it.
constexpr int kNeighbours = 32;
// Packets a run holds at most: a seek finds its packet by reading at most this many headers.
constexpr int32_t kRunPackets = 32;
// Dependent frames an E-AC-3 frame has at most, one for each further substream of its program.
constexpr int kMostDependent = 7;
// Separate lost stretches past which a stream is no song but noise: the walk stops there.
constexpr size_t kMostLosses = 10000;

bool alike(const Header& one, const Header& other) {
    return one.sampleRate == other.sampleRate && one.kind == other.kind;
}

// A stretch of bytes lost before a run (or, the last, after every frame), and the frames beside it.
struct Loss {
    size_t run = 0;
    int64_t bytes = 0;
    int64_t besideBytes = 0;
    int64_t besideUnits = 0;
    int after = 0; // frames after it counted so far

    double estimate() const {
        return double(bytes) * double(besideUnits) / double(std::max<int64_t>(besideBytes, 1));
    }
};

// The walk over a stream's bytes: every frame, from after its leading tags to the tags or zeros that end the
// file, each known by its header and by where it lies.
class Walk {
public:
    Walk(Bytes& bytes, AVCodecID codec) : bytes(bytes), codec(codec) {
        const bool ac3 = codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_EAC3;
        wanted[ac3 ? 0x0b : 0xff] = true;
        for (char c : {'I', 'A', 'T'})
            wanted[uint8_t(c)] = true;
    }

    // Where the stream's bytes lie: after its leading tags and zeros, up to its end tags and the zeros
    // before them.
    // `reach`: how far from either end the zeros are looked through.
    void bounds(int64_t reach = std::numeric_limits<int64_t>::max()) {
        begin = 0;
        while (const int64_t tag = tagAt(bytes, begin))
            begin += tag;
        begin = bytes.pastZeros(begin, begin + std::min(reach, bytes.length() - begin));
        streamEnd = tagsAtEnd(bytes, begin, bytes.length());
        paddingFrom = bytes.zerosBefore(streamEnd - std::min(reach, streamEnd - begin), streamEnd);
    }

    Header headerAt(int64_t at) {
        const int available = int(std::min<int64_t>(kHeaderBytes, streamEnd - at));
        const uint8_t* b = available > 0 ? bytes.at(at, available) : nullptr;
        return b ? detail::headerAt(codec, b, available) : Header{};
    }

    // Whether a frame of `header` at `at` is one; `inStep`: a frame ends right before it, which a frame of
    // any kind may follow (a stream anew, files joined). Else, where a loss or a tag lies before it, what
    // follows it tells: a frame alike, a tag, or the end.
    bool isFrame(int64_t at, const Header& header, bool inStep) {
        if (header.length <= 0 || at + header.length > streamEnd)
            return false;
        const int64_t next = at + header.length;
        if (inStep || next >= paddingFrom || tagAt(bytes, next) > 0)
            return true;
        return alike(headerAt(next), header);
    }

    // The info frame a layer III frame at `at` is, if it is one.
    std::optional<Declared> infoAt(int64_t at, const Header& header) {
        const bool mpeg = codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3;
        const uint8_t* b = mpeg ? bytes.at(at, header.length) : nullptr;
        const std::optional<int> tag = b ? infoTagAt(b, header.length) : std::nullopt;
        if (!tag)
            return std::nullopt;
        return infoFrame(b, header.length, *tag);
    }

    // The first frame at or after `from`, before `limit`.
    int64_t firstFrame(int64_t from, int64_t limit, Header* found) {
        for (int64_t at = from; at < limit; at = bytes.next(at + 1, limit, wanted)) {
            const Header header = headerAt(at);
            if (isFrame(at, header, false)) {
                *found = header;
                return at;
            }
        }
        return -1;
    }

    void run(std::deque<RawAudioStream::Run>& runs) {
        int64_t position = begin;
        int64_t lostBytes = 0;
        bool inStep = false;
        bool open = false; // the last run takes the next frame when it is like its own
        int joined = 0;    // dependent frames in the last packet
        std::array<std::pair<int64_t, int64_t>, kNeighbours> recent{}; // bytes and units of the last frames
        size_t frames = 0;
        int64_t recentBytes = 0;
        int64_t recentUnits = 0;
        std::vector<size_t> counting; // losses still counting the frames after them
        while (position < paddingFrom && losses.size() <= kMostLosses) {
            if (const int64_t tag = tagAt(bytes, position)) {
                position += tag;
                inStep = open = false;
                continue;
            }
            const Header header = headerAt(position);
            if (!isFrame(position, header, inStep)) {
                const int64_t resync = bytes.next(position + 1, paddingFrom, wanted);
                lostBytes += resync - position;
                position = resync;
                inStep = open = false;
                continue;
            }
            if (std::optional<Declared> info = infoAt(position, header)) {
                // The info frame holds no sound; one that starts the stream tells about it.
                if (runs.empty() && lostBytes == 0)
                    declared = *info;
                position += header.length;
                inStep = true;
                open = false;
                continue;
            }
            // A dependent frame whose frame was lost, or one more than a program holds.
            if (header.joins && !(inStep && open && joined < kMostDependent)) {
                lostBytes += header.length;
                position += header.length;
                inStep = open = false;
                continue;
            }
            if (lostBytes > 0) {
                Loss loss{runs.size(), lostBytes, recentBytes, recentUnits};
                losses.push_back(loss);
                counting.push_back(losses.size() - 1);
                lostBytes = 0;
                open = false;
            }
            joined = header.joins ? joined + 1 : 0;
            const int64_t units = header.joins ? 0 : header.samples * unitsPerSample(header.sampleRate);
            if (header.joins) {
                runs.back().bytes += header.length;
            } else if (open && runs.back().packets < kRunPackets && runs.back().samples == header.samples &&
                       runs.back().rate == header.sampleRate) {
                runs.back().bytes += header.length;
                ++runs.back().packets;
            } else {
                const bool afterLoss = !losses.empty() && losses.back().run == runs.size();
                runs.push_back(
                    {position, 0, header.length, header.sampleRate, uint16_t(header.samples), 1, afterLoss});
            }
            auto& slot = recent[frames % kNeighbours];
            recentBytes += header.length - slot.first;
            recentUnits += units - slot.second;
            slot = {header.length, units};
            ++frames;
            for (size_t i = 0; i < counting.size();) {
                Loss& loss = losses[counting[i]];
                loss.besideBytes += header.length;
                loss.besideUnits += units;
                if (++loss.after >= kNeighbours) {
                    counting[i] = counting.back();
                    counting.pop_back();
                } else {
                    ++i;
                }
            }
            position += header.length;
            inStep = open = true;
        }
        lostBytes += std::max<int64_t>(paddingFrom - position, 0);
        if (lostBytes > 0 && !runs.empty())
            losses.push_back({runs.size(), lostBytes, recentBytes, recentUnits});
    }

    Bytes& bytes;
    AVCodecID codec;
    std::array<bool, 256> wanted{};
    int64_t begin = 0;
    int64_t streamEnd = 0;
    int64_t paddingFrom = 0;
    Declared declared;
    std::vector<Loss> losses;
};

} // namespace

bool RawAudioStream::applies(const AVFormatContext* input) {
    return input && isRawSound(input->iformat);
}

bool RawAudioStream::startsFreeFormat(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    if (size >= 10 && std::memcmp(bytes, "ID3", 3) == 0 && syncSafe(bytes + 6) >= 0)
        at = size_t(10 + syncSafe(bytes + 6) + ((bytes[5] & 0x10) ? 10 : 0));
    while (at < size && bytes[at] == 0)
        ++at;
    return at + 4 <= size && freeFormatAt(bytes + at);
}

RawAudioStream::Glance RawAudioStream::glance(AVIOContext* file, const AVStream* stream) {
    const int64_t size = file ? avio_size(file) : -1;
    Glance glance;
    if (!stream || size <= 0)
        return glance;
    Bytes bytes(file, size);
    Walk walk(bytes, stream->codecpar->codec_id);
    // Zeros that pad either end are left out as far as a look at the ends finds them.
    constexpr int64_t kLookedAt = 1 << 18;
    walk.bounds(kLookedAt);
    walk.streamEnd = walk.paddingFrom;
    Header header;
    int64_t at = walk.firstFrame(walk.begin, std::min(walk.streamEnd, walk.begin + kLookedAt), &header);
    if (at < 0) {
        const uint8_t* b = bytes.at(walk.begin, 4);
        glance.freeFormat = b && freeFormatAt(b);
        return glance;
    }
    const int64_t streamBytes = walk.streamEnd - at;
    const int64_t upr = unitsPerSample(header.sampleRate);
    if (const std::optional<Declared> info = walk.infoAt(at, header)) {
        // A count is taken where the stream's bytes can hold that many frames and are the bytes it declares:
        // neither joined to another nor cut.
        const uint8_t* b = bytes.at(at, 4);
        const auto [shortest, longest] = b ? frameLengths(b) : std::pair<int64_t, int64_t>{0, 0};
        const bool whole = info->frames > 0 && info->frames <= streamBytes / std::max<int64_t>(shortest, 1) &&
                           info->frames * longest >= streamBytes &&
                           std::abs(info->bytes - streamBytes) <= std::max<int64_t>(streamBytes / 50, 4096);
        if (whole) {
            const int64_t trimmed = info->priming >= 0 ? info->priming + info->padding : 0;
            glance.seconds =
                double(std::max<int64_t>(info->frames * header.samples - trimmed, 0)) / header.sampleRate;
            return glance;
        }
        at += header.length;
        header = walk.headerAt(at);
    }
    // Else by the bytes of the frames it starts with.
    int64_t frameBytes = 0;
    int64_t units = 0;
    for (int i = 0; i < 2 * kNeighbours && header.length > 0 && at + header.length <= walk.streamEnd; ++i) {
        frameBytes += header.length;
        units += header.joins ? 0 : header.samples * upr;
        at += header.length;
        header = walk.headerAt(at);
    }
    glance.seconds = double(streamBytes) * double(units) / double(std::max<int64_t>(frameBytes, 1)) / kUnits;
    return glance;
}

std::optional<RawAudioStream> RawAudioStream::scan(AVIOContext* file, const AVStream* stream) {
    const int64_t size = file ? avio_size(file) : -1;
    if (!stream || size <= 0)
        return std::nullopt;
    Bytes bytes(file, size);
    RawAudioStream raw;
    Walk walk(bytes, stream->codecpar->codec_id);
    walk.bounds();
    walk.run(raw.runs);
    if (raw.runs.empty())
        return std::nullopt;
    raw.rewind();
    raw.hopeless = walk.losses.size() > kMostLosses;

    // The frames the info frame declares count only where losses seen can explain the frames lacking.
    const Run& head = raw.runs.front();
    const int64_t upr = unitsPerSample(head.rate);
    int64_t packets = 0;
    for (const Run& each : raw.runs)
        packets += each.packets;
    const Declared& declared = walk.declared;
    const int64_t lacking = declared.frames - packets;
    const bool counted =
        declared.frames > 0 && lacking >= 0 && lacking <= packets && (lacking == 0 || !walk.losses.empty());
    std::vector<int64_t> losses(walk.losses.size());
    double total = 0.0;
    for (const Loss& loss : walk.losses)
        total += loss.estimate();
    double share = 0.0;
    int64_t given = 0;
    for (size_t i = 0; i < losses.size(); ++i) {
        const double estimate = walk.losses[i].estimate();
        if (!counted) {
            losses[i] = std::llround(estimate);
            continue;
        }
        share += total > 0.0 ? estimate : 1.0;
        const int64_t upTo = std::llround(double(lacking * head.samples * upr) * share /
                                          (total > 0.0 ? total : double(losses.size())));
        losses[i] = upTo - given;
        given = upTo;
    }
    int64_t start = 0;
    size_t next = 0;
    for (size_t i = 0; i < raw.runs.size(); ++i) {
        for (; next < losses.size() && walk.losses[next].run == i; ++next) {
            start += losses[next];
            raw.lost += losses[next];
        }
        raw.runs[i].start = start;
        start += raw.unitsOf(raw.runs[i]);
    }
    for (; next < losses.size(); ++next) {
        start += losses[next];
        raw.lost += losses[next];
    }
    raw.end = start;
    raw.file = file;
    raw.codec = stream->codecpar->codec_id;
    raw.timeBase = stream->time_base;
    raw.origin = firstStamp(stream);
    if (declared.priming >= 0) {
        raw.skipSamples = int(declared.priming + kDecoderDelay);
        raw.skip = raw.skipSamples * upr;
        if (counted)
            raw.discardFrom = (declared.frames * head.samples - declared.padding + kDecoderDelay) * upr;
    }
    return raw;
}

int64_t RawAudioStream::ticksAt(int64_t units) const {
    return origin + av_rescale_q(units - skip, AVRational{1, int(kUnits)}, timeBase);
}

int64_t RawAudioStream::unitsOf(const Run& run) const {
    return int64_t(run.packets) * run.samples * unitsPerSample(run.rate);
}

double RawAudioStream::seconds() const {
    const int64_t played = (discardFrom > 0 ? std::min(end, discardFrom) : end) - skip;
    return double(std::max<int64_t>(played, 0)) / kUnits;
}

double RawAudioStream::soundSeconds() const {
    return double(std::max<int64_t>(end - lost - skip, 0)) / kUnits;
}

int64_t RawAudioStream::lostAtEnd() const {
    const Run& last = runs.back();
    return ticksAt(end) - ticksAt(last.start + unitsOf(last));
}

void RawAudioStream::seek(int64_t stamp) {
    const int64_t units = av_rescale_q(stamp - origin, timeBase, AVRational{1, int(kUnits)}) + skip;
    const auto after = std::upper_bound(runs.begin(), runs.end(), units,
                                        [](int64_t at, const Run& each) { return at < each.start; });
    run = after == runs.begin() ? 0 : size_t(after - runs.begin() - 1);
    const Run& here = runs[run];
    const int64_t packetUnits = int64_t(here.samples) * unitsPerSample(here.rate);
    const auto target = int32_t(std::clamp<int64_t>((units - here.start) / packetUnits, 0, here.packets - 1));
    // The packet's byte, from the headers before it in its run.
    packet = 0;
    position = here.position;
    std::array<uint8_t, kHeaderBytes> b{};
    while (packet < target) {
        if (avio_seek(file, position, SEEK_SET) < 0 ||
            avio_read(file, b.data(), kHeaderBytes) != kHeaderBytes)
            break;
        const Header header = headerAt(codec, b.data(), kHeaderBytes);
        if (header.length <= 0)
            break;
        position += header.length;
        if (!header.joins)
            ++packet;
    }
    if (packet < target) { // the file changed: the read says so
        packet = 0;
        position = here.position;
    }
}

void RawAudioStream::rewind() {
    run = 0;
    packet = 0;
    position = runs.front().position;
}

RawAudioStream::Read RawAudioStream::read(AVPacket* out) {
    if (run >= runs.size())
        return Read::End;
    const Run& here = runs[run];
    const int64_t runEnd = here.position + here.bytes;
    // The packet: its frame, and (E-AC-3) the dependent frames after it.
    int length = 0;
    std::array<uint8_t, kHeaderBytes> b{};
    while (position + length < runEnd) {
        const int64_t at = position + length;
        const int available = int(std::min<int64_t>(kHeaderBytes, runEnd - at));
        if (avio_seek(file, at, SEEK_SET) < 0 || avio_read(file, b.data(), available) != available)
            return Read::Failed;
        const Header header = headerAt(codec, b.data(), available);
        if (length > 0 && !header.joins)
            break;
        const bool fits = header.length > 0 && at + header.length <= runEnd &&
                          (length > 0 || (header.samples == here.samples && header.sampleRate == here.rate));
        if (!fits)
            return Read::Failed;
        length += header.length;
    }
    if (length <= 0)
        return Read::Failed;
    if (av_new_packet(out, length) < 0)
        return Read::Failed;
    if (avio_seek(file, position, SEEK_SET) < 0 || avio_read(file, out->data, length) != length) {
        av_packet_unref(out);
        return Read::Failed;
    }
    const int64_t upr = unitsPerSample(here.rate);
    const int64_t start = here.start + int64_t(packet) * here.samples * upr;
    const int64_t units = int64_t(here.samples) * upr;
    out->pts = out->dts = ticksAt(start);
    out->duration = ticksAt(start + units) - out->pts;
    out->pos = position;
    // The priming goes with the stream's first packet, which the decoder skips it from, however many
    // frames it spans.
    const int64_t priming = run == 0 && packet == 0 ? std::max<int64_t>(skip - start, 0) / upr : 0;
    const int64_t padding =
        discardFrom > 0 ? std::clamp<int64_t>(start + units - discardFrom, 0, units) / upr : 0;
    if (priming > 0 || padding > 0) {
        uint8_t* side = av_packet_new_side_data(out, AV_PKT_DATA_SKIP_SAMPLES, 10);
        if (!side) {
            av_packet_unref(out);
            return Read::Failed;
        }
        AV_WL32(side, uint32_t(priming));
        AV_WL32(side + 4, uint32_t(padding));
    }
    const bool afterLoss = packet == 0 && here.afterLoss;
    position += length;
    if (++packet >= here.packets) {
        ++run;
        packet = 0;
        position = run < runs.size() ? runs[run].position : 0;
    }
    return afterLoss ? Read::AfterLoss : Read::Frame;
}

} // namespace platform::media::detail
