/*
 * Draws a mono waveform overview of the audio in a preview player's current source, marks the
 * playhead on it, and lets clicks and keys seek or toggle play. Setting a player starts a
 * repeating playhead tick on the scheduler and a connection to the player's sourceChanged signal.
 * Each source change opens only the file's header on the main thread, then reads the overview on
 * the global thread pool and posts it back through the gate's poster. A generation counter drops
 * overviews that finish after a newer source took over. Painting shows a prompt while the source
 * is unplayable or still being read, and otherwise the playhead line.
 */
#include "ui/controls/waveform/WFAudioPreviewView.h"

#include "ui/controls/waveform/WFSampleDataMonoizer.h"

#include "platform/foundation/StringTable.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

using platform::media::MediaAsset;

namespace {
// Each playhead tick redraws this wide a strip around the old and the new playhead.
constexpr double kPlayheadStripWidth = 20.0;
// The prompt is drawn in a line this tall, centred vertically, and grown by kPromptMargin on every
// side.
constexpr double kPromptHeight = 18.0;
constexpr double kPromptMargin = 5.0;
} // namespace

WFAudioPreviewView::WFAudioPreviewView(QWidget* parent)
    : WFMonoWaveformView(parent), _scheduler(platform::Scheduler::mainThreadScheduler()) {
    setFocusPolicy(Qt::StrongFocus);
}

WFAudioPreviewView::~WFAudioPreviewView() {
    _stopObservingPlayer();
}

// Restarting observation moves the playhead tick onto the new scheduler. With no player, setPlayer
// picks up the new scheduler later.
void WFAudioPreviewView::setScheduler(std::shared_ptr<platform::Scheduler> scheduler) {
    _scheduler = std::move(scheduler);
    if (_player) {
        _stopObservingPlayer();
        _observePlayer();
    }
}

void WFAudioPreviewView::setPlayer(std::shared_ptr<WFPreviewPlayer> player) {
    // Setting the same player again returns early, so the tick and the connection are not
    // restarted.
    if (player == _player)
        return;
    _stopObservingPlayer();
    _player = std::move(player);
    // With a null player, observation stays stopped and the waveform is left as it is.
    if (!_player)
        return;
    _observePlayer();
    readFirstAudioTrackOfPlayer();
}

void WFAudioPreviewView::setPlayheadColor(const QColor& colour) {
    _playheadColor = colour;
    update();
}

void WFAudioPreviewView::_observePlayer() {
    // The tick reads _player, so observation must stop before _player changes or the view goes.
    // setPlayer and the destructor both stop it first.
    _timeObserver = _scheduler->scheduleRepeating(
        kPlayheadInterval, [this] { _setPlayheadPosition(static_cast<float>(_player->currentTime())); });
    _itemObservation = connect(_player.get(), &WFPreviewPlayer::sourceChanged, this,
                               &WFAudioPreviewView::readFirstAudioTrackOfPlayer);
}

void WFAudioPreviewView::_stopObservingPlayer() {
    _timeObserver.cancel();
    disconnect(_itemObservation);
}

void WFAudioPreviewView::readFirstAudioTrackOfPlayer() {
    if (!_player)
        return;
    _assetUnplayable = false;
    const QUrl item = _player->source();
    // Only a file can be decoded for the overview. Opened unmeasured, only its header is read (of a raw song,
    // its start), so the main thread hardly waits.
    const MediaAsset asset = item.isLocalFile() ? MediaAsset::open(item.toLocalFile(), false) : MediaAsset();
    if (asset.isValid() && asset.hasAudio()) {
        _assetDuration = asset.duration().seconds();
        _readSamplesFromTrack(0, asset);
        return;
    }
    ++_overviewGeneration; // an overview still being read belongs to the earlier item
    _assetUnplayable = true;
    _setReadingOverview(false);
    setWaveform(nullptr, 0);
}

void WFAudioPreviewView::_readSamplesFromTrack(int track, const MediaAsset& asset) {
    setWaveform(nullptr, 0);
    _setReadingOverview(true);
    update();
    // Bumping the generation here means the result of any earlier task that is still running gets
    // dropped when it arrives.
    const uint64_t generation = ++_overviewGeneration;
    // The task owns its provider and readers; the view, perhaps gone by then, hears of it on the main thread.
    QThreadPool::globalInstance()->start([this, poster = gate.poster(), generation, asset, track] {
        auto overview =
            std::make_shared<WFSampleDataMonoizer>(WFSampleDataProvider::providerWithAsset(asset, track));
        // Called on the pool thread, so whatever this costs is paid there, not on the main thread.
        overview->framesLength();
        poster.post([this, generation, overview] {
            if (_overviewGeneration == generation)
                _overviewRead(overview);
        });
    });
}

void WFAudioPreviewView::_overviewRead(std::shared_ptr<WFSampleDataProvider> overview) {
    setSampleDataProvider(std::move(overview));
    _setReadingOverview(false);
    update();
}

