#include "core/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <memory>

namespace {

constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView kUtf16LeBom = "\xFF\xFE";
constexpr QByteArrayView kUtf16BeBom = "\xFE\xFF";

// The detector settles within the first megabytes; reading further only costs time.
constexpr qsizetype kDetectorSampleBytes = 4 * 1024 * 1024;

constexpr qint64 kReadChunkBytes = 64 * 1024;

QString DecodeWith(QStringDecoder& decoder, QByteArrayView bytes)
{
    // A decoder holds back a sequence cut off at the end; a final line feed (never part of a
    // multi-byte sequence) fed after it makes it give that out as U+FFFD instead of dropping it.
    QString text = decoder.decode(bytes);
    text += decoder.decode(QByteArrayView("\n", 1));
    text.chop(1);
    return text;
}

QString DecodeCp936(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        return QString::fromUtf8(bytes); // replacement characters rather than nothing
    return DecodeWith(decoder, bytes);
}

QString DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (bytes.size() % 2 != 0 && !text.endsWith(QChar::ReplacementCharacter))
        text += QChar::ReplacementCharacter; // an odd last byte is no character
    return text;
}

// How the bytes above ASCII pair up: all pairs, and those that are GB2312 characters (both
// bytes in the EUC range, lead up to row 87). Text the old program saved reads so almost
// throughout; Shift-JIS and Big5 text hardly ever does. A lone byte at the very end is a cut-off
// character and counts for nothing.
struct PairShape
{
    qsizetype pairs = 0;
    qsizetype gb2312 = 0;

    bool AllGb2312() const { return gb2312 == pairs; }
    // Three in four: a GBK-only character such as the long-vowel mark "ー" now and then.
    bool MostlyGb2312() const { return gb2312 * 4 >= pairs * 3; }
};

PairShape ShapeOfPairs(QByteArrayView bytes)
{
    PairShape shape;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            break;
        ++shape.pairs;
        if (p[i] >= 0xA1 && p[i] <= 0xF7 && p[i + 1] >= 0xA1 && p[i + 1] <= 0xFE) {
            ++shape.gb2312;
            i += 2;
        } else {
            i += p[i] >= 0x81 && p[i] <= 0xFE ? 2 : 1;
        }
    }
    return shape;
}

// The most frequent characters of Chinese and of Japanese writing. Bytes that are all shaped like
// GB2312 are also well-formed EUC-JP (both put kana in the same rows); the reading that gives the
// more common characters of its language is the text's.
const QString kCommonChinese = QString::fromUtf8(
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着"
    "去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主"
    "行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二"
    "理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走"
    "电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市"
    "眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提"
    "感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它"
    "许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青"
    "管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步"
    "完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持"
    "取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯"
    "专石若兵弟谁校读志飞观争究包组造落视济喜离虽坐集编宝谈府拉黑且随格尽剑讲布杀微怕"
    "母调局根曾准团段终乐切级克精哪官示冷域欢迎吧");
const QString kCommonJapanese = QString::fromUtf8(
    "日一国会人年大十二本中長出三同時政事自行社見月分議後前民生連五発間対上部東者党地"
    "合市業内相方四定今回新場金員九入選立開手米力学問高代明実円関決子動京全目表戦経通"
    "外最言氏現理調体化田当八六約主題下首意法不来作性的要用制治度務強気小七成期公持野"
    "協取都和統以機平総加山思家話世受区領多県続進正安設保改数記院女初北午指権心界支第"
    "産結百派点教報済書府活原先共得解名交資予川向際査勝面委告軍文反元重近千考判認画海"
    "参売利組知案道信策集在件団別物側任引使求所次水半品昨論計死官増係感特情投示変打男"
    "基私各始島直両朝革価式確村提運終挙果西勢減台広容必応演電歳住争談能無再位置企真流"
    "格有疑口過局少放税検藤町常校料沢裁状工建語球営空職証土与急止送援供可役構木割聞身"
    "費付施切由説転食比難防補車優夫研収断井何南石足違消境神番規術護展態導鮮備宅害配副"
    "算視条幹独警宮究育席輸訪楽起万着乗店述残想線率病農州武声質念待試族象銀域助労例衛"
    "然早張映限親額監環験追審商葉義伝働形景落欧担好退準賞訴辺造英被株頭技低毎医復仕去"
    "姿味負閣韓渡失移差衆個門写評課末守若脳極種美岡影命含福蔵量望松非撃佐核観察整段横"
    "融型白深字答夜製票況音申様財港識注呼渉達");

// Which of the unified ideographs U+4E00..U+9FFF a list holds, for a look-up per character.
using HanSet = std::bitset<0xA000 - 0x4E00>;

