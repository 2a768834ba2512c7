/*
 * Sets up a fixed toolbar whose buttons carry their command id as action data, which is how a
 * button is found again later.
 */
#include "vocabulary/navigatetoolbar.h"

#include <QAction>

using namespace Qt::Literals::StringLiterals;

CNavigateToolBar::CNavigateToolBar(QWidget* owner) : QToolBar(owner)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(23, 23));
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Hidden so that no menu offers to switch the toolbar off.
    toggleViewAction()->setVisible(false);
}

CNavigateToolBar::~CNavigateToolBar() = default;

QAction* CNavigateToolBar::AddCommand(int id, const QIcon& icon, const QString& text,
                                      bool checkable)
{
    // Only the first line break splits: "Go on\nNext" gives status "Go on" and tip "Next". Without
    // one, both get the whole text.
    const qsizetype split = text.indexOf(u'\n');
    const QString status = split < 0 ? text : text.left(split);
    const QString tip = split < 0 ? text : text.mid(split + 1);
    QAction* action = addAction(icon, tip);
    action->setObjectName(u"ID"_s + QString::number(id));
    action->setData(id);
    action->setToolTip(tip);
    action->setStatusTip(status);
    action->setCheckable(checkable);
    return action;
}

QAction* CNavigateToolBar::Command(int id) const
{
    for (QAction* action : actions()) {
        // A separator has no data, which reads as 0, so it would otherwise match id 0.
        if (action->data().toInt() == id && !action->isSeparator())
            return action;
    }
    return nullptr;
}
