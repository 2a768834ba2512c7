#pragma once

#include <QString>

// The tables of a talk catalogue as the shipped one has them: twelve columns with the id
// first, the word count third and the media file name ninth, and the famous talk ids.
inline QString TalkCatalogueSchema()
{
    return QStringLiteral(
        "create table tablename(id integer primary key, categoryid integer, wordcount integer, "
        "duration text, title text, chntitle text, speaker text, chnspeaker text, "
        "vedioname text, wordfrq integer, talkintro text, speakerintro text);"
        "create table famousid(strfamousid text);");
}
