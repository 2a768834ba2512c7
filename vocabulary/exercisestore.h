#pragma once

#include "core/sqlitedb.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// The sentences of the current lesson as the exercise uses them, by transcript line.
struct ExerciseSentences
{
    QStringList text;    // " " + foreign line, line breaks removed
    QStringList chinese; // " " + Chinese line, line breaks removed
    std::vector<qint64> start;
    std::vector<qint64> end;
};

// The fill-in-the-blank questions of one exercise, question k at index k of every list.
struct ExerciseQuestions
{
    QStringList keywords;
    QStringList text; // the sentence with the word as "(      )"
    QStringList chinese;
    std::vector<qint64> start;
    std::vector<qint64> end;
    int Count() const { return int(text.size()); }
};

// One handed-in result of the history.
struct ExerciseHistoryRow
{
    QString linecnt;
    QString mediaName;
    QString time;
    QString questions;
    QString score;
};

// The exercise database (theApp.g_strExerciseDbPath): table EXERCISE, rebuilt for every exercise,
// maps each usable word to the first lesson line that holds it; EXERCISEHISTORY keeps one row per
// hand-in. The file holds the learner's history, so it is made with both tables when missing and
// never replaced; a damaged or read-only file is left as it is and told by a message, and every
// operation that could not write says so. Every value is bound; reads are bounded.
// UI thread only.
class CExerciseStore
{
public:
    static constexpr int kAnswerSlots = 200;

    // The sentence list from theApp's sentence table.
    static ExerciseSentences BuildSentenceList();
    // Rebuilds EXERCISE from `words` (a progress window shows while it runs) and reads it back as
    // questions. False, with no questions, when the database cannot be used (told by a message).
    static bool LoadExercise(const QStringList& words, const ExerciseSentences& sentences,
                             ExerciseQuestions& questions);
    // Writes the hand-in row: the score in percent, the number of scored questions, the first
    // question and its answer, the current media, the time `now`.
    static bool WriteHistoryRow(const ExerciseQuestions& questions, const QString& firstAnswer,
                                int scorePercent, int scored, const QDateTime& now);
    // The rows, newest first; empty when there are none or the file cannot be read.
    static std::vector<ExerciseHistoryRow> HistoryRows();
    static bool DeleteHistoryRow(const QString& linecnt);
    // "2013-5-7  9:3:5": no leading zeros, two blanks between date and time.
    static QString FormatHistoryTime(const QDateTime& time);

private:
    enum class Failure { FromError, ReadOnly, Damaged, Unusable };
    // Opens the file, making it and its tables when missing; false, with a message, when it
    // cannot be used (read-only, damaged on any page, a history of another shape). Nothing is
    // written into a file before it passed.
    // `handIn`: for a hand-in, whose result is then told as not saved.
    static bool Open(CSqliteDb& db, bool handIn = false);
    // The message for a file that cannot be used; FromError takes the kind from db's last error.
    static void Tell(const CSqliteDb& db, Failure failure = Failure::FromError,
                     bool handIn = false);
};
