/*
 * Checks the WAV writer and reader against headers laid out by hand, against each other and
 * against files made by sox. Writer tests record a known byte pattern, then compare the file's raw
 * bytes with a hand-built image or read the samples back. Reader tests put a sound or spoiled
 * image on disk, open it, and expect either the exact samples or a particular error type. Every
 * file lives in the fixture's temporary folder, so cases share no state across tests. The sox
 * tests fail, rather than skip, when the tool can't be run successfully.
 */
#include "playback/waveerrors.h"
#include "playback/wavereader.h"
#include "playback/wavewriter.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shifts and masks fix the byte order whatever the host's own order is, so expected headers never
// depend on the machine running the tests.
QByteArray Le16(uint16_t v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

// Lowest byte first: 17676 is 0x450C and becomes 0C 45 00 00.
QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A WAV file built by hand, field by field, so each case can spoil one field.
struct WavBytes
{
    QByteArray riff = "RIFF"_ba;
    QByteArray wave = "WAVE"_ba;
    QByteArray fmtId = "fmt "_ba;
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    QByteArray between; // bytes between the fmt chunk and the data chunk
    QByteArray dataId = "data"_ba;
    QByteArray data;
    // Left unset, both sizes are worked out from the real contents; set, they go into the header
    // as given, even when they contradict the data that follows.
    std::optional<uint32_t> dataSize;
    std::optional<uint32_t> riffSize;

    QByteArray Build() const
    {
        // For the defaults this is 2 * (16 / 8) = 4 bytes a frame, which gives 176400 bytes a
        // second below. The division drops remainders, so 12 bits counts as one byte a sample.
        const uint16_t align = uint16_t(channels * (bits / 8));
        // The fmt chunk's 16 bytes are the six fields from tag to bits. The body starts at "WAVE",
        // so the RIFF size leaves out the first 8 bytes of the file: with nothing in between it is
        // 36 plus the data, and the samples start at byte 44.
        QByteArray body = wave + fmtId + Le32(16) + Le16(tag) + Le16(channels) + Le32(rate) +
                          Le32(rate * align) + Le16(align) + Le16(bits) + between + dataId +
                          Le32(dataSize.value_or(uint32_t(data.size()))) + data;
        return riff + Le32(riffSize.value_or(uint32_t(body.size()))) + body;
    }
};

// Multiplying by 7 runs through all 256 byte values before repeating, and i / 256 shifts each
// following block by one: byte 0 is 0, byte 256 is 1. Samples that are lost, repeated or moved by
// a whole block therefore show up in a comparison.
QByteArray Pattern(int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char((i * 7 + i / 256) & 0xFF);
    return out;
}

// Drains the reader from its current position. Read takes the wanted byte count in length and
// changes it to the count delivered, so length must be set again before each call; zero is the
// only sign of the end.
QByteArray ReadAll(CWaveReader& reader, uint32_t chunk = 1000)
{
    QByteArray out;
    QByteArray buffer(int(chunk), '\0');
    for (;;) {
        uint32_t length = chunk;
        reader.Read(buffer.data(), length);
        if (length == 0)
            return out;
        out.append(buffer.constData(), length);
    }
}

class WaveFileTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // GoogleTest builds a new fixture for each test, so the same file name may be used in several
    // of them. The folder outlives the test body's local writers and readers, and is removed with
    // its contents afterwards.
    QTemporaryDir m_dir;
};

