#pragma once

#include <QToolBar>

// The small toolbar of a pane (the word-detail pane, the playlist pane). It belongs to its pane,
// not to the main window, so it is never listed among the main window's toolbars; the pane
// connects its actions and sets their enabled and checked states. UI thread only.
class CNavigateToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CNavigateToolBar(QWidget* owner);
    ~CNavigateToolBar() override;

    // Adds a button for command `id`. `text` is a string-table text "status text\ntool tip"
    // (either part may be empty). The action's object name is "ID<id>" and its data the id.
    QAction* AddCommand(int id, const QIcon& icon, const QString& text, bool checkable = false);
    // The button of command `id`, or null.
    QAction* Command(int id) const;
};
