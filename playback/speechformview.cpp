/*
 * Runs spoken practice on a lesson's sentences: free recording, automatic and manual shadowing,
 * role play and dubbing. A command that UpdateCommand allows sets theApp.g_strPracticeMode, and
 * the sequences then move on in OnTimer, where a step plays, records or replays and arms the timer
 * of the next. Takes end later than they are stopped: StopRecording hands the file to a callback,
 * FinishTake closes it and RunAfterTake runs the steps that waited for it. The mouse handlers and
 * the sequences share the sentence arrays of BuildSentenceList and m_nPracticeIndex. StopPractice
 * ends it all when the view or the lesson is left.
 */
#include "playback/speechformview.h"

#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "platform/portaudiowavedevice.h"
#include "platform/windowtimers.h"
#include "playback/playerdlg.h"
#include "playback/purewmpdialog.h"
#include "playback/transcriptedit.h"
#include "playback/vlcplayer.h"
#include "playback/waveerrors.h"
#include "playback/wavewriter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCharFormat>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

// The ids IsSpeechCommand accepts. A new command also needs a case in UpdateCommand, whose default
// leaves it disabled, and one in OnCommand.
const std::array<int, 13> CSpeechFormView::kCommandIds = {
    ID_RECORD_START,  ID_RECORD_PAUSE,  ID_RECORD_STOP,    ID_SPEECH_RESET,    ID_SPEECH_EXPORT,
    ID_RECORD_REPLAY, ID_RECORD_FOLLOW, ID_SENTENCE_AUTO,  ID_SENTENCE_MANUAL, ID_RECORD_SENTENCE,
    ID_SELECT_START,  ID_ALLTEXT,       ID_ALLTEXT_FINISH,
};

namespace {

// Timers of the practice sequences.
enum : int {
    // Automatic shadowing loops through kAutoPlay, kAutoWaitEnd, kAutoRecord and kAutoReplayEnd;
    // the manual kind does one round per click. Role play repeats kRoleNext, kRoleHeard and
    // kRoleRecord for each chosen sentence, then runs kRolePlayback. Dubbing alternates
    // kDubSentence and kDubFollow until it is finished by command, then kDubReplay follows the
    // replay. kLeaveWatch has no step of its own: its ticks bring OnTimer to its check for a
    // changed view or lesson.
    kAutoPlay = 100,
    kAutoWaitEnd = 200,
    kAutoRecord = 300,
    kAutoReplayEnd = 400,
    kManuWaitEnd = 1100,
    kManuRecord = 1200,
    kManuReplayEnd = 1300,
    kRoleNext = 2100,
    kRoleHeard = 2200,
    kRoleRecord = 2300,
    kRolePlayback = 2400,
    kRoleAuxVolume = 8000,
    kDubSentence = 3100,
    kDubFollow = 3200,
    kDubReplay = 4100,
    kLeaveWatch = 9100,
};
// KillPracticeTimers goes through this list, so a timer left out of it would run on after
// StopPractice.
constexpr int kPracticeTimers[] = {kAutoPlay,    kAutoWaitEnd, kAutoRecord,    kAutoReplayEnd,
                                   kManuWaitEnd, kManuRecord,  kManuReplayEnd, kRoleNext,
                                   kRoleHeard,   kRoleRecord,  kRolePlayback,  kRoleAuxVolume,
                                   kDubSentence, kDubFollow,   kDubReplay,     kLeaveWatch};
// Milliseconds between two looks at the player's time or at the recording's clock.
constexpr int kPoll = 50;
// Added to the sentence's length for the replay of a shadowing take: a 3200 ms sentence gets 5200
// ms before the sequence moves on.
constexpr int kReplayGraceMs = 2000;
// The dubbing lesson opens this long before the first sentence, so the learner can get ready: a
// sentence at 5000 ms opens at 3000.
constexpr int kDubLeadInMs = 2000;
constexpr int kDubReplayLeadInMs = 3000;

constexpr int kHighlightText = 0xFFFFFF;
constexpr int kHighlightBack = 0x1299FF;
constexpr int kCaptionText = 0xFF0000;

// Values of theApp.g_strPracticeMode; empty means no practice. kModeSelect is the choosing of
// sentences and kModeRole the role play made from them; kModeDub records over the muted lesson and
// kModeDubReplay plays the result.
const QString kModeFree = u"DIY"_s;
const QString kModeAuto = u"sentenceauto"_s;
const QString kModeManual = u"sentencemanu"_s;
const QString kModeSelect = u"sentenceselect"_s;
const QString kModeRole = u"sentenceselectfinish"_s;
const QString kModeDub = u"sentenceall"_s;
const QString kModeDubReplay = u"sentenceallfinish"_s;
const QString kActiveView = u"CSpeechFormView"_s;

QColor ColorOr(int colorRef, QPalette::ColorRole role)
{
    // -1 stands for no colour of the user's own, and the application's palette decides.
    if (colorRef == -1)
        return QApplication::palette().color(QPalette::Active, role);
    return ColorRefToColor(colorRef);
}

bool RemoveIfExists(const QString& path)
{
    // True also when there was nothing to remove.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// Copies through a temporary file beside the target and renames it in, so a failed copy leaves
// the target as it was.
bool CopyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        // Copied in pieces of up to 1 MiB. An empty piece before the end is a failed read: without
        // the test the loop would not come to its end, and the target would be renamed in
        // incomplete.
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return CommitWhole(target);
}

// The lesson's media came to its end (or could not play on): a time it has not reached yet
// will never come.
bool PlayerFinished(CVlcPlayer& player)
{
    const int state = player.GetState();
    return state == CVlcPlayer::Ended || state == CVlcPlayer::Error;
}

bool PortAudioMicrophone()
{
    // A device that is listed may still refuse to open, so it is opened on trial, in the same
    // 44100 Hz, 16 bit, 2 channel format that OpenRecording writes.
    if (CPortAudioWaveDevice::InputDeviceCount() <= 0)
        return false;
    CPortAudioWaveDevice device;
    const bool opened = device.Open(WaveDirection::Input, WaveFormat{44100, 16, 2}, nullptr);
    device.Close();
    return opened;
}

std::unique_ptr<CWaveDevice> MadeInputDevice()
{
    auto& factory = CSpeechFormView::InputDeviceFactory();
    return factory ? factory() : nullptr;
}

} // namespace

std::function<std::unique_ptr<CWaveDevice>()>& CSpeechFormView::InputDeviceFactory()
{
    // Shared by the views and empty until someone assigns it. The constructor asks it for a device
    // when it was given none, so it has to be set before the view is made.
    static std::function<std::unique_ptr<CWaveDevice>()> factory;
    return factory;
}

std::function<bool()>& CSpeechFormView::MicrophoneProbe()
{
    // Starts as the PortAudio trial. A view takes the probe in its constructor, so a replacement
    // has to be in place before that.
    static std::function<bool()> probe = &PortAudioMicrophone;
    return probe;
}

