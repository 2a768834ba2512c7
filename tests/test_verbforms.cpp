/*
 * Runs `BuildVerbForms` over a table of words on one shared `CVelmoraApp` and checks the list it
 * leaves in `g_arrVerbForms`: its size, chosen entries and the absence of repeats. Padding is
 * trimmed first, and a word whose ending has no forms, even an empty one, yields just itself.
 */
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(VerbForms, FormsByTheLastCharacter)
{
    const struct
    {
        QString word;
        qsizetype count;
        QStringList mustHold; // entries at these positions, from the start or (negative) the end
        // Pairs with `mustHold` by position; the loop runs over `at`, so `mustHold` needs at least
        // as many entries.
        QList<int> at;
    } cases[] = {
        {u"書く"_s,
         15,
         {u"書く"_s, u"書きます"_s, u"書きません"_s, u"書って"_s, u"書け"_s, u"書き"_s},
         {0, 1, 2, 10, -2, -1}},
        {u" 書く\t"_s, 15, {u"書く"_s, u"書き"_s}, {0, -1}},
        {u"買う"_s, 17, {u"買う"_s, u"買います"_s, u"買い"_s, u"買え"_s}, {0, 1, -2, -1}},
        {u"食べる"_s,
         21,
         {u"食べる"_s, u"食べります"_s, u"食べれなかったら"_s, u"食べた"_s, u"食べて"_s},
         {0, 1, 8, 18, -1}},
        {u"読む"_s, 16, {u"読む"_s, u"読みます"_s, u"読んで"_s, u"読め"_s}, {0, 1, 11, -1}},
        {u"高い"_s,
         5,
         {u"高い"_s, u"高かった"_s, u"高くない"_s, u"高くなかった"_s, u"高ければ"_s},
         {0, 1, 2, 3, 4}},
        // One kana is long enough: its forms have an empty stem.
        {u"く"_s, 15, {u"く"_s, u"きます"_s, u"き"_s}, {0, 1, -1}},
        {u"話す"_s, 1, {u"話す"_s}, {0}},
        {u"ab"_s, 1, {u"ab"_s}, {0}},
        {u"a"_s, 1, {u"a"_s}, {0}},
        {u""_s, 1, {u""_s}, {0}},
        {u"  "_s, 1, {u""_s}, {0}},
    };
    CVelmoraApp app;
    // A leftover entry shows that the list is replaced: appending would make the first count 16,
    // not 15.
    app.g_arrVerbForms = {u"left over"_s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        app.BuildVerbForms(c.word);
        const QStringList& forms = app.g_arrVerbForms;
        // Stops the test here, since the indexing below relies on this size.
        ASSERT_EQ(forms.size(), c.count);
        for (qsizetype i = 0; i < c.at.size(); ++i) {
            // With 15 forms, -2 becomes index 13.
            const qsizetype index = c.at[i] < 0 ? forms.size() + c.at[i] : c.at[i];
            EXPECT_EQ(forms[index], c.mustHold[i]) << "at " << c.at[i];
        }
        // `removeDuplicates` edits the list in place, so it works on a copy.
        QStringList distinct = forms;
        EXPECT_EQ(distinct.removeDuplicates(), 0);
    }
}

} // namespace
