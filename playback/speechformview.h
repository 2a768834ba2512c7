#pragma once

#include "core/sentencerecord.h"
#include "platform/wavedevice.h"
#include "playback/waverecorder.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CManualClock;
class CPlayerDlg;
class CPureWMPDialog;
class CTranscriptEdit;
class CVlcPlayer;
class CWaveWriter;
class CWindowTimers;
class QLineEdit;
class QProgressBar;

// The speech-practice view: the current lesson's sentences as a numbered list, the Chinese text
// of the sentence being worked on under it, a progress bar, free recording, and the timed
// practice sequences (automatic and manual shadowing, role play, whole-text dubbing). The lesson
// plays in the main player, the learner's recordings in the auxiliary player. Recordings live in
// a folder of the lesson's own below AppData/UserData/Recordings/. UI thread only.
class CSpeechFormView : public QWidget
{
    Q_OBJECT
public:
    // Every sentence the lesson's table can hold.
    static constexpr int kMaxSentences = ::kMaxSentences;

    // Command ids of the speech category.
    static constexpr int ID_RECORD_START = 33096;
    static constexpr int ID_RECORD_PAUSE = 33116;
    static constexpr int ID_RECORD_STOP = 33118;
    static constexpr int ID_RECORD_FOLLOW = 33120;
    static constexpr int ID_RECORD_SENTENCE = 33121;
    static constexpr int ID_SENTENCE_AUTO = 33124;
    static constexpr int ID_SENTENCE_MANUAL = 33125;
    static constexpr int ID_SELECT_START = 33126;
    static constexpr int ID_ALLTEXT = 33127;
    static constexpr int ID_SPEECH_RESET = 33128;
    static constexpr int ID_SPEECH_EXPORT = 33129;
    static constexpr int ID_RECORD_REPLAY = 33131;
    static constexpr int ID_ALLTEXT_FINISH = 33132;
    static const std::array<int, 13> kCommandIds;

    struct CommandState
    {
        bool enabled = false;
        bool checked = false;
    };

    // `device` records (the default input through PortAudio when null); `clock` drives the
    // view's timers in tests.
    CSpeechFormView(CPlayerDlg* playerDlg, CPureWMPDialog* auxPlayer, QWidget* parent = nullptr,
                    std::unique_ptr<CWaveDevice> device = nullptr, CManualClock* clock = nullptr);
    ~CSpeechFormView() override;

    // What the frame does when the speech category is entered with a lesson loaded.
    void OnEnterView();
    // Leaving the view, another lesson or the program's close: stops every sequence and the
    // recording at once, keeps every finished recording and leaves the main player's media
    // alone (the frame goes on with the lesson from there). The take being recorded is finished
    // once the device's last input came (see IsFinishingTake).
    void StopPractice();

    bool CheckMicrophone();
    void ResetSentenceView();
    void BuildSentenceList();
    void DeleteTempRecordings();
    void ApplyFontIfChanged();
    void ApplySentenceFont();
    void ApplyCaptionFont();

    void StartRecording(const QString& path);
    // Ends the take; its file is finished once the device has handed over its last input,
    // which the recorder waits for on its own thread. Then the take is moved to `keepAs` (when
    // given) and `next` runs, a step of the sequence that StopPractice and ResetPractice drop.
    // A take asked for meanwhile starts after that.
    void StopRecording(const QString& keepAs = QString(), std::function<void()> next = {});
    void ResetPractice();
    void ShowSentence(int index);
    void HighlightSentence(int index);
    void ToggleMineSentence(int index);

    void OnCommand(int id);
    CommandState UpdateCommand(int id) const;
    static bool IsSpeechCommand(int id);

    // The lesson's recordings.
    QString RecordingFolder() const { return m_strFolder; }
    QString RecordPath() const;
    QString TmpRecordPath() const;
    QString ReplayPath() const;
    QString RolePath(int index) const;   // role play: the learner's line
    QString ShadowPath(int index) const; // shadowing: the learner's repetition

    // The input device and the microphone check of views made without their own; tests put
    // a device without hardware there. By default PortAudio's default input.
    static std::function<std::unique_ptr<CWaveDevice>()>& InputDeviceFactory();
    static std::function<bool()>& MicrophoneProbe();

    // Hooks the frame (or a test) sets.
    void SetMicrophoneProbe(std::function<bool()> probe) { m_microphoneProbe = std::move(probe); }
    void SetExportPathChooser(std::function<QString()> chooser)
    {
        m_exportPathChooser = std::move(chooser);
    }
    void SetShowPlayerPane(std::function<void()> show) { m_showPlayerPane = std::move(show); }

