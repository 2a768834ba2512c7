/*
 * Checks the shared application object by building a new CVelmoraApp in each test that needs one,
 * so the global theApp is left alone. Most members are reached through tables that pair a
 * printable name with a pointer to member; one loop applies each pointer to the object and prints
 * the name when a check fails. Bare construction, ApplyStartupDefaults and BuildAppPaths are
 * tested apart, each on its own object, so no result depends on another step having run. The
 * remaining tests clear the sentence table and check the free helpers for flag texts and colours.
 */
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A pointer to member is bound to no object, so these tables can be constants that exist before
// any application object and serve every instance.
struct TextMember
{
    const char* name;
    QString CVelmoraApp::*member;
};
// Such a pointer binds only to a member declared exactly int. A double or a wider integer cannot
// be listed here and needs a check of its own, as g_dScaleX has below.
struct IntMember
{
    const char* name;
    int CVelmoraApp::*member;
};

// A sample of every group; each must start empty, zero or null.
const TextMember kTexts[] = {
    {"g_strHelpPagePath", &CVelmoraApp::g_strHelpPagePath},
    {"g_strUserDataDbPath", &CVelmoraApp::g_strUserDataDbPath},
    {"g_strPlayState", &CVelmoraApp::g_strPlayState},
    {"g_strCurMediaPath", &CVelmoraApp::g_strCurMediaPath},
    {"g_strExtractedScriptPath", &CVelmoraApp::g_strExtractedScriptPath},
    {"g_strTranscriptLoaded", &CVelmoraApp::g_strTranscriptLoaded},
    {"g_strTranscriptLayout", &CVelmoraApp::g_strTranscriptLayout},
    {"g_strClickMode", &CVelmoraApp::g_strClickMode},
    {"g_strPracticeMode", &CVelmoraApp::g_strPracticeMode},
    {"g_strTimedMessageText", &CVelmoraApp::g_strTimedMessageText},
    {"g_strPlaylistTable", &CVelmoraApp::g_strPlaylistTable},
    {"g_strPanCommand", &CVelmoraApp::g_strPanCommand},
    {"g_strMessageWindowCreated", &CVelmoraApp::g_strMessageWindowCreated},
    {"g_strDictMode", &CVelmoraApp::g_strDictMode},
    {"g_strTalkSortKey", &CVelmoraApp::g_strTalkSortKey},
    {"g_strDownloadSizeText", &CVelmoraApp::g_strDownloadSizeText},
    {"g_strEditionId", &CVelmoraApp::g_strEditionId},
    {"g_strJob15Path", &CVelmoraApp::g_strJob15Path},
};
// The g_b flags can stand among the counters because they are ints too; a flag changed to bool
// would stop this table from compiling.
const IntMember kInts[] = {
    {"g_nPlayQueueIndex", &CVelmoraApp::g_nPlayQueueIndex},
    {"g_nVolume", &CVelmoraApp::g_nVolume},
    {"g_nSubtitleMode", &CVelmoraApp::g_nSubtitleMode},
    {"g_nSentenceCount", &CVelmoraApp::g_nSentenceCount},
    {"g_nCurSentence", &CVelmoraApp::g_nCurSentence},
    {"SubtitleTimeOffset", &CVelmoraApp::SubtitleTimeOffset},
    {"g_nTextColor", &CVelmoraApp::g_nTextColor},
    {"g_nPreRollUnit", &CVelmoraApp::g_nPreRollUnit},
    {"g_nTimedMessageKind", &CVelmoraApp::g_nTimedMessageKind},
    {"g_bAuxPlayerShown", &CVelmoraApp::g_bAuxPlayerShown},
    {"g_nScreenWidth", &CVelmoraApp::g_nScreenWidth},
    {"g_nAutoChangeInterval", &CVelmoraApp::g_nAutoChangeInterval},
    {"g_nDownloadState", &CVelmoraApp::g_nDownloadState},
    {"g_bMayRestartDownloader", &CVelmoraApp::g_bMayRestartDownloader},
};