HanSet MakeHanSet(const QString& list)
{
    HanSet set;
    for (const QChar c : list)
        if (c.unicode() >= 0x4E00 && c.unicode() < 0xA000)
            set.set(c.unicode() - 0x4E00);
    return set;
}

int CommonHanCount(QStringView text, const HanSet& common)
{
    int n = 0;
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() < 0xA000 && common.test(c.unicode() - 0x4E00))
            ++n;
    return n;
}

// Decodes the bytes a piece at a time, handing each piece of text to `visit`, so that a reading
// that is only judged is never held whole. A sequence cut off at the end is given as U+FFFD.
template<class Visit>
void DecodeInPieces(QStringDecoder& decoder, QByteArrayView bytes, Visit visit)
{
    constexpr qsizetype kPieceBytes = 1024 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPieceBytes) {
        const QString piece =
            decoder.decode(bytes.sliced(at, std::min(kPieceBytes, bytes.size() - at)));
        visit(QStringView(piece));
    }
    QString last = decoder.decode(QByteArrayView("\n", 1));
    last.chop(1);
    visit(QStringView(last));
}

// Whether the named encoding reads the bytes soundly (IsUnsoundText); false when Qt has no
// decoder of that name. Each piece holds whole characters: a decoder keeps a cut-off sequence
// for the next piece. `reading`, when given, gets the whole reading, as DecodeWith gives it.
bool ReadsSoundly(QStringDecoder& decoder, QByteArrayView bytes, QString* reading = nullptr)
{
    if (reading != nullptr) {
        // Room for the reading at once: none of these encodings makes more characters than
        // bytes, and growing by steps would hold up to twice the room meanwhile.
        *reading = QString();
        reading->reserve(bytes.size() + 1);
    }
    bool sound = true;
    DecodeInPieces(decoder, bytes, [&](QStringView piece) {
        sound = sound && !IsUnsoundText(piece);
        if (reading != nullptr)
            reading->append(piece);
    });
    return sound;
}

bool ReadsSoundly(const char* name, QByteArrayView bytes, QString* reading = nullptr)
{
    QStringDecoder decoder(name);
    return decoder.isValid() && ReadsSoundly(decoder, bytes, reading);
}

// Bytes shaped like GB2312 read as EUC-JP when that reading is plainly Japanese: it reads
// soundly, and it gives at least two common Japanese characters and more than twice as many as
// the code page 936 reading gives common Chinese ones. `chineseReading`, when given, gets the
// code page 936 reading where that was made for the count, and is left as it was otherwise.
bool IsPlainlyJapanese(QByteArrayView bytes, QString* chineseReading = nullptr)
{
    static const HanSet kJapanese = MakeHanSet(kCommonJapanese);
    static const HanSet kChinese = MakeHanSet(kCommonChinese);
    QStringDecoder japanese("EUC-JP");
    QStringDecoder chinese("GB18030");
    if (!japanese.isValid() || !chinese.isValid())
        return false;
    bool sound = true;
    qint64 jp = 0;
    DecodeInPieces(japanese, bytes, [&](QStringView piece) {
        sound = sound && !IsUnsoundText(piece);
        jp += CommonHanCount(piece, kJapanese);
    });
    if (!sound || jp < 2)
        return false;
    qint64 cn = 0;
    if (chineseReading != nullptr)
        chineseReading->reserve(bytes.size() + 1);
    DecodeInPieces(chinese, bytes, [&](QStringView piece) {
        cn += CommonHanCount(piece, kChinese);
        if (chineseReading != nullptr)
            chineseReading->append(piece);
    });
    return jp > 2 * cn;
}

// Latin single-byte code pages, and the shape of their texts: each letter above ASCII stands
// alone between ASCII ones, where every character of code page 936 or Shift-JIS text is two bytes
// and most of them have both above ASCII.
bool IsLatinCodePage(const QByteArray& name)
{
    return name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15";
}

bool HighBytesStandAlone(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (p[i] >= 0x80 && p[i + 1] >= 0x80)
            return false;
    return true;
}

// Most letters above ASCII sit beside an ASCII letter, as in words of Latin script written in one
// of its code pages; bytes that such a code page merely happens to read seldom do.
bool MostlyBesideAsciiLetters(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    const auto letter = [&](qsizetype i) {
        return i >= 0 && i < n && ((p[i] | 0x20) >= 'a' && (p[i] | 0x20) <= 'z');
    };
    qsizetype high = 0, beside = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < 0x80)
            continue;
        ++high;
        if (letter(i - 1) || letter(i + 1))
            ++beside;
    }
    return beside * 4 >= high * 3;
}

