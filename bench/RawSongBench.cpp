// What a raw song (MP3, ADTS AAC, AC-3: walked frame by frame from its bytes) costs, each figure against the
// time it takes to read the same file's bytes from the page cache (read() in 1 MiB blocks, the median of
// several reads). The quick length (MediaAsset::open without the precise length) should take at most 3 times
// the read; the walk (MediaAsset::open with the precise length, and AudioReader::open) at most 8 times; a
// seek of an open reader to places spread over the song, each with a read of 4096 frames after it, at most 2
// times each, which a seek that walks the file again cannot meet. The peak resident growth during a walk, in
// a fresh process of its own, beyond a fixed 64 KiB (its read window and the allocator's pages), should be at
// most 2 times the bytes its index keeps.
//
// The songs are made as real tools make them (ffmpeg and its MP3 encoder, Info frame and tags included),
// except two written here: a file of minimal 7-byte ADTS frames, and a short MP3 followed by zeros up to a
// few GiB (sparse, so it costs no disk). A figure's runs stop early once they have taken more than the
// budget; the table says how many were made. It prints PASS or OVER for each and exits 0 either way.
//
// Run: build-bench/bench/RawSongBench [--files cbr10,cbr60,vbr60,cbr180,adts,zeros] [--long] [--zeros-gib N]
//      [--runs N] [--reads N] [--seeks N] [--budget SECONDS] [--keep]
#include "SpeedBenchRuns.h"
#include "platform/media/AudioReader.h"
#include "platform/media/LibavSupport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/RawAudioStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::media::AudioReader;
using platform::media::MediaAsset;
using platform::media::MediaTime;
namespace detail = platform::media::detail;

constexpr int kSeekReadFrames = 4096;

struct Song {
    std::string key;
    std::string description;
    // How it is made: ffmpeg's arguments before the output, or written here.
    enum class Kind { Ffmpeg, Adts, Zeros } kind = Kind::Ffmpeg;
    QStringList arguments;
};

QStringList toneMp3(int seconds) {
    const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    return {"-f", "lavfi", "-i", tone, "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"};
}

// Pink noise whose loudness swells and falls, so that the encoder's frames vary in size.
QStringList vbrMp3(int seconds) {
    const QString noise =
        QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.5:duration=%1").arg(seconds);
    const QString swell = QStringLiteral("volume=volume='0.05+0.95*abs(sin(t/4))':eval=frame");
    return {"-f", "lavfi", "-i", noise, "-af", swell, "-ac", "2", "-c:a", "libmp3lame", "-q:a", "2"};
}

std::vector<Song> allSongs(int zerosGiB) {
    return {
        {"cbr10", "MP3 128 kb/s CBR, 10 min", Song::Kind::Ffmpeg, toneMp3(600)},
        {"cbr60", "MP3 128 kb/s CBR, 60 min", Song::Kind::Ffmpeg, toneMp3(3600)},
        {"vbr60", "MP3 VBR, 60 min", Song::Kind::Ffmpeg, vbrMp3(3600)},
        {"cbr180", "MP3 128 kb/s CBR, 3 h", Song::Kind::Ffmpeg, toneMp3(3 * 3600)},
        {"adts", "60 MB of 7-byte ADTS frames", Song::Kind::Adts, {}},
        {"zeros", "MP3 4 s + zeros to " + std::to_string(zerosGiB) + " GiB", Song::Kind::Zeros, toneMp3(4)},
    };
}

struct Options {
    std::vector<std::string> files = {"cbr10", "cbr60", "vbr60", "adts", "zeros"};
    int zerosGiB = 2;
    int runs = 3;
    int reads = 5;
    int seeks = 20;
    double budget = 20.0;
    bool keep = false;
    QString childWalk; // a child walks this file and tells its memory

    static std::optional<Options> parse(int argc, char** argv) {
        Options options;
        bool longSong = false;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            const int number = value ? std::atoi(value) : 0;
            if (option == "--long") {
                longSong = true;
            } else if (option == "--keep") {
                options.keep = true;
            } else if (option == "--files" && value) {
                options.files.clear();
                for (const QString& key : QString::fromLocal8Bit(value).split(',', Qt::SkipEmptyParts))
                    options.files.push_back(key.toStdString());
                ++i;
            } else if (option == "--zeros-gib" && number > 0) {
                options.zerosGiB = number;
                ++i;
            } else if (option == "--runs" && number > 0) {
                options.runs = number;
                ++i;
            } else if (option == "--reads" && number > 0) {
                options.reads = number;
                ++i;
            } else if (option == "--seeks" && number > 0) {
                options.seeks = number;
                ++i;
            } else if (option == "--budget" && value && std::atof(value) > 0) {
                options.budget = std::atof(value);
                ++i;
            } else if (option == "--child-walk" && value) {
                options.childWalk = QString::fromLocal8Bit(value);
                ++i;
            } else {
                std::fprintf(
                    stderr,
                    "usage: %s [--files cbr10,cbr60,vbr60,cbr180,adts,zeros] [--long] [--zeros-gib N] "
                    "[--runs N] [--reads N] [--seeks N] [--budget SECONDS] [--keep]\n",
                    argv[0]);
                return std::nullopt;
            }
        }
        if (longSong &&
            std::find(options.files.begin(), options.files.end(), "cbr180") == options.files.end())
            options.files.push_back("cbr180");
        return options;
    }
};

