// The project's timeline arithmetic: frame layout, totals, start times, fitting to the music,
// timeline rectangles and the removal of missing files; with the earlier forms beside them.
#include "model/ContentsFolder.h"
#include "model/ProjectCollaborators.h"
#include "model/SlideshowProject.h"
#include "model/TimelineAxis.h"
#include "model/VideoSlideItem.h"
#include "platform/foundation/Parallel.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/foundation/StringTable.h"
#include "platform/image/DecodeBudget.h"
#include "platform/image/PictureReading.h"
#include "platform/media/AudioReader.h"

#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <cmath>
#include <set>

namespace {

// The frame cap is qint64's largest value, so any count below it still fits a signed 64-bit value
// when cast back; fitFreeSlides casts truncatedFrames results to qint64.
constexpr quint64 kMaxFrame = quint64(std::numeric_limits<qint64>::max());

// x truncated into a frame count, without the undefined behaviour of negative or huge values.
quint64 truncatedFrames(double x) {
    // The negated comparison also sends NaN to zero, because every comparison with NaN is false.
    if (!(x > 0.0))
        return 0;
    // Values at or past the cap saturate instead of overflowing the conversion to an integer.
    if (x >= double(kMaxFrame))
        return kMaxFrame;
    return quint64(x);
}

// The layout's rounding: the single-precision product plus one half, truncated.
quint64 nearestFrame(float product) {
    // Example at 30 fps: 2.5 s gives a product of 75.0, plus 0.5 is 75.5, which truncates to 75;
    // 0.51 s gives 15.3, then 15.8, which truncates to 15.
    return truncatedFrames(double(product) + 0.5);
}

quint64 saturatingAdd(quint64 a, quint64 b) {
    // Clamping b first keeps kMaxFrame - b from wrapping; a sum past the cap is pinned to it, e.g.
    // (kMaxFrame - 1) + 5 gives kMaxFrame.
    return (a > kMaxFrame - std::min(b, kMaxFrame)) ? kMaxFrame : a + b;
}

bool isFixedSlide(const SlideItem& slide) {
    // Hand-set durations and video slides are fixed: fitting to the music sums their lengths and
    // leaves them unchanged.
    return slide.bCustomDurationFlag() || slide.itemType() == SlideItem::kItemTypeVideo;
}

QVariantMap fittingResult(const char* failType, const char* description) {
    // The result flag is true only for the "Success" fail type; the description is passed through
    // tr_ before it is stored.
    return {{"failType", QString::fromLatin1(failType)},
            {"desc", tr_(description)},
            {"result", qstrcmp(failType, "Success") == 0}};
}

} // namespace

// ---- durations and frames

int SlideshowProject::nPhotoDurationFrameCount() const {
    // Truncates toward zero, unlike the rounding of the fade counts: 4.99 s at 30 fps gives 149.7,
    // hence 149 frames.
    return int(std::trunc(photoDuration * float(ulFrameRate())));
}

int SlideshowProject::nTransitionDurationFrameCount() const {
    return int(std::trunc(transitionDuration * float(ulFrameRate())));
}

// Rounded half up through nearestFrame; the fade-in frames are where the first slide's layout
// starts.
quint64 SlideshowProject::nFrameSlideshowFadeIn() const {
    return nearestFrame(fadeIn * float(ulFrameRate()));
}

quint64 SlideshowProject::nFrameSlideshowFadeOut() const {
    return nearestFrame(fadeOut * float(ulFrameRate()));
}

// Writes each slide's start frame, photo frames and transition frames into the slide. Example at
// 30 fps with no fade-in and slides of 2.51 s photo and 0.5 s transition: slide 1 gets 75 and 15
// frames, ending at frame 90; slide 2's photo ends at round(165.6) = 166, giving it 76 frames,
// which catches up the time the first rounding dropped.
bool SlideshowProject::calcSlideItemsPhotoTransitionDuration(const std::vector<SlideItemRef>& items) const {
    // Each boundary is the running time rounded, so the rounding of single durations never adds up.
    const float rate = float(ulFrameRate());
    float t = fadeIn;
    quint64 start = nFrameSlideshowFadeIn();
    for (const auto& slide : items) {
        slide->customSetnItemStartFrameIndex(start);
        t += slide->fSecPhotoDuration();
        // std::max keeps each boundary at or after the one before, so a zero or negative duration
        // yields zero frames instead of a wrapped-around unsigned difference.
        const quint64 photoEnd = std::max(start, nearestFrame(t * rate));
        slide->customSetnPhotoDuration(photoEnd - start);
        t += slide->fSecTransitionDuration();
        const quint64 next = std::max(photoEnd, nearestFrame(t * rate));
        slide->customSetnTransitionDuration(next - photoEnd);
        start = next;
    }
    // Returns true in every case; callers gain nothing from testing the result.
    return true;
}