struct DetectorDeleter
{
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// The detector's name for the encoding; empty when it is unsure.
QByteArray DetectEncoding(QByteArrayView bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorDeleter> detector(uchardet_new());
    if (!detector)
        return {};
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), kDetectorSampleBytes));
    if (uchardet_handle_data(detector.get(), sample.data(), size_t(sample.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? QByteArray(name).toUpper() : QByteArray();
}

// Names code page 936 or one of its subsets, or text with nothing above ASCII.
bool IsCp936Family(const QByteArray& name)
{
    return name == "GB18030" || name == "GB2312" || name == "GBK" || name == "HZ-GB-2312" ||
           name == "ASCII" || name == "UTF-8";
}

// Encodings in which one character takes several bytes; the others are single-byte code pages.
bool IsMultiByte(const QByteArray& name)
{
    return name == "SHIFT_JIS" || name == "BIG5" || name.startsWith("EUC-") ||
           name.startsWith("UTF-") || name == "UHC" || name == "CP949" ||
           name.startsWith("ISO-2022-");
}

} // namespace

bool IsUnsoundText(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x20) {
            if (u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v')
                return true;
        } else if ((u >= 0x7F && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF) ||
                   u == QChar::ReplacementCharacter) {
            return true;
        } else if (QChar::isSurrogate(u)) {
            // Only a high surrogate followed by a low one is a character.
            if (!QChar::isHighSurrogate(u) || i + 1 == n || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        }
    }
    return false;
}

bool IsValidUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(3);
    // Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF,
    // no sequence cut off at the end.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += len;
    }
    return true;
}

QString DecodeDatabaseText(QByteArrayView bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.startsWith(kUtf8Bom) ? bytes.sliced(3) : bytes);
    return DecodeCp936(bytes);
}

namespace {

QString DecodeNamed(const QByteArray& name, QByteArrayView bytes)
{
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return DecodeCp936(bytes);
    return DecodeWith(decoder, bytes);
}

// The encoding of bytes that are not UTF-8 and carry no byte-order mark: bytes shaped like
// GB2312 are code page 936 unless they are plainly Japanese, whatever the detector would guess
// (it takes Chinese text with kana for EUC-JP); else the detector's answer where Qt decodes it
// and it reads the bytes soundly, unless code page 936 reads them soundly too and is the likelier;
// else code page 936. `byLines`: the lines are taken one by one and a line that reads unsoundly
// is skipped. `reading`, when given, gets the bytes read in the encoding: a reading made to judge
// a candidate is kept for that, one reading at a time, and the chosen encoding reads the bytes
// again only where its reading was not kept.
QByteArray LegacyEncoding(QByteArrayView bytes, bool byLines, QString* reading)
{
    const QByteArray cp936 = "GB18030";
    QByteArray kept; // the encoding whose reading `reading` holds
    // Judges a candidate; its reading is kept (in place of the last one) when `keep`.
    const auto readsSoundly = [&](const QByteArray& name, bool keep) {
        if (!keep || reading == nullptr)
            return ReadsSoundly(name.constData(), bytes);
        kept.clear();
        const bool sound = ReadsSoundly(name.constData(), bytes, reading);
        if (sound)
            kept = name; // only a sound reading is ever chosen
        return sound;
    };
    const auto chosen = [&](const QByteArray& name) {
        if (reading != nullptr && kept != name) {
            *reading = QString(); // never two readings at once
            *reading = DecodeNamed(name, bytes);
        }
        return name;
    };
    const PairShape shape = ShapeOfPairs(bytes);
    if (shape.AllGb2312()) {
        if (reading != nullptr)
            *reading = QString();
        if (IsPlainlyJapanese(bytes, reading))
            return chosen("EUC-JP");
        if (reading != nullptr && !reading->isNull())
            kept = cp936;
        return chosen(cp936);
    }
    const QByteArray name = DetectEncoding(bytes);
    if (name.isEmpty() || IsCp936Family(name))
        return chosen(cp936);
    // A Latin code page reads any line at all, so a line that is no text in the file's encoding
    // would never show as unsound.
    if (byLines && IsLatinCodePage(name) && !MostlyBesideAsciiLetters(bytes))
        return chosen(cp936);
    // Windows-1252 is ISO-8859-1 with letters where that has control characters.
    if (IsLatinCodePage(name) && HighBytesStandAlone(bytes) && readsSoundly("windows-1252", true))
        return chosen("windows-1252");
    if (!readsSoundly(name, true))
        return chosen(cp936);
    // Where code page 936 reads the bytes soundly too, it keeps them unless the detector names
    // a multi-byte encoding and the bytes are not shaped like 936 text. A single-byte code page
    // reads any bytes at all, and the detector guesses one for short Chinese texts. The reading
    // kept meanwhile is the detector's encoding's.
    if ((!IsMultiByte(name) || shape.MostlyGb2312()) && readsSoundly(cp936, false))
        return chosen(cp936);
    return chosen(name);
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The lines of bytes in an ASCII-compatible encoding, which puts line ends inside no character:
// they end in "\n", "\r\n" or a bare "\r"; `visit` returns false to stop.
template<class Visit>
void ForEachByteLine(QByteArrayView bytes, Visit visit)
{
    const char* d = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype at = 0; at <= n;) {
        qsizetype end = at;
        while (end < n && d[end] != '\n' && d[end] != '\r')
            ++end;
        if (!visit(bytes.sliced(at, end - at)) || end == n)
            return;
        at = end + (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n' ? 2 : 1);
    }
}

// The same for a decoded text.
template<class Visit>
void ForEachTextLine(QStringView text, Visit visit)
{
    const qsizetype n = text.size();
    for (qsizetype at = 0; at <= n;) {
        qsizetype end = at;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        if (!visit(text.sliced(at, end - at)) || end == n)
            return;
        at = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
    }
}

} // namespace

QString DecodeLegacyText(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith(kUtf16LeBom))
        return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith(kUtf16BeBom))
        return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    LegacyEncoding(bytes, false, &text);
    return text;
}

