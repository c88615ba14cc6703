/*
 * Mixes a composition's tracks into interleaved stereo floats one window of frames at a time.
 * render() zeroes the output. For each track, renderTrack() reads every segment's overlap with the
 * window into trackBuffer, and addTrack() scales it by the track's volumes and adds it to the
 * output. The sum is then clamped. Readers are kept in cursors, keyed by track and segment index,
 * from one window to the next, and dropFinishedSources() closes those whose segments end by the
 * window's end. The first failing read stops the render and records the message, the path and the
 * lost seconds.
 */
#include "platform/media/AudioRenderer.h"

#include "platform/media/AudioReader.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <limits>
#include <map>

namespace platform::media {

namespace {

// A source kept open between windows, and where its next read would continue.
struct SourceCursor {
    std::unique_ptr<AudioReader> reader;
    // -1 until the first read; afterwards, the source frame just past the last request, so a
    // request that starts there needs no seek.
    int64_t nextSourceFrame = -1;
};

using SegmentKey = std::pair<size_t, size_t>; // track index, segment index

} // namespace

struct AudioRenderer::Impl {
    int rate = kSampleRate;
    Composition composition;
    AudioMix mix;
    QString error;
    QString failedPath;
    double failedSpoilt = 0.0;
    bool sourcesMustSound = false;
    // Keyed by (track index, segment index); an entry appears on the first read of a segment and
    // holds at most one reader for it.
    std::map<SegmentKey, SourceCursor> cursors;
    // Both buffers only grow: render() sizes them to the largest window asked for so far.
    std::vector<float> trackBuffer;
    std::vector<float> volumes;

    // Reads count frames of a segment's source from sourceFrame into out; past the sound's end stays silent.
    bool readSource(const SegmentKey& key, const CompositionSegment& segment, int64_t sourceFrame, int count,
                    float* out) {
        // operator[] makes an empty cursor on the first touch, which the branch below fills with a
        // newly opened reader.
        SourceCursor& cursor = cursors[key];
        // A reader already at its end that is asked for a frame at or past where it stopped has
        // nothing to give, so out keeps the silence renderTrack wrote there.
        if (cursor.reader && cursor.reader->atEnd() && sourceFrame >= cursor.reader->position()) {
            if (endedShort(segment, cursor.reader->position()))
                return fail(segment, QStringLiteral("it ends before its length"));
            cursor.nextSourceFrame = sourceFrame + count;
            return true;
        }
        const MediaTime start(sourceFrame, rate);
        // Only a first open at the segment's own start can prove that a source holds no sound; a
        // later open or a seek starts mid-source.
        const bool fromSegmentStart = !cursor.reader && sourceFrame == frameOf(segment.source.start);
        if (!cursor.reader) {
            cursor.reader = std::make_unique<AudioReader>(AudioReader::OutputFormat{rate, kChannels});
            // The allowance is fixed when the reader opens, so setSourcesMustSound() reaches only
            // readers opened after it.
            cursor.reader->setMostSpoiltSeconds(sourcesMustSound ? kMostSpoiltSeconds : 0.0);
            if (!cursor.reader->open(segment.sourcePath, start))
                return fail(segment, cursor.reader->errorString());
        } else if (cursor.nextSourceFrame != sourceFrame && !cursor.reader->seek(start)) {
            return fail(segment, cursor.reader->errorString());
        }
        int done = 0;
        while (done < count) {
            // Frames are interleaved, so frame `done` starts kChannels * done floats into out.
            const int got = cursor.reader->read(out + static_cast<size_t>(done) * kChannels, count - done);
            if (got < 0)
                return fail(segment, cursor.reader->errorString(), spoiltOf(*cursor.reader));
            if (got == 0 && done == 0 && fromSegmentStart && sourcesMustSound)
                return fail(segment, QStringLiteral("it holds no sound"));
            // When the source runs dry and is not clearly short, the loop stops, and the rest of
            // the request stays silent.
            if (got == 0 && endedShort(segment, sourceFrame + done))
                return fail(segment, QStringLiteral("it ends before its length"));
            if (got == 0)
                break;
            done += got;
        }
        // Set to the full request even when fewer frames came, so the next contiguous window does
        // not seek.
        cursor.nextSourceFrame = sourceFrame + count;
        return true;
    }