// A device passed in wins over the factory's. `clock` drives both the step timers and
// RecordingElapsed, which have to agree for a recording step to end on time; null means real time.
CSpeechFormView::CSpeechFormView(CPlayerDlg* playerDlg, CPureWMPDialog* auxPlayer, QWidget* parent,
                                 std::unique_ptr<CWaveDevice> device, CManualClock* clock)
    : QWidget(parent), m_pPlayerDlg(playerDlg), m_pAuxPlayer(auxPlayer), m_pClock(clock),
      m_timers(new CWindowTimers([this](int id) { OnTimer(id); }, this, clock)),
      m_recorder(device ? std::move(device) : MadeInputDevice()),
      m_ctrlSentenceList(new CTranscriptEdit(this)), m_ctrlCaption(new QLineEdit(this)),
      m_ctrlSpare(new QLineEdit(this)), m_ctrlProgress(new QProgressBar(this)),
      m_microphoneProbe(MicrophoneProbe())
{
    setObjectName(u"SpeechFormView"_s);
    m_ctrlSentenceList->setObjectName(u"SentenceList"_s);
    m_ctrlSentenceList->SetWrap(false);
    // Without tracking Qt reports mouse moves only while a button is held, and hovering could not
    // pick a sentence. The mouse events go to the viewport, so the filter sits there and not on
    // the list.
    m_ctrlSentenceList->viewport()->setMouseTracking(true);
    m_ctrlSentenceList->viewport()->installEventFilter(this);
    m_ctrlCaption->setObjectName(u"SpeechCaption"_s);
    m_ctrlCaption->setReadOnly(true);
    m_ctrlCaption->setFrame(false);
    m_ctrlCaption->setTextMargins(20, 0, 20, 0);
    m_ctrlSpare->hide();
    m_ctrlProgress->setObjectName(u"SpeechProgress"_s);
    m_ctrlProgress->setTextVisible(false);
    m_ctrlProgress->setRange(0, 0);
    // Qt shows a 0 to 0 range as a busy animation; 0 to 1 gives an ordinary empty bar until a clip
    // sets its length.
    m_ctrlProgress->setRange(0, 1);
    m_ctrlSentenceList->SetTextMargins(5, 5);
    LayoutControls();
    connect(&m_recorder, &CWaveIOBase::errorOccurred, this, [this] { OnRecorderError(); });
}

CSpeechFormView::~CSpeechFormView()
{
    // This may leave a take draining whose callback still uses the view, which is why the recorder
    // is closed next.
    StopPractice();
    // The take is finished here, while the view is whole.
    if (m_recorder.IsDraining())
        m_recorder.Close();
    // A writer the recorder still writes into is left alone, since deleting it would free memory
    // in use.
    for (CWaveWriter* writer : m_stalledWriters) {
        if (!m_recorder.StoreInUse())
            delete writer;
    }
}

// ---- what the frame calls ------------------------------------------------------------------

void CSpeechFormView::OnEnterView()
{
    // Set before any practice can start: OnTimer stops everything as long as another view's name
    // stands here.
    theApp.g_strActiveView = kActiveView;
    ApplyFontIfChanged();
    // Asked before BuildSentenceList, which stores the new media path and so makes the answer
    // false.
    const bool lessonChanged = LessonChanged();
    if (!CheckMicrophone()) {
        theApp.g_strSpeechPracticeOn.clear();
        // Without a microphone the sentences are still listed, and recordings made before can
        // still be heard.
        if (theApp.g_strSpeechListBuilt.isEmpty() || lessonChanged) {
            theApp.g_strPracticeMode.clear();
            ResetSentenceView();
            BuildSentenceList();
        }
        theApp.g_strSpeechListBuilt = u"true"_s;
        return;
    }
    theApp.g_strSpeechPracticeOn = u"true"_s;
    // Coming back to the same lesson rebuilds nothing, so the chosen sentences and their marks are
    // still there.
    if (theApp.g_strSpeechListBuilt.isEmpty() || lessonChanged) {
        theApp.g_strPracticeMode.clear();
        ResetSentenceView();
        m_bRecording = false;
        BuildSentenceList();
        DeleteTempRecordings();
        theApp.g_strSpeechListBuilt = u"true"_s;
    }
}

void CSpeechFormView::StopPractice()
{
    // Timers and waiting steps go before the recording is stopped: with no take open,
    // StopRecording runs the waiting steps at once, and one of them could start the next sentence.
    KillPracticeTimers();
    m_afterTake.clear();
    // A take may be running, or only be queued behind one that is still draining; both have to be
    // called off.
    if (m_bRecording || m_pWriter || m_queuedStart)
        StopRecording();
    theApp.g_strRecorderState.clear();
    // The choosing of sentences survives leaving the view; the other modes depend on the timers
    // just killed or the take just stopped.
    if (!theApp.g_strPracticeMode.isEmpty() && theApp.g_strPracticeMode != kModeSelect)
        theApp.g_strPracticeMode.clear();
    // Stopped through the dialog, since AuxPlayer() would make a player merely to stop it.
    if (m_pAuxPlayer)
        m_pAuxPlayer->Stop();
    // Role play and dubbing mute the lesson; its own volume comes back with it.
    if (m_pPlayerDlg)
        SetLessonVolume(theApp.g_nVolume);
    m_ctrlProgress->setValue(0);
}

bool CSpeechFormView::CheckMicrophone()
{
    // An empty probe counts as no microphone.
    if (m_microphoneProbe && m_microphoneProbe())
        return true;
    theApp.ShowTimedMessage(u"请接入话筒！"_s, u"error"_s, 5000);
    return false;
}

void CSpeechFormView::ResetSentenceView()
{
    // The list takes the whole view while the other controls are hidden; LayoutControls gives them
    // their strip back.
    m_ctrlSentenceList->setGeometry(rect());
    m_ctrlSentenceList->SetText(QString());
    m_ctrlCaption->hide();
    m_ctrlSpare->hide();
    m_ctrlProgress->hide();
}

void CSpeechFormView::BuildSentenceList()
{
    m_arrSentences.clear();
    m_arrChinese.clear();
    m_nStartTimes.fill(0);
    m_nEndTimes.fill(0);
    m_nMine.fill(0);
    m_nHighlighted = -1;
    // Start times are moved ahead by twice the unit, end times are not. With a unit of 100 and no
    // subtitle offset, a sentence from 5000 to 8000 ms is played from 4800 to 8000.
    const int preRoll = 2 * theApp.g_nPreRollUnit;
    // Line, record and start time are read by one index, so the shortest source sets the count.
    // Chinese lines are not part of it: a missing one gives an empty caption.
    const int count = std::min<int>(
        {int(theApp.ForeignLines.size()), kMaxSentences, int(theApp.SentenceRecords.size())});
    QString text;
    for (int i = 0; i < count; ++i) {
        // Line breaks are taken out because line n of the list has to be sentence n: selection,
        // highlight and mouse hits all rely on it.
        QString foreign = u" "_s + theApp.ForeignLines[i];
        foreign.remove(u'\n');
        foreign.remove(u'\r');
        QString chinese = u" "_s + theApp.ChineseLines.value(i);
        chinese.remove(u'\n');
        chinese.remove(u'\r');
        m_arrSentences.append(foreign);
        m_arrChinese.append(chinese);
        const SentenceRecord& record = theApp.SentenceRecords[size_t(i)];
        m_nStartTimes[size_t(i)] = record.starttime + theApp.SubtitleTimeOffset - preRoll;
        m_nEndTimes[size_t(i)] = record.endtime + theApp.SubtitleTimeOffset;
    }
    text.reserve(count * 48);
    for (int i = 0; i < count; ++i) {
        // The shown number is the index plus one, and the sentence brings its own leading blank:
        // index 0 with "Hello" reads "1. Hello".
        text += QString::number(i + 1);
        text += u'.';
        text += m_arrSentences[i];
        text += u'\n';
    }
    // From here LessonChanged compares against this path, and the recording paths point into this
    // lesson's folder.
    m_strLessonMedia = theApp.g_strCurMediaPath;
    m_strFolder = LessonFolder(m_strLessonMedia);
    // Needed after ResetSentenceView, which hid the caption and the progress bar and stretched the
    // list over them.
    LayoutControls();
    m_ctrlSentenceList->SetText(text);
    m_ctrlSentenceList->SetTextMargins(5, 5);
    m_ctrlCaption->setTextMargins(20, 0, 20, 0);
    m_ctrlProgress->show();
    m_ctrlSpare->hide();
    m_bPaused = false;
}

