#pragma once

#include "recognition/offlinerecognizerservice.h"

#include <functional>

namespace parlendo {

// SenseVoice, the multilingual default recogniser, told the spoken language. Its folder is
// "sensevoice" under the data folder. The language comes from the recognition-language setting at
// each load, so a changed setting reloads the model at the next utterance.
class SenseVoiceService final : public OfflineRecognizerService {
    Q_OBJECT
public:
    // recognitionLanguage: the stored recognition-language identifier ("zh-CN", …), read on the
    // owning thread.
    explicit SenseVoiceService(std::function<QString()> recognitionLanguage, QObject *parent = nullptr);

    // The folder, created (with its parents) on every call; a failure to create goes unnoticed.
    static QString modelDirectory();
    // Removes the model files, each whatever became of the other; the folder and a loaded model stay.
    static void deleteModel();
    // The SenseVoice code of a recognition-language identifier, matched exactly as stored.
    static QString languageCode(const QString &recognitionLanguageId);

protected:
    QString currentLanguage() const override;

private:
    std::function<QString()> m_recognitionLanguage;
};

}  // namespace parlendo
