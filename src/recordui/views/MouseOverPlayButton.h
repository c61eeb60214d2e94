#pragma once
// The round play/pause button over a preview's picture: a white disc with the glyph cut out of
// it, shown while the pointer is over the picture. Tells its delegate to play or pause. Owned by
// the picture area it covers; main thread.

#include <QImage>
#include <QWidget>

namespace vtl {

class PlayPauseDelegate {
public:
    virtual void play() = 0;
    virtual void pause() = 0;

protected:
    ~PlayPauseDelegate() = default;
};

class MouseOverPlayButton : public QWidget {
public:
    explicit MouseOverPlayButton(QWidget* parent = nullptr);

    void setDelegate(PlayPauseDelegate* delegate) { delegate_ = delegate; }
    bool currentlyDraws() const { return currentlyDraws_; }
    void setCurrentlyDraws(bool draws);
    // True shows the play triangle, false the pause bars.
    bool drawPlay() const { return drawPlay_; }
    void setDrawPlay(bool drawPlay);
    // The button's picture for its size (transparent while hidden).
    const QImage& image() const { return image_; }
    static QImage buttonImage(QSize size, bool draws, bool drawPlay);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateImage();
    // Shown only with the pointer over it: enter and leave events come only once it moves.
    void followPointer();

    PlayPauseDelegate* delegate_ = nullptr;
    bool currentlyDraws_ = false;
    bool drawPlay_ = false;
    QImage image_;
};

} // namespace vtl