bool SlideshowProject::calcSlideItemsPhotoTransitionDuration() const {
    return calcSlideItemsPhotoTransitionDuration(slideshowArray());
}

// Sums the fade-in, every photo, every transition except the last slide's, and the fade-out.
// Example: fade-in 15, two slides of 75 photo and 15 transition frames, fade-out 15 gives
// 15+75+15+75+15 = 195.
quint64 SlideshowProject::totalFrameCountFromArray(const std::vector<SlideItemRef>& items) const {
    // Frame counts that were never laid out would read as huge numbers; lay them out first.
    if (std::any_of(items.begin(), items.end(), [](const SlideItemRef& s) { return !s->framesComputed(); }))
        calcSlideItemsPhotoTransitionDuration(items);
    quint64 total = nFrameSlideshowFadeIn();
    for (std::size_t i = 0; i < items.size(); ++i) {
        total = saturatingAdd(total, items[i]->nPhotoDuration());
        // The last slide's transition is skipped, as it is in slideshowTotalDuration and in the
        // fitting, so the frame total and the second total describe the same span.
        if (i + 1 < items.size())
            total = saturatingAdd(total, items[i]->nTransitionDuration());
    }
    return saturatingAdd(total, nFrameSlideshowFadeOut());
}

quint64 SlideshowProject::totalFrameCount() const {
    return totalFrameCountFromArray(slideshowArray());
}

// The same sum as the frame total, but taken from the stored seconds without rounding to frames.
double SlideshowProject::slideshowTotalDuration() const {
    const auto items = slideshowArray();
    double total = fadeIn;
    for (std::size_t i = 0; i < items.size(); ++i) {
        total += items[i]->fSecPhotoDuration();
        if (i + 1 < items.size())
            total += items[i]->fSecTransitionDuration();
    }
    return total + fadeOut;
}

double SlideshowProject::musicTotalDuration() const {
    const QString contents = strMacProjectBundleContentsPath();
    double total = 0.0;
    // Songs play back to back; each duration is read relative to the project's contents folder.
    for (const auto& song : musicArray())
        total += song->durationIn(contents);
    return total;
}

bool SlideshowProject::doesSyncMusicAndSlideshowDuration() const {
    // The music and the slideshow count as in sync when their totals differ by less than 2.1
    // seconds, in either direction.
    return std::fabs(musicTotalDuration() - slideshowTotalDuration()) < 2.1;
}

// Fade-in plus every earlier slide's photo and transition. An index past the end gives 0, the same
// value a first slide with no fade-in would get.
float SlideshowProject::getSlideStartTime(std::size_t index) const {
    const auto items = slideshowArray();
    if (index >= items.size())
        return 0.0f;
    float start = fadeIn;
    for (std::size_t i = 0; i < index; ++i)
        start += items[i]->fSecPhotoDuration() + items[i]->fSecTransitionDuration();
    return start;
}

// Leaves out the transition of the slide just before index. Example: fade-in 1 s and slides of 3 s
// photo and 1 s transition: slide 2's sound starts at 1+3+1+3 = 8 s, while getSlideStartTime gives
// 9 s.
float SlideshowProject::getSlideAudioStartTime(std::size_t index) const {
    const auto items = slideshowArray();
    if (index >= items.size())
        return 0.0f;
    float start = fadeIn;
    for (std::size_t i = 0; i < index; ++i) {
        start += items[i]->fSecPhotoDuration();
        if (i + 1 < index)
            start += items[i]->fSecTransitionDuration();
    }
    return start;
}

QString SlideshowProject::getSongTitle(int index) const {
    const auto items = musicArray();
    // Negative indexes and indexes past the end both return an empty title.
    if (index < 0 || std::size_t(index) >= items.size())
        return QString();
    return items[std::size_t(index)]->strTitle();
}

QString SlideshowProject::timeToString(float seconds, bool wide, bool trim) {
    return MusicItem::timeToString(double(seconds), wide, trim);
}

// ---- fitting the photos to the music

