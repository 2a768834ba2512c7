#pragma once

#include <QString>

// Addresses of the cloud-disk services whose direct download links the cloud pane recognises.
// They are values of the installation (group [CloudDisk] of Settings.ini); an empty value turns
// its test off.
struct CPanLinkSettings
{
    QString hostWordA;         // a word in every download address of service A
    QString indexPageB;        // service B's disk index page
    QString downloadPrefixB1;  // service B's first download host, "http://host/"
    QString downloadPrefixB2;  // service B's second download host, "http://host/download/"
    QString downloadNodeC;     // service C's download node, "http://host:8080/cdlnode/dl/"
    QString serverAddress;     // a download server's IPv4 address ...
    QString serverReplacement; // ... and the address that replaces it

    static CPanLinkSettings Load(const QString& iniPath);
};

// The number (1-13) of the first link test that `address` passes, 0 when none: the address is
// a direct download link or a playable media address and is downloaded rather than opened.
// Case-sensitive, on the address as the browser gives it.
int MatchPanDownloadLink(const QString& address, const CPanLinkSettings& settings);

// `address` with every occurrence of the download server's address replaced.
QString RewritePanServer(const QString& address, const CPanLinkSettings& settings);

// Why the downloader would refuse `address` (it fetches only http and https addresses with a
// host, and no control characters), in the program's words; empty when it takes it. Senders
// check this first, so a refused address stops no other download.
QString DownloaderRefusal(const QString& address);

// The download-and-play command for the downloader: the prefix, the address, the cache folder
// and "pelksoft.mp4", joined by four blanks. The address is one field: when it is empty or holds
// four blanks, a line break or a NUL, or when the downloader would refuse it, the result is
// empty and `refusal` says why.
QString BuildDlAndPlayCommand(const QString& address, QString* refusal = nullptr);

// Hands a recognised address to the downloader through the frame's mailbox: the reopen
// position starts from 0, the command is stored and then left in the pane's mailbox, where the
// frame's poll picks it up within a second. False (with a timed message) when the address
// cannot be one field of the command.
bool RequestDownloadAndPlay(const QString& address);
