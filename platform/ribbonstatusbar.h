#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QStatusBar>

class QHBoxLayout;
class QSlider;
class QStyle;

// The main window's status bar: a row of elements (text panes, icon buttons and sliders), each
// with its command number, in the order they were added, with separators where asked for.
// Tooltips keep the "description\ntitle" form of their source and show the title. UI thread
// only.
class CRibbonStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CRibbonStatusBar(QWidget* parent = nullptr);

    // A static text pane.
    void AddTextPane(int id, const QString& label);
    // A button pane with a small icon (a null icon leaves it without one).
    void AddButton(int id, const QIcon& icon, const QString& label);
    // A slider added as a dynamic element: `width` pixels, range and start position. A press on
    // its track moves the thumb there.
    void AddSlider(int id, int width, int minimum, int maximum, int position);
    void AddSeparator();

    QWidget* FindElement(int id) const; // null when there is none
    QSlider* FindSlider(int id) const;
    QList<int> ElementIds() const { return m_order; }
    int ElementCount() const { return int(m_order.size()); }
    // Whether a separator follows the element.
    bool HasSeparatorAfter(int id) const;

    // A text pane shows its whole text: where the bar is too narrow for it, the elements at the
    // end of the row give way (are hidden) until it fits, and come back once there is room.
    void SetElementText(int id, const QString& text);
    QString ElementText(int id) const;
    void SetElementToolTip(int id, const QString& tooltip);
    QString ElementToolTip(int id) const;
    // The element's label in the customisation list.
    QString ElementLabel(int id) const;

signals:
    // A button was clicked, or a slider was moved by the user (its new value is current).
    void commandTriggered(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Add(int id, QWidget* element, const QString& label);
    // Hides the row's last elements while the text panes cannot have their whole texts.
    void FitRow();

    QHBoxLayout* m_pRow = nullptr;
    QHash<int, QWidget*> m_elements;
    QList<int> m_order;
    QList<int> m_separatorAfter;
    QStyle* m_pSliderStyle = nullptr; // the sliders' look with a track that jumps; owned
    QList<QWidget*> m_roomHidden;     // the elements FitRow hid, last first
};
