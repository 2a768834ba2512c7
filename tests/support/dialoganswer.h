#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every message box the code under test opens while it lives: records the box's title
// and text ("title|text") and clicks `button`. UI thread only.
class CMessageBoxAnswer
{
public:
    explicit CMessageBoxAnswer(QMessageBox::StandardButton button)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->button(button))
                return;
            seen.append(box->windowTitle() + u'|' + box->text());
            box->button(button)->click();
        });
        m_timer.start();
    }

    QStringList seen;

private:
    QTimer m_timer;
};
