#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A progress bar that paints a text centred over itself, with its own background and text
// colours; the filled part keeps the palette's highlight colour. A long job on the UI thread
// still sees it move: the bar repaints at once when its filled width or its text changes.
// UI thread only.
class CTextProgressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    int RangeLower() const { return m_nLower; }
    int RangeUpper() const { return m_nUpper; }
    // Clamped to the range; returns the previous position.
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    // Colours as stored values (0x00BBGGRR).
    void SetBkColour(int colorRef);
    void SetTextColour(int colorRef);
    QColor BkColour() const { return m_bkColour; }
    QColor TextColour() const { return m_textColour; }
    void SetWindowText(const QString& text);
    QString WindowText() const { return m_text; }
    // Width in pixels of the filled part.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Refresh();

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    QColor m_bkColour;
    QColor m_textColour;
    QString m_text;
};