QVariantMap SlideshowProject::syncMusicAndSlideshowDuration() {
    const auto items = slideshowArray();
    // Every return, failing or not, first lays the frames out again, so the frame counts always
    // follow the durations left behind.
    auto answer = [&](const char* failType, const char* description) {
        calcSlideItemsPhotoTransitionDuration(items);
        return fittingResult(failType, description);
    };
    if (items.empty())
        return answer("NoPhotos", "Please add at least 3 photos to get started!");
    if (musicArray().empty())
        return answer("NoMusic", "Please add 1 song to get started!");
    const float music = float(musicTotalDuration());
    int freeCount = 0;
    std::size_t lastFree = 0;
    float fixed = 0.0f;
    // One pass counts the free slides, remembers the last one, and sums the fixed slides' lengths,
    // leaving out the final slide's transition.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!isFixedSlide(*items[i])) {
            ++freeCount;
            lastFree = i;
            continue;
        }
        fixed += items[i]->fSecPhotoDuration();
        if (i + 1 < items.size())
            fixed += items[i]->fSecTransitionDuration();
    }
    if (freeCount == 0)
        return answer("LockedDuration", "The duration of all photos are locked!");
    // The negated <= also fails on NaN. Each free slide needs at least one second of the music
    // left after the fixed slides, e.g. 5 free slides need music - fixed >= 5 s.
    if (!(float(freeCount) <= music - fixed))
        return answer("DurationBKMusicTooShort", "The duration of background music is too short!");
    // The flag tells fitFreeSlides whether the final slide, whose transition is never shown, is
    // one of the free ones.
    fitFreeSlides(items, music, fixed, freeCount, lastFree + 1 == items.size());
    setBIsDirty(true);
    return answer("Success", "The slideshow duration was synchronized successfully with music duration!");
}

// Gives each free slide an equal share, one third transition and two thirds photo, counted in
// whole frames at 30 per second. Example: music 60 s, fixed 10 s and 5 free slides give per = 10
// s, or 300 frames, split into 100 transition frames (3.333 s) and 200 photo frames (6.667 s).
void SlideshowProject::fitFreeSlides(const std::vector<SlideItemRef>& items, float music, float fixed,
                                     int freeCount, bool lastIsFree) {
    const float per = (music - fixed) / float(freeCount);
    // The fitting counts in frames of 30 per second whatever the output frame rate.
    const qint64 frames = qint64(truncatedFrames(per * 30.0f));
    const qint64 transitionFrames = frames / 3;
    const qint64 photoFrames = frames - transitionFrames;
    const float transition = float(transitionFrames) / 30.0f;
    const float photo = float(photoFrames) / 30.0f;
    // The last slide's transition is not shown; when that slide is free its frames are handed out.
    const qint64 leftover = lastIsFree ? transitionFrames : 0;
    // The share of leftover frames for each free slide, e.g. 100 leftover frames over 5 free
    // slides gives 20 each; the remainder is handled below.
    const qint64 share = lastIsFree ? leftover / freeCount : 0;

    // ideal tracks where the slides should end using the exact share; laidOut tracks where they do
    // end after frame truncation.
    float ideal = 0.0f, laidOut = 0.0f;
    std::vector<SlideItem*> freeSlides;
    for (const auto& slide : items) {
        const float length = slide->fSecPhotoDuration() + slide->fSecTransitionDuration();
        if (isFixedSlide(*slide)) {
            ideal += length;
            laidOut += length;
            continue;
        }
        freeSlides.push_back(slide.get());
        ideal += per;
        const float end = laidOut + photo + transition;
        float photoSeconds = photo;
        // Once truncation has let the layout fall a whole frame or more behind the ideal, the gap
        // goes onto this photo. Example: per = 10.01 s truncates to 300 frames. After four slides
        // the ideal is 40.04 s against 40 s laid out, a gap of 1.2 frames, so the fourth photo
        // gets 201 frames.
        if (ideal > end) {
            const qint64 behind = qint64(truncatedFrames((ideal - end) * 30.0f));
            if (behind > 0)
                photoSeconds = float(photoFrames + behind) / 30.0f;
        }
        slide->customSetDurations(photoSeconds, transition);
        laidOut += photoSeconds + transition;
    }
    // Leftover frames exist only when the last slide is free, which also guarantees freeSlides is
    // not empty below.
    if (leftover <= 0)
        return;
    auto grow = [](SlideItem* slide, qint64 extraFrames) {
        slide->customSetDurations(slide->fSecPhotoDuration() + float(extraFrames) / 30.0f,
                                  slide->fSecTransitionDuration());
    };
    // With at least one frame each, every free slide grows by the share and the last one also
    // takes the remainder, e.g. 100 over 3 gives 33 each plus 1. With fewer frames than free
    // slides, the first ones get one frame apiece.
    if (share >= 1) {
        for (SlideItem* slide : freeSlides)
            grow(slide, share);
        grow(freeSlides.back(), leftover % freeCount);
    } else {
        for (qint64 i = 0; i < leftover && i < qint64(freeSlides.size()); ++i)
            grow(freeSlides[std::size_t(i)], 1);
    }
}

// ---- timeline and playback