void CSpeechFormView::DeleteTempRecordings()
{
    QString folder = theApp.g_strProgramFolder + u"AppData/Temp"_s;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath().indexOf(u".wav"_s, 0, Qt::CaseInsensitive) > 0)
            QFile::remove(file.absoluteFilePath());
    }
}

void CSpeechFormView::ApplyFontIfChanged()
{
    // Fonts and colours are set again only after the shared format counter has moved since this
    // view last looked.
    if (theApp.g_nFormatSeenSpeech == theApp.g_nFormatCounter)
        return;
    ApplySentenceFont();
    ApplyCaptionFont();
    theApp.g_nFormatSeenSpeech = theApp.g_nFormatCounter;
}

void CSpeechFormView::ApplySentenceFont()
{
    // The transcript's face mapping, so the list draws in the family the transcript draws in.
    const QFont font =
        ChineseFont(theApp.g_strSubtitleFontFace.left(31), theApp.g_nSubtitleFontSize, true);
    m_ctrlSentenceList->setFont(font);
    QPalette palette = m_ctrlSentenceList->palette();
    palette.setColor(QPalette::Text, ColorOr(theApp.g_nTextColor, QPalette::Text));
    palette.setColor(QPalette::Base, ColorOr(theApp.g_nTextBackColor, QPalette::Base));
    m_ctrlSentenceList->setPalette(palette);
    m_ctrlSentenceList->document()->setDefaultFont(font);
}

void CSpeechFormView::ApplyCaptionFont()
{
    const QFont font =
        ChineseFont(theApp.g_strSubtitleFontFace.left(31), theApp.g_nSubtitleFontSize, true);
    m_ctrlCaption->setFont(font);
    QPalette palette = m_ctrlCaption->palette();
    palette.setColor(QPalette::Text, ColorRefToColor(kCaptionText));
    palette.setColor(QPalette::Base, ColorRefToColor(kHighlightBack));
    m_ctrlCaption->setPalette(palette);
    m_ctrlCaption->setAutoFillBackground(true);
}

// ---- recording -----------------------------------------------------------------------------

bool CSpeechFormView::OpenRecording(const QString& path, int failureMessageMs,
                                    std::chrono::steady_clock::time_point requested)
{
    // The writer does not get a folder made for it here, and a lesson's first take finds none.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CWaveWriter* writer = nullptr;
    try {
        writer = new CWaveWriter(path, 44100, 16, 2);
    } catch (const WaveErrors::Error&) {
        // A file that could not be opened is as it was; one cut off by a full disk goes.
        if (QFileInfo::exists(path) && !CWaveWriter::IsFinished(path))
            QFile::remove(path);
        theApp.ShowTimedMessage(u"录音失败！"_s, u"error"_s, failureMessageMs);
        return false;
    }
    // The recorder lets go of its former store before it is given the new writer.
    m_recorder.Close();
    if (!m_recorder.Open(writer) || !m_recorder.Start(requested)) {
        // The recorder is closed before the writer is deleted, as it may already hold it. The file
        // goes too, so a take that did not start leaves nothing that looks like a recording.
        m_recorder.Close();
        writer->Close();
        delete writer;
        QFile::remove(path);
        theApp.ShowTimedMessage(u"录音失败！"_s, u"error"_s, failureMessageMs);
        return false;
    }
    // From here the view owns the writer, until StopRecording passes it on to FinishTake.
    m_pWriter = writer;
    m_strTakePath = path;
    return true;
}

// Starts the take of a sequence step. An empty path, which means no lesson folder yet, records
// nothing, but the step still runs for its time.
void CSpeechFormView::StartRecording(const QString& path)
{
    // The step's clock starts with the take's, before the device opens, and also when the
    // recording could not start.
    const auto requested = std::chrono::steady_clock::now();
    m_recordingBegan = m_pClock ? m_pClock->Now() : QDateTime::currentMSecsSinceEpoch();
    if (path.isEmpty() || !BeginTake(path, 3000, requested))
        return;
    m_bPaused = false;
    m_bRecording = true;
    Watch();
}

// True means started or queued, not that sound is coming in. One start can wait at a time, and a
// later one replaces it. If a queued start fails, it takes back the flags its caller has set by
// then.
bool CSpeechFormView::BeginTake(const QString& path, int failureMessageMs,
                                std::chrono::steady_clock::time_point requested)
{
    if (!m_recorder.IsDraining())
        return OpenRecording(path, failureMessageMs, requested);
    // The device is still handing over the last take's input. This take holds the time from
    // the learner's start all the same, as silence up to its first frame.
    m_queuedStart = [this, path, failureMessageMs, requested] {
        if (!OpenRecording(path, failureMessageMs, requested)) {
            m_bRecording = false;
            m_bPaused = false;
            // Free recording has no timer that would end it, so its state is cleared here; a
            // sequence runs on by its own clock.
            if (theApp.g_strPracticeMode == kModeFree) {
                theApp.g_strRecorderState.clear();
                theApp.g_strPracticeMode.clear();
            }
            return;
        }
        if (theApp.g_strRecorderState == u"pause"_s)
            m_recorder.PauseWhenDrained(); // paused before it could start
    };
    return true;
}

// Ends the take without waiting for the device. With a writer open, FinishTake goes on once the
// last input has been handed over. With an earlier take still draining, `next` joins the steps
// waiting for it. With neither, `next` runs before this method returns. Callers therefore have to
// be ready for it to run at once or later.
void CSpeechFormView::StopRecording(const QString& keepAs, std::function<void()> next)
{
    m_queuedStart = nullptr; // a take asked for after the one finishing never starts
    m_bRecording = false;
    m_bPaused = false;
    if (next)
        m_afterTake.push_back(std::move(next));
    if (!m_pWriter) {
        if (m_recorder.IsDraining())
            return; // the take finishing runs what waits
        m_recorder.Close();
        m_strKeptTake.clear();
        if (!keepAs.isEmpty())
            KeepTake(RecordPath(), keepAs);
        RunAfterTake();
        return;
    }
    // Taken out of the members now, so a second stop or a late recorder error no longer finds this
    // take, and a new one can fill them.
    CWaveWriter* writer = std::exchange(m_pWriter, nullptr);
    const QString path = std::exchange(m_strTakePath, QString());
    m_recorder.CloseWhenDrained([this, writer, path, keepAs](bool recorded) {
        FinishTake(writer, path, keepAs, recorded);
    });
}

void CSpeechFormView::FinishTake(CWaveWriter* writer, const QString& path, const QString& keepAs,
                                 bool recorded)
{
    // The recorder's error is read first; it names the cause for the message if the take turns out
    // broken.
    const CWaveIOBase::Error error = m_recorder.LastError();
    const bool written = writer->Close();
    // A writer the recorder still writes into (a hung disk) lives on until it is done.
    if (m_recorder.StoreInUse())
        m_stalledWriters.push_back(writer);
    else
        delete writer;
    // A broken take is deleted before KeepTake looks for it. m_strKeptTake then stays empty, which
    // tells the waiting step that there is nothing to play. If the writer failed to close, the
    // store is blamed whatever the recorder reported.
    if (!recorded || !written)
        DiscardBrokenTake(path, written ? error : CWaveIOBase::Error::StoreFailed);
    m_strKeptTake.clear();
    // The take's own file: the view may be on another lesson's folder by now.
    if (!keepAs.isEmpty())
        KeepTake(path, keepAs);
    RunAfterTake();
}

void CSpeechFormView::RunAfterTake()
{
    // Swapped out first, because a step may stop another recording and so add to m_afterTake or
    // come back in here while the loop is running.
    std::vector<std::function<void()>> steps;
    steps.swap(m_afterTake);
    for (const std::function<void()>& step : steps)
        step();
    // The waiting take starts after the steps, which may still need the file it will overwrite. It
    // is taken out before the call so that it cannot run twice.
    if (m_queuedStart)
        std::exchange(m_queuedStart, nullptr)();
}