TEST(SharedState, ConstructionLeavesEverythingEmpty)
{
    // The object holds its sentence arrays by value, kMaxSentences entries each, so it is created
    // on the heap instead of the stack.
    auto app = std::make_unique<CVelmoraApp>();
    // The outer parentheses in the check are needed: a member call binds tighter than .* and would
    // otherwise apply isEmpty() to the pointer to member.
    for (const auto& t : kTexts)
        EXPECT_TRUE(((*app).*(t.member)).isEmpty()) << t.name;
    for (const auto& i : kInts)
        EXPECT_EQ(((*app).*(i.member)), 0) << i.name;
    EXPECT_EQ(app->g_nMediaLength, 0);
    EXPECT_EQ(app->g_dScaleX, 0.0);
    EXPECT_TRUE(app->g_arrPlayQueue.isEmpty());
    EXPECT_TRUE(app->ForeignLines.isEmpty());
    EXPECT_EQ(app->g_pAuxPlayerDialog, nullptr);
    EXPECT_EQ(app->g_pMessageWindow, nullptr);
    EXPECT_EQ(app->g_dlgWordBrowser, nullptr);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    // ASSERT ends the test at the first record that is not blank; EXPECT could print up to 3000
    // failures for one missing initialiser.
    for (const SentenceRecord& r : app->SentenceRecords)
        ASSERT_EQ(r, SentenceRecord{});
}