void SlideshowProject::updateTimelineItemsPosition() {
    // Only styles 0 and 1 lay anything out; any other style leaves every rectangle as it was.
    const int style = nTimelineStyle();
    if (style != 0 && style != 1)
        return;
    const auto items = slideshowArray();
    const float k = float(nTimelinePixelPerSecond());
    float running = 0.0f;
    // Style 0 gives each slide a fixed 170-pixel cell whatever its length; style 1 makes its width
    // its seconds times the pixels per second. Both styles store the slide's start in seconds.
    for (std::size_t i = 0; i < items.size(); ++i) {
        SlideItem& slide = *items[i];
        const float length = slide.fSecPhotoDuration() + slide.fSecTransitionDuration();
        // Example in style 0: slide 2 sits at x 340, its photo-duration label spans 340 to 440,
        // and its transition label and icon span 444 to 504.
        const double x = 170.0 * double(i);
        slide.setFSecStartTimePosition(running);
        if (style == 0) {
            slide.setTimelineRect(QRectF(x, 70, 170, 100));
            slide.setRectPhotoDuration(QRectF(x, 64, 100, 15));
            slide.setRectTransitionDuration(QRectF(x + 104, 85, 60, 15));
            slide.setRectTransitionIcon(QRectF(x + 104, 100, 60, 60));
        } else {
            slide.setTimelineRect(QRectF(k * running, 70, k * length, 100));
        }
        running += length;
    }

    // Both layer bands are 20 high in either style: the strip draws and hit-tests them there.
    auto layerRect = [&](float start, float end, double y) {
        // Layer ends go through timeline_axis::xForSeconds with the slides and the style, so in
        // style 0 a layer lines up with the fixed-width cells rather than with seconds times k.
        const double x0 = timeline_axis::xForSeconds(items, style, int(k), double(start));
        const double x1 = timeline_axis::xForSeconds(items, style, int(k), double(end));
        return QRectF(x0, y, x1 - x0, 20);
    };
    for (const auto& layer : textLayerArray()) {
        const float start = layer->fSecStartTimePosition();
        const float end = start + layer->fSecPhotoDuration() + layer->fSecTransitionDuration();
        layer->setTimelineRect(layerRect(start, end, 175));
    }
    const QString contents = strMacProjectBundleContentsPath();
    for (const auto& layer : audioLayerArray()) {
        const float start = layer->fStartPosition();
        // An audio layer's length is its file's duration, read relative to the contents folder.
        const float end = start + float(layer->durationIn(contents));
        layer->setTimelineRect(layerRect(start, end, 45));
    }
}

// Clearing the audio layers' selection also clears the text layers'; clearing the text layers does
// not touch the audio layers.
void SlideshowProject::ClearAllAudioLayerSelectedState() {
    for (const auto& layer : audioLayerArray())
        layer->setBSelectedState(false);
    ClearAllTextLayerSelectedState();
}

void SlideshowProject::ClearAllTextLayerSelectedState() {
    for (const auto& layer : textLayerArray())
        layer->setBSelectedState(false);
}

void SlideshowProject::resetPlayerToBegin() {
    // The mixer and the director may be absent; each one present is reset, the mixer first and the
    // director last, with every video slide reset between them.
    if (auto audio = audioMixer())
        audio->seekToBegin();
    for (const auto& slide : slideshowArray())
        if (auto* clip = dynamic_cast<VideoSlideItem*>(slide.get()))
            clip->resetVideoItem();
    if (auto player = director())
        player->resetDirector();
}

// Afterwards only video slides still count as fixed when fitting to the music.
void SlideshowProject::resetAllSlidesCustimzedDurationFlag() {
    for (const auto& slide : slideshowArray())
        slide->setBCustomDurationFlag(false);
    setBIsDirty(true);
}

void SlideshowProject::checkItemVaild() {
    const QString contents = strMacProjectBundleContentsPath();
    auto missing = [](const QString& path) { return !SlideItem::isPresentFile(path); };
    // A clip slide's pictures come from its clip: gone, they are made again, under new names to be saved. A
    // slide whose pictures cannot be made again (its clip unreadable) goes, as a photo without its picture.
    bool remade = false;
    std::set<const SlideItem*> pictureless;
    // The first pass, before any removal, tries to remake the pictures of each clip slide whose
    // file is missing; one that fails is remembered by its address.
    for (const SlideItemRef& slide : slideshowArray()) {
        auto* clip = dynamic_cast<VideoSlideItem*>(slide.get());
        if (!clip || !missing(clip->fileNameIn(contents)))
            continue;
        if (clip->makeMissingPictures(contents))
            remade = true;
        else
            pictureless.insert(clip);
    }
    // shared.with hands over the slide and song lists; the lambda reports whether either list lost
    // an entry.
    const bool removed = shared.with([&](Shared& s) {
        const std::size_t slideCountBefore = s.slides.size(), songCountBefore = s.songs.size();
        std::erase_if(s.slides, [&](const SlideItemRef& slide) {
            // Slides are matched to pictureless by address; the set's pointers come from the same
            // slide list.
            return !slide->isPresentIn(contents) || pictureless.count(slide.get()) > 0;
        });
        std::erase_if(s.songs,
                      [&](const MusicItemRef& song) { return missing(song->strFilePathIn(contents)); });
        return s.slides.size() != slideCountBefore || s.songs.size() != songCountBefore;
    });
    if (removed || remade)
        setBIsDirty(true);
    // The frames are laid out again whether or not anything was removed, so totals never count
    // slides that are gone.
    calcSlideItemsPhotoTransitionDuration();
}

