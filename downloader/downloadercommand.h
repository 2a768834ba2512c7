#pragma once

#include <QString>
#include <QStringList>

// One command of the player's mailbox, parsed and checked. The texts are matched at their
// head (after leading blanks), so a command merely contained in another text never runs.
class CDownloaderCommand
{
public:
    enum class Kind { Unknown, DlAndPlay, StopAll, DeleteFinished, Restart, Show, Update, DlList };

    // `cacheFolder` is the absolute cache folder; a download-and-play command must name it.
    static CDownloaderCommand Parse(const QString& text, const QString& cacheFolder);

    // The last path element of `name` with characters a file name cannot hold replaced; empty
    // when nothing usable is left ("", ".", "..").
    static QString SanitiseFileName(const QString& name);

    // The command `text` names at its head (after leading blanks); `keywordEnd`, when given,
    // gets where its keyword ("PelkSoftDL:" ...) ends in `text`, 0 for an unknown command.
    static Kind KindOf(const QString& text, qsizetype* keywordEnd = nullptr);

    Kind kind = Kind::Unknown;
private:
    static CDownloaderCommand ParseList(CDownloaderCommand c, const QString& head);

public:
    QString url;      // download-and-play: the address, http or https
    QString folder;   // download-and-play: the cache folder as the command spells it
    QString fileName; // download-and-play: a plain name inside the cache folder
    QString refusal;  // not empty: the command is refused, and this says why (for the log)
    // download list ("PelkSoftDL:<address>  " repeated): the http and https addresses, each
    // with the plain file name it is saved under (the talk folder is the downloader's own)
    QStringList urls;
    QStringList fileNames;
};
