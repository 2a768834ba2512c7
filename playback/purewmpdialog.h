#pragma once

#include "playback/vlcplayer.h"

#include <QDialog>
#include <QString>

#include <memory>

class QWidget;

// The hidden auxiliary player: a top-level dialog that owns the second CVlcPlayer (recordings,
// vocabulary clips). Created once, hidden, by CVelmoraApp::CreateAuxPlayerDialog and reached
// through theApp.g_pAuxPlayerDialog; its users show, hide and move it and drive Player()
// directly. Enter, Esc and the close box never close or hide it. UI thread only.
class CPureWMPDialog : public QDialog
{
    Q_OBJECT
public:
    // Subtitle commands, sent to the dialog by id.
    static constexpr int ID_SUBTITLE_BOTH = 33060; // "显示双语字幕"
    static constexpr int ID_SUBTITLE_ENG = 33061;  // "只显示英文字幕"
    static constexpr int ID_SUBTITLE_CHN = 33056;  // "只显示中文字幕"
    static constexpr int ID_SUBTITLE_NONE = 33059; // "不显示字幕"

    explicit CPureWMPDialog(QWidget* parent = nullptr);
    ~CPureWMPDialog() override;

    // The dialog's player, made with its libvlc instance on first use: most sessions never
    // play an example clip. It starts at the volume last given to SetVolume.
    CVlcPlayer& Player();
    bool HasPlayer() const { return m_pPlayer != nullptr; }
    // Stop and volume reach a player already made and make none: a player not made yet plays
    // nothing, and takes the volume when it is made.
    void Stop();
    void SetVolume(int volume);
    // The video area (control 1106), the player's output window.
    QWidget* VideoWidget() const { return m_pVideo; }

    // Makes `address` the player's media without playing it: an address that starts with
    // "http:" or "https:" (any case) opens as a network location with a 20 s network cache,
    // anything else as a file path.
    void OpenMedia(const QString& address);
    QString MediaAddress() const { return m_strMediaAddress; }

    // Runs one of the subtitle commands above; false for any other id.
    bool OnSubtitleCommand(int id);
    // Whether the command's item is checked (it matches theApp.g_strCaptionContent).
    static bool IsSubtitleCommandChecked(int id);
    int SubtitleTrackCount() const { return m_nSubtitleTrackCount; }

    void accept() override {}
    void reject() override {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<CVlcPlayer> m_pPlayer;
    int m_nVolume = -1; // -1: never set, libvlc's own
    QWidget* m_pVideo = nullptr;
    int m_nSubtitleTrackCount = 0;
    QString m_strMediaAddress;
};
