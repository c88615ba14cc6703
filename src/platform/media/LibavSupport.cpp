/*
 * Opens media files for the FFmpeg libraries only through descriptors of ours and wraps the
 * libraries' allocations in owning pointers. A FileSource pairs a descriptor with its own read
 * position and an AVIOContext that reads through pread. openInputOn() attaches it to a new format
 * context whose nested opens are refused, and hands it to the context's opaque pointer, which
 * InputCloser takes back when the input is closed. Decoding then runs as openDecoder() on a stream
 * followed by repeated feedDecoder() steps, which count packets refused in a row. The remaining
 * functions turn container timestamps into seconds from a clip's time 0 and read a stream's
 * rotation.
 */
#include "platform/media/LibavSupport.h"

#include "platform/foundation/FileUtils.h"
#include "platform/foundation/UniqueFd.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/display.h>
}

namespace platform::media::detail {

namespace {
// A stream counts as broken on the 65th refused packet in a row, since the check is badPackets >
// 64.
constexpr int kMaxConsecutiveBadPackets = 64;
constexpr int kReadBufferSize = 1 << 16;

// The one file an input reads, through a descriptor of ours. It reads at a place of its own, so that it may
// share its open file with others (a duplicate of a caller's descriptor shares the offset).
struct FileSource {
    UniqueFd fd;
    // A byte offset of our own, passed to pread, so a descriptor that shares its file offset with
    // the caller's is never moved and never moved by them.
    int64_t position = 0;
    AVIOContext* io = nullptr;

    // libavformat may replace the context's buffer, so the one the context holds now is freed, not
    // the one allocated in makeSource().
    ~FileSource() {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Retries a read interrupted by a signal and advances position by the bytes read. Zero bytes
    // means end of file, which libavformat expects as AVERROR_EOF.
    static int read(void* opaque, uint8_t* buffer, int size) {
        auto* source = static_cast<FileSource*>(opaque);
        ssize_t got;
        do
            got = ::pread(source->fd.get(), buffer, std::size_t(size), off_t(source->position));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        source->position += got;
        return got == 0 ? AVERROR_EOF : int(got);
    }

    // AVSEEK_SIZE asks for the file's size from fstat and leaves the position alone; AVSEEK_FORCE
    // is masked off. For example, at position 1000, SEEK_CUR with -200 gives 800. A target past
    // the end is accepted, and the next read then reports AVERROR_EOF.
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* source = static_cast<FileSource*>(opaque);
        const auto size = [source]() -> int64_t {
            struct stat st {};
            return ::fstat(source->fd.get(), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        };
        if (whence & AVSEEK_SIZE)
            return size();
        int64_t to = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            to += source->position;
            break;
        case SEEK_END: {
            const int64_t end = size();
            if (end < 0)
                return end;
            to += end;
            break;
        }
        default:
            return AVERROR(EINVAL);
        }
        // Only a negative target is refused; the new position is returned, as libavformat expects.
        if (to < 0)
            return AVERROR(EINVAL);
        return source->position = to;
    }
};

// A clip or a song is one file: a playlist or a reference inside it opens nothing more.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    // Installed as the format context's io_open, so any other resource a demuxer asks for fails
    // with EPERM.
    return AVERROR(EPERM);
}

// A source reading the descriptor, which it owns.
std::unique_ptr<FileSource> makeSource(UniqueFd fd) {
    auto source = std::make_unique<FileSource>();
    source->fd = std::move(fd);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferSize));
    // Write flag 0 and no write callback: the context only reads and seeks.
    source->io = buffer ? avio_alloc_context(buffer, kReadBufferSize, 0, source.get(), &FileSource::read,
                                             nullptr, &FileSource::seek)
                        : nullptr;
    // av_free accepts null, so this one path covers a failure of either allocation. The FileSource
    // then dies with a null io.
    if (!source->io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    return source;
}

} // namespace

void InputCloser::operator()(AVFormatContext* context) const {
    // Ownership comes back from opaque before closing, so the FileSource, and with it the
    // AVIOContext it owns, is destroyed after avformat_close_input() has finished with it.
    std::unique_ptr<FileSource> source(static_cast<FileSource*>(context->opaque));
    avformat_close_input(&context);
}

int64_t seekDescriptor(int fd, int64_t offset, int whence) {
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // Unlike FileSource::seek, this moves the descriptor's own offset, which any duplicate of it
    // shares.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

QString avErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return QString::fromUtf8(text);
}

QString avFailure(const QString& what, int err) {
    return what + QStringLiteral(": ") + avErrorText(err);
}