namespace {

// Whether an export can read every file it draws of the slide; `whole` asks only of its pictures, each
// decoded whole.
bool exportCanRead(const SlideItem& slide, std::optional<int> movingBackdrop, bool whole) {
    const auto usable = [whole](const QString& picture) {
        return SlideItem::isPictureUsable(picture, whole);
    };
    // A backdrop is checked only when a moving backdrop is in use and this slide draws it.
    if (movingBackdrop && slide.drawsBackdropUnder(*movingBackdrop) &&
        !usable(slide.backgroudImageFileName()))
        return false;
    if (slide.drawsCaptionPicture() && !usable(slide.textImageFileName()))
        return false;
    // The quick pass stops at the media file check; the whole pass decodes the pictures.
    if (!whole)
        return slide.isMediaFileUsable();
    // A picture still being made is waited for by the play, which fails the export should it never come.
    const bool photo =
        slide.itemType() != SlideItem::kItemTypeVideo && slide.itemType() != SlideItem::kItemTypeQuartz;
    // Video and Quartz slides pass here on their media; only photos have their picture decoded.
    return !photo || slide.isPictureBeingMade() || usable(slide.mediaFilePath());
}

// The refusal of a slide whose file cannot be drawn: a picture larger than the program reads says so.
QString slideFileRefusal(std::size_t index, const SlideItem& slide) {
    // Only the header is read, enough to tell an oversized picture apart from a missing or
    // unreadable one; slides are numbered from 1 in the message.
    const platform::image::Picture header = platform::image::readPictureHeader(slide.mediaFilePath());
    if (header.fault == platform::image::PictureFault::TooLarge)
        return tr_("The file \"%2\" of slide %1 is %3.")
            .arg(index + 1)
            .arg(slide.userFileName(), header.reason());
    return tr_("The file \"%2\" of slide %1 is missing, empty or cannot be read.")
        .arg(index + 1)
        .arg(slide.userFileName());
}

// The photos' own sounds that an export would mix and cannot read (gone, empty, not a file the project may
// read, or not decoding from its start), each naming its slide's place and what to do: the sound can be
// mended or taken off in the Slide Sound window, so the slide itself need not go.
QStringList slideSoundRefusals(const std::vector<SlideItemRef>& slides, const QString& contents) {
    QStringList refusals;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const QString stored = slides[i]->strSoundFileName();
        // Only photo slides with a stored sound name are checked.
        if (slides[i]->itemType() != SlideItem::kItemTypePhoto || stored.isEmpty())
            continue;
        const QString sound = ContentsFolder::slideSoundFile(stored, contents);
        // A sound passes only when its resolved path is non-empty, the file has bytes and its
        // first sound decodes; QFileInfo::size is 0 for a missing file.
        if (!sound.isEmpty() && QFileInfo(sound).size() > 0 &&
            platform::media::AudioReader::firstSoundDecodes(sound))
            continue;
        refusals << tr_("The sound \"%2\" of slide %1 is missing, empty or cannot be read: please choose the "
                        "slide's sound again, or take it off, in the Slide Sound window.")
                        .arg(i + 1)
                        .arg(slides[i]->userSoundFileName());
    }
    return refusals;
}

// The refusal of the theme's backdrop picture that the project names and cannot find (gone, or out of its
// reach: a pipe, a link out of the project) or that does not read (`whole`: decode whole); empty when it
// reads or none is named.
QString themePictureRefusal(const SlideshowProject& project, bool whole) {
    const QString name = project.themeBackgroundPictureName();
    const QString picture = project.themeBackgroundPicture();
    // Nothing is refused when no picture is named. A named picture whose path resolves empty is
    // refused.
    if (name.isEmpty() || (!picture.isEmpty() && SlideItem::isPictureUsable(picture, whole)))
        return QString();
    return tr_("The backdrop picture \"%1\" of the theme is missing, empty or cannot be read: please choose "
               "the backdrop again.")
        .arg(name);
}

