/*
 * Sets up the state that the rest of the program reads from theApp: file paths, default settings
 * and the values of the site settings file. BuildAppPaths derives the paths from one program
 * folder, such as the one ProgramFolder returns. LoadSiteSettings must come after it, since it
 * opens a path built there, and after ApplyStartupDefaults, which would otherwise overwrite the
 * edition id just read. Two smaller methods empty the sentence table and pass string commands on
 * to a sink.
 */
#include "core/velmora.h"

#include "platform/profile.h"
#include "platform/stringcommandsink.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

// Constructed during static initialisation, before main can create the Qt application object, so
// the constructor must not depend on one.
CVelmoraApp theApp;

CVelmoraApp::CVelmoraApp() = default;
CVelmoraApp::~CVelmoraApp() = default;

// An empty folder removes the override, and ProgramFolder then falls back to the executable's
// directory. Any other value is given a closing slash if it lacks one: "/opt/app" becomes
// "/opt/app/".
void CVelmoraApp::SetProgramFolder(const QString& folder)
{
    m_strProgramFolderOverride = folder;
    if (!m_strProgramFolderOverride.isEmpty() && !m_strProgramFolderOverride.endsWith(u'/'))
        m_strProgramFolderOverride += u'/';
}

QString CVelmoraApp::ProgramFolder() const
{
    if (!m_strProgramFolderOverride.isEmpty())
        return m_strProgramFolderOverride;
    // Qt knows the executable's directory only once an application object exists; before that the
    // result is empty, which callers must expect.
    if (QCoreApplication::instance() == nullptr)
        return {};
    return QCoreApplication::applicationDirPath() + u'/';
}