TEST_F(WaveFileTest, WriterHeaderAtEveryStage)
{
    const QString path = Path(u"record.wav"_s);
    CWaveWriter writer(path, 44100, 16, 2);

    // While open the file carries the sizes of an empty file.
    WavBytes expected;
    expected.riffSize = 36;
    expected.dataSize = 0;
    EXPECT_EQ(FileBytes(path), expected.Build());
    EXPECT_EQ(writer.GetFormat(), (WaveFormat{44100, 16, 2}));

    // 17640 bytes are 4410 frames of 4 bytes, the frame count given to ExpectRecordingFormat
    // below.
    const QByteArray samples = Pattern(17640);
    ASSERT_TRUE(writer.Write(samples.constData(), uint32_t(samples.size())));
    ASSERT_TRUE(writer.Close());
    // The sizes are written out as literals, 17640 and 17640 + 36, so the check doesn't rest on
    // the arithmetic in Build.
    expected.data = samples;
    expected.riffSize = 17676;
    expected.dataSize = 17640;
    const QByteArray closed = FileBytes(path);
    EXPECT_EQ(closed, expected.Build());

    // A second close changes nothing, and a closed writer takes no samples.
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.Write(samples.constData(), 4));
    EXPECT_EQ(FileBytes(path), closed);

    EXPECT_EQ(ExpectRecordingFormat(path, 4410), samples);
}

TEST_F(WaveFileTest, WriterWithoutSamplesIsAnEmptyValidFile)
{
    const QString path = Path(u"empty.wav"_s);
    {
        CWaveWriter writer(path, 44100, 16, 2);
    } // the destructor closes
    const QByteArray bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.mid(4, 4), Le32(36));
    EXPECT_EQ(bytes.mid(40, 4), Le32(0));
    EXPECT_EQ(ExpectRecordingFormat(path, 0), QByteArray());
}

TEST_F(WaveFileTest, WriterRefusals)
{
    // A folder that does not exist, and a path that is a folder.
    EXPECT_THROW(CWaveWriter(Path(u"no/such/folder/a.wav"_s), 44100, 16, 2),
                 WaveErrors::FileOperation);
    EXPECT_THROW(CWaveWriter(m_dir.path(), 44100, 16, 2), WaveErrors::FileOperation);

    // Samples that would pass what a WAV header can state are refused whole, and the file
    // stays a valid one.
    const QString path = Path(u"limit.wav"_s);
    CWaveWriter writer(path, 44100, 16, 2);
    const QByteArray samples = Pattern(400);
    ASSERT_TRUE(writer.Write(samples.constData(), 400));
    // The 400 bytes already stored push the total over the limit. The claimed length is also
    // larger than the buffer behind the pointer, so the writer has to refuse before it touches any
    // samples.
    EXPECT_FALSE(writer.Write(samples.constData(), CWaveWriter::kMaxDataBytes));
    EXPECT_EQ(writer.DataBytes(), 400u);
    EXPECT_FALSE(writer.Close()); // something was not stored
    CWaveReader reader(path);
    EXPECT_EQ(ReadAll(reader), samples);
}

TEST_F(WaveFileTest, WriterRewindStartsAfresh)
{
    const QString path = Path(u"rewind.wav"_s);
    CWaveWriter writer(path, 22050, 16, 1);
    const QByteArray samples = Pattern(1000);
    writer.Write(samples.constData(), 1000);
    // Going back to the very start is the one move tried here that the writer accepts. A refused
    // seek must leave all 1000 sample bytes in place.
    EXPECT_FALSE(writer.Seek(10, true));
    EXPECT_FALSE(writer.Seek(0, false));
    EXPECT_EQ(FileBytes(path).size(), 44 + 1000);
    EXPECT_TRUE(writer.Seek(0, true));
    // The rewind cuts the file back to its bare header at once. Without that, the shorter second
    // recording would be followed by old samples.
    EXPECT_EQ(FileBytes(path).size(), 44);
    writer.Write(samples.constData(), 10);
    writer.Close();
    CWaveReader reader(path);
    EXPECT_EQ(reader.GetFormat(), (WaveFormat{22050, 16, 1}));
    EXPECT_EQ(ReadAll(reader), samples.left(10));
}