// What the user can do about the slides and songs an export refused, by how many there are of each.
QString refusalAdvice(qsizetype slides, qsizetype songs) {
    // Picks singular or plural wording from the two counts; the theme picture refusal is counted
    // in neither.
    if (slides == 0 && songs == 0)
        return tr_("The slideshow cannot be exported.");
    if (slides == 1 && songs == 0)
        return tr_("The slideshow cannot be exported: please remove this slide, or add its file again.");
    if (slides == 0 && songs == 1)
        return tr_("The slideshow cannot be exported: please remove this song, or add its file again.");
    if (songs == 0)
        return tr_("The slideshow cannot be exported: please remove these slides, or add their files again.");
    if (slides == 0)
        return tr_("The slideshow cannot be exported: please remove these songs, or add their files again.");
    if (slides == 1 && songs == 1)
        return tr_("The slideshow cannot be exported: please remove this slide and this song, or add their "
                   "files again.");
    if (songs == 1)
        return tr_("The slideshow cannot be exported: please remove these slides and this song, or add their "
                   "files again.");
    if (slides == 1)
        return tr_("The slideshow cannot be exported: please remove this slide and these songs, or add their "
                   "files again.");
    return tr_("The slideshow cannot be exported: please remove these slides and songs, or add their files "
               "again.");
}

} // namespace

std::optional<int> SlideshowProject::movingBackdropID() const {
    // A named theme backdrop picture rules out a moving backdrop. Without a theme manager the id
    // is 0, which still goes through isMovingBackdrop.
    if (!themeBackgroundPictureName().isEmpty())
        return std::nullopt;
    const auto themes = themeManger();
    const int id = themes ? themes->currentThemeDict().value(QStringLiteral("backgroundID")).toInt() : 0;
    return SlideshowThemeManager::isMovingBackdrop(id) ? std::optional<int>(id) : std::nullopt;
}

QStringList SlideshowProject::missingSlideFiles() const {
    QStringList names;
    const std::optional<int> backdrop = movingBackdropID();
    // Lists the media file name, not a message, of each slide failing the quick check.
    for (const SlideItemRef& slide : slideshowArray())
        if (!exportCanRead(*slide, backdrop, false))
            names << slide->mediaFileName();
    return names;
}

QString SlideshowProject::missingSlideFilesMessage(const std::vector<MusicItemRef>& moreSongs) const {
    return exportRefusal(false, slideshowArray(), moreSongs);
}

QString SlideshowProject::undecodablePicturesMessage(const std::vector<SlideItemRef>& slides,
                                                     const std::function<bool()>& stopped) const {
    return exportRefusal(true, slides, {}, stopped);
}

// The quick pass (whole false) checks files, slide sounds, the project's songs and moreSongs. The
// whole pass decodes the given slides' pictures on every core and checks no project songs. The
// messages are joined with spaces and followed by the advice.
QString SlideshowProject::exportRefusal(bool whole, const std::vector<SlideItemRef>& slides,
                                        const std::vector<MusicItemRef>& moreSongs,
                                        const std::function<bool()>& stopped) const {
    QStringList unusable;
    const std::optional<int> backdrop = movingBackdropID();
    // Decoding them whole takes a core's while for each: they share the cores.
    std::vector<char> readable(slides.size());
    // A std::vector<char> rather than std::vector<bool> gives each index its own byte for the
    // parallel workers to write.
    platform::forEachIndex(slides.size(), whole ? platform::coreCount() : 1, [&](std::size_t i) {
        const platform::image::DecodeStopping stopping(stopped); // a decode waiting for memory stops too
        // Once stopped reports true, each remaining slide counts as readable, so a stopped check
        // refuses nothing more.
        readable[i] = (stopped && stopped()) || exportCanRead(*slides[i], backdrop, whole);
    });
    for (std::size_t i = 0; i < slides.size(); ++i)
        if (!readable[i])
            unusable << slideFileRefusal(i, *slides[i]);
    // Only the slide file refusals are counted as slides; the sound refusals appended next count
    // as neither slides nor songs.
    const qsizetype slideCount = unusable.size();
    const QString contents = strMacProjectBundleContentsPath();
    if (!whole)
        unusable << slideSoundRefusals(slides, contents);
    // Marks where the song messages begin, so songCount excludes the slide sounds.
    const qsizetype songsFrom = unusable.size();
    // A protected song is refused by the export itself, which tells the user to remove it.
    const auto protectedSong = [&](const MusicItem& song) {
        return QFileInfo(song.strFilePathIn(contents))
                   .suffix()
                   .compare(QLatin1String("m4p"), Qt::CaseInsensitive) == 0;
    };
    // The whole pass checks only moreSongs, and undecodablePicturesMessage passes none.
    std::vector<MusicItemRef> songs = whole ? std::vector<MusicItemRef>() : musicArray();
    songs.insert(songs.end(), moreSongs.begin(), moreSongs.end());
    for (const MusicItemRef& song : songs)
        if (song && !protectedSong(*song) && !song->isUsableIn(contents))
            unusable << tr_("The song \"%1\" is missing, empty, cut short or cannot be read.")
                            .arg(song->strTitle());
    const qsizetype songCount = unusable.size() - songsFrom;
    if (const QString theme = themePictureRefusal(*this, whole); !theme.isEmpty())
        unusable << theme;
    if (unusable.isEmpty())
        return QString();
    // Example: one unreadable slide and two bad songs give three messages, then the advice worded
    // for this slide and these songs.
    return unusable.join(QStringLiteral(" ")) + QStringLiteral(" ") + refusalAdvice(slideCount, songCount);
}