using Clock = std::chrono::steady_clock;

// The libraries' messages at the level the program lets through, counted rather than printed: a file of
// empty AAC frames draws one for each frame its probe decodes, millions in a run.
std::atomic<long> libraryMessages{0};

void countMessage(void*, int level, const char*, va_list) {
    if (level <= av_log_get_level())
        ++libraryMessages;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---- a child: one walk in a fresh process, its peak growth against what its index keeps

long statusKB(const char* field) {
    long value = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::string format = std::string(field) + ": %ld kB";
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, format.c_str(), &value) == 1)
                break;
        std::fclose(status);
    }
    return value;
}

int walkInChild(const QString& path) {
    QString error;
    const Clock::time_point opening = Clock::now();
    detail::InputPtr input = detail::openInput(path, &error);
    const double openSeconds = since(opening);
    const AVStream* audio = nullptr;
    for (unsigned i = 0; input && i < input->nb_streams && !audio; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = input->streams[i];
    if (!audio || !detail::RawAudioStream::applies(input.get())) {
        std::fprintf(stderr, "%s is no raw song: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    // The peak so far is set back to what is resident now, so that the walk's peak stands alone; where the
    // kernel does not allow that, the peak before the walk is the baseline.
    bool reset = false;
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        reset = std::fputs("5", refs) >= 0;
        reset = std::fclose(refs) == 0 && reset;
    }
    const long before = statusKB(reset ? "VmRSS" : "VmHWM");
    const Clock::time_point start = Clock::now();
    const std::optional<detail::RawAudioStream> raw = detail::RawAudioStream::scan(input->pb, audio);
    const double seconds = since(start);
    const long peak = statusKB("VmHWM");
    std::printf("WALK %ld %ld %zu %.6f %d %.6f\n", before, peak, raw ? raw->indexBytes() : size_t(0), seconds,
                reset ? 1 : 0, openSeconds);
    return raw ? 0 : 1;
}

// ---- the parent: the songs, then each one's figures

bool runFfmpeg(QProcess& ffmpeg, const QStringList& arguments, const QString& path) {
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments +
                               QStringList{path});
    return ffmpeg.waitForStarted(-1);
}

bool finished(QProcess& ffmpeg) {
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// ADTS frames of AAC LC at 44.1 kHz, stereo, with no payload: 7 bytes each, the least a frame can be.
bool writeAdts(const QString& path, int64_t bytes) {
    static constexpr unsigned char kFrame[7] = {0xff, 0xf1, 0x50, 0x80, 0x00, 0xff, 0xfc};
    std::vector<unsigned char> block;
    for (int i = 0; i < (1 << 20) / 7; ++i)
        block.insert(block.end(), std::begin(kFrame), std::end(kFrame));
    FILE* file = std::fopen(qPrintable(path), "wb");
    if (!file)
        return false;
    int64_t left = bytes / 7 * 7;
    bool ok = true;
    while (left > 0 && ok) {
        const size_t now = size_t(std::min<int64_t>(left, int64_t(block.size())));
        ok = std::fwrite(block.data(), 1, now, file) == now;
        left -= int64_t(now);
    }
    return std::fclose(file) == 0 && ok;
}

// Makes every song asked for, the encodes side by side.
bool makeSongs(const std::vector<Song>& songs, const QString& folder, int zerosGiB) {
    std::vector<std::unique_ptr<QProcess>> encodes;
    for (const Song& song : songs) {
        const QString path = folder + "/" + QString::fromStdString(song.key);
        if (song.kind == Song::Kind::Adts) {
            if (!writeAdts(path + ".aac", 60'000'000))
                return false;
            continue;
        }
        encodes.push_back(std::make_unique<QProcess>());
        if (!runFfmpeg(*encodes.back(), song.arguments, path + ".mp3"))
            return false;
    }
    bool ok = true;
    for (auto& encode : encodes)
        ok = finished(*encode) && ok;
    for (const Song& song : songs)
        if (song.kind == Song::Kind::Zeros) // holes in a sparse file read as zeros
            ok = ok && ::truncate(qPrintable(folder + "/" + QString::fromStdString(song.key) + ".mp3"),
                                  off_t(zerosGiB) << 30) == 0;
    return ok;
}

QString songPath(const Song& song, const QString& folder) {
    return folder + "/" + QString::fromStdString(song.key) +
           (song.kind == Song::Kind::Adts ? ".aac" : ".mp3");
}

double readFile(const QString& path, std::vector<char>& buffer) {
    const int fd = ::open(qPrintable(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0.0;
    const Clock::time_point start = Clock::now();
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    const double seconds = since(start);
    ::close(fd);
    return seconds;
}

// The median of several reads of the whole file, after one that brings it all into the page cache.
double readSeconds(const QString& path, int reads) {
    std::vector<char> buffer(size_t(1) << 20);
    readFile(path, buffer);
    std::vector<double> times;
    for (int i = 0; i < reads; ++i)
        times.push_back(readFile(path, buffer));
    return median(times);
}

struct Row {
    std::string figure;
    std::string measured;
    double ratio = 0.0;
    double target = 0.0;
    std::string note;
};

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f ms", seconds < 0.01 ? 2 : 1, seconds * 1000.0);
    return text;
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
    return text;
}

std::string runsNote(size_t made, int asked) {
    const std::string of = int(made) < asked ? " of " + std::to_string(asked) : std::string();
    return "median of " + std::to_string(made) + of + (made == 1 && of.empty() ? " run" : " runs");
}

// Times `once` up to `runs` times, stopping once the runs have taken more than `budget` seconds.
template <typename Once> std::vector<double> timeRuns(int runs, double budget, Once&& once) {
    std::vector<double> times;
    double spent = 0.0;
    for (int i = 0; i < runs && (i == 0 || spent < budget); ++i) {
        const Clock::time_point start = Clock::now();
        once();
        times.push_back(since(start));
        spent += times.back();
    }
    return times;
}

Row lengthRow(const QString& path, bool precise, double read, const Options& options, double* seconds) {
    bool valid = true;
    const std::vector<double> times = timeRuns(options.runs, options.budget, [&] {
        const MediaAsset asset = MediaAsset::open(path, precise);
        valid = valid && asset.isValid() && asset.hasAudio();
        *seconds = asset.audioTimeRange().duration.seconds();
    });
    const double time = median(times);
    char figure[64];
    std::snprintf(figure, sizeof figure, "%s length (%.1f s)", precise ? "precise" : "quick", *seconds);
    return {figure, milliseconds(time), time / read, precise ? 8.0 : 3.0,
            runsNote(times.size(), options.runs) + (valid ? "" : "; not opened")};
}

Row readerOpenRow(const QString& path, double read, const Options& options) {
    QString failure;
    const std::vector<double> times = timeRuns(options.runs, options.budget, [&] {
        AudioReader reader;
        if (!reader.open(path))
            failure = reader.errorString();
    });
    const double time = median(times);
    return {"AudioReader::open", milliseconds(time), time / read, 8.0,
            runsNote(times.size(), options.runs) +
                (failure.isEmpty() ? "" : "; failed: " + failure.toStdString())};
}

Row seekRow(const QString& path, double songSeconds, double read, const Options& options) {
    AudioReader reader;
    if (!reader.open(path))
        return {"seek + read", "-", 0.0, 2.0, "not opened: " + reader.errorString().toStdString()};
    std::vector<float> samples(size_t(kSeekReadFrames) * size_t(reader.channels()));
    std::vector<double> times;
    double spent = 0.0;
    int failed = 0;
    for (int i = 0; i < options.seeks && (i == 0 || spent < options.budget); ++i) {
        const MediaTime place = MediaTime::fromSeconds(songSeconds * (i + 0.5) / options.seeks, 44100);
        const Clock::time_point start = Clock::now();
        const bool seeked = reader.seek(place);
        const int frames = seeked ? reader.read(samples.data(), kSeekReadFrames) : -1;
        times.push_back(since(start));
        spent += times.back();
        failed += frames < 0 ? 1 : 0;
    }
    const double longest = *std::max_element(times.begin(), times.end());
    const int made = int(times.size());
    std::string note = "the longest of " + std::to_string(made) +
                       (made < options.seeks ? " of " + std::to_string(options.seeks) : std::string()) +
                       " seeks; median " + milliseconds(median(times));
    if (failed > 0)
        note += "; " + std::to_string(failed) + " failed";
    return {"seek + read 4096", milliseconds(longest), longest / read, 2.0, note};
}

Row memoryRow(const QString& path) {
    const bench::speed::ChildRun child =
        bench::speed::spawn(QCoreApplication::applicationFilePath(), {"--child-walk", path});
    long before = 0, peak = 0;
    size_t index = 0;
    double seconds = 0.0;
    int reset = 0;
    double openSeconds = 0.0;
    const qsizetype at = child.output.indexOf("WALK ");
    if (!child.ok || at < 0 ||
        std::sscanf(child.output.constData() + at, "WALK %ld %ld %zu %lf %d %lf", &before, &peak, &index,
                    &seconds, &reset, &openSeconds) != 6)
        return {"walk memory", "-", 0.0, 2.0, "the child failed"};
    const double growth = double(std::max(peak - before, 0L)) * 1024.0;
    constexpr double kFixed = 64.0 * 1024.0;
    return {"walk memory", megabytes(growth),
            index > 0 ? std::max(growth - kFixed, 1.0) / double(index) : 0.0, 2.0,
            "index " + megabytes(double(index)) + ", walk " + milliseconds(seconds) + " after an open of " +
                milliseconds(openSeconds) + (reset ? "" : "; against the peak before it")};
}

void printRow(const std::string& file, const std::string& size, const std::string& read, const Row& row) {
    const bool measured = row.ratio > 0.0;
    std::printf("%-38s %10s %10s  %-26s %11s %8.2fx %5.0fx  %-4s  %s\n", file.c_str(), size.c_str(),
                read.c_str(), row.figure.c_str(), row.measured.c_str(), row.ratio, row.target,
                !measured                 ? "-"
                : row.ratio <= row.target ? "PASS"
                                          : "OVER",
                row.note.c_str());
}

int run(const Options& options) {
    std::vector<Song> songs;
    for (const std::string& key : options.files) {
        bool known = false;
        for (const Song& song : allSongs(options.zerosGiB))
            if (song.key == key) {
                songs.push_back(song);
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "no song named %s\n", key.c_str());
            return 2;
        }
    }
    QTemporaryDir folder;
    folder.setAutoRemove(!options.keep);
    std::printf("Making %zu songs in %s...\n", songs.size(), qPrintable(folder.path()));
    std::fflush(stdout);
    if (!folder.isValid() || !makeSongs(songs, folder.path(), options.zerosGiB)) {
        std::fprintf(stderr, "The songs could not be made in %s\n", qPrintable(folder.path()));
        return 1;
    }
    bench::speed::printLoad("start");
    struct Table {
        std::string file, size, read;
        std::vector<Row> rows;
    };
    std::vector<Table> tables;
    for (const Song& song : songs) {
        const QString path = songPath(song, folder.path());
        const double read = readSeconds(path, options.reads);
        Table table{song.key + " (" + song.description + ")",
                    megabytes(double(QFileInfo(path).size())),
                    milliseconds(read),
                    {}};
        double quickSeconds = 0.0, preciseSeconds = 0.0;
        table.rows.push_back(lengthRow(path, false, read, options, &quickSeconds));
        table.rows.push_back(lengthRow(path, true, read, options, &preciseSeconds));
        table.rows.push_back(readerOpenRow(path, read, options));
        table.rows.push_back(
            seekRow(path, preciseSeconds > 0 ? preciseSeconds : quickSeconds, read, options));
        table.rows.push_back(memoryRow(path));
        for (const Row& row : table.rows)
            printRow(table.file, table.size, table.read, row);
        if (const long messages = libraryMessages.exchange(0))
            std::printf("%s: the libraries reported %ld errors (not shown)\n", song.key.c_str(), messages);
        std::fflush(stdout);
        tables.push_back(std::move(table));
    }
    bench::speed::printLoad("end");
    std::printf("\n%-38s %10s %10s  %-26s %11s %9s %6s\n", "file", "size", "read", "figure", "measured",
                "ratio", "target");
    for (const Table& table : tables)
        for (size_t i = 0; i < table.rows.size(); ++i)
            printRow(i == 0 ? table.file : "", i == 0 ? table.size : "", i == 0 ? table.read : "",
                     table.rows[i]);
    if (options.keep)
        std::printf("\nThe songs stay in %s\n", qPrintable(folder.path()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = Options::parse(argc, argv);
    if (!options)
        return 2;
    av_log_set_callback(countMessage);
    if (!options->childWalk.isEmpty())
        return walkInChild(options->childWalk);
    const QCoreApplication application(argc, argv);
    return run(*options);
}
