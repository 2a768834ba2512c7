#include "library/updatedlg.h"

CUpdateDlg::CUpdateDlg(QWidget* parent) : QDialog(parent) {}

CUpdateDlg::~CUpdateDlg()
{
    StopWorkers();
}

void CUpdateDlg::StartUpdateCheck(const QString& first, const QString& second)
{
    // The check itself arrives with the update work; nothing runs yet.
    Q_UNUSED(first);
    Q_UNUSED(second);
}

void CUpdateDlg::DownloadSubtitlePackage()
{
    // The download itself arrives with the online subtitle work; nothing runs yet.
}

void CUpdateDlg::StopWorkers()
{
    // No request runs yet, so there is nothing to stop or join.
}