namespace {

// When a run lost a file, as the user is told it: "The song "X" went missing or became unreadable ...".
QString whileMade(RunOutput output) {
    return output == RunOutput::Dvd ? tr_("while the DVD was made") : tr_("during the export");
}

// What a damaged file's sound costs, as the user is told it: "The song "X" is damaged: ...". A loss whose
// length is not known is told without it.
QString damageAdvice(double spoiltSeconds) {
    // Infinity and NaN use the wording without a length; a finite loss prints with one decimal,
    // e.g. 12.04 as "12.0".
    if (!std::isfinite(spoiltSeconds))
        return tr_("part of its sound cannot be read. Replace it or remove it from the slideshow.");
    return tr_("%1 s of its sound cannot be read. Replace it or remove it from the slideshow.")
        .arg(QString::number(spoiltSeconds, 'f', 1));
}

} // namespace

QString SlideshowProject::slideFileLostMessage(std::size_t index, const SlideItem& slide, RunOutput output) {
    return tr_("The file \"%2\" of slide %1 went missing or became unreadable %3.")
        .arg(index + 1)
        .arg(slide.userFileName(), whileMade(output));
}

QString SlideshowProject::songFileLostMessage(const QString& title, RunOutput output, double spoiltSeconds) {
    // Only a positive spoilt length reads as damage; zero, negative values and NaN give the lost
    // wording.
    if (spoiltSeconds > 0.0)
        return tr_("The song \"%1\" is damaged: %2").arg(title, damageAdvice(spoiltSeconds));
    return tr_("The song \"%1\" went missing or became unreadable %2.").arg(title, whileMade(output));
}

QString SlideshowProject::themePictureLostMessage(RunOutput output) const {
    return tr_("The backdrop picture \"%1\" of the theme went missing or became unreadable %2.")
        .arg(themeBackgroundPictureName(), whileMade(output));
}

// Tries the project's songs first, then the slides' media files, then the photo slides' sounds,
// and finally the bare file name; the first match wins.
QString SlideshowProject::soundFileLostMessage(const QString& path, RunOutput output,
                                               double spoiltSeconds) const {
    const bool damaged = spoiltSeconds > 0.0;
    const QString contents = strMacProjectBundleContentsPath();
    for (const MusicItemRef& song : musicArray())
        if (song && song->strFilePathIn(contents) == path)
            return songFileLostMessage(song->strTitle(), output, spoiltSeconds);
    const auto slides = slideshowArray();
    for (std::size_t i = 0; i < slides.size(); ++i)
        if (slides[i]->mediaFilePath() == path)
            return damaged ? tr_("The file \"%2\" of slide %1 is damaged: %3")
                                 .arg(i + 1)
                                 .arg(slides[i]->userFileName(), damageAdvice(spoiltSeconds))
                           : slideFileLostMessage(i, *slides[i], output);
    // Slide sounds are matched on their stored name, not on the path
    // ContentsFolder::slideSoundFile resolves. An empty path is skipped so photos without a sound
    // never match.
    for (std::size_t i = 0; i < slides.size(); ++i)
        if (!path.isEmpty() && slides[i]->itemType() == SlideItem::kItemTypePhoto &&
            slides[i]->strSoundFileName() == path)
            return damaged ? tr_("The sound \"%2\" of slide %1 is damaged: %3")
                                 .arg(i + 1)
                                 .arg(slides[i]->userSoundFileName(), damageAdvice(spoiltSeconds))
                           : tr_("The sound \"%2\" of slide %1 went missing or became unreadable %3.")
                                 .arg(i + 1)
                                 .arg(slides[i]->userSoundFileName(), whileMade(output));
    if (damaged)
        return tr_("The file \"%1\" is damaged: %2")
            .arg(QFileInfo(path).fileName(), damageAdvice(spoiltSeconds));
    return tr_("The file \"%1\" went missing or became unreadable %2.")
        .arg(QFileInfo(path).fileName(), whileMade(output));
}