void ForEachLegacyLine(QByteArrayView bytes, const std::function<bool(QStringView)>& take)
{
    if (bytes.startsWith(kUtf16LeBom) || bytes.startsWith(kUtf16BeBom)) {
        const QString text = DecodeUtf16(bytes.sliced(2), bytes.startsWith(kUtf16LeBom)
                                                              ? QStringConverter::Utf16LE
                                                              : QStringConverter::Utf16BE);
        ForEachTextLine(text, take);
        return;
    }
    bool utf8 = bytes.startsWith(kUtf8Bom);
    if (utf8)
        bytes = bytes.sliced(3);
    QStringDecoder decoder; // the other encoding's, the same for the count and the lines
    if (!utf8) {
        // The lines above ASCII that are UTF-8 against those that are not; these choose the
        // other encoding (from a sample: the detector reads no further) and count for it where
        // they read soundly in it. A broken line counts for neither.
        qsizetype utf8Lines = 0;
        qsizetype otherLines = 0;
        QByteArray sample;
        ForEachByteLine(bytes, [&](QByteArrayView line) {
            if (IsAscii(line))
                return true;
            if (IsValidUtf8(line)) {
                ++utf8Lines;
            } else {
                ++otherLines;
                if (sample.size() < kDetectorSampleBytes)
                    sample.append(line.first(std::min(line.size(), kDetectorSampleBytes)))
                        .append('\n');
            }
            return true;
        });
        utf8 = otherLines == 0;
        if (!utf8) {
            // Lines split at ASCII line ends hold no UTF-16 or UTF-32, whatever bytes such as a
            // broken line's "\xFF\xFE" at the sample's start make the detector answer.
            const QByteArray encoding = LegacyEncoding(sample, true, nullptr);
            sample = QByteArray();
            if (!encoding.startsWith("UTF-"))
                decoder = QStringDecoder(encoding.constData());
            if (!decoder.isValid())
                decoder = QStringDecoder("GB18030");
            qsizetype soundOther = 0;
            ForEachByteLine(bytes, [&](QByteArrayView line) {
                if (!IsAscii(line) && !IsValidUtf8(line) && ReadsSoundly(decoder, line))
                    ++soundOther;
                return soundOther < utf8Lines;
            });
            utf8 = utf8Lines > soundOther;
        }
    }
    if (utf8) {
        ForEachByteLine(bytes, [&](QByteArrayView line) {
            return line.isEmpty() ? take(QStringView()) : take(QString::fromUtf8(line));
        });
        return;
    }
    ForEachByteLine(bytes, [&](QByteArrayView line) {
        return line.isEmpty() ? take(QStringView()) : take(DecodeWith(decoder, line));
    });
}

QByteArray EncodeCp936(QStringView text)
{
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

int Cp936Length(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the BMP
        n += c.unicode() < 0x80 ? 1 : 2;
    }
    return n;
}

TextFileRead ReadTextFileBytes(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return TextFileRead::Unopenable;
    const qint64 told = file.size();
    if (told > maxBytes)
        return TextFileRead::TooLarge;
    // One byte more than the file tells: a short read then ends it without a second buffer.
    QByteArray buffer(qsizetype(told + 1), Qt::Uninitialized);
    qint64 have = 0;
    while (have <= maxBytes) {
        if (have == buffer.size())
            buffer.resize(qsizetype(std::min(have + kReadChunkBytes, maxBytes + 1)));
        const qint64 got = file.read(buffer.data() + have, buffer.size() - have);
        if (got < 0)
            return TextFileRead::Failed;
        if (got == 0)
            break;
        have += got;
    }
    if (have > maxBytes)
        return TextFileRead::TooLarge;
    buffer.truncate(qsizetype(have));
    bytes = std::move(buffer);
    return TextFileRead::Read;
}
