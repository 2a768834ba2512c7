#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QMainWindow;

// The main window's message bar (control 2014): an icon and a text on one flat colour that
// fills the whole bar, whatever the style. The frame sets text, icon and colours before each
// message. It takes no mouse input: clicks go to what lies beneath it. UI thread only.
class CMyCaptionBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kControlId = 2014;

    explicit CMyCaptionBar(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    void SetIcon(const QIcon& icon);
    // The icon shown, null when there is none.
    QIcon Icon() const { return m_icon; }
    void SetBarTextColor(const QColor& color);
    void SetBarBackColor(const QColor& color);
    QColor BarTextColor() const { return m_textColor; }
    QColor BarBackColor() const { return m_backColor; }

    // The bar shows over the top of `frame`'s central view, whichever view that is, and takes
    // no room of its own: nothing below it moves while a message shows. `frame` is the bar's
    // parent.
    void FloatOver(QMainWindow* frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QMainWindow* m_pFrame = nullptr;
    QWidget* m_pWatchedView = nullptr;
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    QIcon m_icon;
    QColor m_textColor = Qt::white;
    QColor m_backColor = Qt::red;
};
