#pragma once

// Part of the media classes' plumbing over the FFmpeg libraries; not part of the public interface.

#include "platform/media/LibavSupport.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace platform::media::detail {

// A raw stream of MP3 (MPEG audio), ADTS AAC or (E-)AC-3 frames, read frame by frame from its own bytes
// rather than through its demuxer. That demuxer stamps each packet by counting the frames before it, so a
// stretch it resyncs over leaves no mark in the stamps and all that follows would play early. Here the whole
// stream is walked once on opening: from the first byte after its leading tags to the tags at its end (known
// by their headers or footers, neither timed nor lost) or the zeros that pad it, each frame known by its
// header and by what follows it (a frame, a tag or the end), every other byte a loss. A loss is timed by the
// frames beside it; where the encoder's info frame declares a frame count that the losses seen can explain,
// the frames the stream lacks are shared among those losses instead, so that bytes put in cost nothing. A
// count that nothing seen explains (files joined end to end, a cut on a frame's edge) is an edit, not damage,
// and is ignored. A change of rate or kind between whole frames starts a stream anew, as players take it.
class RawAudioStream {
public:
    // Whether the input is such a stream.
    static bool applies(const AVFormatContext* input);
    // The walk of `stream`, read by `file`; none when no frame is found.
    static std::optional<RawAudioStream> scan(AVIOContext* file, const AVStream* stream);

    // What the file's start and its end tags tell of the stream without walking it.
    struct Glance {
        double seconds = -1.0;   // the length estimated (negative: no frame found at the start)
        bool freeFormat = false; // MPEG audio frames of free format, whose length no header tells
    };
    static Glance glance(AVIOContext* file, const AVStream* stream);
    // Whether a file's first bytes (an ID3v2 tag and zeros aside) are a free-format MPEG audio frame.
    static bool startsFreeFormat(const uint8_t* bytes, size_t size);

    // The seconds the stream plays, its losses included, the priming and padding it declares left out.
    double seconds() const;
    // The seconds its frames hold, its losses left out.
    double soundSeconds() const;
    // The stream's ticks it lost after its last frame.
    int64_t lostAtEnd() const;
    // Whether it lost so many separate stretches that the walk stopped counting: it cannot be played.
    bool beyondRepair() const { return hopeless; }
    // The memory the walk keeps.
    size_t indexBytes() const { return runs.size() * sizeof(Run); }

    // The next packet is the last that starts at or before `stamp` (in the stream's ticks).
    void seek(int64_t stamp);
    // The next packet is the first.
    void rewind();
    enum class Read {
        Frame,     // a packet of one frame (E-AC-3: of one frame and its dependent frames)
        AfterLoss, // the same, after a stretch the stream lost: its stamp lies where that stretch ends
        End,
        Failed, // the file could not be read, or no longer holds the frames the walk found
    };
    // The next packet, stamped in the stream's ticks.
    Read read(AVPacket* packet);

    // Frames in step with one another, each packet of the same samples at the same rate: the walk keeps
    // where each such run starts, and finds the frames within it by their headers when they are read.
    struct Run {
        int64_t position = 0; // of its first frame
        int64_t start = 0;    // in the walk's time units, from the stream's first sample, losses included
        int32_t bytes = 0;
        int32_t rate = 0;
        uint16_t samples = 0; // a packet's
        uint8_t packets = 0;
        bool afterLoss = false;
    };

private:
    int64_t ticksAt(int64_t units) const;
    int64_t unitsOf(const Run& run) const;

    AVIOContext* file = nullptr;
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVRational timeBase{1, 1};
    int64_t origin = 0; // the stream's ticks of the first sample heard
    // Grown a block at a time, never copied: the walk holds no more than it keeps.
    std::deque<Run> runs;
    int64_t end = 0;         // in time units, the loss after the last frame included
    int64_t lost = 0;        // in time units, every loss
    int64_t skip = 0;        // priming the encoder declares, decoder delay included, in time units
    int64_t discardFrom = 0; // the first unit of padding the encoder declares at the end (0: none)
    int skipSamples = 0;     // the same priming in samples of the first frame's rate
    bool hopeless = false;
    // Where the next read is: a run, the packet within it and that packet's byte.
    size_t run = 0;
    int32_t packet = 0;
    int64_t position = 0;
};

} // namespace platform::media::detail
