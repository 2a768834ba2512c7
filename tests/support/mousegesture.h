#pragma once

// A learner's double clicks and drags on a widget, sent as the window system delivers them:
// event filters see them before the widget does.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                      Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press, release, double click, release: what a double click is made of.
inline void DoubleClickAt(QWidget* widget, const QPoint& at)
{
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    SendMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A press at `from`, moves to `to` in a few steps with the button down, and the release there.
inline void DragAcross(QWidget* widget, const QPoint& from, const QPoint& to)
{
    constexpr int kSteps = 4;
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= kSteps; ++i)
        SendMouse(widget, QEvent::MouseMove, from + (to - from) * i / kSteps, Qt::NoButton,
                  Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
