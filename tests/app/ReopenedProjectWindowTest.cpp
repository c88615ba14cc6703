// A project worked on in the document window, saved and opened again through the window's File menu, as the
// application wires it: what was added is there again and shows in the preview.
#include "support/MainWindowFixture.h"

#include "app/AppDelegate.h"
#include "app/ApplicationShell.h"
#include "export/NSAudioMixerObject.h"
#include "model/MusicDirector.h"
#include "model/QuartzSlideItem.h"
#include "model/SlideshowProject.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/QtAudioSink.h"
#include "render/SlideshowDirector.h"
#include "render/StageBackground.h"
#include "support/ColourNear.h"
#include "support/HangGuard.h"
#include "support/PlayWaits.h"
#include "support/ProjectClips.h"
#include "support/ProjectSongs.h"
#include "support/TestComposition.h"
#include "support/ToneMaker.h"
#include "ui/main/PreviewWidget.h"
#include "ui/main/SlideshowMenus.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include <array>
#include <atomic>
#include <random>

namespace {

// The sound output's real sinks, counted: the pulls that gave sound, and the sinks whose thread runs.
class CountedSinks {
public:
    struct Counts {
        std::atomic<int> pulls{0};
        std::atomic<int> running{0};
    };

    CountedSinks() {
        platform::media::AudioPlayer::setDefaultSinkFactory(
            [counts = counts] { return std::make_unique<Sink>(counts); });
    }
    ~CountedSinks() { platform::media::AudioPlayer::setDefaultSinkFactory(nullptr); }
    CountedSinks(const CountedSinks&) = delete;
    CountedSinks& operator=(const CountedSinks&) = delete;

    int pulls() const { return counts->pulls.load(); }
    int running() const { return counts->running.load(); }

private:
    class Sink : public platform::media::AudioSink {
    public:
        explicit Sink(std::shared_ptr<Counts> counts) : counts(std::move(counts)) {}
        ~Sink() override { stop(); }
        bool start(Pull pull) override {
            stop();
            started = real.start([pull = std::move(pull), counts = counts](float* out, int frames) {
                const int got = pull(out, frames);
                if (got > 0)
                    ++counts->pulls;
                return got;
            });
            if (started)
                ++counts->running;
            return started;
        }
        void stop() override {
            real.stop();
            if (std::exchange(started, false))
                --counts->running;
        }
        void setPaused(bool paused) override { real.setPaused(paused); }
        void flush() override { real.flush(); }
        int64_t bufferedFrames() const override { return real.bufferedFrames(); }
        QString errorString() const override { return real.errorString(); }

