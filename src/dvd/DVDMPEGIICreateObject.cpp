/*
 * Encodes a DVD's menu and slideshow as MPEG-2 streams by running ffmpeg beside a frame pump on a
 * driver thread. startDriver records the command and a snapshot of the project, then the thread
 * runs runCommand, which runs one runPass per stream. Each pass mixes the sound to a temporary
 * file, makes the pipes, opens the output through a kept descriptor, runs the pump and ffmpeg side
 * by side, and lets verdict pick the outcome. The planar variant skips the mix and instead feeds
 * PCM through a second pipe from a feeder thread. stateMutex guards the driver's flags and what
 * the pump, feeder and ffmpeg report, projectMutex guards the project, and streamMutex guards the
 * kept descriptors; finish publishes the end and wakes waitUntilFinished.
 */
#include "dvd/DVDMPEGIICreateObject.h"

#include "dvd/DVDFiles.h"
#include "dvd/DVDProjectSettings.h"
#include "export/DVDMenuAudioMixerObject.h"
#include "export/EncodingProgressSteps.h"
#include "export/NSAudioMixerObject.h"
#include "export/SoundFeed.h"
#include "model/SlideshowProjectManager.h"
#include "platform/foundation/FileUtils.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/ThreadJoin.h"
#include "platform/media/SampleFormat.h"
#include "render/FramePipeWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

// Names the pass inside user-facing messages, so every failure says which stream it concerns.
QString streamName(DVDMPEGIICreateObject::Pass pass) {
    return pass == DVDMPEGIICreateObject::Pass::Menu ? tr_("the menu stream") : tr_("the slideshow stream");
}

// Sample frames read per loop in startReadAudioProc; both buffers there hold this many frames
// times SoundSource::kChannels samples.
constexpr int kSoundChunkFrames = 2048;

// Output options for the planar variant, split on single spaces into arguments, so no value in it
// may contain a space.
const QString kYUVOutputPreset = QStringLiteral(
    "-vcodec mpeg2video -pix_fmt yuv420p -b:v 2500k -bt 300k -r 30000/1001 -me_method epzs -threads 4 -g 15 "
    "-acodec mp2 -ac 2 -ar 48000 -b:a 192k -async 1 -f vob");

// The title of the DVD menu's song at `path`, else the file's name.
QString menuSongTitle(const SlideshowProjectManager& manager, const QString& contents, const QString& path) {
    // Null song references are skipped, and the first song whose resolved path matches wins.
    for (const MusicItemRef& song : manager.dvdMenuBackgroundMusicArray())
        if (song && song->strFilePathIn(contents) == path)
            return song->strTitle();
    // If no menu song resolves to the path, the message falls back to the bare file name.
    return QFileInfo(path).fileName();
}

} // namespace

DVDMPEGIICreateObject::DVDMPEGIICreateObject(FramePumpHost<DVDMPEGIICreateObject>* pumpHost,
                                             platform::NotificationCenter& centre)
    : host(pumpHost), center(centre) {}

DVDMPEGIICreateObject::~DVDMPEGIICreateObject() {
    // Cancelling first makes the driver stop soon instead of running its passes to the end.
    cancel();
    // Joining before the members go away keeps the driver thread from touching a destroyed object.
    joinDriver(); // it runs this class's code
}

// ---- names and command line

QString DVDMPEGIICreateObject::strTempM2VVideoFullPath() {
    return largeTemporaryFile(QStringLiteral("_temp_video.m2v"));
}

void DVDMPEGIICreateObject::deleteTempFiles() {
    // Empty paths are skipped, so nothing is removed when a name could not be formed.
    for (const QString& file : {strTempM4AAudioFullPath(), strTempM2VVideoFullPath()})
        if (!file.isEmpty())
            QFile::remove(file);
    // The base's cleanup runs after the audio and video temporaries are gone.
    FFMMCreateObjectBase::deleteTempFiles(); // the pipes
}

QVariantMap DVDMPEGIICreateObject::dictEncodingProgressStep() {
    return EncodingProgressSteps::dvdMPEGIIStages();
}

QString DVDMPEGIICreateObject::presetString(bool tvPal, bool wide) {
    // For example, tvPal true and wide false give "-target pal-dvd -acodec mp2 -ac 2 -ab 224k
    // -aspect 4:3".
    return QStringLiteral("-target %1 -acodec mp2 -ac 2 -ab 224k -aspect %2")
        .arg(tvPal ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd"),
             wide ? QStringLiteral("16:9") : QStringLiteral("4:3"));
}

