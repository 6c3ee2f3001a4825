/*
 * Plugs the SenseVoice model into the shared offline recogniser by handing the base class a name,
 * a folder, a flag and a function that fills in the model's part of the config. The spoken
 * language is never cached here: currentLanguage() asks the stored callback on each call and maps
 * the answer to a code.
 */
#include "recognition/sensevoiceservice.h"

#include <QHash>

namespace parlendo {

namespace {

const QString kFolder = QStringLiteral("sensevoice");

// The config keeps bare pointers, so both strings must outlive the creation call that reads them.
void configureSenseVoice(SherpaOnnxOfflineModelConfig &config, const char *modelPath, const char *language)
{
    config.sense_voice.model = modelPath;
    config.sense_voice.language = language;
    config.sense_voice.use_itn = 1;
}

}  // namespace

SenseVoiceService::SenseVoiceService(std::function<QString()> recognitionLanguage, QObject *parent)
    : OfflineRecognizerService({QStringLiteral("SenseVoice"), kFolder, true, &configureSenseVoice}, parent),
      m_recognitionLanguage(std::move(recognitionLanguage))
{}

QString SenseVoiceService::modelDirectory() { return OfflineRecognizerService::modelDirectory(kFolder); }

void SenseVoiceService::deleteModel() { deleteModelFiles(kFolder); }

QString SenseVoiceService::languageCode(const QString &recognitionLanguageId)
{
    // Hong Kong is Cantonese to this model, unlike the catalogue's engine code.
    static const QHash<QString, QString> codes{
        {QStringLiteral("zh-CN"), QStringLiteral("zh")},  {QStringLiteral("zh-TW"), QStringLiteral("zh")},
        {QStringLiteral("zh-HK"), QStringLiteral("yue")}, {QStringLiteral("en-US"), QStringLiteral("en")},
        {QStringLiteral("en-GB"), QStringLiteral("en")},  {QStringLiteral("ja-JP"), QStringLiteral("ja")},
        {QStringLiteral("ko-KR"), QStringLiteral("ko")},
    };
    // An identifier outside the table, such as "fr-FR", becomes "auto", which the model accepts.
    return codes.value(recognitionLanguageId, QStringLiteral("auto"));
}

QString SenseVoiceService::currentLanguage() const { return languageCode(m_recognitionLanguage()); }

}  // namespace parlendo
