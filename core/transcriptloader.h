#pragma once

#include "core/subtitlereaders.h"

#include <QByteArray>
#include <QString>

class CVelmoraApp;
class CTranscriptViewHooks;

// How a transcript load ended.
struct TranscriptLoadResult
{
    enum class Status {
        Loaded,         // at least one sentence
        NoSentences,    // the file was read but holds no sentence ("No Subtitle!" is shown)
        NotATranscript, // a lesson database that is damaged or has no sentence table
        OpenFailed,     // the file could not be opened or read, is too large, or holds lines too
                        // long for any sentence; the user was told
        NoReader,       // no reader for this kind of file; nothing changed
    };
    Status status = Status::NoReader;
    int sentences = 0;
    bool truncated = false; // the transcript had more sentences than the table holds

    bool Ok() const { return status == Status::Loaded; }
};

// Loads the current lesson's transcript into the application's sentence table and the
// transcript view: a lesson database (".script", read only) or a SubRip, ASS/SSA or LRC
// subtitle file, chosen by the file name's extension. Every reader runs inside the same load frame:
// the table is emptied first, then filled with at most kMaxSentences sentences, then the transcript
// text is handed to the view.
//
// UI thread only. The loader keeps references to `app` and `view`, which must outlive it.
// Failures travel in the result; the user is told by a timed message where a load fails
// outright. Files are only read, never written.
class CTranscriptLoader
{
public:
    enum class Format { ScriptLesson, Srt, Ass, Lrc };
    // Bytes a lesson or subtitle file may have; no real lesson comes near. A larger file is
    // refused before it is read, with a timed message.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // Bytes of text a lesson database's sentences may hold together, some hundred times a real
    // lesson's: a read past it is refused as unreadable, never taken in part.
    static constexpr qint64 kMaxLessonTextBytes = 8 * 1024 * 1024;

    CTranscriptLoader(CVelmoraApp& app, CTranscriptViewHooks& view);

    // Loads the file named by g_strCurSubtitlePath.
    TranscriptLoadResult LoadSubtitles();
    // The reader for a path by its extension (case-insensitive); false when there is none.
    static bool FormatForPath(const QString& path, Format& format);

    TranscriptLoadResult LoadScriptLesson(const QString& path);
    TranscriptLoadResult LoadSubtitleFile(const QString& path, Format format);
    // Reads a subtitle file's bytes, decoded as users' text files are (DecodeLegacyText).
    TranscriptLoadResult LoadSubtitleBytes(const QByteArray& bytes, Format format);

private:
    void BeginLoad();
    void DropSentences();
    TranscriptLoadResult ReadSubtitleBytes(const QByteArray& bytes, Format format);
    // False when the table is full; the sentence is then not taken. `oneLine`: the texts are
    // known to hold no break but the line feed that ends each.
    bool AddSentence(const SentenceRecord& record, QString foreign, QString chinese,
                     bool oneLine = false);
    TranscriptLoadResult EndLoad(TranscriptLoadResult::Status status);
    TranscriptLoadResult FailLoad();
    TranscriptLoadResult FailLoad(const QString& message);

    CVelmoraApp& m_app;
    CTranscriptViewHooks& m_view;
    QString m_text;
    bool m_truncated = false;
};