QString SlideshowProject::stringWithUUID() {
    // A new random UUID in uppercase, without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString SlideshowProject::strProjectBundleName() const {
    const QString folder = strMacProjectBundleFullPath();
    if (folder.isEmpty())
        return QString();
    QString name = QFileInfo(folder).fileName();
    // QString::remove drops every occurrence of the extension, case-insensitively, not only a
    // trailing one.
    name.remove(docExtenstionName(), Qt::CaseInsensitive);
    return name;
}

// ---- earlier forms and stand-ins without a caller

quint64 SlideshowProject::totalFrameCount_old() const {
    // Computed from the project-wide durations, with negative frame counts clamped to 0. Example:
    // 10 slides, 150 photo frames and 30 transition frames give 10 × 165 + 75 = 1725.
    const quint64 photo = quint64(std::max(0, nPhotoDurationFrameCount()));
    const quint64 transition = quint64(std::max(0, nTransitionDurationFrameCount()));
    return quint64(slideCount()) * (photo + transition / 2) + photo / 2;
}

float SlideshowProject::getSlideStartTime_Old(std::size_t index) const {
    const auto items = slideshowArray();
    if (index >= items.size())
        return 0.0f;
    const float start = getSlideStartTime(index);
    // Moves the start back by the previous slide's transition; slide 0 keeps its start.
    return index == 0 ? start : start - items[index - 1]->fSecTransitionDuration();
}

QVariantMap SlideshowProject::syncMusicAndSlideshowDuration_Old() {
    const std::size_t count = slideCount();
    if (count == 0)
        return fittingResult("NoPhotos", "Please add at least 3 photos to get started!");
    if (musicArray().empty())
        return fittingResult("NoMusic", "Please add 1 song to get started!");
    // One second is taken off the music before it is shared among the slides.
    const double music = musicTotalDuration() - 1.0;
    const double per = music / double(count);
    // With 3 to 10 s per slide, transitions become 2 s and photos per − 1 s. Example: 61 s of
    // music and 10 slides give per = 6 s, so 5 s photos.
    if (per >= 3.0 && per <= 10.0) {
        setFltTransitionDuration(2.0f);
        setFltPhotoDuration(float(per - 0.5 * 2.0));
        setBIsDirty(true);
        return fittingResult("Success",
                             "The slideshow duration was synchronized successfully with music duration!");
    }
    // Counts of photos: music too short for a photo gives none, never fewer.
    const auto photos = [](double x) { return x > 0.0 ? int(std::min(x + 0.5, 1e9)) : 0; };
    // The counts at 3.1 s, 9.9 s and 5 s a photo, rounded half up. Example: 60 s gives most 19,
    // least 6 and usual 12.
    const int most = photos(music / 3.1);
    const int least = photos(music / 9.9);
    const int usual = photos(music / 5.0);
    // The share per slide tells which way the count is off; comparing the rounded least count with the
    // slide count instead would ask to remove a negative number of photos near 10 s a slide.
    const bool tooMany = per < 3.0;
    // At least 1. Example: 30 slides over 60 s is 2 s each, too many, so remove about 30 − 12 =
    // 18.
    const int about = std::max(1, tooMany ? int(count) - usual : usual - int(count));
    const char* advice =
        tooMany ? "\nTo synchronize successfully, you need %d ~ %d photos in slideshow.\n\nPlease "
                  "remove about %d photos from current project.\n"
                : "\nTo synchronize successfully, you need %d ~ %d photos in slideshow.\n\nPlease "
                  "add about %d photos to current project.\n";
    QVariantMap answer = fittingResult(tooMany ? "MorePhotos" : "LessPhotos", "");
    answer.insert("desc", QString::asprintf(qPrintable(tr_(advice)), least, most, about));
    answer.insert("nExceptCountMax", most);
    answer.insert("nExceptCountMin", least);
    answer.insert("nExceptCountDefault", usual);
    return answer;
}

QVariantList SlideshowProject::mediaItemsArray(const QVariantList& /*items*/) const {
    // Returns an empty list whatever it is given.
    return {};
}

QString SlideshowProject::moveFileToProjectFolder(const QString& /*path*/) const {
    // Returns an empty path whatever it is given.
    return QString();
}

float SlideshowProject::fltPrevSlideItemsDurationDelta(std::size_t /*index*/, bool /*transition*/) const {
    // Returns 0 for any slide and either flag.
    return 0.0f;
}

QImage SlideshowProject::seletedItemFlagFrameImage() {
    // Loads the image from the resources on every call; QImage is null when the file cannot be
    // read.
    return QImage(
        platform::paths::pathForResource(QStringLiteral("item_selected_new"), QStringLiteral("png")));
}
