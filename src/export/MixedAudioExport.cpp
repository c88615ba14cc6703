/*
 * Runs an audio export session that writes a composition and its audio mix to a file, and builds
 * that mix from a slideshow project. exportToFile starts the session asynchronously, then blocks
 * the calling thread on a condition variable until the completion handler sets a shared flag.
 * While it waits, it polls the cancel check and reports progress. The project entry points install
 * a fresh mixer, let it mix, stop early on unreadable sound files and then hand the mix to the
 * temporary-file export. When a lost file is found during the export, its error is rewritten in
 * the project's terms.
 */
#include "export/MixedAudioExport.h"

#include "export/NSAudioMixerObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/foundation/StringTable.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>

#include <condition_variable>
#include <mutex>

using platform::media::AudioExportSession;
using Status = AudioExportSession::Status;

MixedAudioExport::Result MixedAudioExport::exportToFile(const platform::media::Composition& composition,
                                                        const platform::media::AudioMix& mix,
                                                        const QString& path, const CancelCheck& cancelled,
                                                        const ProgressHandler& progress,
                                                        std::chrono::milliseconds pollInterval) {
    // An empty path fails at once, with the temporary-folder message as the error text.
    if (path.isEmpty())
        return {Outcome::Failed, platform::paths::temporaryFolderProblem()};
    // Any file left at the path is deleted first, so after a cancel or a failure nothing stays at
    // that name.
    QFile::remove(path);
    AudioExportSession session(composition, mix, path);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The handler may run on another thread. It sets `done` under the same mutex the waiting loop
    // holds, so the wakeup cannot be missed between the check and the wait.
    session.exportAsynchronously([&] {
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!done) {
        const Status status = session.status();
        // Cancel is asked only while the session is still waiting or exporting, so a check that
        // became true after completion does not cancel a finished export.
        if (cancelled && (status == Status::Waiting || status == Status::Exporting) && cancelled())
            session.cancelExport();
        // The wait returns early when `done` is set, otherwise after pollInterval, which is 300 ms
        // by default. For example, a 1 s export gives about three progress calls plus one after
        // completion.
        ended.wait_for(lock, pollInterval, [&] { return done; });
        if (progress) {
            // The mutex is released during the callback, so the completion handler is not blocked
            // while progress runs.
            lock.unlock();
            progress(session.progress());
            lock.lock();
        }
    }
    lock.unlock();
    // Status and results are read only after the session reports it has finished.
    session.waitUntilFinished();
    switch (session.status()) {
    case Status::Completed:
        return {Outcome::Completed, QString(), session.writtenFile()};
    case Status::Cancelled:
        QFile::remove(path);
        return {Outcome::Cancelled, QString()};
    default: {
        QFile::remove(path);
        Result failed{Outcome::Failed, session.errorString()};
        // These fields carry the lost source up to exportProjectMixFor, which rewrites the error
        // from them.
        failed.unreadableFile = session.unreadableSource();
        failed.spoiltSeconds = session.unreadableSourceSpoilt();
        return failed;
    }
    }
}

MixedAudioExport::Result
MixedAudioExport::exportToTemporaryFile(const platform::media::Composition& composition,
                                        const platform::media::AudioMix& mix, const CancelCheck& cancelled,
                                        const ProgressHandler& progress) {
    return exportToFile(composition, mix, SlideshowProject::strTempM4AAudioFullPath(), cancelled, progress);
}

MixedAudioExport::Result MixedAudioExport::exportProjectMix(const SlideshowProjectRef& project,
                                                            const CancelCheck& cancelled,
                                                            const ProgressHandler& progress) {
    return exportProjectMixFor(RunOutput::Movie, project, cancelled, progress);
}

MixedAudioExport::Result MixedAudioExport::exportProjectMixFor(RunOutput output,
                                                               const SlideshowProjectRef& target,
                                                               const CancelCheck& cancelled,
                                                               const ProgressHandler& progress) {
    // A null target falls back to the open project, and the call fails only if there is none.
    const SlideshowProjectRef project = target ? target : SlideshowProject::mainProject();
    if (!project)
        return {Outcome::Failed, tr_("There is no project to mix the sound of.")};
    const auto mixer = NSAudioMixerObject::installNewMixer(project);
    mixer->mixProjectAudio();
    // Only the first unreadable file is named in the message.
    if (const QStringList lost = mixer->unreadableFiles(); !lost.isEmpty())
        return {Outcome::Failed, project->soundFileLostMessage(lost.first(), output)};
    const std::weak_ptr<SlideshowProject> weak = project;
    // The fallback closure holds only a weak pointer, so it does not keep the project alive. Once
    // the project is gone, it reports "not cancelled".
    const CancelCheck check = cancelled ? cancelled : CancelCheck([weak] {
        const auto owner = weak.lock();
        return owner && owner->bExportProgressCancelButtonClicked();
    });
    Result result = exportToTemporaryFile(mixer->composition(), mixer->audioMix(), check, progress);
    // The session's own error text is replaced by the project's message, which names the file and,
    // when known, how many seconds are spoilt.
    if (!result.unreadableFile.isEmpty())
        result.error = project->soundFileLostMessage(result.unreadableFile, output, result.spoiltSeconds);
    return result;
}

MixedAudioExport::ProgressHandler MixedAudioExport::progressNotifier(const QVariant& object,
                                                                     const QVariantMap& baseinfo) {
    // The object and the stage dictionary are captured by value, so the handler stays valid after
    // the caller's copies go away.
    return [object, baseinfo](float value) {
        platform::NotificationCenter::defaultCenter().post(progressNotificationName(), object,
                                                           {{"progress", value}, {"baseinfo", baseinfo}});
    };
}