QStringList DVDMPEGIICreateObject::ffmpegArguments(const QSizeF& size, const QString& videoFIFO,
                                                   const QString& m4aPath, bool tvPal, bool wide,
                                                   const QString& output) {
    // The raw frames come from videoFIFO and the sound from the mixed file at m4aPath.
    QStringList arguments = rawFrameInputArguments(size, videoFIFO, m4aPath);
    if (!wide) {
        // The 16:9 frames keep their shape on a 4:3 disc in a letterbox; the menu's buttons follow.
        const QRect area = DVDProjectSettings::frameAreaInDVDPicture(tvPal, wide);
        // The full picture height of the system: 576 lines for PAL and 480 for NTSC.
        const int height = tvPal ? 576 : 480;
        // The frame is scaled to the area's size and padded down to the full height, with area.y
        // blank lines above it. An area 720 by 360 at y 60 on NTSC gives
        // "scale=720:360,pad=720:480:0:60".
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("scale=%1:%2,pad=%1:%3:0:%4")
                         .arg(area.width())
                         .arg(area.height())
                         .arg(height)
                         .arg(area.y());
    }
    // The preset comes after the filter and before the output name, which ffmpeg takes as its last
    // argument.
    arguments << presetString(tvPal, wide).split(QLatin1Char(' '));
    arguments << output;
    return arguments;
}

QStringList DVDMPEGIICreateObject::ffmpegYUVArguments(const QSizeF& size, const QString& videoFIFO,
                                                      const QString& audioFIFO, const QString& output) {
    // The first input is raw planar YUV 4:2:0 at 30 frames a second, read from the video pipe.
    QStringList arguments{"-y", "-vcodec", "rawvideo", "-pix_fmt", "yuv420p", "-f", "rawvideo"};
    arguments << "-s" << frameSizeArgument(size) << "-r"
              << "30"
              << "-i" << videoFIFO;
    // The second input is signed 16-bit little-endian stereo PCM at 48000 Hz, read from the audio
    // pipe that startReadAudioProc fills.
    arguments << "-acodec"
              << "pcm_s16le"
              << "-ar"
              << "48000"
              << "-ac"
              << "2"
              << "-f"
              << "s16le"
              << "-i" << audioFIFO;
    arguments << kYUVOutputPreset.split(QLatin1Char(' '));
    arguments << output;
    return arguments;
}

// ---- settings and state

void DVDMPEGIICreateObject::setCompletionHandler(std::function<void(End, const DVDStepError&)> handler) {
    completionHandler = std::move(handler);
}

void DVDMPEGIICreateObject::setAudioMixStep(MixStep step) {
    mixStep = std::move(step);
}

DVDMPEGIICreateObject::End DVDMPEGIICreateObject::waitUntilFinished() {
    // Blocks until finish clears driverRunning, so the completion handler has already run when
    // this returns.
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [this] { return !driverRunning; });
    return ended;
}

DVDMPEGIICreateObject::End DVDMPEGIICreateObject::end() const {
    const std::lock_guard lock(stateMutex);
    // While the driver is active this reports Running whatever ended holds; afterwards it reports
    // the last run's end.
    return driverRunning ? End::Running : ended;
}

DVDStepError DVDMPEGIICreateObject::error() const {
    const std::lock_guard lock(stateMutex);
    return failure;
}

bool DVDMPEGIICreateObject::cancelled() const {
    // The creator's own cancel flag is checked first, without taking projectMutex.
    if (bCancelRequest())
        return true;
    const std::lock_guard lock(projectMutex);
    // With no project, only the creator's own flag can cancel.
    return project && project->bExportProgressCancelButtonClicked();
}

void DVDMPEGIICreateObject::cancelCreateTempM4A() {
    // Unlike cancel, this leaves a running ffmpeg alone and wakes no waiter; it only sets the flag
    // that the mix's cancel check reads through cancelled.
    setBCancelRequest(true); // the export's cancel test asks for it
}

void DVDMPEGIICreateObject::cancel() {
    setBCancelRequest(true);
    // A run that starts after this is stopped at once; the driver kills it if it lingers.
    terminateFFmpeg();
    // Wakes waitForFFmpeg and any other waiter so they see the cancel without waiting out their
    // timeout.
    stateChanged.notify_all();
}

