#include "library/playlistpane.h"

#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "library/localviewtree.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

CPlayListPane::CPlayListPane(QWidget* parent) : QDockWidget(parent)
{
    m_pTree = new CLocalViewTree(this);
    setWidget(m_pTree);
}

CPlayListPane::~CPlayListPane() = default;

void CPlayListPane::ApplyTreeColors()
{
    QPalette palette = m_pTree->palette();
    const QColor text = ColorRefToColor(theApp.g_nTextColor);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, ColorRefToColor(theApp.g_nTextBackColor));
    m_pTree->setPalette(palette);
}

void CPlayListPane::LoadTalkCatalogue(const QString& category, const QString& sortKey)
{
    // The catalogue query and the tree filling come with the talk catalogue's own work.
    theApp.g_strTalkCategory = category;
    theApp.g_strTalkSortKey = sortKey.isEmpty() ? u"id"_s : sortKey;
}

void CPlayListPane::LoadFamousTalkIds()
{
    // Filled by the talk catalogue's own work; a filled list is never read again.
}

void CPlayListPane::RebuildWordFrequencyIndex()
{
    // Filled by the talk catalogue's own work.
}

void CPlayListPane::DeleteSrtFiles(const QString& folder)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& file : files)
        if (file.suffix().compare(u"srt"_s, Qt::CaseInsensitive) == 0)
            QFile::remove(file.absoluteFilePath());
}
