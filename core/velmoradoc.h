#pragma once

#include <QObject>
#include <QString>

// The program's document: all lesson data lives in theApp and the views, so it holds only its
// title. Saving and loading write and read nothing.
class CVelmoraDoc : public QObject
{
    Q_OBJECT
public:
    explicit CVelmoraDoc(QObject* parent = nullptr);

    bool OnNewDocument();
    // Opening a ".Velmora" file only names the document; nothing is read.
    bool OnOpenDocument(const QString& path);
    // Nothing is stored: a save writes no data.
    bool OnSaveDocument(const QString& path);

    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    QString GetPathName() const { return m_path; }

signals:
    void titleChanged(const QString& title);

private:
    QString m_title;
    QString m_path;
};
