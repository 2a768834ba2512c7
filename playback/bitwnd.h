#pragma once

#include <QWidget>

#include <memory>

class CBitItem;

// A window that shows one frame of a picture strip by the mouse: 0 normal, 1 hover, 2 pressed.
// It can be a button (clicked() on release, or on press), a toggle that latches pressed, and it
// can pass its mouse on to its parent (the seek bar's thumb does). UI thread only.
class CBitWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CBitWnd(QWidget* parent = nullptr);
    ~CBitWnd() override;

    // Makes an owned strip from a picture and sizes the window to one frame at (0, 0).
    void SetBitmap(const QString& resource, int frameWidth, int frameHeight);
    // Borrows `item` (kept by the caller for the window's life) and sizes the window likewise.
    void SetItem(CBitItem* item);
    CBitItem* Item() const { return m_pItem; }

    void SetForwardMouse(bool forward) { m_bForwardMouse = forward; }
    void SetToggle(bool toggle) { m_bToggle = toggle; }
    void SetNotifyOnPress(bool onPress) { m_bNotifyOnPress = onPress; }
    void SetCursor(const QCursor& cursor) { setCursor(cursor); }

    int CurrentFrame() const { return m_nFrame; }
    bool IsDown() const { return m_bDown; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void TakeItem(CBitItem* item, bool owned);
    int Frames() const;
    void Forward(QMouseEvent* event);

    std::unique_ptr<CBitItem> m_pOwnedItem;
    CBitItem* m_pItem = nullptr;
    int m_nFrame = 0;
    bool m_bDown = false;
    bool m_bToggle = false;
    bool m_bForwardMouse = false;
    bool m_bNotifyOnPress = false;
};