// The folder must end in a slash, because names are appended to it directly: "/opt/app/" gives
// "/opt/app/Playlist/", while "/opt/app" would give "/opt/appPlaylist/". An empty folder makes the
// paths relative to the working directory. Nothing is created or checked on disk here.
void CVelmoraApp::BuildAppPaths(const QString& programFolder)
{
    const QString& p = programFolder;
    g_strProgramFolder = p;
    g_strPlaylistFolder = p + u"Playlist/";
    g_strBaseDictPath = p + u"AppData/BasicDict/theBaseDict.script";
    g_strDictEntryPagePath = p + u"AppData/BasicDict/theDectWord.html";
    g_strStartPagePath = g_strDictEntryPagePath;
    g_strTalkInfoPagePath = p + u"AppData/BasicDict/theZellInfo.html";
    g_strHelpPagePath = p + u"AppData/Help/Help.html";
    g_strExerciseDbPath = p + u"AppData/BasicDict/ClissifiedWord.script";
    g_strWordRootDbPath = p + u"AppData/BasicDict/WordRoot.script";
    g_strWordRootPagePath = p + u"AppData/BasicDict/theWordRootHTMLPath.html";
    g_strTalkCatalogPath = p + u"AppData/BasicDict/ZellINFO.script";
    g_strNewWordBookPath = p + u"AppData/UserData/UnKownWord.script";
    g_strUiDataPath = p + u"AppData/UserData/UI.data";
    // Assigned before the paths below that are built on it; moving it down would build them on its
    // old value. The same holds for g_strSubtitleFolder.
    g_strTempFolder = p + u"AppData/Temp/";
    g_strRecordWavPath = g_strTempFolder + u"record.wav";
    g_strReplayWavPath = g_strTempFolder + u"replay.wav";
    g_strTmpRecordWavPath = g_strTempFolder + u"tmprecord.wav";
    g_strCompleteWavPath = p + u"AppData/CommonData/complete.wav";
    g_strDownloaderPath = p + u"Downloader/PelkSoftDownloader";
    g_strNewDownloaderPath = p + u"Downloader/PelkSoftDownloaderNew";
    // Unlike most folder paths here, this one and g_strCacheFolder have no closing slash, so code
    // that appends a file name must add it.
    g_strTxtLrcFolder = p + u"TxtLrcFileFolder";
    g_strTxtLrcFolder2 = g_strTxtLrcFolder;
    g_strEditionIdFilePath = p + u"AppData/CommonData/PrdID.data";
    g_strAssBothTemplate = g_strTempFolder + u"Script/Both.ass";
    g_strAssEngTemplate = g_strTempFolder + u"Script/Eng.ass";
    g_strAssChnTemplate = g_strTempFolder + u"Script/Chn.ass";
    // The three working paths start out equal to their templates. They are separate strings, so
    // giving one a new path later leaves its template as it is.
    g_strAssBothPath = g_strAssBothTemplate;
    g_strAssEngPath = g_strAssEngTemplate;
    g_strAssChnPath = g_strAssChnTemplate;
    g_strBlankAssPath = p + u"AppData/CommonData/Blank.ass";
    g_strBlankScriptPath = p + u"AppData/CommonData/Blank.script";
    g_strNetFileInfoFolder = g_strTempFolder + u"FileInfo/";
    g_strSubtitleFolder = p + u"SubTitles/";
    g_strOwnPackageDbPath = g_strSubtitleFolder + u"PelkSoftSub.data";
    g_strUserDataDbPath = p + u"AppData/UserData/UserData.script";
    g_strCacheFolder = p + u"CacheFolder";
    g_strHeadCopyPath = g_strTempFolder + u"sha1hash.data";
    g_strHashWorkPath = g_strTempFolder + u"sha1hash2.data";
    g_strPackageWorkPath = g_strTempFolder + u"tmpjpg.jpg";
    g_strExtractedScriptPath = g_strTempFolder + u"tmpscript.script";
    g_strToDownloaderCommandPath = p + u"AppData/CommandExchange/Player2Downloader/command.data";
    g_strToDownloaderMarkPath = p + u"AppData/CommandExchange/Player2Downloader/commandcopy.data";
    g_strFromDownloaderCommandPath = p + u"AppData/CommandExchange/Downloader2Player/command.data";
    g_strFromDownloaderMarkPath = p + u"AppData/CommandExchange/Downloader2Player/commandcopy.data";
    g_strDownloaderStatusFolder = p + u"AppData/DataExchange/DownloaderData/";
    g_strUpdateDataPath = p + u"AppData/CommonData/update.data";
    g_strFirstUpStartupPath = g_strTempFolder + u"firstupstartup.data";
    g_strPlayerConfigPath = p + u"AppData/CommonData/Player.cfg";
    g_strSiteSettingsPath = p + u"AppData/CommonData/Settings.ini";
    g_strProfilePath = p + u"AppData/UserData/Profile.ini";
    g_strNetAddressDataPath = p + u"AppData/IEAdressData/IEAdress.data";

    // These are table names, not paths, and do not depend on the program folder.
    g_strPanAddressTable = u"PanAdressTable"_s;
    g_strPlaylistTable = u"LocalMediaPlaylistTable"_s;
    g_strPlayHistoryTable = u"LocalMediaPlayHistoryTable"_s;
}