void WFAudioPreviewView::_setReadingOverview(bool reading) {
    if (reading == _isReadingOverview)
        return;
    _isReadingOverview = reading;
    emit isReadingOverviewChanged(reading);
}

bool WFAudioPreviewView::hasKnownDuration() const {
    return std::isfinite(_assetDuration) && _assetDuration > 0.0;
}

// Repaints the strip at the old position and then the strip at the new one. For example, with a
// duration of 10 s and 1000 samples, 2.5 s maps to sample 250, and 12 s maps to 1200, which is
// clamped to 999.
void WFAudioPreviewView::_setPlayheadPosition(float seconds) {
    updatePlayheadStrip();
    // A position of 0 draws no playhead, so an unknown duration or an empty signal hides it.
    _playheadPosition = 0;
    if (hasKnownDuration() && hasSignal()) {
        const float progress = seconds / static_cast<float>(_assetDuration);
        const double sample =
            std::nearbyint(static_cast<double>(progress) * static_cast<double>(sampleLength()));
        // A NaN current time gives a NaN sample. That sample is skipped and the playhead stays at
        // 0.
        if (std::isfinite(sample))
            _playheadPosition =
                static_cast<uint64_t>(std::clamp(sample, 0.0, static_cast<double>(sampleLength() - 1)));
    }
    updatePlayheadStrip();
}

void WFAudioPreviewView::updatePlayheadStrip() {
    // The strip is centred on the playhead's x and spans the signal's full height.
    const double x = sampleToXPoint(_playheadPosition) - kPlayheadStripWidth / 2.0;
    updateSignalRect(QRectF(x, 0.0, kPlayheadStripWidth, signalRect().height()));
}

void WFAudioPreviewView::seekPlayerToXPoint(double x) {
    if (!sampleDataProvider() || !_player || !hasKnownDuration())
        return;
    const uint64_t sample = xPointToSample(x);
    if (sample == WFSampleRange::kNotFound)
        return;
    // For example, sample 500 of 1000 in a 10 s asset seeks to 5 s.
    _seekPlayer(static_cast<double>(sample) * _assetDuration / static_cast<double>(sampleLength()));
}

void WFAudioPreviewView::_seekPlayer(double seconds) {
    // Key steps can arrive here without a known duration. Then only the lower bound of 0 applies.
    const double end = hasKnownDuration() ? _assetDuration : std::numeric_limits<double>::max();
    _player->seek(std::clamp(seconds, 0.0, end));
}

bool WFAudioPreviewView::performKeyEquivalent(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || !_player)
        return false;
    // Space toggles play whatever the modifiers are. The arrow keys step only while Control is
    // held.
    const bool command = event.modifiers() & Qt::ControlModifier;
    if (event.key() == Qt::Key_Space) {
        if (_player->isPlaying())
            _player->pause();
        else
            _player->play();
    } else if (command && event.key() == Qt::Key_Left) {
        _seekPlayer(_player->currentTime() - kKeyStepSeconds);
    } else if (command && event.key() == Qt::Key_Right) {
        _seekPlayer(_player->currentTime() + kKeyStepSeconds);
    } else {
        return false;
    }
    return true;
}

void WFAudioPreviewView::keyPressEvent(QKeyEvent* event) {
    // Keys this view does not handle go on to the base waveform view.
    if (performKeyEquivalent(*event))
        event->accept();
    else
        WFMonoWaveformView::keyPressEvent(event);
}

void WFAudioPreviewView::mousePressEvent(QMouseEvent* event) {
    // The seek happens before the base class handles the press.
    if (event->button() == Qt::LeftButton)
        seekPlayerToXPoint(event->position().x());
    WFMonoWaveformView::mousePressEvent(event);
}

QFont WFAudioPreviewView::promptFont() {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(18.0);
    return font;
}

void WFAudioPreviewView::drawPrompt(QPainter& painter, const QString& prompt) {
    // For example, a height of 100 puts the line's top at 41.
    const QRectF line(0.0, (height() - kPromptHeight) / 2.0, width(), kPromptHeight);
    painter.save();
    painter.setFont(promptFont());
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(line.adjusted(-kPromptMargin, -kPromptMargin, kPromptMargin, kPromptMargin),
                     Qt::AlignCenter, prompt);
    painter.restore();
}

void WFAudioPreviewView::paintEvent(QPaintEvent* event) {
    // The base view draws the waveform first. The unplayable prompt wins over the reading prompt,
    // and either prompt hides the playhead.
    WFMonoWaveformView::paintEvent(event);
    QPainter painter(this);
    if (_assetUnplayable) {
        drawPrompt(painter, tr_("Audio Not Available From Asset"));
    } else if (_isReadingOverview) {
        drawPrompt(painter, tr_("Reading Overview..."));
    } else if (_playheadPosition != 0 && hasSignal()) {
        const double x = sampleToXPoint(_playheadPosition);
        painter.setPen(QPen(_playheadColor, 1.0));
        painter.drawLine(QPointF(x, 0.0), QPointF(x, height()));
    }
}
