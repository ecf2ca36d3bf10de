/*
 * Loads each frame's picture from the resources into its own renderer, leaving that renderer empty
 * when the file is missing. After play resets the frame index and starts the timer, each tick
 * steps the index and repaints. The paint handler draws the current frame centred and skips a
 * frame that did not load.
 */
#include "widgets/ConnectionAnimation.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

TConnectionAnimation::TConnectionAnimation(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Resource names count from 1 but frames are stored from 0, so connect1.svg is frame 0.
    // frames_ always ends up with kFrameCount renderers, which the paint handler's indexing relies
    // on.
    for (int i = 1; i <= kFrameCount; ++i) {
        const QString path = QStringLiteral(":/animation/connect%1.svg").arg(i);
        auto renderer = std::make_unique<QSvgRenderer>();
        if (QFile::exists(path))
            renderer->load(path);
        frames_.push_back(std::move(renderer));
    }
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, &TConnectionAnimation::advance);
}

TConnectionAnimation::~TConnectionAnimation() = default;

void TConnectionAnimation::play() {
    frame_ = 0;
    timer_.start();
    update();
}

void TConnectionAnimation::stop() {
    timer_.stop();
}

bool TConnectionAnimation::hasFrames() const {
    for (const auto& frame : frames_)
        if (!frame->isValid())
            return false;
    return true;
}

QSize TConnectionAnimation::sizeHint() const {
    return {kFrameSide, kFrameSide};
}

void TConnectionAnimation::advance() {
    // Wraps after the last frame: with six frames, 5 becomes (5 + 1) % 6 = 0.
    frame_ = (frame_ + 1) % kFrameCount;
    update();
}

void TConnectionAnimation::paintEvent(QPaintEvent*) {
    QSvgRenderer& renderer = *frames_[static_cast<std::size_t>(frame_)];
    if (!renderer.isValid())
        return;
    QPainter painter(this);
    // Centres the 32-pixel square: in a 40 x 36 widget it starts at (4, 2).
    const QRectF area((width() - kFrameSide) / 2.0, (height() - kFrameSide) / 2.0, kFrameSide, kFrameSide);
    renderer.render(&painter, area);
}