TEST_F(WaveFileTest, OnlyAClosedWriterWithSamplesLeavesAFinishedFile)
{
    const QByteArray samples = Pattern(400);
    const QString closed = Path(u"closed.wav"_s);
    {
        CWaveWriter writer(closed, 44100, 16, 2);
        ASSERT_TRUE(writer.Write(samples.constData(), 400));
    }
    const QString open = Path(u"open.wav"_s);
    // This writer has to stay alive until the checks below, because its destructor would close the
    // file and make it a finished one.
    CWaveWriter openWriter(open, 44100, 16, 2);
    ASSERT_TRUE(openWriter.Write(samples.constData(), 400));
    const QString empty = Path(u"empty.wav"_s);
    CWaveWriter(empty, 44100, 16, 2).Close();
    EXPECT_TRUE(CWaveWriter::IsFinished(closed));
    EXPECT_FALSE(CWaveWriter::IsFinished(open));
    EXPECT_FALSE(CWaveWriter::IsFinished(empty));
    EXPECT_FALSE(CWaveWriter::IsFinished(Path(u"missing.wav"_s)));

    const QByteArray whole = FileBytes(closed);
    WavBytes wrongRiff;
    wrongRiff.data = samples;
    // The true value is 400 + 36, so the header is off by a single byte while everything else in
    // the file agrees.
    wrongRiff.riffSize = 400 + 37;
    WavBytes badFmt;
    badFmt.data = samples;
    badFmt.fmtId = "fmtx"_ba;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } spoiled[] = {
        {"cut short", whole.left(whole.size() - 1)},
        {"a byte after the samples", whole + '\0'},
        {"header only", whole.left(44)},
        {"riff size", wrongRiff.Build()},
        {"fmt id", badFmt.Build()},
    };
    for (const auto& c : spoiled) {
        const QString path = Path(QString::fromLatin1(c.name) + u".wav"_s);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_FALSE(CWaveWriter::IsFinished(path)) << c.name;
    }
}