TEST(SharedState, StartupDefaults)
{
    auto app = std::make_unique<CVelmoraApp>();
    app->ApplyStartupDefaults();
    // Rows expecting 0 matter as well, since they pin values the defaults must leave at zero. The
    // current sentence starts at -1, outside the table, because 0 is the index of a real sentence.
    // Four of the g_nFormatSeen values start at 1 and so differ from g_nFormatCounter, while
    // g_nFormatSeenList equals it. Colours keep red in the lowest byte: 0x0000FF is pure red.
    const std::pair<IntMember, int> ints[] = {
        {{"g_nVolume", &CVelmoraApp::g_nVolume}, 75},
        {{"g_nPlayOrder", &CVelmoraApp::g_nPlayOrder}, 1},
        {{"g_nRibbonCategory", &CVelmoraApp::g_nRibbonCategory}, 1},
        {{"g_bMayRestartDownloader", &CVelmoraApp::g_bMayRestartDownloader}, 1},
        {{"g_nCurSentence", &CVelmoraApp::g_nCurSentence}, -1},
        {{"g_nLinesPerView", &CVelmoraApp::g_nLinesPerView}, 15},
        {{"g_nFormatCounter", &CVelmoraApp::g_nFormatCounter}, 0},
        {{"g_nFormatSeenTranscript", &CVelmoraApp::g_nFormatSeenTranscript}, 1},
        {{"g_nFormatSeenVocabulary", &CVelmoraApp::g_nFormatSeenVocabulary}, 1},
        {{"g_nFormatSeenExercise", &CVelmoraApp::g_nFormatSeenExercise}, 1},
        {{"g_nFormatSeenSpeech", &CVelmoraApp::g_nFormatSeenSpeech}, 1},
        {{"g_nFormatSeenList", &CVelmoraApp::g_nFormatSeenList}, 0},
        {{"g_nSkipSilenceMin", &CVelmoraApp::g_nSkipSilenceMin}, 3000},
        {{"g_nSkipSilenceMax", &CVelmoraApp::g_nSkipSilenceMax}, 600000},
        {{"g_nPreRollUnit", &CVelmoraApp::g_nPreRollUnit}, 100},
        {{"g_nPracticeMode", &CVelmoraApp::g_nPracticeMode}, 1},
        {{"g_nModeCount", &CVelmoraApp::g_nModeCount}, 1},
        {{"g_nAutoChangeInterval", &CVelmoraApp::g_nAutoChangeInterval}, 6000},
        {{"g_nErrorBarColor", &CVelmoraApp::g_nErrorBarColor}, 0x0000FF},
        {{"g_nMessageTextColor", &CVelmoraApp::g_nMessageTextColor}, 0xFFFFFF},
        {{"g_nInfoBarColor", &CVelmoraApp::g_nInfoBarColor}, 0x007700},
        {{"g_nWarningBarColor", &CVelmoraApp::g_nWarningBarColor}, MakeColorRef(255, 153, 18)},
        {{"g_nSubtitleMode", &CVelmoraApp::g_nSubtitleMode}, 25},
        {{"g_nAudioTrack", &CVelmoraApp::g_nAudioTrack}, 1},
        {{"g_bControlsShown", &CVelmoraApp::g_bControlsShown}, 1},
        {{"SubtitleTimeOffset", &CVelmoraApp::SubtitleTimeOffset}, 0},
    };
    for (const auto& [m, expected] : ints)
        EXPECT_EQ((*app).*(m.member), expected) << m.name;
    // The texts are compared exactly, including upper and lower case. The two rows with QString()
    // accept a null or an empty string, as the comparison treats them as equal.
    const std::pair<TextMember, QString> texts[] = {
        {{"g_strPlayTimeText", &CVelmoraApp::g_strPlayTimeText}, u"00:00"_s},
        {{"g_strStopOtherDownloads", &CVelmoraApp::g_strStopOtherDownloads}, u"true"_s},
        {{"g_strActiveView", &CVelmoraApp::g_strActiveView}, u"CVelmoraView"_s},
        {{"g_strTranscriptLayout", &CVelmoraApp::g_strTranscriptLayout}, u"script"_s},
        {{"g_strCaptionContent", &CVelmoraApp::g_strCaptionContent}, u"Both"_s},
        {{"g_strSubtitleOrder", &CVelmoraApp::g_strSubtitleOrder}, u"engchn"_s},
        {{"g_strSubtitleColor", &CVelmoraApp::g_strSubtitleColor}, u"White"_s},
        {{"g_strSubtitleSize", &CVelmoraApp::g_strSubtitleSize}, u"16"_s},
        {{"g_strEdition", &CVelmoraApp::g_strEdition}, u"drama"_s},
        {{"g_strClickMode", &CVelmoraApp::g_strClickMode}, u"Pause"_s},
        {{"g_strSkipSilence", &CVelmoraApp::g_strSkipSilence}, u"true"_s},
        {{"g_strSpeechPracticeOn", &CVelmoraApp::g_strSpeechPracticeOn}, u"true"_s},
        {{"g_strDictMode", &CVelmoraApp::g_strDictMode}, u"OnWordHome"_s},
        {{"g_strTalkSortKey", &CVelmoraApp::g_strTalkSortKey}, u"id"_s},
        {{"g_strTalkShowMode", &CVelmoraApp::g_strTalkShowMode}, u"Both"_s},
        {{"g_strTalkListLanguage", &CVelmoraApp::g_strTalkListLanguage}, u"eng"_s},
        {{"g_strEditionId", &CVelmoraApp::g_strEditionId}, u"*********"_s},
        {{"g_strPopupLookup", &CVelmoraApp::g_strPopupLookup}, QString()},
        {{"g_strTalkCategory", &CVelmoraApp::g_strTalkCategory}, QString()},
    };
    for (const auto& [m, expected] : texts)
        EXPECT_EQ((*app).*(m.member), expected) << m.name;
    // The media length is 0 after construction and 1 after the defaults, whereas the sentence
    // count stays at 0.
    EXPECT_EQ(app->g_nMediaLength, 1);
    EXPECT_EQ(app->g_nSentenceCount, 0);
}

