"""The sample lesson: a short everyday dialogue, its translation, its vocabulary and phrases.

Speaker A is 王 (a Chinese student), speaker B is 山田 (a Japanese classmate).
`speech` is the kana reading handed to the speech synthesizer (particles written as they are
pronounced), `words` is a hand segmentation used for the talk's word count.
"""

STEM = "Lesson01_Weekend"
SRT_FOLDER = "SubRip"
SRT_STEM = "Lesson01_Weekend_SubRip"

TITLE_JP = "週末の予定"
TITLE_CN = "周末的安排"
SERIES_JP = "日常会話（初級）"
SERIES_CN = "日常会话（初级）"
CARD_LINE = "日语会话 · 第1课"
SPEAKERS_JP = "王さん・山田さん"
SPEAKERS_CN = "王和山田"

TALK_INTRO = ("王同学问山田周末有什么安排，两人约好星期六一起去看一部动画电影。"
              "学习询问计划、发出邀请和约定见面时间的说法。")
SPEAKER_INTRO = "对话人物：王（中国留学生）和山田（日本同学）。语音为合成语音。"

SENTENCES = [
    dict(speaker="A",
         jp="山田さん、週末は何か予定がありますか。",
         cn="山田，你周末有什么安排吗？",
         speech="やまださん、しゅうまつわ なにか よていが ありますか。",
         words="山田 さん 、 週末 は 何か 予定 が あり ます か 。"),
    dict(speaker="B",
         jp="土曜日は友達と映画を見に行きます。",
         cn="星期六我要和朋友去看电影。",
         speech="どようびわ ともだちと えいがお みに いきます。",
         words="土曜日 は 友達 と 映画 を 見 に 行き ます 。"),
    dict(speaker="A",
         jp="いいですね。どんな映画ですか。",
         cn="真不错啊。是什么样的电影？",
         speech="いいですね。どんな えいがですか。",
         words="いい です ね 。 どんな 映画 です か 。"),
    dict(speaker="B",
         jp="日本のアニメ映画です。とても人気があるそうですよ。",
         cn="是一部日本的动画电影。听说很受欢迎呢。",
         speech="にほんの アニメ えいがです。とても にんきが あるそうですよ。",
         words="日本 の アニメ 映画 です 。 とても 人気 が ある そう です よ 。"),
    dict(speaker="A",
         jp="私もアニメが大好きです。",
         cn="我也特别喜欢动画。",
         speech="わたしも アニメが だいすきです。",
         words="私 も アニメ が 大好き です 。"),
    dict(speaker="B",
         jp="じゃあ、一緒に行きませんか。",
         cn="那要不要一起去？",
         speech="じゃあ、いっしょに いきませんか。",
         words="じゃあ 、 一緒 に 行き ませ ん か 。"),
    dict(speaker="A",
         jp="えっ、いいんですか。ぜひお願いします。",
         cn="诶，可以吗？那就拜托你了。",
         speech="えっ、いいんですか。ぜひ おねがいします。",
         words="えっ 、 いい ん です か 。 ぜひ お願い し ます 。"),
    dict(speaker="B",
         jp="映画は午後二時からなので、一時半に駅の前で会いましょう。",
         cn="电影下午两点开始，我们一点半在车站前面见吧。",
         speech="えいがわ ごご にじからなので、いちじはんに えきの まえで あいましょう。",
         words="映画 は 午後 二時 から な ので 、 一時半 に 駅 の 前 で 会い ましょ う 。"),
    dict(speaker="A",
         jp="分かりました。楽しみにしています。",
         cn="好的，我很期待。",
         speech="わかりました。たのしみに しています。",
         words="分かり まし た 。 楽しみ に し て い ます 。"),
    dict(speaker="B",
         jp="遅れないでくださいね。",
         cn="可别迟到哦。",
         speech="おくれないで くださいね。",
         words="遅れ ない で ください ね 。"),
    dict(speaker="A",
         jp="大丈夫です。じゃあ、また土曜日に。",
         cn="没问题。那我们星期六见。",
         speech="だいじょうぶです。じゃあ、また どようびに。",
         words="大丈夫 です 。 じゃあ 、 また 土曜日 に 。"),
]

# The lesson's vocabulary: word in its dictionary form, then the forms in which it occurs in the
# dialogue (searched in this order, the first one found in a sentence gives its occurrence).
WORDS = [
    ("週末", ["週末"]),
    ("何か", ["何か"]),
    ("予定", ["予定"]),
    ("土曜日", ["土曜日"]),
    ("友達", ["友達"]),
    ("映画", ["映画"]),
    ("見る", ["見"]),
    ("行く", ["行きます", "行きません"]),
    ("どんな", ["どんな"]),
    ("日本", ["日本"]),
    ("アニメ", ["アニメ"]),
    ("とても", ["とても"]),
    ("人気", ["人気"]),
    ("大好き", ["大好き"]),
    ("じゃあ", ["じゃあ"]),
    ("一緒", ["一緒"]),
    ("ぜひ", ["ぜひ"]),
    ("お願い", ["お願い"]),
    ("午後", ["午後"]),
    ("会う", ["会いましょう"]),
    ("分かる", ["分かりました"]),
    ("楽しみ", ["楽しみ"]),
    ("遅れる", ["遅れない"]),
    ("大丈夫", ["大丈夫"]),
    ("また", ["また"]),
]

PHRASES = [
    ("見に行く", ["見に行きます"]),
    ("人気がある", ["人気がある"]),
    ("そうです", ["そうです"]),
    ("行きませんか", ["行きませんか"]),
    ("お願いします", ["お願いします"]),
    ("楽しみにしています", ["楽しみにしています"]),
    ("遅れないでください", ["遅れないでください"]),
]


# The tables of a lesson database; the shipped empty lesson database has the same tables.
LESSON_DB_SCHEMA = """
    create table tablename(linecnt integer, starttime integer, endtime integer,
                           fgnstartpos integer, fgntxtlen integer,
                           chnstartpos integer, chntxtlen integer,
                           fgntxt text, chntxt text);
    create table wordlist(stroriginalword text, stroccurrences text);
    create table phaselist(stroriginalphase text, stroccurrences text);
"""


def cp936_length(text):
    """Byte length in code page 936: 1 for ASCII, 2 for any other character."""
    return sum(1 if ord(c) < 0x80 else 2 for c in text)


def occurrence_tokens(forms):
    """One token form:line:offset per sentence that holds one of the forms; the offset is the
    code-page-936 byte position of the form in the sentence with its blanks removed."""
    tokens = []
    for i, s in enumerate(SENTENCES):
        line = s["jp"].replace(" ", "").replace("\u3000", "")
        for form in forms:
            at = line.find(form)
            if at >= 0:
                tokens.append(f"{form}:{i}:{cp936_length(line[:at])}")
                break
    return tokens


def word_count():
    punct = set("、。？！，")
    return sum(1 for s in SENTENCES for w in s["words"].split() if w not in punct)
