/*
 * Holds the fixed list of Whisper models on offer and derives download addresses from it.
 * findWhisperModel() searches a freshly built list, and whisperDownloadAddress() uses its answer
 * to choose between an entry's own address and the default pattern. isValidWhisperModelId() stands
 * apart: it checks only the form of an id, not whether the list has it.
 */
#include "recognition/whispermodelcatalog.h"

#include "hub/hubbase.h"
#include "hub/modelhubhost.h"

namespace parlendo {

std::vector<WhisperModelInfo> whisperAvailableModels()
{
    const auto S = [](const char *text) { return QString::fromUtf8(text); };
    // The order here is the order of the returned list. Each id without its own address also
    // becomes part of the download file name, so changing one changes what is fetched.
    return {
        {S("tiny"),
         S("Tiny"),
         S("75 MB"),
         S("⭐"),
         S("极快"),
         S("~125 MB"),
         S("最小最快，适合简短指令"),
         false,
         std::nullopt,
         {}},
        {S("base"),
         S("Base"),
         S("142 MB"),
         S("⭐⭐"),
         S("很快"),
         S("~210 MB"),
         S("基础精度，适合简单对话"),
         false,
         std::nullopt,
         {}},
        {S("small"),
         S("Small"),
         S("466 MB"),
         S("⭐⭐⭐"),
         S("较快"),
         S("~600 MB"),
         S("中等精度，多语言表现好"),
         false,
         std::nullopt,
         {}},
        {S("medium-q5_0"),
         S("Medium Q5"),
         S("514 MB"),
         S("⭐⭐⭐⭐"),
         S("适中"),
         S("~700 MB"),
         S("量化版，精度与速度最佳平衡"),
         true,
         std::nullopt,
         {}},
        {S("medium"),
         S("Medium"),
         S("1.5 GB"),
         S("⭐⭐⭐⭐"),
         S("较慢"),
         S("~1.5 GB"),
         S("完整精度，适合高质量转写需求"),
         false,
         std::nullopt,
         {}},
        {S("belle-zh-q5_0"),
         S("BELLE 中文特调"),
         S("~1.1 GB"),
         S("⭐⭐⭐⭐⭐"),
         S("适中"),
         S("~1.8 GB"),
         S("针对方言与中文大幅优化的民间特调版（无需API）"),
         true,
         std::nullopt,
         {S("zh"), S("auto")}},
        {S("breeze-asr-25-q5_k"),
         S("Breeze-ASR-25"),
         S("~1.1 GB"),
         S("⭐⭐⭐⭐⭐"),
         S("适中"),
         S("~2.0 GB"),
         S("实验：针对中英混说更友好的社区 whisper.cpp 转换版"),
         false,
         hubMainSiteBaseURL() + S("/velloran/Breeze-ASR-25-whispercpp/resolve/main/ggml-model-q5_k.bin"),
         {S("zh"), S("en"), S("auto")}},
    };
}

std::optional<WhisperModelInfo> findWhisperModel(const QString &id)
{
    // The loop keeps the temporary list alive, and the match is moved out just before the list is
    // destroyed.
    for (WhisperModelInfo &model : whisperAvailableModels())
        if (model.id == id)
            return std::move(model);
    return std::nullopt;
}

QString whisperDownloadAddress(const QString &id)
{
    const std::optional<WhisperModelInfo> model = findWhisperModel(id);
    QString address;
    // An unknown id takes the default branch too: "tiny" and an unlisted "abc" end in
    // ggml-tiny.bin and ggml-abc.bin. Only breeze-asr-25-q5_k brings its own address.
    if (model && model->customDownloadURL)
        address = *model->customDownloadURL;
    else
        address = rewriteHubURL(hubMainSiteBaseURL() + QStringLiteral("/tresholm/whisper.cpp/resolve/main"))
                  + QStringLiteral("/ggml-") + id + QStringLiteral(".bin");
    // Once more over the whole address, so a custom address on the main site follows the host
    // choice too.
    return rewriteHubURL(address);
}

bool isValidWhisperModelId(const QString &id)
{
    // The length is counted in UTF-16 units, so a character outside the basic plane counts twice.
    // Dots are refused only at the start: "a.b" passes, ".b" does not.
    return !id.isEmpty() && id.size() <= 200 && !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0)) && !id.contains(QLatin1Char('\n'));
}

}  // namespace parlendo
