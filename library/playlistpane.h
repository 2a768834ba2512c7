#pragma once

#include <QDockWidget>
#include <QStringList>

class CLocalViewTree;

// The docking pane "播放列表" (id 602) with the play-folder tree. The frame creates it, sets its
// caption, side and features, and shows, hides and sizes it. UI thread only.
class CPlayListPane : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneId = 602;

    explicit CPlayListPane(QWidget* parent = nullptr);
    ~CPlayListPane() override;

    // The pane's tree, owned by the pane.
    CLocalViewTree* Tree() const { return m_pTree; }

    // Sets the tree's text and line colour to theApp.g_nTextColor and its background to
    // theApp.g_nTextBackColor.
    void ApplyTreeColors();
    // Stores the category and sort key (empty key: "id"), reloads the tree from the talk
    // catalogue with the shared filters and writes theApp.g_strTalkListCaption; a catalogue
    // that cannot be opened gives the timed message "打开播放列表数据库失败！".
    void LoadTalkCatalogue(const QString& category, const QString& sortKey);
    // Reads the famous talk ids once per run (while the list is empty).
    void LoadFamousTalkIds();
    // The long word-frequency job over the talk catalogue (the caller confirms first).
    void RebuildWordFrequencyIndex();
    // Deletes every ".srt" file directly in `folder` (not in sub-folders).
    void DeleteSrtFiles(const QString& folder);

private:
    CLocalViewTree* m_pTree = nullptr;
    QStringList m_arrFamousIds;
};
