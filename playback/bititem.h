#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// A picture strip cut into equal frames, laid out left to right, or top to bottom when the
// picture is taller than wide. Sizes and positions are device-independent pixels; the picture
// itself is held at the screen's pixel ratio, so it stays sharp on a 2x screen. UI thread only
// (pictures need the running QGuiApplication).
class CBitItem
{
public:
    // `resource` is an image file or Qt resource (SVG or PNG). A frame width or height of 0
    // means the picture's. `logicalSize` renders an SVG at that size instead of its own.
    // `devicePixelRatio` 0 means the highest ratio of the screens. A picture that does not
    // load counts as one empty frame: nothing is drawn.
    CBitItem(const QString& resource, int frameWidth, int frameHeight, bool workingCopy = false,
             QSize logicalSize = {}, qreal devicePixelRatio = 0);
    CBitItem(const QPixmap& pixmap, int frameWidth, int frameHeight, bool workingCopy = false);
    CBitItem(const CBitItem&) = delete;
    CBitItem& operator=(const CBitItem&) = delete;

    // An SVG drawing at `logicalSize` (0: its own size) and `devicePixelRatio` (0: the highest
    // of the screens); a null pixmap when it does not parse.
    static QPixmap RenderSvg(const QByteArray& svg, QSize logicalSize, qreal devicePixelRatio);

    int FrameCount() const { return m_nFrameCount; }
    bool IsVertical() const { return m_bVertical; }
    int FrameWidth() const { return m_nFrameWidth; }
    int FrameHeight() const { return m_nFrameHeight; }
    int BitmapWidth() const { return m_size.width(); }
    int BitmapHeight() const { return m_size.height(); }
    bool HasWorkingCopy() const { return m_bWorkingCopy; }
    bool IsNull() const { return m_pixmap.isNull(); }
    const QPixmap& Pixmap() const { return m_bWorkingCopy ? m_copy : m_pixmap; }
    QPoint Origin() const { return m_origin; }
    void SetOrigin(QPoint origin) { m_origin = origin; }

    // Frame n's rectangle, at the origin (`origin`, else the strip's own) unless
    // `withoutOrigin`. False when n is not a frame.
    bool GetFrameRect(QRect* rect, int n, bool withoutOrigin = false,
                      const QPoint* origin = nullptr) const;
    // Draws frame n at the origin, or at the origin plus its place in the strip when
    // `atFramePosition`. False when n is not a frame or nothing can be drawn.
    bool DrawFrame(QPainter& painter, int n, bool atFramePosition = false,
                   const QPoint* origin = nullptr) const;
    // Copies width x height from (sx, sy) of the picture (the working copy when there is one)
    // to (x, y); 0 means the picture's size. `centre` centres the picture in the area;
    // `stretch` scales the whole picture from (sx, sy) into it, without smoothing.
    bool Draw(QPainter& painter, int x, int y, int width, int height, int sx = 0, int sy = 0,
              bool stretch = false, bool centre = false) const;
    bool DrawInRect(QPainter& painter, const QRect& rect, int sx = 0, int sy = 0,
                    bool stretch = false, bool centre = false) const;
    // Whether `point` lies in frame 0 placed at the origin.
    bool HitTest(const QPoint& point, const QPoint* origin = nullptr) const;
    void GetBitmapRect(QRect* rect, const QPoint* origin = nullptr) const;
    // The working copy becomes the picture again; false without a working copy.
    bool RestoreWorkingCopy();
    // Copies frame n of `other` (which has no working copy) into this strip's working copy, at
    // frame n's place of `other`'s frame size.
    bool CopyFrameFrom(const CBitItem& other, int n);

private:
    void Init(int frameWidth, int frameHeight);
    // Picture pixels of a device-independent rectangle.
    QRectF SourceRect(const QRectF& logical) const;

    QPixmap m_pixmap;
    QPixmap m_copy;
    QSize m_size;
    int m_nFrameCount = 1;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    bool m_bWorkingCopy = false;
    bool m_bVertical = false;
    QPoint m_origin;
};