void CSpeechFormView::DiscardBrokenTake(const QString& path, CWaveIOBase::Error error)
{
    // The two store errors blame the disk; any other one is reported as lost microphone sound.
    const bool store =
        error == CWaveIOBase::Error::StoreFailed || error == CWaveIOBase::Error::StoreStalled;
    theApp.ShowTimedMessage(store ? u"录音失败：录音文件写不进磁盘（磁盘可能已满），这段录音已删除！"_s
                                  : u"录音失败：话筒的声音没有全部录下，这段录音已删除！"_s,
                            u"error"_s, 5000);
    if (!path.isEmpty())
        QFile::remove(path);
}

void CSpeechFormView::OnRecorderError()
{
    // A report of an earlier take arrives after it was closed: the present one is sound.
    if (!m_pWriter || m_recorder.LastError() == CWaveIOBase::Error::None)
        return;
    const bool freeRecording = theApp.g_strPracticeMode == kModeFree;
    StopRecording();
    if (freeRecording) {
        theApp.g_strRecorderState.clear();
        theApp.g_strPracticeMode.clear();
    }
    // A sequence's step runs to its end and finds no take to play.
}

int CSpeechFormView::RecordingElapsed() const
{
    // Milliseconds since StartRecording was called, not since the first sound came in, so the time
    // the device takes to open counts as part of the step.
    const qint64 now = m_pClock ? m_pClock->Now() : QDateTime::currentMSecsSinceEpoch();
    return int(now - m_recordingBegan);
}

// The common start of the sequences: ends the take and the timers, restores the lesson's volume,
// stops both players on the g_strCompleteWavPath media and unmarks the chosen sentences. It clears
// the practice mode, so callers set theirs afterwards.
void CSpeechFormView::ResetPractice()
{
    if (m_bRecording)
        StopRecording();
    KillPracticeTimers();
    m_afterTake.clear();
    if (m_pPlayerDlg) {
        CVlcPlayer& main = MainPlayer();
        main.Play();
        SetLessonVolume(theApp.g_nVolume);
        main.Pause();
        main.OpenPath(theApp.g_strCompleteWavPath);
        main.Stop();
    }
    if (m_pAuxPlayer)
        ParkAuxPlayer();
    m_ctrlCaption->clear();
    m_ctrlProgress->setValue(0);
    m_bRecording = false;
    theApp.g_strPracticeMode.clear();
    for (int i = 0; i < SentenceCount(); ++i) {
        // Toggled rather than set to 0, so that the line's colours go with the mark.
        if (m_nMine[size_t(i)] == 1)
            ToggleMineSentence(i);
    }
    // Comes after the marks are gone, since HighlightSentence leaves the format of a chosen line
    // alone.
    HighlightSentence(-1);
    // The list holds no more than kMaxSentences sentences, so going back that many lines reaches
    // the top from anywhere.
    m_ctrlSentenceList->LineScroll(-kMaxSentences);
}

// ---- lines ---------------------------------------------------------------------------------

void CSpeechFormView::SelectLine(int index, bool focus)
{
    const int start = m_ctrlSentenceList->LineIndex(index);
    if (start < 0)
        return;
    // The extra position takes in the line break.
    m_ctrlSentenceList->SetSel(start, start + m_ctrlSentenceList->LineLength(index) + 1);
    if (focus)
        m_ctrlSentenceList->setFocus();
}

void CSpeechFormView::ShowSentence(int index)
{
    if (index < 0 || index >= SentenceCount())
        return;
    SelectLine(index, true);
    const int perView = theApp.g_nLinesPerView;
    if (perView > 2 && index - m_ctrlSentenceList->FirstVisibleLine() > perView - 2)
        m_ctrlSentenceList->LineScroll(std::max(perView - 4, 1));
    m_ctrlCaption->setText(m_arrChinese[index]);
    // Puts the cursor at the start, so a caption wider than the field shows its beginning.
    m_ctrlCaption->setCursorPosition(0);
}

