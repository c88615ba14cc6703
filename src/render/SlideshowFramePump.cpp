/*
 * Exports a slideshow through a pipe: it checks the frame size, sets up a DirectorFrameRenderer
 * over the director, hands the slides and pipe settings to FramePump::run, and turns the pump's
 * outcome into a Result.
 */
#include "render/SlideshowFramePump.h"

#include "render/DirectorFrameRenderer.h"
#include "render/FramePump.h"
#include "render/SlideshowDirector.h"

SlideshowFramePump::Result SlideshowFramePump::run(SlideshowDirector& director,
                                                   const std::vector<std::shared_ptr<SlideItem>>& slides,
                                                   const Options& options) {
    Result result;
    // A zero or negative side fails here, before any renderer or pump is made.
    if (options.width <= 0 || options.height <= 0) {
        result.error =
            QStringLiteral("No frames of %1 x %2 can be made").arg(options.width).arg(options.height);
        return result;
    }
    // The director must already be owned by a shared_ptr, or shared_from_this fails.
    DirectorFrameRenderer renderer(director.shared_from_this());
    renderer.setFrameSize(QSize(options.width, options.height));
    renderer.setPipeOpenTimeout(options.openTimeoutSeconds);
    renderer.setOutput(options.output);

    FramePump::Options pump;
    pump.slides = slides;
    pump.pipePath = options.pipePath;
    pump.yuvFrames = options.yuvFrames;
    pump.skipFirstFrame = false; // these streams carry every frame of the show
    pump.stopBeforeRender = options.cancelled;
    quint64 written = 0;
    if (options.progress)
        pump.progress = [&](double fraction) {
            if (fraction >= 1.0)
                return; // the pump's closing call; every frame has been counted already
            options.progress(++written, renderer.totalFrames());
        };
    const FramePump::Outcome outcome = FramePump::run(renderer, pump);
    result.totalFrames = outcome.totalFrames;
    result.framesWritten = outcome.framesWritten;
    result.ok = outcome.end == FramePump::Outcome::End::Completed;
    result.cancelled = options.cancelled && options.cancelled();
    // A completed run has no error even if cancelled; a cancel keeps the pump's error when it has
    // one.
    result.error = result.ok                                     ? QString()
                   : result.cancelled && outcome.error.isEmpty() ? QStringLiteral("The export was cancelled")
                                                                 : outcome.error;
    return result;
}
