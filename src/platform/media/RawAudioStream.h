#pragma once

// Part of the media classes' plumbing over the FFmpeg libraries; not part of the public interface.

#include "platform/media/LibavSupport.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::media::detail {

// A raw stream of MP3 (MPEG audio), ADTS AAC or (E-)AC-3 frames, read frame by frame from its own bytes
// rather than through its demuxer. That demuxer stamps each packet by counting the frames before it, so a
// stretch it resyncs over leaves no mark in the stamps and all that follows would play early. Here the whole
// stream is walked once on opening: from the first byte after its leading tags to the tags at its end (known
// by their headers or footers, neither timed nor lost), each frame known by its header and its neighbour,
// every other byte a loss. A loss is timed by the frames beside it; where the file declares its frame count
// (the encoder's info frame), the frames found are held against it instead, so that frames cut out count as
// lost and bytes put in count as nothing.
class RawAudioStream {
public:
    // Whether the input is such a stream.
    static bool applies(const AVFormatContext* input);
    // The walk of `stream`, read by `file`; none when no frame is found.
    static std::optional<RawAudioStream> scan(AVIOContext* file, const AVStream* stream);

    // The seconds the stream plays, its losses included, the priming and padding it declares left out.
    double seconds() const;
    // The stream's ticks it lost after its last frame.
    int64_t lostAtEnd() const;

    // The next packet is the last that starts at or before `stamp` (in the stream's ticks).
    void seek(int64_t stamp);
    enum class Read {
        Frame,     // a packet of one frame (E-AC-3: of one frame and its dependent frames)
        AfterLoss, // the same, after a stretch the stream lost: its stamp lies where that stretch ends
        End,
        Failed, // the file could not be read
    };
    // The next packet, stamped in the stream's ticks.
    Read read(AVPacket* packet);

    struct Frame {
        int64_t position = 0;
        int64_t start = 0; // in samples of the stream's rate, from the stream's first, losses included
        int length = 0;
        int samples = 0;
        bool afterLoss = false;
    };

private:
    int64_t ticksAt(int64_t sample) const;

    AVIOContext* file = nullptr;
    AVRational timeBase{1, 1};
    int rate = 0;
    std::vector<Frame> frames;
    size_t nextFrame = 0;
    int64_t end = 0;         // in samples, the loss after the last frame included
    int64_t skip = 0;        // priming the encoder declares, in samples, decoder delay included
    int64_t discardFrom = 0; // the first sample of padding the encoder declares at the end (0: none)
};

} // namespace platform::media::detail
