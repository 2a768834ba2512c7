// libFuzzer target of one transcript reader, chosen at build time by VELMORA_FUZZ_FORMAT.
// Every input must load without a crash and leave the sentence table within its bounds.
#include "core/transcriptloader.h"
#include "core/transcriptviewhooks.h"
#include "core/velmora.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

class CNullView : public CTranscriptViewHooks
{
public:
    void SetUnwrappedLineWidth() override {}
    void ClearLessonMarks() override {}
    void SetTranscriptText(const QString& text) override { m_length = text.size(); }
    void ApplyTextFormat() override {}
    void StartPositionTimer() override {}
    qsizetype m_length = 0;
};

void CheckTable(const CVelmoraApp& app)
{
    if (app.g_nSentenceCount < 0 || app.g_nSentenceCount > kMaxSentences ||
        app.ForeignLines.size() != app.g_nSentenceCount ||
        app.ChineseLines.size() != app.g_nSentenceCount)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CNullView view;
    static CTranscriptLoader loader(theApp, view);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr auto format = CTranscriptLoader::Format::VELMORA_FUZZ_FORMAT;
    if constexpr (format == CTranscriptLoader::Format::ScriptLesson) {
        // A lesson database is read from its file.
        static QTemporaryDir dir;
        static const QString path = dir.path() + QStringLiteral("/lesson.script");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
        file.close();
        loader.LoadScriptLesson(path);
    } else {
        loader.LoadSubtitleBytes(bytes, format);
    }
    CheckTable(theApp);
    return 0;
}