TEST(SharedState, PathsLieBelowTheProgramFolder)
{
    auto app = std::make_unique<CVelmoraApp>();
    // The root is passed with its closing slash, and the expected paths are the root with the rest
    // put straight behind it. Of the folders listed, the cache folder ends without a slash while
    // the playlist and status folders end with one, so code that appends a file name has to add a
    // separator for the cache only.
    const QString root = u"/opt/Velmora/"_s;
    app->BuildAppPaths(root);
    const std::pair<const char*, QString> expected[] = {
        {"user db", root + u"AppData/UserData/UserData.script"_s},
        {"cache", root + u"CacheFolder"_s},
        {"playlist", root + u"Playlist/"_s},
        {"help", root + u"AppData/Help/Help.html"_s},
        {"record", root + u"AppData/Temp/record.wav"_s},
        {"head copy", root + u"AppData/Temp/sha1hash.data"_s},
        {"ass both", root + u"AppData/Temp/Script/Both.ass"_s},
        {"own package", root + u"SubTitles/PelkSoftSub.data"_s},
        {"status folder", root + u"AppData/DataExchange/DownloaderData/"_s},
    };
    // Matched with the expected table by position alone. A new path must be added to both at the
    // same place, because the loop takes its bound from the expected table.
    const QString actual[] = {
        app->g_strUserDataDbPath, app->g_strCacheFolder,   app->g_strPlaylistFolder,
        app->g_strHelpPagePath,   app->g_strRecordWavPath, app->g_strHeadCopyPath,
        app->g_strAssBothPath,    app->g_strOwnPackageDbPath, app->g_strDownloaderStatusFolder,
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i].second) << expected[i].first;
    // Only the equality of these two paths is checked here, not where they point. The table names
    // below are compared letter for letter, so the spelling PanAdressTable has to stay as it is.
    EXPECT_EQ(app->g_strStartPagePath, app->g_strDictEntryPagePath);
    EXPECT_EQ(app->g_strPlaylistTable, u"LocalMediaPlaylistTable"_s);
    EXPECT_EQ(app->g_strPanAddressTable, u"PanAdressTable"_s);
    EXPECT_EQ(app->g_strPlayHistoryTable, u"LocalMediaPlayHistoryTable"_s);
}

TEST(SharedState, EveryPerSentenceArrayCoversTheWholeTable)
{
    auto app = std::make_unique<CVelmoraApp>();
    // The array sizes are settled at compile time: decltype does not evaluate app, and tuple_size
    // reads the length from the std::array type.
    static_assert(std::tuple_size_v<decltype(app->SentenceRecords)> == kMaxSentences);
    static_assert(std::tuple_size_v<decltype(app->g_nLineExtraOffset)> == kMaxSentences);
    EXPECT_EQ(kMaxSentences, 3000);
    // The marks go into the last slot, index 2999, while the sentence count is only 1. A reset
    // that cleared just the counted sentences would leave them behind and fail the checks below.
    app->SentenceRecords[kMaxSentences - 1].endtime = 5;
    app->g_nLineExtraOffset[kMaxSentences - 1] = 7;
    app->ForeignLines << u"a"_s;
    app->ChineseLines << u"甲"_s;
    app->g_nSentenceCount = 1;
    app->ResetSentenceTable();
    EXPECT_EQ(app->SentenceRecords[kMaxSentences - 1], SentenceRecord{});
    EXPECT_EQ(app->g_nLineExtraOffset[kMaxSentences - 1], 0);
    EXPECT_TRUE(app->ForeignLines.isEmpty());
    EXPECT_TRUE(app->ChineseLines.isEmpty());
    EXPECT_EQ(app->g_nSentenceCount, 0);
}

// A flag text counts as on when it has at least minLength characters. With "t", a minimum of 1
// gives on and 2 gives off; "true" has four characters and passes all three minimums; an empty
// text fails even the minimum of 1.
TEST(SharedState, FlagTextsFollowTheLengthRule)
{
    struct Case
    {
        QString text;
        int minLength;
        bool on;
    } cases[] = {
        {u"true"_s, 1, true}, {u"true"_s, 2, true}, {u"true"_s, 3, true}, {QString(), 1, false},
        {QString(), 2, false}, {u"t"_s, 1, true}, {u"t"_s, 2, false}, {u"1"_s, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlagOn(c.text, c.minLength), c.on) << c.text.toStdString() << c.minLength;
}

// Red fills the lowest byte, then green, then blue: 255 is 0xFF, 153 is 0x99 and 18 is 0x12, which
// together make 0x1299FF. Qt's QRgb has red and blue the other way round, so a value passed across
// without conversion would swap them.
TEST(SharedState, ColorRefKeepsWindowsByteOrder)
{
    const int c = MakeColorRef(255, 153, 18);
    EXPECT_EQ(c, 0x1299FF);
    EXPECT_EQ(ColorRefRed(c), 255);
    EXPECT_EQ(ColorRefGreen(c), 153);
    EXPECT_EQ(ColorRefBlue(c), 18);
}

} // namespace
