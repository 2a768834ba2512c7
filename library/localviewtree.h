#pragma once

#include <QIcon>
#include <QList>
#include <QTimer>
#include <QTreeWidget>

// The play-folder tree of the playlist pane: current playlist, play history, play folders and
// the talk catalogue. Items carry only their text and an image index; every path is rebuilt
// from the texts, a play-folder root's folder coming from "LocalMediaPlaylistTable".
// Ctrl and Shift give a multiple selection; a click lists a folder, a double click plays a
// file, each 300 ms later. UI thread only.
class CLocalViewTree : public QTreeWidget
{
    Q_OBJECT
public:
    // Image indices of the tree's image list.
    enum Image {
        ImageFolder = 0,     // collapsed or unlisted folder, roots
        ImageFolderOpen = 1, // expanded folder
        ImageTalk = 2,       // catalogue talk
        ImageVideo = 3,      // media kind 1 + 2
        ImageAudio = 4,      // media kind 2 + 2
        ImageOther = 5,      // media kind 3 + 2
        ImagePlaying = 6,    // the item now playing
    };
    static constexpr int kClickTimer = 100;
    static constexpr int kDoubleClickTimer = 200;
    static constexpr int kReactionDelayMs = 300;

    explicit CLocalViewTree(QWidget* parent = nullptr);

    // The icons by image index; items keep their index when the list changes.
    void SetImageList(const QList<QIcon>& icons);
    // Inserts `text` as the last child of `parent` (the last root when null) with `image`.
    QTreeWidgetItem* InsertItem(const QString& text, int image, QTreeWidgetItem* parent = nullptr);
    // Appends one root item per text, all with `image`, in one step (a catalogue of thousands).
    void AppendRootItems(const QStringList& texts, int image);
    // The item's image index (0 for an item inserted without one); setting it changes the icon.
    static int ItemImage(const QTreeWidgetItem* item);
    void SetItemImage(QTreeWidgetItem* item, int image);

    // The first item whose text equals `text`, searching in pre-order `item`, its descendants
    // and then its following siblings (with theirs); null when none or when `item` is null.
    QTreeWidgetItem* FindItemByText(QTreeWidgetItem* item, const QString& text) const;
    // Deletes every child item of `item` (nothing for a null item).
    void DeleteChildItems(QTreeWidgetItem* item);
    // For each file directly in `folder`, sorted by name without regard to case, whose media
    // kind is 1 or 2: appends its full path to theApp.g_arrPlayQueue and adds its file name as
    // the last child of `item` with image kind + 2. Neither empties the queue nor sets the index.
    void AddFolderFilesToQueue(QTreeWidgetItem* item, const QString& folder);
    // Lists `folder` one level deep under `item`, in name order without regard to case: its
    // sub-folders (image 0) and media files of kind 1 or 2 (image kind + 2). Symbolic links
    // are skipped.
    void InsertFolderTree(int depth, const QString& folder, QTreeWidgetItem* item);
    // True when `path` names an existing folder.
    static bool IsDirectory(const QString& path);

    // The full disk path of an item: its root's play folder followed by the texts below the
    // root. Empty for a root without a stored folder (fixed roots, catalogue talks) and for
    // items below such a root.
    static QString ItemDiskPath(const QTreeWidgetItem* item);
    // The folder stored for a play-folder root text; a relative stored path lies below the
    // program folder. Empty when the root has no row.
    static QString PlayFolderOfRoot(const QString& rootText);
    // The "当前播放列表" root when it is the tree's first root, else null: beside the catalogue
    // the first root is a talk, which takes no files.
    QTreeWidgetItem* CurrentPlaylistRoot() const;

    // The delayed reactions: timer 100 lists or toggles the current item, timer 200 plays it.
    void OnTimer(int id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // An item text cut off at the pane's edge shows whole in a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void ToggleExpanded(QTreeWidgetItem* item);
    void OnClickReaction();
    void OnDoubleClickReaction();
    // The index of the queue entry for file `name`: the entry whose file name equals it, else
    // the first whose file name equals it regardless of case; `fallback` when none does.
    static int QueueIndexOf(const QString& name, int fallback);

    QList<QIcon> m_icons;
    QTimer m_clickTimer;
    QTimer m_doubleClickTimer;
};