    // What a reader that failed lost: 0 when its file is gone or unreadable rather than damaged. A damaged
    // file that did not fail over the seconds it may lose failed on packets refused one after another, a
    // stretch the reader has not measured.
    double spoiltOf(const AudioReader& reader) const {
        if (!reader.isDamaged())
            return 0.0;
        const double counted = reader.spoiltSeconds();
        // For example, a damaged reader with 0.8 counted seconds under sourcesMustSound reports
        // 0.8, but with 0.2 counted it failed some other way and reports infinity.
        return sourcesMustSound && counted > kMostSpoiltSeconds ? counted
                                                                : std::numeric_limits<double>::infinity();
    }

    // A source that ends at output frame `reached`, clearly before the extent its segment was laid for: its
    // file was cut or replaced by a shorter one since.
    bool endedShort(const CompositionSegment& segment, int64_t reached) const {
        // Seconds actually read from the segment's source start: reaching frame 441000 at 44100 Hz
        // with a source start of 2 s gives 8 s, which is then set against the source duration.
        const double read = double(reached) / double(rate) - segment.source.start.seconds();
        return sourcesMustSound && isClearlyShorter(read, segment.source.duration.seconds());
    }

    // Returns false so that each caller can `return fail(...)`. Each failure overwrites the
    // previous one.
    bool fail(const CompositionSegment& segment, const QString& reason, double spoilt = 0.0) {
        error = QStringLiteral("Cannot mix the sound of \"%1\": %2").arg(segment.sourcePath, reason);
        failedPath = segment.sourcePath;
        failedSpoilt = spoilt;
        return false;
    }

    // Mixes one track's segments over the window into trackBuffer; false on a read failure.
    bool renderTrack(size_t trackIndex, int64_t first, int count, bool& audible) {
        const CompositionTrack& track = composition.tracks()[trackIndex];
        // Only the window's share is cleared, because the buffer may be larger from an earlier,
        // longer window.
        std::fill_n(trackBuffer.begin(), static_cast<size_t>(count) * kChannels, 0.0f);
        audible = false;
        const auto& segments = track.segments();
        for (size_t i = 0; i < segments.size(); ++i) {
            const CompositionSegment& segment = segments[i];
            if (segment.isEmptyRange())
                continue;
            const int64_t segmentStart = frameOf(segment.target.start);
            // The segment's target range is clipped to the window. For example, target [1000,
            // 5000) in a window starting at 4000 with 2048 frames gives from 4000, to 5000: 1000
            // frames read from the source's start frame + 3000, written at window offset 0.
            const int64_t from = std::max(segmentStart, first);
            const int64_t to = std::min(frameOf(segment.target.end()), first + count);
            if (from >= to)
                continue;
            const int64_t sourceFrame = frameOf(segment.source.start) + (from - segmentStart);
            float* out = trackBuffer.data() + static_cast<size_t>(from - first) * kChannels;
            if (!readSource({trackIndex, i}, segment, sourceFrame, static_cast<int>(to - from), out))
                return false;
            // Set once any segment overlaps, so a track with nothing in the window is never added.
            audible = true;
        }
        return true;
    }

    void addTrack(const CompositionTrack& track, int64_t first, int count, float* out) {
        // With no mix parameters for the track, every frame gets gain 1.
        const MixInputParameters* parameters = mix.parametersForTrack(track.trackID());
        if (parameters)
            parameters->fillVolumes(first, count, rate, volumes.data());
        else
            std::fill_n(volumes.begin(), count, 1.0f);
        // One volume per frame scales both channels alike before the track is summed in.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < kChannels; ++c)
                out[i * kChannels + c] +=
                    trackBuffer[static_cast<size_t>(i * kChannels + c)] * volumes[static_cast<size_t>(i)];
    }