void initLibav() {
    static std::once_flag once;
    // call_once makes concurrent first calls set the log level exactly once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Allocation failure is thrown as std::bad_alloc, so callers never see a null frame or packet.
FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

bool isRawSound(const AVInputFormat* format) {
    static constexpr std::array<const char*, 4> kRaw{"mp3", "aac", "ac3", "eac3"};
    // The demuxer's short name must match one entry exactly.
    return format && std::any_of(kRaw.begin(), kRaw.end(),
                                 [format](const char* name) { return std::strcmp(format->name, name) == 0; });
}

namespace {

constexpr int64_t kRawSoundProbe = 1 << 16;

InputPtr openInputOn(std::unique_ptr<FileSource> source, const QString& path, QString* error) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    // A pb set before avformat_open_input() makes the input use our I/O, and libavformat leaves
    // freeing it to us.
    raw->pb = source->io;
    raw->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The name only helps to tell the format by its extension.
    const QByteArray name = QFile::encodeName(path);
    // On failure avformat_open_input() frees the context itself. The FileSource, still owned by
    // `source`, is freed when the function returns.
    int err = avformat_open_input(&raw, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (err >= 0)
        raw->opaque = source.release(); // closed with the input
    if (err < 0) {
        if (error)
            *error = avFailure(QStringLiteral("Cannot open \"%1\"").arg(path), err);
        return nullptr;
    }
    InputPtr input(raw);
    // A raw sound stream tells all there is to know in its first frames; one made of frames that decode to
    // nothing would have the analysis read megabytes of them, one at a time.
    if (isRawSound(input->iformat))
        input->probesize = kRawSoundProbe;
    err = avformat_find_stream_info(input.get(), nullptr);
    if (err < 0) {
        if (error)
            *error = avFailure(QStringLiteral("Cannot read the streams of \"%1\"").arg(path), err);
        return nullptr;
    }
    return input;
}

} // namespace

InputPtr openInput(const QString& path, QString* error) {
    initLibav();
    // A regular file only: a FIFO or a device is never opened at all.
    UniqueFd fd = platform::openRegularFile(path, error);
    // When openRegularFile yields no descriptor, null is returned and the message is whatever it
    // put in *error.
    return fd ? openInputOn(makeSource(std::move(fd)), path, error) : nullptr;
}

InputPtr openInput(int fd, const QString& name, QString* error) {
    initLibav();
    struct stat st {};
    // The caller's descriptor is duplicated close-on-exec, so the input owns and closes only its
    // copy. A negative fd becomes -1 and falls into the error below.
    UniqueFd own(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
    // Rejects a failed duplicate, a failed fstat and anything that is not a regular file, all with
    // one message.
    if (!own || ::fstat(own.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": it is not a readable file").arg(name);
        return nullptr;
    }
    return openInputOn(makeSource(std::move(own)), name, error);
}

CodecContextPtr makeCodecContext(const AVCodec* codec) {
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw std::bad_alloc();
    return context;
}

CodecContextPtr openDecoder(const AVStream* stream, QString* error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        if (error)
            *error = QStringLiteral("No decoder for the codec \"%1\"")
                         .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
        return nullptr;
    }
    CodecContextPtr context = makeCodecContext(codec);
    int err = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (err >= 0) {
        // Lets the decoder read packet timestamps in the stream's time base.
        context->pkt_timebase = stream->time_base;
        // A thread count of 0 lets the library choose how many threads to decode with.
        context->thread_count = 0;
        err = avcodec_open2(context.get(), codec, nullptr);
    }
    // A failure in either step frees the context through CodecContextPtr before returning null.
    if (err < 0) {
        if (error)
            *error = avFailure(
                QStringLiteral("Cannot open the %1 decoder").arg(QString::fromUtf8(codec->name)), err);
        return nullptr;
    }
    return context;
}

FeedResult feedDecoder(AVFormatContext* input, AVCodecContext* decoder, AVPacket* packet, int streamIndex,
                       int& badPackets, const std::function<bool(AVPacket*)>& prepare) {
    return feedDecoder([input](AVPacket* next) { return av_read_frame(input, next); }, decoder, packet,
                       streamIndex, badPackets, prepare);
}

FeedResult feedDecoder(const std::function<int(AVPacket*)>& read, AVCodecContext* decoder, AVPacket* packet,
                       int streamIndex, int& badPackets, const std::function<bool(AVPacket*)>& prepare) {
    FeedResult result;
    const int err = read(packet);
    if (err < 0) {
        result.readError = err;
        // A null packet tells the decoder that the input has ended, so it gives up the frames it
        // still holds.
        avcodec_send_packet(decoder, nullptr);
        return result;
    }
    // Packets of other streams are dropped untouched and leave the run of refusals as it stands.
    if (packet->stream_index == streamIndex) {
        const int sent =
            !prepare || prepare(packet) ? avcodec_send_packet(decoder, packet) : AVERROR_INVALIDDATA;
        // EAGAIN means the decoder has frames to hand out first; it is not counted as a refusal,
        // and it resets the run.
        const bool refused = sent < 0 && sent != AVERROR(EAGAIN);
        badPackets = refused ? badPackets + 1 : 0;
        if (refused)
            result.refusedDuration = std::max<int64_t>(packet->duration, 0);
        // The error code is reported only once the run passes the limit; earlier refusals only add
        // their duration.
        if (badPackets > kMaxConsecutiveBadPackets)
            result.refused = sent;
    }
    // The packet is released on every path, so the caller can reuse it at the next step.
    av_packet_unref(packet);
    return result;
}

bool encodeFrame(AVCodecContext* encoder, const AVFrame* frame, AVPacket* packet, const QString& failure,
                 QString* error, const std::function<bool(AVPacket*)>& take) {
    int err = avcodec_send_frame(encoder, frame);
    if (err < 0) {
        *error = avFailure(failure, err);
        return false;
    }
    // Every packet ready after the frame goes to `take` and is released right after, so `take`
    // must keep its own reference to anything it stores.
    while ((err = avcodec_receive_packet(encoder, packet)) >= 0) {
        const bool taken = take(packet);
        av_packet_unref(packet);
        if (!taken)
            return false;
    }
    // EAGAIN means the encoder wants more frames, and EOF follows a flush with a null frame. Both
    // count as success.
    if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) {
        *error = avFailure(failure, err);
        return false;
    }
    return true;
}