bool DVDMPEGIICreateObject::shouldStopPump() const {
    // The pump stops once the run is cancelled or ffmpeg has ended, since frames after that go
    // nowhere.
    return cancelled() || bFFMMEncodeFinished();
}

void DVDMPEGIICreateObject::framePumpEnded(bool ok, const QString& message) {
    {
        const std::lock_guard lock(stateMutex);
        // pumpReported tells runPumpAndFFmpeg and verdict that the pump gave its own end.
        pumpReported = true;
        pumpOk = ok;
        if (!ok)
            pumpFailure = message.isEmpty() ? tr_("A frame of the DVD could not be written.") : message;
    }
    stateChanged.notify_all();
}

// ---- the drivers

bool DVDMPEGIICreateObject::startRunDVDMenuAndSlideshow(const QVariantMap& params) {
    return startDriver(Command::MenuAndSlideshow, params);
}

bool DVDMPEGIICreateObject::startRunDVDMenu(const QVariantMap& params) {
    return startDriver(Command::MenuOnly, params);
}

bool DVDMPEGIICreateObject::startRun(const QVariantMap& params) {
    return startDriver(Command::SlideshowOnly, params);
}

bool DVDMPEGIICreateObject::startRunYUV(const QVariantMap& params) {
    return startDriver(Command::SlideshowYUV, params);
}

// Only the main thread starts commands, so nothing changes the settings below between the look at the
// driver and its start.
bool DVDMPEGIICreateObject::startDriver(Command which, const QVariantMap& params) {
    // A second command while one runs is refused, and the running one's state is left untouched.
    if (isRunning())
        return false;
    {
        const std::lock_guard lock(stateMutex);
        // Under the lock the previous run's end and error are cleared, so end() reports Running
        // from here on.
        command = which;
        driverRunning = true;
        ended = End::Running;
        failure = {};
    }
    // needBothPasses is set outside stateMutex; the main-thread rule above keeps it from changing
    // while it is read.
    needBothPasses = which == Command::MenuAndSlideshow;
    deleteTempFiles(); // the M2V file too, which the base does not know
    {
        const std::lock_guard lock(projectMutex);
        // The project is read once here; with no project, PAL and 16:9 both read as false and
        // runCommand later fails the run.
        project = SlideshowProject::currentMainProject();
        pal = project && project->bTVSystemPAL();
        wide16_9 = project && project->bDVDVideoAspect16_9();
    }
    // A false return means the driver never got under way, so nothing will ever call finish for
    // this start.
    if (startEncodeMovie(params))
        return true;
    const std::lock_guard lock(stateMutex);
    // Clearing the flag keeps waitUntilFinished from blocking for ever on a driver that never ran.
    driverRunning = false;
    return false;
}

void DVDMPEGIICreateObject::startEncodeMovieThreadProc(const QVariantMap& params) {
    // The command is read under stateMutex because startDriver wrote it under that lock.
    Command which;
    {
        const std::lock_guard lock(stateMutex);
        which = command;
    }
    // Every path out of runCommand reaches finish, which publishes the end and clears
    // driverRunning.
    finish(runCommand(which, params));
}

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::runCommand(Command which, const QVariantMap& params) {
    // A snapshot is taken so the lock is not held while the passes run.
    const SlideshowProjectRef owner = [this] {
        const std::lock_guard lock(projectMutex);
        return project;
    }();
    if (!owner)
        return {End::Failed, {kStepFrames(), tr_("No project is open.")}};
    if (!host)
        return {End::Failed, {kStepFrames(), tr_("Nothing renders the frames of the DVD.")}};
    const QString output = params.value("strOutputFullPath").toString();
    switch (which) {
    case Command::MenuAndSlideshow: {
        const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
        // The menu pass runs only when the DVD uses a menu; it writes to strDVDMenuOutputFullPath,
        // and the slideshow writes to strOutputFullPath.
        if (manager && manager->bUseDVDMenu()) {
            const Outcome menu =
                runPass(Pass::Menu, params.value("strDVDMenuOutputFullPath").toString(), false);
            // A menu pass that failed or was cancelled ends the command before the slideshow is
            // started.
            if (menu.end != End::Completed)
                return menu;
        }
        // In the combined run the slideshow's mixer is dropped after its mix; the single-stream
        // slideshow commands keep it.
        return runPass(Pass::Slideshow, output, false);
    }
    case Command::MenuOnly:
        return runPass(Pass::Menu, output, false);
    case Command::SlideshowOnly:
        return runPass(Pass::Slideshow, output, true);
    case Command::SlideshowYUV:
        return runPass(Pass::Slideshow, output, true, true);
    }
    return {};
}

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::runPass(Pass pass, const QString& output,
                                                              bool keepSlideshowMixer, bool planar) {
    // An empty output path fails the pass before any sound is mixed or any pipe is made.
    if (output.isEmpty())
        return {End::Failed, {kStepFFmpeg(), tr_("There is no place to write %1.").arg(streamName(pass))}};
    setStrOutputFullPath(output);
    // The finished flag is cleared so the pump and waitForFFmpeg do not take the previous pass's
    // end for this one.
    setBFFMMEncodeFinished(false);
    // A planar pass mixes nothing in advance; its feeder reads the sound while the frames are
    // drawn.
    Outcome outcome = planar ? Outcome{} : mixSound(pass, keepSlideshowMixer);
    if (outcome.end == End::Completed)
        outcome = makePipes();
    // The output file is opened only after the sound and the pipes are ready, so an early failure
    // leaves no empty stream behind.
    if (QString error; outcome.end == End::Completed && !prepareStream(output, &error))
        outcome = {End::Failed, {kStepFFmpeg(), error}};
    if (outcome.end == End::Completed)
        outcome = runPumpAndFFmpeg(pass, planar);
    // Cleanup runs whatever the outcome, so the next pass always starts with no mixed sound, pipes
    // or temporary files.
    releaseMixedSound();
    removePipes();
    deleteTempFiles();
    if (outcome.end != End::Completed)
        dropStream(output); // a stream cut short must not pass for a whole one
    return outcome;
}