    // State, for the frame's update pass and for tests.
    int SentenceCount() const { return m_arrSentences.size(); }
    QString SentenceText(int i) const { return m_arrSentences.value(i); }
    QString ChineseText(int i) const { return m_arrChinese.value(i); }
    int StartTime(int i) const { return m_nStartTimes[i]; }
    int EndTime(int i) const { return m_nEndTimes[i]; }
    bool IsMine(int i) const { return m_nMine[i] == 1; }
    int Highlighted() const { return m_nHighlighted; }
    int PracticeIndex() const { return m_nPracticeIndex; }
    bool IsRecording() const { return m_bRecording; }
    // True from a take's stop until its file is finished.
    bool IsFinishingTake() const { return m_recorder.IsDraining(); }
    // The volume the view last gave the main player (libvlc reports its own only later).
    int LessonVolume() const { return m_nLessonVolume; }
    CTranscriptEdit* SentenceList() const { return m_ctrlSentenceList; }
    QLineEdit* Caption() const { return m_ctrlCaption; }
    QProgressBar* Progress() const { return m_ctrlProgress; }
    CWindowTimers& Timers() const { return *m_timers; }
    CWaveRecorder& Recorder() { return m_recorder; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTimer(int id);
    // A writer on `path` and the recorder started on it, its take holding the time from
    // `requested` (the learner's start: the device takes a while to open and start); false
    // (after its message, with no file left behind) when either fails.
    bool OpenRecording(const QString& path, int failureMessageMs,
                       std::chrono::steady_clock::time_point requested);
    // OpenRecording now, or once the take before it is finished (true then: its failure is
    // told when it comes).
    bool BeginTake(const QString& path, int failureMessageMs,
                   std::chrono::steady_clock::time_point requested);
    // The recorder has closed a take: its file is finished, kept or discarded, and what waited
    // for it runs.
    void FinishTake(CWaveWriter* writer, const QString& path, const QString& keepAs,
                    bool recorded);
    void RunAfterTake();
    // The recorder met an error while recording: the take is broken, so it ends here.
    void OnRecorderError();
    // Tells the learner a take was lost and removes its file.
    void DiscardBrokenTake(const QString& path, CWaveIOBase::Error error);
    // Hidden while still the shown view of a visible window (full screen hides it), or left.
    void StopIfLeft();
    bool IsShownView() const;
    bool LessonChanged() const;
    void LayoutControls();
    void KillPracticeTimers();
    // Starts the watch that stops a sequence or recording once the view or the lesson is left.
    void Watch();
    CVlcPlayer& MainPlayer() const;
    CVlcPlayer& AuxPlayer() const;
    void SetLessonVolume(int volume);
    void ParkAuxPlayer();
    void OpenLesson(qint64 time);
    void BeginClip(int index);
    // Milliseconds since the recording of the current step began.
    int RecordingElapsed() const;
    void BeginRecordingStep();
    // Moves the take's file to `target` (the aux player parked first); then m_strKeptTake is it.
    void KeepTake(const QString& take, const QString& target);
    void PlayTake(const QString& path);
    // Whole-text dubbing's replay, once its take is finished.
    void ReplayDubbing();
    void SelectLine(int index, bool focus);
    void ApplyLineFormat(int index, bool highlight);
    int LineAt(QPoint viewportPos) const;
    void HoverAt(QPoint viewportPos);
    void ClickAt(QPoint viewportPos);
    QString LessonFolder(const QString& media) const;

    // Free recording and the rest of the commands.
    void OnRecordStart();
    void OnRecordPause();
    void OnRecordStop();
    void OnSpeechExport();
    void OnRecordReplay();
    void OnSentenceAuto();
    void OnSentenceManual();
    void OnRecordSentence();
    void OnSelectStart();
    void OnAllText();
    void OnAllTextFinish();

    // The players may go before the view when the frame is taken down.
    QPointer<CPlayerDlg> m_pPlayerDlg;
    QPointer<CPureWMPDialog> m_pAuxPlayer;
    CManualClock* m_pClock;
    CWindowTimers* m_timers;
    CWaveRecorder m_recorder;
    CWaveWriter* m_pWriter = nullptr;
    QString m_strTakePath; // the file m_pWriter writes
    std::vector<CWaveWriter*> m_stalledWriters; // kept alive while the recorder still uses them
    // While a take is finishing: the sequence's steps that wait for it, and a take asked for.
    std::vector<std::function<void()>> m_afterTake;
    std::function<void()> m_queuedStart;
    QString m_strKeptTake; // the target of the last KeepTake that moved a take

    CTranscriptEdit* m_ctrlSentenceList;
    QLineEdit* m_ctrlCaption;
    QLineEdit* m_ctrlSpare;
    QProgressBar* m_ctrlProgress;

    bool m_bRecording = false;
    bool m_bPaused = false;
    int m_nPracticeIndex = 0;
    int m_nClipStart = 0;
    int m_nClipEnd = 0;
    int m_nClipLength = 0;
    int m_nProgressRange = 0;
    int m_nElapsed = 0;
    int m_nHighlighted = -1;
    int m_nMineCount = 0;
    int m_nLessonVolume = -1;
    qint64 m_recordingBegan = 0;
    std::array<int, kMaxSentences> m_nMine{};
    std::array<int, kMaxSentences> m_nStartTimes{};
    std::array<int, kMaxSentences> m_nEndTimes{};
    QStringList m_arrSentences;
    QStringList m_arrChinese;
    QString m_strLessonMedia; // the lesson the list was built for
    QString m_strFolder;      // its recordings

    std::function<bool()> m_microphoneProbe;
    std::function<QString()> m_exportPathChooser;
    std::function<void()> m_showPlayerPane;
};