    // Sources whose segments end before the next window are closed.
    void dropFinishedSources(int64_t windowEnd) {
        // Erasing a cursor destroys its reader. A later render that reaches the segment again
        // opens a new one through cursors[key].
        std::erase_if(cursors, [&](const auto& entry) {
            const CompositionSegment& segment =
                composition.tracks()[entry.first.first].segments()[entry.first.second];
            return frameOf(segment.target.end()) <= windowEnd;
        });
    }

    int64_t frameOf(const MediaTime& time) const {
        // An invalid time counts as frame 0.
        return time.isValid() ? time.convertScale(rate).value : 0;
    }
};

AudioRenderer::AudioRenderer(Composition composition, AudioMix mix, int sampleRate)
    : d(std::make_unique<Impl>()) {
    // The constructor moves the composition and mix into Impl, so later changes by the caller do
    // not reach the renderer.
    if (sampleRate >= 1 && sampleRate <= 384000)
        d->rate = sampleRate;
    d->composition = std::move(composition);
    d->mix = std::move(mix);
}

AudioRenderer::~AudioRenderer() = default;

MediaTime AudioRenderer::duration() const {
    return d->composition.duration();
}

int AudioRenderer::sampleRate() const {
    return d->rate;
}

int64_t AudioRenderer::frameCount() const {
    // Uses the renderer's rate, unlike frameAt(), which always uses 44.1 kHz.
    return d->frameOf(duration());
}

int64_t AudioRenderer::frameAt(const MediaTime& time) {
    return time.isValid() ? time.convertScale(kSampleRate).value : 0;
}

bool AudioRenderer::render(int64_t firstFrame, int count, float* interleaved) {
    if (count <= 0)
        return true;
    const size_t samples = static_cast<size_t>(count) * kChannels;
    // The output starts as silence because tracks are added into it.
    std::fill_n(interleaved, samples, 0.0f);
    d->trackBuffer.resize(std::max(d->trackBuffer.size(), samples));
    d->volumes.resize(std::max(d->volumes.size(), static_cast<size_t>(count)));
    for (size_t t = 0; t < d->composition.tracks().size(); ++t) {
        bool audible = false;
        // A failed track leaves the output partly mixed. The error fields tell which source
        // failed.
        if (!d->renderTrack(t, firstFrame, count, audible))
            return false;
        if (audible)
            d->addTrack(d->composition.tracks()[t], firstFrame, count, interleaved);
    }
    // Clamping happens after all tracks are summed, so two tracks at 0.7 give 1.0, not 1.4.
    for (size_t i = 0; i < samples; ++i)
        interleaved[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
    // Runs only after a whole successful window; a failure keeps every reader open.
    d->dropFinishedSources(firstFrame + count);
    return true;
}

bool AudioRenderer::render(const TimeRange& range, std::vector<float>& interleaved) {
    const int64_t first = d->frameOf(range.start);
    // An invalid range gives a count of 0 and so an empty vector with success.
    const int64_t count = range.isValid() ? d->frameOf(range.end()) - first : 0;
    interleaved.assign(static_cast<size_t>(std::max<int64_t>(count, 0)) * kChannels, 0.0f);
    return count <= 0 || render(first, static_cast<int>(count), interleaved.data());
}

QString AudioRenderer::errorString() const {
    return d->error;
}

QString AudioRenderer::failedSourcePath() const {
    return d->failedPath;
}

double AudioRenderer::failedSourceSpoilt() const {
    return d->failedSpoilt;
}

void AudioRenderer::setSourcesMustSound(bool value) {
    d->sourcesMustSound = value;
}

} // namespace platform::media