// ffmpeg opens its output by name and follows a link there: it is named a fresh file of ours through the
// descriptor kept here, which reaches that file whatever has since taken its name, and so do the tools that
// read the stream afterwards.
bool DVDMPEGIICreateObject::prepareStream(const QString& output, QString* error) {
    // A stream still kept under this name from an earlier pass is removed first.
    dropStream(output);
    // A new file is opened with mode 0644; on failure error holds the reason and nothing is kept.
    platform::UniqueFd fd = platform::openFreshFile(output, error, 0644);
    if (!fd)
        return false;
    // The path that leads to the open file through its descriptor; ffmpeg is given this path, not
    // output.
    const QString through = platform::pathReaching(fd.get(), output);
    {
        const std::lock_guard lock(streamMutex);
        // The descriptor stays in streams until dropStream or releaseStreams, so the file remains
        // reachable and its identity can be checked.
        streams[output] = std::move(fd);
    }
    const std::lock_guard lock(stateMutex);
    // writingTo is read by streamWrittenThrough when the ffmpeg arguments are built.
    writingTo = through;
    return true;
}

void DVDMPEGIICreateObject::dropStream(const QString& output) {
    // The descriptor is moved out under the lock and the file removed after the lock is released.
    platform::UniqueFd fd;
    {
        const std::lock_guard lock(streamMutex);
        const auto kept = streams.find(output);
        // A name that holds no kept stream is left alone, so this is harmless to call twice.
        if (kept == streams.end())
            return;
        fd = std::move(kept->second);
        streams.erase(kept);
    }
    platform::removePartialFile(fd.get(), output);
}

QString DVDMPEGIICreateObject::streamFile(const QString& output) const {
    const std::lock_guard lock(streamMutex);
    const auto kept = streams.find(output);
    // An empty string means no stream is kept under that name.
    return kept == streams.end() ? QString() : platform::pathReaching(kept->second.get(), output);
}

void DVDMPEGIICreateObject::releaseStreams() {
    const std::lock_guard lock(streamMutex);
    // Forgetting the descriptors leaves the written files in place.
    streams.clear();
}

