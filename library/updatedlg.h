#pragma once

#include <QDialog>

// The download worker (template 424), a hidden window the frame owns for its whole life. Its
// requests run on worker threads and report back by frame string commands; it keeps its request
// state in its own members of theApp. UI thread only.
class CUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUpdateDlg(QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    // Starts the automatic update check on a worker thread and returns at once (the frame
    // passes two empty texts).
    void StartUpdateCheck(const QString& first, const QString& second);
    // Starts the download of theApp.g_strPackageUrl into theApp.g_strPackageWorkPath on a
    // worker thread and returns at once; when it is done the lesson is unpacked beside
    // theApp.g_strNetMediaPath, theApp.g_strCurSubtitlePath names it and
    // theApp.g_strDownloadDone is "true".
    void DownloadSubtitlePackage();
    // Stops every running request and waits for its thread; safe to call more than once.
    void StopWorkers();
};