    private:
        std::shared_ptr<Counts> counts;
        platform::media::QtAudioSink real;
        bool started = false;
    };

    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

// The threads of this process now.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class ReopenedProjectWindowTest : public PreviewWindowTest {
protected:
    void SetUp() override {
        PreviewWindowTest::SetUp();
        if (IsSkipped())
            return;
        delegate = std::make_unique<AppDelegate>(dialogs);
        delegate->setMainObject(controller.get());
        delegate->awakeFromNib();
        delegate->applicationDidFinishLaunching();
        connectProjectCommands(*window, *delegate);
    }
    void TearDown() override {
        delegate.reset();
        PreviewWindowTest::TearDown();
    }
    QColor centreShown() const {
        const QImage frame = controller->previewWidget()->shownFrame();
        return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    // File > Open with the project at `folder` chosen, until it is the open project and its opening is done.
    bool openFromTheFileMenu(const QString& folder) {
        dialogs.openAnswer = QUrl::fromLocalFile(folder);
        window->openProjectAction()->trigger();
        return test_support::spinUntil([&] {
            const auto open = SlideshowProject::currentMainProject();
            return delegate->pendingWorkCount() == 0 && open && open->strMacProjectBundleFullPath() == folder;
        });
    }

    // A new project "<name>" beside the open one; null (and the test failed) when it cannot be made.
    static SlideshowProjectRef newProject(const QString& name) {
        QString error;
        const auto made = SlideshowProject::createNewBundleProject(name, &error);
        EXPECT_TRUE(made) << error.toStdString();
        return made;
    }

    // A saved project "<name>" of three slides of `colour`, beside the open one; its folder.
    static QString savedProject(const QString& name, QColor colour) {
        const auto made = newProject(name);
        if (!made)
            return QString();
        QString error;
        const QString contents = made->strMacProjectBundleContentsPath();
        made->setSlideshowArray({stillPhoto(contents, "a.png", colour), stillPhoto(contents, "b.png", colour),
                                 stillPhoto(contents, "c.png", colour)});
        EXPECT_TRUE(made->saveProjectToFile(&error)) << error.toStdString();
        return made->strMacProjectBundleFullPath();
    }

    // A saved project "<name>" of eight photos of `colour` with two clip slides with sound among them (the
    // second and the fourth slide) and an MP3 song under them; its folder.
    static QString savedProjectWithSound(const QString& name, QColor colour, const QString& clip,
                                         const QString& song) {
        const auto made = newProject(name);
        if (!made)
            return QString();
        QString error;
        const QString contents = made->strMacProjectBundleContentsPath();
        std::vector<SlideItemRef> slides;
        for (int i = 0; i < 8; ++i)
            slides.push_back(stillPhoto(contents, QStringLiteral("photo%1.png").arg(i), colour));
        for (const int at : {1, 3}) {
            // Imported into the project made, which an import finds open.
            const auto open = SlideshowProject::currentMainProject();
            SlideshowProject::retainProject(made);
            auto slide = test_support::clipSlideOf(*made, clip);
            SlideshowProject::retainProject(open);
            EXPECT_TRUE(slide->makeMissingPictures(contents));
            slides.insert(slides.begin() + at, slide);
        }
        made->setSlideshowArray(slides);
        made->calcSlideItemsPhotoTransitionDuration();
        EXPECT_TRUE(QFile::copy(song, contents + "/song.mp3"));
        made->setMusicArray({test_support::songNamed(QStringLiteral("song.mp3"))});
        EXPECT_TRUE(made->saveProjectToFile(&error)) << error.toStdString();
        return made->strMacProjectBundleFullPath();
    }

    std::unique_ptr<AppDelegate> delegate;
};

// Help > Test > Add a Composition Slide... with a composition from outside the project: the slide has no
// picture of its own, yet once saved and opened again it is there, with the project's copy of its
// composition, and the preview draws the composition.
TEST_F(ReopenedProjectWindowTest, ACompositionSlideAddedFromTheTestMenuIsThereAndDrawsOnceOpenedAgain) {
    const QColor orange(230, 128, 25);
    const QString chosen = dir.file("Sunset.vcomp");
    ASSERT_TRUE((test_support::TestComposition{.fill = {orange}, .marks = false}.write(chosen)));
    useColourSlides({QColor(40, 40, 220), QColor(40, 200, 60)});
    const QString folder = project->strMacProjectBundleFullPath();

    dialogs.mediaOpenAnswers.push_back({chosen});
    controller->outlets().addCompositionTestMenuItem->trigger();
    ASSERT_EQ(project->slideCount(), 3u);
    EXPECT_TRUE(project->slideItemAtIndex(2)->shortFileName().isEmpty()) << "no picture of its own";
    window->saveProjectAction()->trigger();
    ASSERT_FALSE(project->bIsDirty());
    project.reset();
    SlideshowProject::resetMainProjectForTesting();

    ASSERT_TRUE(openFromTheFileMenu(folder));
    const auto reopened = SlideshowProject::currentMainProject();
    ASSERT_EQ(reopened->slideCount(), 3u) << "the composition slide is kept";
    const auto composition = std::dynamic_pointer_cast<QuartzSlideItem>(reopened->slideItemAtIndex(2));
    ASSERT_TRUE(composition);
    EXPECT_EQ(QFileInfo(composition->strQuartzFilePath()).absolutePath(),
              reopened->strMacProjectBundleContentsPath())
        << "the project's own copy";

    // Played from the last slide, the composition shows.
    const SlideshowMenus menus(*window, *controller);
    menus.action("lastSlideMenuItem")->trigger();
    controller->outlets().m_btnPlayStop->click();
    scheduler->advance(0.5);
    ASSERT_EQ(controller->director()->directorStatus(), 1);
    bool drawn = false;
    for (int frame = 0; frame < 300 && !drawn; ++frame) {
        ASSERT_TRUE(tickPreview()) << "frame " << frame;
        scheduler->advance(1.0 / 30.0);
        drawn = test_support::coloursNear(centreShown(), orange, 29);
    }
    EXPECT_TRUE(drawn) << "the composition is drawn: " << centreShown().name().toStdString();
}

// File > Open while the show plays, a frame of it waiting for a picture of the project that closes (a slide
// still being imported): the play ends, its frame and loaders with it, before the project changes hands; the
// closed project goes on the main thread, and the opened one is shown.
TEST_F(ReopenedProjectWindowTest, AProjectOpenedWhileAFrameOfTheOpenOneIsUnderWayTakesItsPlace) {
    const HangGuard guard("an open while a frame waits", std::chrono::seconds(120));
    const QColor green(40, 200, 60);
    const QString other = savedProject(QStringLiteral("Other"), green);

    {
        PlayWaits waits(*controller->director());
        // The frame, holding the open project, waits for a slide's picture.
        ASSERT_NO_FATAL_FAILURE(playUntilAFrameWaitsForAPicture({Qt::red, Qt::blue, Qt::yellow}, waits));
    }
    const std::weak_ptr<SlideshowProject> closing = project;
    project.reset();

    ASSERT_TRUE(openFromTheFileMenu(other));
    EXPECT_FALSE(controller->m_bPlaying());
    EXPECT_EQ(controller->outlets().m_btnPlayStop->text(), "Play");
    EXPECT_TRUE(test_support::spinUntil([&] { return closing.expired(); })) << "the closed project is let go";
    EXPECT_TRUE(test_support::spinUntil([&] { return test_support::coloursNear(centreShown(), green, 40); }))
        << "the opened project's first slide: " << centreShown().name().toStdString();
}

// File > Open while the show plays, two and a half seconds in: the position slider and the time texts then
// show the opened project's start, not where the play of the closed one had got to.
TEST_F(ReopenedProjectWindowTest, AProjectOpenedWhileTheShowPlaysShowsItsStart) {
    const QString other = savedProject(QStringLiteral("Other"), QColor(40, 200, 60));
    useColourSlides({Qt::red, Qt::blue, Qt::yellow});
    const MainWindowOutlets& ui = controller->outlets();
    controller->updateProjectInfo(); // as adding the slides does: the slider spans the show
    ASSERT_TRUE(test_support::spinUntil([&] { return ui.positionSlider->maximum() > 60; }));
    controller->setNCurrentSlideshowItemIndex(0);
    QTest::mouseClick(controller->outlets().m_btnPlayStop, Qt::LeftButton);
    scheduler->advance(0.5);
    ASSERT_EQ(controller->director()->directorStatus(), 1);
    for (int frame = 0; frame < 75; ++frame) {
        ASSERT_TRUE(tickPreview()) << "frame " << frame;
        scheduler->advance(1.0 / 30.0);
    }
    ASSERT_GT(ui.positionSlider->value(), 30);
    ASSERT_EQ(ui.timelineTimeText->text(), "00:02");
    ASSERT_EQ(ui.realTimeText->text(), "00:02");
    project.reset();

    ASSERT_TRUE(openFromTheFileMenu(other));
    EXPECT_FALSE(controller->m_bPlaying());
    EXPECT_EQ(ui.positionSlider->value(), 0);
    EXPECT_EQ(ui.timelineTimeText->text(), "00:00");
    EXPECT_EQ(ui.realTimeText->text(), "00:00");
}

// File > Open of the other project, again and again, while the open one plays its show with its song and
// clips after Play: the play ends, its song and clip sound threads and its loaders with it, the closed
// project is let go, and the program goes on with the opened one. Each play lasts a random number of frames
// and of the song's reads (seeded: --gtest_random_seed picks another round of them).
TEST_F(ReopenedProjectWindowTest, ProjectsOpenedInTurnWhileTheirShowsPlayWithSoundLeaveNothingOfThemRunning) {
    const HangGuard guard("projects opened in turn while they play", std::chrono::seconds(900));
    const int seed = GTEST_FLAG_GET(random_seed) != 0 ? GTEST_FLAG_GET(random_seed) : 1212;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random{static_cast<unsigned>(seed)};
    const QString clip = dir.file("clip.mp4");
    ClipMaker::Options options = shortClip();
    options.audio = true;
    ASSERT_TRUE(ClipMaker::make(clip, options));
    const QString song = dir.file("song.mp3");
    ASSERT_TRUE(ToneMaker::writeEncoded(song, "mp3", "libmp3lame", 440.0, 30.0, 0.5));
    const std::array<QString, 2> folders = {
        savedProjectWithSound(QStringLiteral("North"), QColor(220, 40, 40), clip, song),
        savedProjectWithSound(QStringLiteral("South"), QColor(40, 200, 60), clip, song)};
    MusicDirector::setAudioMixerFactory([] { return NSAudioMixerObject::installNewMixer(); });
    const auto noMixers = qScopeGuard([] { MusicDirector::setAudioMixerFactory(nullptr); });
    const CountedSinks sinks;
    project.reset();
    ASSERT_TRUE(openFromTheFileMenu(folders[0]));
    const int threadsBefore = threadCount();
    const auto director = controller->director();

    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::weak_ptr<SlideshowProject> playing = SlideshowProject::currentMainProject();
        ASSERT_FALSE(playing.expired());
        const int slides = int(playing.lock()->slideCount());
        ASSERT_EQ(slides, 10);
        controller->setNCurrentSlideshowItemIndex(std::uniform_int_distribution(0, slides - 1)(random));
        // Frames of the show before the open (one open in eight comes within the start's half second, before
        // any), then reads of the song.
        const int frames =
            std::bernoulli_distribution(1.0 / 8.0)(random) ? 0 : std::uniform_int_distribution(1, 75)(random);
        const int reads = frames == 0 ? 0 : std::uniform_int_distribution(0, 4)(random);
        QTest::mouseClick(controller->outlets().m_btnPlayStop, Qt::LeftButton);
        ASSERT_TRUE(controller->m_bPlaying());
        if (frames > 0) {
            scheduler->advance(0.5);
            ASSERT_EQ(director->directorStatus(), 1);
            for (int frame = 0; frame < frames; ++frame) {
                ASSERT_TRUE(tickPreview()) << "frame " << frame;
                scheduler->advance(1.0 / 30.0);
            }
            const int pulled = sinks.pulls();
            ASSERT_TRUE(test_support::spinUntil([&] { return sinks.pulls() >= pulled + reads; }))
                << "the song is heard";
            // A frame or two under way on the display link's thread as the open comes, or none.
            for (int ahead = std::uniform_int_distribution(0, 2)(random); ahead > 0; --ahead) {
                playerClock->advance(1.0 / 30.0);
                displayTime->advance(1.0 / 30.0);
            }
        }

        ASSERT_TRUE(openFromTheFileMenu(folders[std::size_t(round + 1) % folders.size()]));
        EXPECT_FALSE(controller->m_bPlaying());
        EXPECT_TRUE(test_support::spinUntil([&] { return playing.expired(); }))
            << "the closed project is let go";
        EXPECT_TRUE(test_support::spinUntil([&] { return sinks.running() == 0; }))
            << sinks.running() << " sound outputs still run";
        EXPECT_EQ(director->cacheCount(), 0u) << "the slides loaded ahead";
        EXPECT_FALSE(director->backgroundRender()->isLoaderRunning());
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(test_support::spinUntil([&] { return threadCount() <= threadsBefore; }, 60000))
        << threadCount() << " threads, " << threadsBefore << " before the first play";
}