// Whether ffmpeg wrote something into the stream's file, and the stream's name still leads to that file.
QString DVDMPEGIICreateObject::streamProblem(const QString& output, const QString& stream) const {
    std::optional<platform::FileIdentity> made;
    {
        const std::lock_guard lock(streamMutex);
        // The identity of the file actually written is taken from the descriptor, not from the
        // path.
        if (const auto kept = streams.find(output); kept != streams.end())
            made = platform::FileIdentity::ofDescriptor(kept->second.get());
    }
    // No kept descriptor, or a file of size zero, both count as ffmpeg having written nothing.
    if (!made || made->size == 0)
        return tr_("ffmpeg ended without writing %1.").arg(stream);
    const std::optional<platform::FileIdentity> found = platform::FileIdentity::ofPath(output);
    // If the path is gone or now leads to another file, the stream that was written is no longer
    // reachable under its name.
    if (!found || !found->sameFile(*made))
        return tr_("Another program removed or replaced %1 at \"%2\" while it was written.")
            .arg(stream, output);
    return QString();
}

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::mixSound(Pass pass, bool keepSlideshowMixer) {
    // The step's base info travels with every progress post, so listeners can place the mix among
    // the encoding steps.
    const QVariantMap baseinfo = dictEncodingProgressStep().value("tempbackgroundmusic").toMap();
    // Posted with the creator as their object, as the other encoders post theirs.
    const MixedAudioExport::ProgressHandler progress = [this, baseinfo](float value) {
        center.post(progressNotificationName(), QVariant::fromValue(static_cast<void*>(this)),
                    {{"progress", value}, {"baseinfo", baseinfo}});
    };
    const MixedAudioExport::CancelCheck check = [this] { return cancelled(); };
    const MixedAudioExport::Result mixed =
        mixStep ? mixStep(pass, check, progress) : defaultMix(pass, check, progress, keepSlideshowMixer);
    // A cancel seen at this point wins over whatever result the mix returned.
    if (cancelled() || mixed.outcome == MixedAudioExport::Outcome::Cancelled)
        return {End::Cancelled, {}};
    // Without its sound ffmpeg could only fail, after every frame had been drawn for nothing.
    if (!mixed.completed())
        return {End::Failed,
                {kStepBackgroundMusic(),
                 mixed.error.isEmpty() ? tr_("The sound of %1 could not be mixed.").arg(streamName(pass))
                                       : mixed.error}};
    // The mixed file is held for the non-planar ffmpeg run; runPass releases it after the pass.
    if (QString error; !holdMixedSound(mixed.written, &error))
        return {End::Failed, {kStepBackgroundMusic(), error}};
    return {End::Completed, {}};
}

MixedAudioExport::Result DVDMPEGIICreateObject::defaultMix(Pass pass,
                                                           const MixedAudioExport::CancelCheck& check,
                                                           const MixedAudioExport::ProgressHandler& progress,
                                                           bool keepSlideshowMixer) {
    // owner is not null here: runCommand returns before any pass when there is no project.
    const SlideshowProjectRef owner = [this] {
        const std::lock_guard lock(projectMutex);
        return project;
    }();
    if (pass == Pass::Slideshow) {
        const MixedAudioExport::Result result =
            MixedAudioExport::exportProjectMixFor(RunOutput::Dvd, owner, check, progress);
        // The combined run drops the slideshow's mixer once its sound is written.
        if (!keepSlideshowMixer)
            owner->setAudioMixer(nullptr);
        return result;
    }
    const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
    if (!manager)
        return {MixedAudioExport::Outcome::Failed, tr_("There are no DVD-menu settings.")};
    QStringList songs;
    // Menu songs are stored relative to the project bundle and resolved against its contents path.
    const QString contents = owner->strMacProjectBundleContentsPath();
    for (const MusicItemRef& song : manager->dvdMenuBackgroundMusicArray())
        if (song)
            songs << song->strFilePathIn(contents);
    manager->setDvdMenuAudioMixer(nullptr);
    auto mixer = std::make_shared<DVDMenuAudioMixerObject>(songs, manager->dvdMenuSlideTotalDuration());
    manager->setDvdMenuAudioMixer(mixer);
    mixer->mixProjectAudio();
    const QStringList lost = mixer->unreadableFiles();
    // With any unreadable song nothing is exported, and the result fails with no text of its own.
    MixedAudioExport::Result result =
        lost.isEmpty() ? MixedAudioExport::exportToTemporaryFile(mixer->composition(), mixer->audioMix(),
                                                                 check, progress)
                       : MixedAudioExport::Result{MixedAudioExport::Outcome::Failed, QString()};
    manager->setDvdMenuAudioMixer(nullptr);
    // A menu song that cannot be read fails the run naming it, as the slideshow's songs do.
    if (const QString unreadable = lost.isEmpty() ? result.unreadableFile : lost.first();
        !unreadable.isEmpty())
        result.error = SlideshowProject::songFileLostMessage(menuSongTitle(*manager, contents, unreadable),
                                                             RunOutput::Dvd, result.spoiltSeconds);
    return result;
}

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::makePipes() {
    QString message;
    if (!createPipes(&message))
        return {End::Failed, {kStepFFmpeg(), tr_("The pipes to ffmpeg could not be made: %1").arg(message)}};
    return {End::Completed, {}};
}

