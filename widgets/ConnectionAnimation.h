#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QSvgRenderer;

// The little looping clip that plays while a sensor is connected: six pictures of 32 x 32,
// each held for 700 ms. A picture that cannot be loaded is drawn as nothing.
class TConnectionAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFrameCount = 6;
    static constexpr int kFrameMs = 700;
    static constexpr int kFrameSide = 32;

    explicit TConnectionAnimation(QWidget* parent = nullptr);
    ~TConnectionAnimation() override;

    // Plays from the first frame in an endless loop.
    void play();
    // Stops on the frame shown; the widget stays as it is (visible or not).
    void stop();
    bool isPlaying() const { return timer_.isActive(); }
    int currentFrame() const { return frame_; }
    // Whether every picture of the clip loaded.
    bool hasFrames() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();

    QTimer timer_;
    int frame_ = 0;
    std::vector<std::unique_ptr<QSvgRenderer>> frames_;
};