void CSpeechFormView::ApplyLineFormat(int index, bool highlight)
{
    const int start = m_ctrlSentenceList->LineIndex(index);
    if (start < 0)
        return;
    // A cursor of its own, so the selection shown in the list does not change.
    QTextCursor cursor(m_ctrlSentenceList->document());
    cursor.setPosition(start);
    cursor.setPosition(start + m_ctrlSentenceList->LineLength(index), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (highlight) {
        format.setFontWeight(QFont::Bold);
        format.setForeground(ColorRefToColor(kHighlightText));
        format.setBackground(ColorRefToColor(kHighlightBack));
        cursor.mergeCharFormat(format);
    } else {
        // Back to the list's own format.
        cursor.setCharFormat(QTextCharFormat());
    }
}

void CSpeechFormView::HighlightSentence(int index)
{
    // A chosen sentence looks the same as a highlighted one, and has to keep that look when the
    // highlight moves on. An index of -1 just removes the highlight.
    if (m_nHighlighted >= 0 && m_nMine[size_t(m_nHighlighted)] != 1)
        ApplyLineFormat(m_nHighlighted, false);
    if (index >= 0 && index < SentenceCount())
        ApplyLineFormat(index, true);
    m_nHighlighted = index;
}

void CSpeechFormView::ToggleMineSentence(int index)
{
    if (index < 0 || index >= SentenceCount())
        return;
    // A 1 in m_nMine marks a sentence the learner speaks in role play. The mark and the line's
    // colours change together here, as the colours are all the learner sees of it.
    if (m_nMine[size_t(index)] == 1) {
        m_nMine[size_t(index)] = 0;
        ApplyLineFormat(index, false);
    } else {
        m_nMine[size_t(index)] = 1;
        ApplyLineFormat(index, true);
    }
}

int CSpeechFormView::LineAt(QPoint viewportPos) const
{
    // The position has to lie inside the line, past its first place. "1. Hello" starts at 0 and is
    // 8 long, so positions 1 to 8 hit sentence 0 and position 0 hits none. The empty last line of
    // the text has no sentence and gives -1.
    const int c = m_ctrlSentenceList->cursorForPosition(viewportPos).position();
    for (int n = 0; n < SentenceCount(); ++n) {
        const int s = m_ctrlSentenceList->LineIndex(n);
        const int len = m_ctrlSentenceList->LineLength(n) + 1;
        if (s < c && c < s + len)
            return n;
    }
    return -1;
}

void CSpeechFormView::HoverAt(QPoint viewportPos)
{
    // Away from the lines nothing changes, and the sentence last hovered stays the current one.
    const int n = LineAt(viewportPos);
    if (n < 0)
        return;
    SelectLine(n, false);
    m_ctrlSentenceList->viewport()->setCursor(Qt::PointingHandCursor);
    m_ctrlCaption->setText(m_arrChinese[n]);
    m_ctrlCaption->setCursorPosition(0);
    // This is also the sentence the manual steps in OnTimer work on.
    m_nPracticeIndex = n;
}

void CSpeechFormView::ClickAt(QPoint viewportPos)
{
    // Makes the clicked sentence the current one even if no mouse move came before the click.
    HoverAt(viewportPos);
    const QString& mode = theApp.g_strPracticeMode;
    if (mode == kModeSelect) {
        // Asked again because HoverAt keeps the former index when the click misses, and that
        // sentence must not be toggled.
        if (LineAt(viewportPos) >= 0)
            ToggleMineSentence(m_nPracticeIndex);
        return;
    }
    if (mode != kModeManual || LineAt(viewportPos) < 0)
        return;
    // During a recording a click moves the highlight but starts no clip, which would otherwise
    // sound into the take.
    if (!m_bRecording) {
        // Manual shadowing, step 1: the clicked sentence plays.
        BeginClip(m_nPracticeIndex);
        m_timers->KillTimer(kManuWaitEnd);
        m_timers->SetTimer(kManuWaitEnd, kPoll);
    }
    HighlightSentence(m_nPracticeIndex);
}

bool CSpeechFormView::eventFilter(QObject* watched, QEvent* event)
{
    // Without a microphone or without sentences the list keeps its ordinary mouse behaviour.
    if (watched == m_ctrlSentenceList->viewport() && !theApp.g_strSpeechPracticeOn.isEmpty() &&
        SentenceCount() > 0) {
        const QString& mode = theApp.g_strPracticeMode;
        if (event->type() == QEvent::MouseMove && (mode == kModeManual || mode == kModeSelect)) {
            // Manual shadowing ignores hovering while it records: the finished take gets its file
            // name from m_nPracticeIndex, which HoverAt changes.
            if (mode == kModeSelect || !m_bRecording)
                HoverAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true; // the hover selection is the view's, not a drag selection
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (mode == kModeManual || mode == kModeSelect) {
                ClickAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- layout --------------------------------------------------------------------------------

void CSpeechFormView::LayoutControls()
{
    const int w = width(), h = height();
    // At a height of 400 the list takes 0 to 360, the caption 360 to 390 and the bar 390 to 400.
    // The lower bound of 0 holds off negative values in a view less than 40 high.
    m_ctrlSentenceList->setGeometry(0, 0, w, std::max(h - 40, 0));
    m_ctrlCaption->setGeometry(0, std::max(h - 40, 0), w, 30);
    m_ctrlProgress->setGeometry(0, std::max(h - 10, 0), w, 10);
    m_ctrlSentenceList->show();
    m_ctrlCaption->show();
    m_ctrlProgress->show();
}

void CSpeechFormView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CSpeechFormView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising goes on.
    if (event->spontaneous())
        return;
    if (!window()->isVisible()) {
        StopPractice(); // the window closed
        return;
    }
    // Full screen hides the view under the player, and the frame hides it before it puts
    // another view in its place: which one it was shows once the frame is done.
    QMetaObject::invokeMethod(this, &CSpeechFormView::StopIfLeft, Qt::QueuedConnection);
}

void CSpeechFormView::StopIfLeft()
{
    // In full screen the view is hidden but still the frame's central widget, so practice goes on;
    // once another widget has taken its place, it stops.
    if (!isVisible() && !IsShownView())
        StopPractice();
}

bool CSpeechFormView::IsShownView() const
{
    const auto* frame = qobject_cast<const QMainWindow*>(parentWidget());
    // False as well when the view's parent is not a main window, and then each hide that is not
    // spontaneous stops the practice.
    return frame && frame->isVisible() && frame->centralWidget() == this;
}

// ---- players -------------------------------------------------------------------------------

CVlcPlayer& CSpeechFormView::MainPlayer() const
{
    // Needs a player dialog: callers check m_pPlayerDlg first.
    return m_pPlayerDlg->Player();
}

CVlcPlayer& CSpeechFormView::AuxPlayer() const
{
    // Needs the auxiliary dialog, and makes its player if this is the first use.
    return m_pAuxPlayer->Player();
}

void CSpeechFormView::SetLessonVolume(int volume)
{
    m_nLessonVolume = volume;
    MainPlayer().SetVolume(volume);
}

void CSpeechFormView::ParkAuxPlayer()
{
    // Moves the player on to other media so that it no longer holds a recording open. Call it
    // before such a file is removed, renamed or written again.
    CVlcPlayer& aux = AuxPlayer();
    aux.Stop();
    aux.OpenPath(theApp.g_strCompleteWavPath);
    aux.Stop();
}

void CSpeechFormView::OpenLesson(qint64 time)
{
    CVlcPlayer& main = MainPlayer();
    // Stopped first: a player that still reports the old media as playing or paused would take
    // the seek at once and drop it, and answer with the old media's time meanwhile.
    main.Stop();
    main.OpenPath(theApp.g_strCurMediaPath);
    main.Play();
    // Pre-roll and lead-in can reach back before the start of the media: a first sentence at 1200
    // ms less 2000 ms of lead-in gives -800, which becomes 0.
    main.SetTime(std::max<qint64>(time, 0));
    m_pPlayerDlg->ClearSubtitles();
}

void CSpeechFormView::BeginClip(int index)
{
    m_nClipStart = m_nStartTimes[size_t(index)];
    m_nClipEnd = m_nEndTimes[size_t(index)];
    OpenLesson(m_nClipStart);
    SetLessonVolume(theApp.g_nVolume);
    // Serves as the bar's range and as the length of the recording that follows: 4800 to 8000 ms
    // gives the learner 3200 ms. The bar itself gets at least 1, as a range of 0 to 0 would show
    // as busy.
    m_nProgressRange = std::max(m_nClipEnd - m_nClipStart, 0);
    m_ctrlProgress->setRange(0, std::max(m_nProgressRange, 1));
}

// Each shadowing take goes to record.wav first and is renamed to its sentence's file when it is
// finished.
void CSpeechFormView::BeginRecordingStep()
{
    m_nElapsed = 0;
    StartRecording(RecordPath());
}

void CSpeechFormView::KeepTake(const QString& take, const QString& target)
{
    if (take.isEmpty() || !QFileInfo::exists(take))
        return;
    // The player may still hold the sentence's former take, which is about to be replaced.
    if (m_pAuxPlayer)
        ParkAuxPlayer();
    RemoveIfExists(target);
    // Set only when the rename worked; the steps in OnTimer compare it with their target to learn
    // whether there is a take to play.
    if (QFile::rename(take, target))
        m_strKeptTake = target;
}

void CSpeechFormView::PlayTake(const QString& path)
{
    CVlcPlayer& aux = AuxPlayer();
    aux.OpenPath(path);
    aux.Play();
    aux.SetVolume(100);
}

// Free recording, and manual shadowing between clicks, have no step timer running. This tick still
// takes OnTimer through its check, so that leaving the view or the lesson stops them.
void CSpeechFormView::Watch()
{
    if (!m_timers->IsRunning(kLeaveWatch))
        m_timers->SetTimer(kLeaveWatch, 250);
}

// Takes kLeaveWatch with it, so a sequence that starts after ResetPractice calls Watch again.
void CSpeechFormView::KillPracticeTimers()
{
    for (int id : kPracticeTimers)
        m_timers->KillTimer(id);
}

bool CSpeechFormView::LessonChanged() const
{
    return m_strLessonMedia != theApp.g_strCurMediaPath;
}

// ---- recording paths -----------------------------------------------------------------------

QString CSpeechFormView::LessonFolder(const QString& media) const
{
    // The lesson's name for the eye, its full path's hash against two lessons of one name.
    const QString absolute = QFileInfo(media).absoluteFilePath();
    // Twelve hex digits of the hash are kept: "unit1.mp3" gives a folder "unit1-" plus those
    // digits. They come from the full path, so they still tell apart long names that are equal in
    // their first 40 characters.
    const QByteArray hash =
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    QString stem = QFileInfo(media).completeBaseName().left(40);
    // A file called ".mp3" has an empty base name.
    if (stem.isEmpty())
        stem = u"lesson"_s;
    return theApp.g_strProgramFolder + u"AppData/UserData/Recordings/"_s + stem + u'-' +
           QString::fromLatin1(hash) + u'/';
}

QString CSpeechFormView::RecordPath() const
{
    // Used by free recording, shadowing and dubbing alike, so each new take replaces the last one.
    // Empty until BuildSentenceList has set the folder.
    return m_strFolder.isEmpty() ? QString() : m_strFolder + u"record.wav"_s;
}

QString CSpeechFormView::TmpRecordPath() const
{
    // The copy that the dubbing replay plays, which leaves record.wav free.
    return m_strFolder.isEmpty() ? QString() : m_strFolder + u"tmprecord.wav"_s;
}

QString CSpeechFormView::ReplayPath() const
{
    return m_strFolder.isEmpty() ? QString() : m_strFolder + u"replay.wav"_s;
}

QString CSpeechFormView::RolePath(int index) const
{
    // Role play keeps one file per sentence, because its playback at the end needs them all. The
    // index counts from 0, so the first sentence is 0.wav.
    return m_strFolder.isEmpty() ? QString() : m_strFolder + QString::number(index) + u".wav"_s;
}

QString CSpeechFormView::ShadowPath(int index) const
{
    // The prefix keeps shadowing from overwriting the role play's take of the same sentence.
    return m_strFolder.isEmpty() ? QString()
                                 : m_strFolder + u"shadow-"_s + QString::number(index) + u".wav"_s;
}

// ---- commands ------------------------------------------------------------------------------

bool CSpeechFormView::IsSpeechCommand(int id)
{
    return std::find(kCommandIds.begin(), kCommandIds.end(), id) != kCommandIds.end();
}

// Tells whether a command is enabled and checked. OnCommand asks it too, so a condition here
// decides what may run and not just how a menu looks.
CSpeechFormView::CommandState CSpeechFormView::UpdateCommand(int id) const
{
    const bool mic = theApp.g_strSpeechPracticeOn == u"true"_s;
    const QString& mode = theApp.g_strPracticeMode;
    const QString& state = theApp.g_strRecorderState;
    // Goes by the file on disk, so a recording left from an earlier session counts.
    const bool recorded = QFileInfo::exists(RecordPath());
    switch (id) {
    case ID_RECORD_START:
        return {mic && (mode.isEmpty() || mode == kModeFree), state == u"record"_s};
    case ID_RECORD_PAUSE:
        return {mic && !state.isEmpty(), state == u"pause"_s};
    case ID_RECORD_STOP:
        return {mic && mode == kModeFree && !state.isEmpty(), false};
    case ID_SPEECH_RESET:
        return {!mic || mode != kModeFree, false};
    case ID_SPEECH_EXPORT:
        // While the device is still handing over its input the file is not complete yet.
        return {mic && recorded && !m_bRecording && !m_recorder.IsDraining(), false};
    case ID_RECORD_REPLAY:
        // Earlier recordings can be heard without a microphone.
        return {recorded && !m_bRecording, false};
    case ID_RECORD_FOLLOW: {
        const bool enabled = mic && !m_bRecording;
        return {enabled, enabled && (mode == kModeAuto || mode == kModeManual)};
    }
    case ID_SENTENCE_AUTO:
        return {mic, mode == kModeAuto};
    case ID_SENTENCE_MANUAL:
        return {mic, mode == kModeManual};
    case ID_RECORD_SENTENCE: {
        const bool enabled = mic && !m_bRecording;
        return {enabled, enabled && mode == kModeSelect};
    }
    case ID_SELECT_START:
        return {mic, false};
    case ID_ALLTEXT: {
        // Dubbing records all the time it runs, so its own mode has to keep the item enabled for
        // the check mark to show. Choosing it again starts the dubbing over.
        const bool enabled = mode == kModeDub || (mic && !m_bRecording);
        return {enabled, enabled && mode == kModeDub};
    }
    case ID_ALLTEXT_FINISH:
        // Needs no microphone test, so a dubbing under way can be finished.
        return {mode == kModeDub, false};
    default:
        return {};
    }
}

void CSpeechFormView::OnCommand(int id)
{
    if (!UpdateCommand(id).enabled)
        return;
    // Every sequence reads the list from sentence 0: without sentences there is nothing to do.
    const bool sequence = id == ID_RECORD_FOLLOW || id == ID_SENTENCE_AUTO ||
                          id == ID_SENTENCE_MANUAL || id == ID_RECORD_SENTENCE ||
                          id == ID_SELECT_START || id == ID_ALLTEXT;
    // Past this point the sequences use both players and sentence 0 without asking again.
    if (sequence && (SentenceCount() == 0 || !m_pPlayerDlg || !m_pAuxPlayer))
        return;
    switch (id) {
    case ID_RECORD_START:
        OnRecordStart();
        break;
    case ID_RECORD_PAUSE:
        OnRecordPause();
        break;
    case ID_RECORD_STOP:
        OnRecordStop();
        break;
    case ID_SPEECH_RESET:
        ResetPractice();
        break;
    case ID_SPEECH_EXPORT:
        OnSpeechExport();
        break;
    case ID_RECORD_REPLAY:
        // Heard once the take is finished.
        if (m_recorder.IsDraining())
            m_afterTake.push_back([this] { OnRecordReplay(); });
        else
            OnRecordReplay();
        break;
    case ID_RECORD_FOLLOW:
    case ID_SENTENCE_AUTO:
        OnSentenceAuto();
        break;
    case ID_SENTENCE_MANUAL:
        OnSentenceManual();
        break;
    case ID_RECORD_SENTENCE:
        OnRecordSentence();
        break;
    case ID_SELECT_START:
        OnSelectStart();
        break;
    case ID_ALLTEXT:
        OnAllText();
        break;
    case ID_ALLTEXT_FINISH:
        OnAllTextFinish();
        break;
    default:
        break;
    }
}

void CSpeechFormView::OnRecordStart()
{
    // Taken before the player is parked and the device opened, so that the take counts from the
    // learner's command.
    const auto requested = std::chrono::steady_clock::now();
    if (theApp.g_strRecorderState == u"record"_s) {
        theApp.ShowTimedMessage(u"正在录音中！"_s, u"warning"_s, 3000);
        return;
    }
    // Starting while paused goes on with the same take; otherwise a new one replaces record.wav.
    if (!m_bPaused) {
        const QString path = RecordPath();
        if (path.isEmpty())
            return;
        if (m_pAuxPlayer)
            ParkAuxPlayer(); // replay may still hold record.wav's copy
        if (!BeginTake(path, 5000, requested))
            return;
    } else {
        m_recorder.Resume();
    }
    // Set once the take has started or been queued. A queued start that fails later recognises
    // free recording by this mode and clears both again.
    theApp.g_strRecorderState = u"record"_s;
    theApp.g_strPracticeMode = kModeFree;
    m_bPaused = false;
    m_bRecording = true;
    Watch();
}

void CSpeechFormView::OnRecordPause()
{
    if (theApp.g_strRecorderState == u"pause"_s) {
        theApp.ShowTimedMessage(u"暂停中！"_s, u"warning"_s, 5000);
        return;
    }
    theApp.g_strRecorderState = u"pause"_s;
    // If the take is still queued, its start reads the "pause" state set above and pauses itself.
    // m_bRecording stays true during a pause, which keeps replay and export disabled.
    m_recorder.PauseWhenDrained();
    m_bPaused = true;
}

void CSpeechFormView::OnRecordStop()
{
    theApp.g_strRecorderState.clear();
    theApp.g_strPracticeMode.clear();
    StopRecording();
}

void CSpeechFormView::OnSpeechExport()
{
    // A file the writer did not bring to its end is refused here, before the user is asked for a
    // name.
    if (!CWaveWriter::IsFinished(RecordPath())) {
        theApp.ShowTimedMessage(u"录音文件不完整，不能导出！"_s, u"error"_s, 5000);
        return;
    }
    QString target;
    // A chooser that has been set takes the place of the file dialog, and its path is used as it
    // is.
    if (m_exportPathChooser) {
        target = m_exportPathChooser();
    } else {
        // The dialog asks before it replaces an existing file.
        target = QFileDialog::getSaveFileName(this, QString(), u"record.wav"_s,
                                              u"MyType Files (*.wav)"_s);
        if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty())
            target += u".wav"_s;
    }
    if (target.isEmpty())
        return;
    if (CopyReplacing(RecordPath(), target))
        theApp.ShowTimedMessage(u"保存完了！"_s, u"msg"_s, 5000);
    else
        theApp.ShowTimedMessage(u"导出失败！"_s, u"error"_s, 5000);
}

void CSpeechFormView::OnRecordReplay()
{
    if (!m_pAuxPlayer)
        return;
    // The player may still have the former replay.wav open, which is removed next. What plays is a
    // fresh copy, so record.wav itself stays free for a new take.
    ParkAuxPlayer();
    RemoveIfExists(ReplayPath());
    if (!QFileInfo::exists(RecordPath()) || !QFile::copy(RecordPath(), ReplayPath()))
        return;
    CVlcPlayer& aux = AuxPlayer();
    aux.OpenPath(ReplayPath());
    aux.Play();
    aux.SetVolume(100);
}

void CSpeechFormView::OnSentenceAuto()
{
    m_nPracticeIndex = 0;
    ResetPractice();
    theApp.g_strPracticeMode = kModeAuto;
    // The first sentence starts from the timer; from then on OnTimer carries the sequence to the
    // last one.
    m_timers->SetTimer(kAutoPlay, 100);
    Watch();
}

// Arms no step timer: each round waits for a click, which ClickAt turns into the first step.
void CSpeechFormView::OnSentenceManual()
{
    ResetPractice();
    theApp.g_strPracticeMode = kModeManual;
    Watch();
}

void CSpeechFormView::OnRecordSentence()
{
    ResetPractice();
    for (int i = 0; i < SentenceCount(); ++i)
        m_nMine[size_t(i)] = 0;
    QTextCursor all(m_ctrlSentenceList->document());
    all.select(QTextCursor::Document);
    // Clears the format of the whole text at once, whatever single lines were given before.
    all.setCharFormat(QTextCharFormat());
    m_ctrlSentenceList->LineScroll(-kMaxSentences);
    m_ctrlSentenceList->SetSel(0, 0);
    // Set last, as ResetPractice clears the mode. From here clicks fill m_nMine until
    // OnSelectStart reads it.
    theApp.g_strPracticeMode = kModeSelect;
}

void CSpeechFormView::OnSelectStart()
{
    // A reset would wipe the sentences just chosen, so it is left out when coming from the
    // selection. From any other mode the marks are cleared, and the request to choose sentences
    // appears.
    if (theApp.g_strPracticeMode != kModeSelect)
        ResetPractice();
    m_nMineCount = 0;
    theApp.g_strPracticeMode = kModeRole;
    for (int i = 0; i < SentenceCount(); ++i)
        m_nMineCount += m_nMine[size_t(i)] == 1;
    if (m_nMineCount == 0) {
        theApp.ShowTimedMessage(u"请选择要模仿的句子！"_s, u"error"_s, 3000);
        return;
    }
    m_nPracticeIndex = 0;
    m_timers->SetTimer(kRoleNext, 100);
    Watch();
}

void CSpeechFormView::OnAllText()
{
    ResetPractice();
    theApp.g_strPracticeMode = kModeDub;
    Watch();
    m_nPracticeIndex = 0;
    m_timers->SetTimer(kDubSentence, 100);
    m_nClipStart = m_nStartTimes[0];
    OpenLesson(m_nClipStart - kDubLeadInMs);
    // The lesson is muted so that the learner speaks in its place and its sound does not get into
    // the take.
    SetLessonVolume(0);
    SelectLine(0, false);
    m_ctrlCaption->setText(m_arrChinese.value(0));
    // One take covers the whole lesson, lead-in included; it is not cut into sentences.
    StartRecording(RecordPath());
}

void CSpeechFormView::OnAllTextFinish()
{
    if (!m_pPlayerDlg || !m_pAuxPlayer)
        return;
    m_ctrlProgress->setValue(0);
    theApp.g_strPracticeMode = kModeDubReplay;
    // The lines stop advancing at once, while the replay waits until the take is finished and
    // record.wav can be copied.
    m_timers->KillTimer(kDubSentence);
    m_timers->KillTimer(kDubFollow);
    StopRecording(QString(), [this] { ReplayDubbing(); });
}

void CSpeechFormView::ReplayDubbing()
{
    ParkAuxPlayer();
    RemoveIfExists(TmpRecordPath());
    QFile::copy(RecordPath(), TmpRecordPath());
    if (m_showPlayerPane && !theApp.g_bFullScreen)
        m_showPlayerPane();
    m_nClipStart = m_nStartTimes[0];
    OpenLesson(m_nClipStart - kDubReplayLeadInMs);
    SetLessonVolume(0);
    // Without a take the muted lesson still runs, and kDubReplay turns its sound on at the next
    // sentence.
    if (QFileInfo::exists(TmpRecordPath()))
        PlayTake(TmpRecordPath());
    m_timers->SetTimer(kDubReplay, kPoll);
    Watch();
    m_nPracticeIndex = 0;
    SelectLine(0, true);
    m_ctrlCaption->setText(m_arrChinese.value(0));
}

// ---- the sequences -------------------------------------------------------------------------

void CSpeechFormView::OnTimer(int id)
{
    // Left for another view or another lesson: everything stops at once, the lesson stays.
    if (theApp.g_strActiveView != kActiveView || LessonChanged()) {
        StopPractice();
        return;
    }
    const int count = SentenceCount();
    // A reference to the member, so that ++i moves the sequence on for later ticks and for the
    // mouse handlers.
    int& i = m_nPracticeIndex;
    if (count == 0 || i < 0 || !m_pPlayerDlg || !m_pAuxPlayer) {
        KillPracticeTimers();
        return;
    }
    // An index equal to the count is allowed and means past the last sentence; the cases test for
    // it before they use the arrays.
    i = std::min(i, count);
    CVlcPlayer& main = MainPlayer();
    switch (id) {
    case kAutoPlay:
        m_timers->KillTimer(kAutoPlay);
        if (i >= count)
            return;
        ShowSentence(i);
        BeginClip(i);
        m_timers->SetTimer(kAutoWaitEnd, kPoll);
        break;
    case kAutoWaitEnd: {
        // If the media ends before the sentence's end time, that time is not reached; without this
        // test the sequence would wait on it for good.
        const bool finished = PlayerFinished(main);
        if (finished || main.GetTime() >= m_nClipEnd) {
            m_timers->KillTimer(kAutoWaitEnd);
            if (!finished)
                main.Pause();
            m_timers->SetTimer(kAutoRecord, kPoll);
            // Sets the time that RecordingElapsed counts from. The timer is armed one line earlier
            // but cannot fire before this handler returns.
            BeginRecordingStep();
        }
        break;
    }
    case kAutoRecord:
    case kManuRecord: {
        m_nElapsed = RecordingElapsed();
        // A tick can come after the end of the range, and Qt ignores a value above the bar's
        // maximum.
        m_ctrlProgress->setValue(std::min(m_nElapsed, m_nProgressRange));
        const bool done =
            id == kAutoRecord ? m_nElapsed >= m_nProgressRange : m_nElapsed > m_nProgressRange;
        if (!done)
            break;
        m_timers->KillTimer(id);
        m_ctrlProgress->setValue(0);
        // Captured by value, since hovering can change the index before the take is finished.
        const QString target = ShadowPath(i);
        StopRecording(target, [this, id, target] {
            // Differs when the take was broken, did not start or could not be renamed. Automatic
            // shadowing then goes on at once, and the manual kind waits for the next click.
            if (m_strKeptTake == target) {
                PlayTake(target);
                m_timers->SetTimer(id == kAutoRecord ? kAutoReplayEnd : kManuReplayEnd,
                                   m_nProgressRange + kReplayGraceMs);
            } else if (id == kAutoRecord) {
                m_timers->SetTimer(kAutoReplayEnd, 1); // nothing to hear: on to the next sentence
            }
        });
        break;
    }
    case kAutoReplayEnd:
        m_timers->KillTimer(kAutoReplayEnd);
        ParkAuxPlayer();
        // After the last sentence nothing is armed. The mode stays, so the command remains
        // checked.
        if (theApp.g_strPracticeMode == kModeAuto && i + 1 < count) {
            ++i;
            m_timers->SetTimer(kAutoPlay, 100);
        }
        break;
    case kManuWaitEnd: {
        const bool finished = PlayerFinished(main);
        if (finished || main.GetTime() > m_nClipEnd) {
            m_timers->KillTimer(kManuWaitEnd);
            if (!finished)
                main.Pause();
            // A take of the round before may still be playing, and would be recorded along with
            // the learner.
            m_pAuxPlayer->Stop();
            m_timers->KillTimer(kManuRecord);
            m_timers->SetTimer(kManuRecord, kPoll);
            BeginRecordingStep();
        }
        break;
    }
    case kManuReplayEnd:
        m_timers->KillTimer(kManuReplayEnd);
        ParkAuxPlayer();
        break;
    case kRoleNext: {
        m_timers->KillTimer(kRoleNext);
        int j = i;
        // Skips to the next chosen sentence. With indexes 1 and 4 chosen, the rounds stop at 1,
        // then from 2 at 4, and from 5 the search reaches the count and playback begins.
        while (j < count && m_nMine[size_t(j)] != 1)
            ++j;
        if (j < count) {
            i = j;
            ShowSentence(i);
            m_nClipStart = m_nStartTimes[size_t(i)];
            OpenLesson(m_nClipStart);
            SetLessonVolume(theApp.g_nVolume);
            // At least 1, as it becomes a timer period and the bar's range.
            m_nClipLength = std::max(m_nEndTimes[size_t(i)] - m_nStartTimes[size_t(i)], 1);
            m_timers->SetTimer(kRoleHeard, m_nClipLength);
            m_nProgressRange = m_nClipLength;
            m_ctrlProgress->setRange(0, m_nProgressRange);
        } else {
            // In full screen the learner watches the player already.
            if (m_showPlayerPane && !theApp.g_bFullScreen)
                m_showPlayerPane();
            // The chosen lines are all recorded: the lesson runs once from the first sentence,
            // with the learner's takes in place of those lines.
            m_nClipStart = m_nStartTimes[0];
            OpenLesson(m_nClipStart);
            SetLessonVolume(theApp.g_nVolume);
            m_timers->SetTimer(kRolePlayback, 100);
            i = 0;
            ShowSentence(0);
        }
        break;
    }
    case kRoleHeard:
        m_timers->KillTimer(kRoleHeard);
        // Heard only once the player has played the whole sentence: it may have started late.
        if (main.GetState() == 3 && main.GetTime() < m_nEndTimes[size_t(i)]) {
            // Looks again shortly, as long as the player is in state 3 and short of the end. In
            // any other state recording begins, so a player that has stopped does not hold up the
            // sequence.
            m_timers->SetTimer(kRoleHeard, kPoll);
            break;
        }
        main.Pause();
        m_timers->SetTimer(kRoleRecord, kPoll);
        m_nElapsed = 0;
        StartRecording(RolePath(i));
        break;
    case kRoleRecord:
        m_nElapsed = RecordingElapsed();
        m_ctrlProgress->setValue(std::min(m_nElapsed, m_nProgressRange));
        if (m_nElapsed > m_nProgressRange) {
            m_timers->KillTimer(kRoleRecord);
            m_ctrlProgress->setValue(0);
            // The next line plays once this one's take is finished.
            StopRecording(QString(), [this] {
                ++m_nPracticeIndex;
                m_timers->SetTimer(kRoleNext, 100);
            });
        }
        break;
    case kRolePlayback:
        if (i >= count || PlayerFinished(main)) {
            m_timers->KillTimer(kRolePlayback);
            break;
        }
        // Acts once at the start of each sentence, then moves the index on to wait for the next
        // start.
        if (main.GetTime() >= m_nStartTimes[size_t(i)]) {
            ShowSentence(i);
            if (m_nMine[size_t(i)] == 1) {
                // Muted, not paused: the lesson's time has to run on, because it triggers the next
                // sentence.
                SetLessonVolume(0);
                CVlcPlayer& aux = AuxPlayer();
                aux.Stop();
                if (QFileInfo::exists(RolePath(i))) {
                    aux.OpenPath(RolePath(i));
                    aux.Play();
                    aux.SetVolume(100);
                    // Sets the take's volume a second time, 100 ms after it has started.
                    m_timers->SetTimer(kRoleAuxVolume, 100);
                }
            } else {
                main.Play();
                SetLessonVolume(theApp.g_nVolume);
                m_pAuxPlayer->Stop();
            }
            ++i;
        }
        break;
    case kRoleAuxVolume:
        m_timers->KillTimer(kRoleAuxVolume);
        AuxPlayer().SetVolume(100);
        break;
    case kLeaveWatch:
        // The check this timer exists for is at the top of OnTimer. It ends itself once neither a
        // mode nor a recording is left to watch.
        if (theApp.g_strPracticeMode.isEmpty() && !m_bRecording)
            m_timers->KillTimer(kLeaveWatch);
        break;
    case kDubSentence:
        m_timers->KillTimer(kDubSentence);
        if (i >= count)
            return;
        m_nProgressRange = std::max(m_nEndTimes[size_t(i)] - m_nStartTimes[size_t(i)], 1);
        m_ctrlProgress->setRange(0, m_nProgressRange);
        m_nElapsed = 0;
        m_ctrlProgress->setValue(0);
        m_timers->SetTimer(kDubFollow, kPoll);
        break;
    case kDubFollow: {
        const qint64 t = main.GetTime();
        // Negative during the lead-in and between sentences: at 3000 ms with a start of 5000 it is
        // -2000, and the clamp keeps the bar at 0.
        m_nElapsed = int(t - m_nStartTimes[size_t(i)]);
        m_ctrlProgress->setValue(std::clamp(m_nElapsed, 0, m_nProgressRange));
        SetLessonVolume(0);
        if (t >= m_nEndTimes[size_t(i)] || PlayerFinished(main)) {
            ++i;
            m_timers->KillTimer(kDubFollow);
            // After the last sentence neither timer is armed, but the take goes on until the
            // learner finishes it.
            if (i < count) {
                ShowSentence(i);
                m_timers->SetTimer(kDubSentence, 100);
            }
        }
        break;
    }
    case kDubReplay: {
        const qint64 t = main.GetTime();
        m_nClipStart = int(t);
        // The learner's take is kept at full volume on each tick while the lesson starts out
        // muted.
        AuxPlayer().SetVolume(100);
        if (i < count && (t >= m_nEndTimes[size_t(i)] || PlayerFinished(main))) {
            ++i;
            if (i >= count) {
                m_timers->KillTimer(kDubReplay);
                if (!PlayerFinished(main))
                    main.Pause();
            } else {
                ShowSentence(i);
                // Once the take's player is no longer in state 3, the lesson's own sound comes
                // back for the sentences still to come.
                if (AuxPlayer().GetState() != 3)
                    SetLessonVolume(theApp.g_nVolume);
            }
        }
        break;
    }
    default:
        break;
    }
}