// ---- one pump and one ffmpeg side by side

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::runPumpAndFFmpeg(Pass pass, bool planar) {
    // The pump gets both pipes' reachable paths, this creator as its host object, and whether it
    // draws the menu.
    FramePumpParam<DVDMPEGIICreateObject> pipes{audioPipe.reachablePath(), videoPipe.reachablePath(), this,
                                                pass == Pass::Menu};
    if (planar)
        pipes.frames = FramePumpParam<DVDMPEGIICreateObject>::Frames::YUVPipe;
    {
        const std::lock_guard lock(stateMutex);
        // The pump's and the feeder's reports from an earlier pass are cleared before either of
        // them starts.
        pumpReported = false;
        pumpOk = true;
        pumpFailure.clear();
        soundFailure.clear();
        stoppedForSound = false;
    }
    const auto pump = [this, pipes, planar] {
        std::thread feeder;
        if (planar)
            feeder = std::thread([this, pipes] { startReadAudioProc(pipes); });
        host->runFramePump(pipes);
        bool reported;
        {
            const std::lock_guard lock(stateMutex);
            reported = pumpReported;
        }
        // A pump that returned without calling framePumpEnded is counted as failed, so verdict
        // always has a pump report.
        if (!reported)
            framePumpEnded(false, tr_("The frame pump ended without saying how."));
        // The feeder is joined only after the pump has ended, which also makes shouldStopPump true
        // for it sooner.
        platform::joinUnlessSelf(feeder, "the DVD sound feeder");
    };
    runPumpBesideRunner(pump, [this, pipes, planar] {
        if (planar)
            return startFFMMEncodeProcYUV(pipes);
        // The non-planar run reads the video pipe and the mixed sound file, and writes through the
        // path of the kept descriptor.
        return runFFmpeg(ffmpegArguments(SlideshowProject::sizeVideoOutput(), pipes.strVideoFIFO,
                                         mixedSoundPath(), pal, wide16_9, streamWrittenThrough()));
    });
    // The verdict is taken only after both the pump and ffmpeg have ended.
    return verdict(pass);
}

// ---- the planar variant's sound

FFMMCreateObjectBase::FFmpegResult
DVDMPEGIICreateObject::startFFMMEncodeProcYUV(const FramePumpParam<DVDMPEGIICreateObject>& pipes) {
    // Both inputs here are pipes: frames from the pump and PCM from startReadAudioProc.
    return runFFmpeg(ffmpegYUVArguments(SlideshowProject::sizeVideoOutput(), pipes.strVideoFIFO,
                                        pipes.strAudioFIFO, streamWrittenThrough()));
}

QString DVDMPEGIICreateObject::streamWrittenThrough() const {
    const std::lock_guard lock(stateMutex);
    return writingTo;
}

