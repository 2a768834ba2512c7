#pragma once

#include <QTreeWidget>

// The play-folder tree of the playlist pane: play lists, play history, play folders and the
// talk catalogue. UI thread only.
class CLocalViewTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CLocalViewTree(QWidget* parent = nullptr);

    // The first item whose text equals `text`, searching in pre-order `item`, its descendants
    // and then its following siblings (with theirs); null when none or when `item` is null.
    QTreeWidgetItem* FindItemByText(QTreeWidgetItem* item, const QString& text) const;
    // Deletes every child item of `item` (nothing for a null item).
    void DeleteChildItems(QTreeWidgetItem* item);
    // For each file directly in `folder`, sorted by name without regard to case, whose media
    // kind is 1 or 2: appends its full path to theApp.g_arrPlayQueue and adds its file name as
    // the last child of `item`.
    void AddFolderFilesToQueue(QTreeWidgetItem* item, const QString& folder);
};