// Assigns its members unconditionally, so a second call discards whatever was loaded or changed in
// them since. Paths are not touched.
void CVelmoraApp::ApplyStartupDefaults()
{
    g_nVolume = 75;
    g_nMediaLength = 1;
    g_strPlayTimeText = u"00:00"_s;
    g_nPlayOrder = 1;
    g_nRibbonCategory = 1;
    g_strStopOtherDownloads = u"true"_s;
    g_bMayRestartDownloader = 1;
    // No sentence is current; 0 would be a valid index into the table.
    g_nCurSentence = -1;
    g_nLinesPerView = 15;
    SentenceRecords.fill(SentenceRecord{});
    g_strActiveView = u"CVelmoraView"_s;
    g_strTranscriptLayout = u"script"_s;
    g_strCaptionContent = u"Both"_s;
    g_strSubtitleOrder = u"engchn"_s;
    g_strSubtitleColor = u"White"_s;
    g_strSubtitleSize = u"16"_s;
    g_strEdition = u"drama"_s;
    g_nFormatCounter = 0;
    g_nFormatSeenTranscript = 1;
    g_nFormatSeenVocabulary = 1;
    g_nFormatSeenExercise = 1;
    g_nFormatSeenSpeech = 1;
    g_strClickMode = u"Pause"_s;
    g_strSkipSilence = u"true"_s;
    g_nSkipSilenceMin = 3000;
    g_nSkipSilenceMax = 600000;
    g_nPreRollUnit = 100;
    g_nPracticeMode = 1;
    g_nModeCount = 1;
    g_strSpeechPracticeOn = u"true"_s;
    g_strDictMode = u"OnWordHome"_s;
    g_nAutoChangeInterval = 6000;
    g_nAutoChangeIndex = 0;
    // The catalogue's sort key must be a column name; "id" is the catalogue's natural order.
    g_strTalkSortKey = u"id"_s;
    g_strTalkShowMode = u"Both"_s;
    g_strTalkListLanguage = u"eng"_s;
    // Colours are stored as 0x00BBGGRR, so 0x0000FF is red, not blue, and 0x1299FF is orange.
    g_nErrorBarColor = 0x0000FF;
    g_nMessageTextColor = 0xFFFFFF;
    g_nInfoBarColor = 0x007700;
    g_nWarningBarColor = 0x1299FF;
    g_nSubtitleMode = 25;
    g_nAudioTrack = 1;
    g_bControlsShown = 1;
    // Stays in force unless the settings file names an edition id.
    g_strEditionId = u"*********"_s;
    SubtitleTimeOffset = 0;
}

void CVelmoraApp::LoadSiteSettings()
{
    QSettings ini(g_strSiteSettingsPath, QSettings::IniFormat);
    // A missing key, or a missing file, yields an empty string, and surrounding blanks are
    // dropped. Qt reads a value with an unquoted comma as a list, which toString turns into an
    // empty string, so such a value needs quotes in the file.
    auto read = [&ini](const char* key) {
        return ini.value(QLatin1StringView(key)).toString().trimmed();
    };
    g_strUpdateServerHost = read("Sites/UpdateServerHost");
    g_strSubtitleHost = read("Sites/SubtitleHost");
    g_strJcDictSite = read("Sites/JcDictSite");
    g_strSearchDictSite = read("Sites/SearchDictSite");
    g_strTranslatorSite = read("Sites/TranslatorSite");
    g_strTranslatorSite2 = read("Sites/TranslatorSite2");
    g_strCloudStartPage = read("Sites/CloudStartPage");
    g_strPanVideoPageD = read("Sites/PanVideoPageD");
    g_strPanHostLabel = read("Sites/PanHostLabel");
    g_strTalkDownloadFolder = read("Sites/TalkDownloadFolder");
    g_strPublisherSite = read("Sites/PublisherSite");
    g_strTalkDownloadHost = read("Sites/TalkDownloadHost");
    g_strTalkStreamHost = read("Sites/TalkStreamHost");
    g_strProductName = read("Edition/ProductName");
    if (g_strProductName.isEmpty())
        g_strProductName = u"Velmora"_s;
    // Read into a local first, so that an absent or blank entry keeps the default; the site values
    // above have no such fallback and become empty.
    const QString editionId = read("Edition/EditionId");
    if (!editionId.isEmpty())
        g_strEditionId = editionId;
}

// Brings the records, line offsets, both text lists and the count back to empty together, so that
// no index reaches text of the previous transcript. The fills keep the size of the record and
// offset tables, while the lists shrink to nothing. g_nCurSentence is not changed here.
void CVelmoraApp::ResetSentenceTable()
{
    SentenceRecords.fill(SentenceRecord{});
    g_nLineExtraOffset.fill(0);
    ForeignLines.clear();
    ChineseLines.clear();
    g_nSentenceCount = 0;
}

void CVelmoraApp::PostFrameStringCommand(const QString& command, const QString& argument)
{
    // Without a sink the command is dropped silently; the caller gets no sign of it.
    if (m_pCommandSink)
        m_pCommandSink->PostStringCommand(command, argument);
}