void DVDMPEGIICreateObject::startReadAudioProc(const FramePumpParam<DVDMPEGIICreateObject>& pipes) {
    // The song counter restarts at the beginning for each planar pass.
    songs.reset();
    const SlideshowProjectRef owner = soundProject();
    FramePipeWriter out;
    out.setPath(pipes.strAudioFIFO);
    out.setCancelled([this] { return shouldStopPump(); });
    // A timeout of 0 makes the writer wait for ffmpeg to open the pipe, which it does only after
    // the pictures have begun.
    out.setOpenTimeout(0); // ffmpeg opens the sound after the pictures have begun
    QString failure;
    // A missing project or a failed mixer setup fails the feed before anything is written.
    if (!owner || !initAudioVar(0)) {
        failure = tr_("The sound of the slideshow could not be read.");
    } else {
        // The pictures' length: ffmpeg ends only once both of its streams have.
        const double pictures = double(owner->totalFrameCount()) / 30.0;
        SoundFeed::Settings settings;
        settings.sampleRate = kPCMSampleRate;
        // A music slideshow whose length follows its music uses the music's duration; every other
        // show uses the slideshow's own.
        settings.totalSeconds = owner->bIsMusicSideshow() && owner->doesSyncMusicAndSlideshowDuration()
                                    ? owner->musicTotalDuration()
                                    : owner->slideshowTotalDuration();
        settings.lengthFrames = std::llround(pictures * kPCMSampleRate);
        SoundFeed feed(settings, SoundFeed::fromReader(
                                     audioReader, [this] { switchMusicToNextSong_2(); },
                                     [this] { return songs.songsUsedUp(soundProject().get()); }));
        std::vector<float> samples(std::size_t(kSoundChunkFrames) * SoundSource::kChannels);
        std::vector<int16_t> pcm(samples.size());
        while (!shouldStopPump()) {
            const int frames = feed.read(samples.data(), kSoundChunkFrames);
            // A negative count is a read error: it names the lost song file when the reader knows
            // one, else a general mix failure.
            if (frames < 0)
                failure = audioReader && !audioReader->unreadableFile().isEmpty()
                              ? owner->soundFileLostMessage(audioReader->unreadableFile(), RunOutput::Dvd,
                                                            audioReader->unreadableFileSpoilt())
                              : SoundSource::mixedSoundFailure();
            // Zero frames means the feed has reached its length.
            if (frames <= 0)
                break;
            const std::size_t count = std::size_t(frames) * SoundSource::kChannels;
            platform::media::toInt16Samples(samples.data(), count, pcm.data());
            // The pipe is opened on the first chunk, and its descriptor is kept in audioWriteFD
            // while the pipe stays open.
            if (!out.isOpen() && out.open())
                audioWriteFD = out.descriptor();
            // A failed open or write stops the feed with the writer's error text.
            if (!out.isOpen() || !out.writeFrame(pcm.data(), count * sizeof(int16_t))) {
                failure = out.errorString();
                break;
            }
        }
    }
    // A sound with nothing in it still opens the pipe, or ffmpeg would wait for it for ever.
    if (!out.isOpen() && !shouldStopPump())
        out.open();
    out.close(); // ffmpeg sees the end of the sound
    // audioWriteFD is -1 whenever the pipe is not open.
    audioWriteFD = -1;
    audioReader.reset();
    soundFeederEnded(shouldStopPump() ? QString() : failure); // a stopped pass tells its own end
}

void DVDMPEGIICreateObject::soundFeederEnded(const QString& message) {
    {
        const std::lock_guard lock(stateMutex);
        // An empty message means the feeder ended without failure; waitForFFmpeg and verdict read
        // soundFailure.
        soundFailure = message;
    }
    stateChanged.notify_all();
}

SlideshowProjectRef DVDMPEGIICreateObject::soundProject() const {
    {
        const std::lock_guard lock(projectMutex);
        if (project)
            return project;
    }
    // Falls back to the current main project when no snapshot is held.
    return SlideshowProject::currentMainProject();
}

// The song index is ignored: each call builds a fresh mix of the whole project.
bool DVDMPEGIICreateObject::initAudioVar(int /*songIndex*/) {
    audioReader.reset();
    const SlideshowProjectRef owner = soundProject();
    if (!owner)
        return false;
    // Also without songs: the mix holds the slides' sounds and the silence.
    const auto mixer = NSAudioMixerObject::installNewMixer(owner);
    mixer->mixProjectAudio();
    const QStringList lost = mixer->unreadableFiles();
    // With any unreadable file, the reader reports the first one, and feed.read then fails naming
    // it.
    audioReader = lost.isEmpty()
                      ? SoundSource::openMix(mixer->composition(), mixer->audioMix(), kPCMSampleRate)
                      : SoundSource::unreadableMix(lost.first());
    // True whenever there is a project, even if the mix has lost files; that loss surfaces while
    // reading.
    return true;
}

bool DVDMPEGIICreateObject::initAudioVar_old(int songIndex) {
    audioReader.reset();
    const SlideshowProjectRef owner = soundProject();
    if (owner)
        audioReader = SoundSource::openSong(*owner, songIndex, kPCMSampleRate, nullptr);
    return audioReader != nullptr;
}

void DVDMPEGIICreateObject::switchMusicToNextSong_2() {
    audioReader.reset();
    const SlideshowProjectRef owner = soundProject();
    // The counter advances over the project's song count, or over zero songs when there is no
    // project.
    songs.advance(owner ? int(owner->musicArray().size()) : 0);
    initAudioVar(songs.nSongIndex());
}

void DVDMPEGIICreateObject::deInitVar() {
    // The base state is cleared first, then the song counter and the audio reader.
    FFMMCreateObjectBase::deInitVar();
    songs.reset();
    audioReader.reset();
}