// In every case the same 4000 bytes must be found, whatever stands between the fmt chunk and the
// data chunk. The last d of the second stray string touches the real "data", so a scan must be
// able to start a new match on the letter that broke the previous one. The LIST body is 11 bytes
// long and takes a padding byte to an even length; a walk that forgot the padding would land one
// byte early.
TEST_F(WaveFileTest, ReaderFindsTheDataChunk)
{
    const QByteArray samples = Pattern(4000);
    struct Case
    {
        const char* name;
        QByteArray between;
    };
    const Case cases[] = {
        {"right after fmt", {}},
        // Not a chunk (its "size" runs past the end): found by the byte scan.
        {"stray bytes without a d", QByteArray(13, 'x')},
        {"stray bytes with d's", "xxdxdatxd"_ba},
        // A chunk whose body says "data": walked over by its size.
        {"LIST chunk naming data", "LIST"_ba + Le32(11) + "data data!x"_ba + QByteArray(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavBytes wav;
        wav.between = c.between;
        wav.data = samples;
        const QString path = Path(u"found.wav"_s);
        ASSERT_TRUE(WriteFileBytes(path, wav.Build()));
        CWaveReader reader(path);
        EXPECT_EQ(reader.DataBytes(), 4000u);
        // 999 is no multiple of the 4-byte frame and doesn't divide 4000, so reads end inside
        // frames and the last one is short.
        EXPECT_EQ(ReadAll(reader, 999), samples);
    }
}

TEST_F(WaveFileTest, ReaderReadsWhatSoxWrites)
{
    const QString path = Path(u"sox.wav"_s);
    QByteArray errors;
    bool ok = true;
    RunTool(u"sox"_s,
            {u"-n"_s, u"-r"_s, u"44100"_s, u"-b"_s, u"16"_s, u"-c"_s, u"2"_s, path, u"synth"_s,
             u"0.3"_s, u"sine"_s, u"440"_s},
            &errors, &ok);
    ASSERT_TRUE(ok) << errors.constData();
    CWaveReader reader(path);
    EXPECT_EQ(reader.GetFormat(), (WaveFormat{44100, 16, 2}));
    EXPECT_EQ(ReadAll(reader), AskSox(path).raw);
}

// Checks that opening a reader on a path throws exactly E.
using ReaderCheck = std::function<void(const QString& path)>;
// EXPECT_THROW needs its type at compile time, so the type is bound here and the table can hold
// checks for different errors in one column. It catches by reference, so a class derived from E
// would pass too.
template <class E> ReaderCheck Throws()
{
    return [](const QString& path) { EXPECT_THROW(CWaveReader reader(path), E); };
}

TEST_F(WaveFileTest, ReaderRejectsBadFiles)
{
    const QByteArray good = [] {
        WavBytes wav;
        wav.data = Pattern(400);
        return wav.Build();
    }();
    // Each case starts from a fresh valid file and changes one field. Sizes are worked out after
    // the change, so they still fit and can't be the cause of the error.
    auto with = [](const std::function<void(WavBytes&)>& spoil) {
        WavBytes wav;
        wav.data = Pattern(400);
        spoil(wav);
        return wav.Build();
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        ReaderCheck check;
    };
    // The cuts follow the 44-byte header: 7 ends inside the RIFF size, 30 inside the byte rate,
    // and 38 two letters into the "data" id. The expected type shows how far the reader got before
    // it gave up.
    const Case cases[] = {
        {"empty file", {}, Throws<WaveErrors::RiffDoesntMatch>()},
        {"cut inside the RIFF block", good.left(7), Throws<WaveErrors::RiffDoesntMatch>()},
        {"not RIFF", with([](WavBytes& w) { w.riff = "RIFX"_ba; }),
         Throws<WaveErrors::RiffDoesntMatch>()},
        {"not WAVE", with([](WavBytes& w) { w.wave = "AVI "_ba; }),
         Throws<WaveErrors::WaveDoesntMatch>()},
        {"no fmt chunk first", with([](WavBytes& w) { w.fmtId = "junk"_ba; }),
         Throws<WaveErrors::FmtDoesntMatch>()},
        {"cut inside the fmt block", good.left(30), Throws<WaveErrors::FmtDoesntMatch>()},
        {"IEEE float", with([](WavBytes& w) { w.tag = 3; }), Throws<WaveErrors::FmtDoesntMatch>()},
        {"A-law", with([](WavBytes& w) { w.tag = 6; }), Throws<WaveErrors::FmtDoesntMatch>()},
        {"no channels", with([](WavBytes& w) { w.channels = 0; }),
         Throws<WaveErrors::FmtDoesntMatch>()},
        {"12-bit samples", with([](WavBytes& w) { w.bits = 12; }),
         Throws<WaveErrors::FmtDoesntMatch>()},
        {"cut after fmt", good.left(38), Throws<WaveErrors::DataDoesntMatch>()},
        {"no data chunk", with([](WavBytes& w) { w.dataId = "date"_ba; }),
         Throws<WaveErrors::DataDoesntMatch>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(u"bad.wav"_s);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        c.check(path);
    }
    Throws<WaveErrors::FileOperation>()(Path(u"missing.wav"_s));

    // Files from sox in formats other than PCM (with a longer fmt chunk and a fact chunk).
    for (const char* encoding : {"a-law", "floating-point"}) {
        SCOPED_TRACE(encoding);
        const QString path = Path(u"sox-nonpcm.wav"_s);
        QByteArray errors;
        bool ok = true;
        RunTool(u"sox"_s,
                {u"-n"_s, u"-e"_s, QString::fromLatin1(encoding), path, u"synth"_s, u"0.05"_s,
                 u"sine"_s, u"440"_s},
                &errors, &ok);
        ASSERT_TRUE(ok) << errors.constData();
        Throws<WaveErrors::FmtDoesntMatch>()(path);
    }
}

// The header promises 17640 bytes but 1001 are present, and the file wins. The count is 250 frames
// and one byte: with a nonzero size in the header, the odd byte is still delivered.
TEST_F(WaveFileTest, ReaderOfATruncatedFileReadsWhatIsThere)
{
    WavBytes wav;
    wav.data = Pattern(17640);
    const QString path = Path(u"cut.wav"_s);
    ASSERT_TRUE(WriteFileBytes(path, wav.Build().left(44 + 1001)));
    CWaveReader reader(path);
    EXPECT_EQ(reader.DataBytes(), 1001u);
    EXPECT_EQ(ReadAll(reader), wav.data.left(1001));
    EXPECT_TRUE(reader.Seek(-1, true));
    EXPECT_EQ(reader.RemainingBytes(), 0u);
}

TEST_F(WaveFileTest, UnfinishedRecordingIsReadUpToItsLastWholeFrame)
{
    // A writer that is never closed is what a crash leaves: its file keeps the sizes of an
    // empty file, but every buffer written is already on disk.
    const QString path = Path(u"crashed.wav"_s);
    const QString copy = Path(u"left-behind.wav"_s);
    const QByteArray buffer = Pattern(17640);
    // Held by pointer so that its end can be chosen: the copy must be taken while the writer is
    // open, since the destructor closes the file and would fill in the real sizes.
    auto* writer = new CWaveWriter(path, 44100, 16, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer->Write(buffer.constData(), uint32_t(buffer.size())));
    // The last buffer was being written when the program died: three bytes of its first frame.
    ASSERT_TRUE(WriteFileBytes(copy, FileBytes(path) + "abc"_ba));
    delete writer;

    QByteArray left = FileBytes(copy);
    EXPECT_EQ(left.mid(4, 4), Le32(36));
    EXPECT_EQ(left.mid(40, 4), Le32(0));
    CWaveReader reader(copy);
    // A data size of zero with bytes after it means an unfinished recording. Of the 52923 bytes
    // present, the 3 that don't make up a frame are dropped, leaving 52920.
    EXPECT_EQ(reader.DataBytes(), 3u * 17640u);
    EXPECT_EQ(ReadAll(reader), buffer + buffer + buffer);

    // A closed empty recording stays empty.
    ASSERT_TRUE(WriteFileBytes(copy, left.left(44)));
    CWaveReader empty(copy);
    EXPECT_EQ(empty.DataBytes(), 0u);
}

TEST_F(WaveFileTest, ReaderSeekStaysWithinTheData)
{
    WavBytes wav;
    wav.data = Pattern(1000);
    const QString path = Path(u"seek.wav"_s);
    ASSERT_TRUE(WriteFileBytes(path, wav.Build()));
    CWaveReader reader(path);

    // The steps build on each other, as a relative one starts where the last one ended. From 100,
    // +50 gives 150 with 850 left; -400 would be -250 and stops at 0; +2000 stops at 1000; -10
    // gives 990 with 10 left.
    struct Step
    {
        int64_t position;
        bool fromStart;
        uint32_t remainingAfter;
    };
    const Step steps[] = {
        {-1, true, 0},                                           // negative from the start: the end
        {5000, true, 0},                                         // past the end: the end
        {100, true, 900}, {50, false, 850}, {-400, false, 1000}, // never before the start
        {2000, false, 0},                                        // never past the end
        {-10, false, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        EXPECT_TRUE(reader.Seek(step.position, step.fromStart));
        EXPECT_EQ(reader.RemainingBytes(), step.remainingAfter);
        char byte = 0;
        uint32_t length = 1;
        reader.Read(&byte, length);
        if (step.remainingAfter == 0) {
            EXPECT_EQ(length, 0u);
        } else {
            ASSERT_EQ(length, 1u);
            // The byte's value proves the real position, not just the count: with 850 left it must
            // be byte 150 of the data.
            EXPECT_EQ(byte, wav.data[int(1000 - step.remainingAfter)]);
            // Puts back the byte just read, so the next relative step starts from the position in
            // the table.
            reader.Seek(-1, false);
        }
    }
    // After closing, a seek fails, and a read reports its end through the same zero length, so a
    // loop such as ReadAll still stops.
    reader.Close();
    EXPECT_FALSE(reader.Seek(0, true));
    uint32_t length = 10;
    char buffer[10];
    reader.Read(buffer, length);
    EXPECT_EQ(length, 0u);
}

} // namespace
