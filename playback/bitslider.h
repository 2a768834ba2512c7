#pragma once

#include <QSlider>
#include <QString>

#include <memory>

class CBitItem;
class CBitWnd;

// A slider painted from two picture strips (start to thumb, thumb to end) with a picture thumb
// and a media-time tooltip. Releasing the mouse over it seeks: the position under the mouse
// becomes the slider's value and theApp.g_nSeekRequestPos, which the player window turns into a
// seek (0 is no request). The wheel does not move it. UI thread only.
class CBitSlider : public QSlider
{
    Q_OBJECT
public:
    explicit CBitSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~CBitSlider() override;

    // Owned strips made from pictures; the slider takes the left picture's size.
    void SetChannelBitmaps(const QString& rightResource, const QString& leftResource);
    // Borrowed strips (kept by the caller for the slider's life); the slider takes one frame of
    // the left strip as its size.
    void SetChannelItems(CBitItem* right, CBitItem* left);
    // Makes the thumb once, from a picture (owned) or a strip (borrowed); later calls do nothing.
    void SetThumbBitmap(const QString& resource, int frameWidth, int frameHeight);
    void SetThumbItem(CBitItem* item);
    void SetCursor(const QCursor& cursor);
    void SetThumbMargin(int pixels) { m_nThumbMargin = pixels; }

    CBitWnd* Thumb() const { return m_pThumb; }
    // The channel along which the thumb's centre runs, and where the thumb window sits.
    QRect ChannelRect() const;
    QRect ThumbWindowRect() const;
    // The value a release at `pos` (slider coordinates) seeks to.
    int PositionFromPoint(const QPoint& pos) const;
    // With theApp.g_nMediaLength of at least 1000 ms, the tip of the slider and the thumb shows
    // the media time under `pos`; otherwise it stays as it was.
    void UpdateTimeTip(const QPoint& pos);
    void UpdateTimeTip();
    QString TimeTip() const { return m_strTimeTip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void MakeThumb(CBitItem* item, bool owned);
    void TakeChannel(CBitItem* right, CBitItem* left, bool owned);
    int Along(const QPoint& pos) const;

    std::unique_ptr<CBitItem> m_pOwnedLeft;
    std::unique_ptr<CBitItem> m_pOwnedRight;
    std::unique_ptr<CBitItem> m_pOwnedThumb;
    CBitItem* m_pLeft = nullptr;
    CBitItem* m_pRight = nullptr;
    CBitWnd* m_pThumb = nullptr;
    int m_nThumbMargin = 0;
    bool m_bDragging = false;
    QString m_strTimeTip;
};