// A pump that failed may have failed because ffmpeg went away first, which only ffmpeg's own end tells, and
// ffmpeg may have exited and not yet be reaped when the pump's failure is seen: ffmpeg is never stopped for
// the pump, but one still waiting for the pipe to open is let through to the end of the stream, so that it
// ends on its own. A sound feeder that failed may leave ffmpeg waiting for frames: ffmpeg gets a few looks
// to end by itself; if it does not, it is stopped, and the failure is the feeder's.
void DVDMPEGIICreateObject::waitForFFmpeg() {
    bool terminated = false;
    int pollsSinceTerminate = 0;
    int pollsSinceSoundFailed = 0;
    std::unique_lock lock(stateMutex);
    while (!bFFMMEncodeFinished()) {
        // Each wait ends on ffmpeg's end or after pollInterval, so the checks below run at least
        // once per interval.
        stateChanged.wait_for(lock, pollInterval, [this] { return bFFMMEncodeFinished(); });
        if (bFFMMEncodeFinished())
            break;
        // A feeder failure is tolerated for pollsBeforeKill polls before the stop is forced,
        // unless a cancel already stops ffmpeg.
        if (!cancelled() && !soundFailure.isEmpty() && ++pollsSinceSoundFailed >= pollsBeforeKill)
            stoppedForSound = true;
        const bool stop = cancelled() || stoppedForSound;
        // The lock is released so that terminating or releasing the reader does not block threads
        // that report through stateMutex.
        lock.unlock();
        if (!stop && pumpEnded)
            releaseWaitingReader();
        else if (stop && !terminated)
            terminateFFmpeg();
        else if (stop && ++pollsSinceTerminate >= pollsBeforeKill)
            terminateFFmpeg(true); // it did not stop when asked
        terminated = terminated || stop;
        lock.lock();
    }
}

DVDMPEGIICreateObject::Outcome DVDMPEGIICreateObject::verdict(Pass pass) {
    const QString output = strOutputFullPath();
    const QString stream = streamName(pass);
    // The stream's file is checked before stateMutex is taken.
    const QString problem = streamProblem(output, stream);
    const std::lock_guard lock(stateMutex);
    // A cancel outranks every failure, so a cancelled run never reports an error.
    if (cancelled())
        return {End::Cancelled, {}};
    // When ffmpeg was stopped for the sound and the pump had not failed, the sound's failure is
    // the cause.
    if (stoppedForSound && (pumpOk || !pumpReported) && !soundFailure.isEmpty())
        return {End::Failed, {kStepBackgroundMusic(), tr_("While writing %1: %2").arg(stream, soundFailure)}};
    // A pump's failure names what it could not draw (a slide's file of the show, whichever pass found it):
    // it is told as the pump said it.
    if (stoppedForSound)
        return {End::Failed, {kStepFrames(), pumpFailure}};
    // An ffmpeg failure carries the pump's failure as a second line when both failed.
    if (!ffmpegResult.succeeded) {
        QString detail = tr_("While writing %1: %2").arg(stream, ffmpegResult.error);
        if (!pumpOk)
            detail += QLatin1Char('\n') + tr_("The frames: %1").arg(pumpFailure);
        return {End::Failed, {kStepFFmpeg(), detail}};
    }
    // ffmpeg succeeding is not enough: its file must be non-empty and still reachable by its name.
    if (!problem.isEmpty())
        return {End::Failed, {kStepFFmpeg(), problem}};
    // ffmpeg took a stream cut short for a whole one.
    if (!pumpOk)
        return {End::Failed, {kStepFrames(), pumpFailure}};
    // A feeder failure that did not stop ffmpeg still fails the pass, as a background-music error.
    if (!soundFailure.isEmpty())
        return {End::Failed, {kStepBackgroundMusic(), tr_("While writing %1: %2").arg(stream, soundFailure)}};
    return {End::Completed, {}};
}

void DVDMPEGIICreateObject::finish(const Outcome& outcome) {
    {
        const std::lock_guard lock(stateMutex);
        ended = outcome.end;
        failure = outcome.error;
    }
    // The finished notification is posted only for a completed run.
    if (outcome.end == End::Completed)
        center.post(movieFinishedNotificationName());
    // The handler runs while driverRunning is still true, so a new command cannot start from
    // inside it.
    if (completionHandler)
        completionHandler(outcome.end, outcome.error);
    {
        const std::lock_guard lock(stateMutex);
        driverRunning = false;
    }
    // Wakes waitUntilFinished once driverRunning is false.
    stateChanged.notify_all();
}