int64_t firstStamp(const AVStream* stream) {
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

// For example, start_time 1000 with a 1/1000 time base makes timestamp 3500 come to 2.5 s.
double streamSeconds(const AVStream* stream, int64_t timestamp) {
    return static_cast<double>(timestamp - firstStamp(stream)) * av_q2d(stream->time_base);
}

double declaredSeconds(const AVFormatContext* input, const AVStream* stream) {
    // The stream's own duration, in its time base, comes first. The file's duration is in
    // AV_TIME_BASE units, hence the division.
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    return -1.0;
}

bool runsOnAMovieTimeline(const AVFormatContext* input) {
    // The MP4/QuickTime demuxer's name is a comma-separated list starting with "mov,".
    return std::strncmp(input->iformat->name, "mov,", 4) == 0;
}

namespace {

// Where time 0 stands for what starts at stamp `first`: a movie's timeline runs from 0.
int64_t originOf(const AVFormatContext* input, int64_t first) {
    // In a movie, a positive first stamp maps to origin 0 and a negative one stays. For example, a
    // movie's first stamp 1001 gives origin 0, while a transport stream's 900000 stays 900000.
    return runsOnAMovieTimeline(input) ? std::min<int64_t>(first, 0) : first;
}

} // namespace

int64_t clipOrigin(const AVFormatContext* input, const AVStream* pictures) {
    return originOf(input, firstStamp(pictures));
}

double picturesLead(const AVFormatContext* input, const AVStream* pictures) {
    // For example, a movie whose pictures start at 1001 in a 1/30000 time base leads by about
    // 0.033 s. A file whose origin is its first stamp leads by 0.
    return double(firstStamp(pictures) - clipOrigin(input, pictures)) * av_q2d(pictures->time_base);
}

double picturesEndSeconds(const AVFormatContext* input, const AVStream* pictures) {
    if (pictures->duration != AV_NOPTS_VALUE && pictures->duration > 0)
        return picturesLead(input, pictures) + double(pictures->duration) * av_q2d(pictures->time_base);
    // A movie's length runs from the start of its timeline, another file's from its first stamp.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return double(input->duration) / AV_TIME_BASE;
    return -1.0;
}

int64_t lengthOrigin(const AVFormatContext* input) {
    // Unlike clipOrigin(), this works in AV_TIME_BASE units from the file's start time.
    return originOf(input, input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time);
}

double soundLead(const AVFormatContext* input, const AVStream* sound) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* picture = input->streams[i];
        // Only the first video stream that is not cover art sets the clip's time 0.
        if (picture->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (picture->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (picture->start_time == AV_NOPTS_VALUE || sound->start_time == AV_NOPTS_VALUE)
            return 0.0;
        // For example, pictures starting at 900000 in 1/90000 (10 s) with sound starting at 10.5 s
        // give 0.5.
        return double(sound->start_time) * av_q2d(sound->time_base) -
               double(clipOrigin(input, picture)) * av_q2d(picture->time_base);
    }
    return 0.0;
}

int streamRotation(const AVStream* stream) {
    double counterClockwise = 0.0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        // The display matrix wins over the metadata tag. A matrix that yields NaN counts as no
        // rotation.
        counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (std::isnan(counterClockwise))
            counterClockwise = 0.0;
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        // The tag gives clockwise degrees, so it is negated to match the matrix's counterclockwise
        // sense.
        counterClockwise = -QString::fromUtf8(tag->value).toDouble();
    }
    // C++ % keeps the sign, so 90 degrees counterclockwise gives -90 here, which the next line
    // turns into 270.
    const int clockwise = static_cast<int>(std::lround(-counterClockwise)) % 360;
    return clockwise < 0 ? clockwise + 360 : clockwise;
}

} // namespace platform::media::detail
