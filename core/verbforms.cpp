// Conjugated forms of a Japanese word in its dictionary form, by a fixed table of endings, so a
// word can be found in the transcript where it is conjugated.
#include "core/velmora.h"

#include "core/codepage.h"

#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

struct EndingRow
{
    QStringView last; // the word's last character
    std::initializer_list<QStringView> endings;
};

// Tried in this order; the first row whose character ends the word wins.
const EndingRow kRows[] = {
    {u"く",
     {u"きます", u"きません", u"きたい", u"きたくて", u"かない", u"かなければ", u"かなかった",
      u"かなくて", u"けば", u"って", u"ったら", u"った", u"け", u"き"}},
    {u"う",
     {u"います", u"いました", u"いません", u"いたい", u"いたくて", u"わない", u"わなければ",
      u"わなかった", u"わなくて", u"えば", u"える", u"って", u"ったら", u"った", u"い", u"え"}},
    {u"る", {u"ります",     u"りました",   u"りません",     u"られる", u"らない",
             u"らなかった", u"らなければ", u"れなかったら", u"れない", u"れなかった",
             u"って",       u"ったら",     u"った",         u"たら",   u"れば",
             u"り",         u"れ",         u"た",           u"てる",   u"て"}},
    {u"む",
     {u"みます", u"みました", u"みません", u"まない", u"まなかった", u"まなければ", u"めない",
      u"めません", u"んでいる", u"んでる", u"んで", u"んだら", u"んだ", u"める", u"め"}},
    {u"い", {u"かった", u"くない", u"くなかった", u"ければ"}},
};

} // namespace

void CVelmoraApp::BuildVerbForms(const QString& word)
{
    const QString w = word.trimmed();
    g_arrVerbForms.clear();
    g_arrVerbForms.append(w);
    // One kana is two bytes in the old code page; a lone ASCII letter is too short to have forms.
    if (Cp936Length(w) < 2)
        return;
    const qsizetype lastSize = w.size() >= 2 && w.back().isLowSurrogate() ? 2 : 1;
    const QStringView last = QStringView(w).last(lastSize);
    const QStringView stem = QStringView(w).chopped(lastSize);
    for (const EndingRow& row : kRows) {
        if (last != row.last)
            continue;
        for (QStringView ending : row.endings)
            g_arrVerbForms.append(stem.toString().append(ending));
        return;
    }
}
