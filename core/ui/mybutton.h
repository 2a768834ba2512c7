#pragma once

#include <QColor>
#include <QPushButton>

// A push button painted in one fill colour with a coloured caption: a raised edge, sunken while
// pressed, and the caption centred on one line (clipped at the edges). The exercise dialogs
// colour their answer buttons with it. UI thread only.
class CMyButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CMyButton(QWidget* parent = nullptr);
    explicit CMyButton(const QString& text, QWidget* parent = nullptr);

    // Both setters repaint the button.
    void SetTextColor(const QColor& color);
    void SetFillColor(const QColor& color);
    QColor TextColor() const { return m_textColor; }
    QColor FillColor() const { return m_fillColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_textColor = QColor(220, 0, 0);
    QColor m_fillColor;
};
