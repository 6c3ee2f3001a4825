#pragma once

#include "core/result.h"
#include "settings/correctionmodelinfo.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>

#include <functional>

namespace parlendo {

class ASRSettings;
class GGUFModelDownloader;
class LocalWhisperService;
class MLXModelDownloader;
class Qwen3ASRService;
class SpeechModelDownloader;

// The state of one kind of model download as every models page shows it: running or not, the
// last fraction and status text, and the string-table key of what the last failure tells the
// user (kept until the next start).
//
// Each start takes a new generation; a cancel retires it. Reports of a retired generation are
// dropped, so a cancelled download's late reports never touch a download started after it, and a
// cancel leaves no failure text.
class ModelDownloadGroup : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString failureKey READ failureKey NOTIFY changed)
    Q_PROPERTY(QString modelId READ modelId NOTIFY changed)
public:
    using QObject::QObject;

    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    int percent() const;
    QString status() const { return m_status; }
    QString failureKey() const { return m_failureKey; }
    // The model the running download fetches, where the group downloads one of several.
    QString modelId() const { return m_modelId; }

    quint64 begin(const QString &modelId = {});
    void retire();
    bool isCurrent(quint64 generation) const { return m_downloading && generation == m_generation; }
    void setProgress(quint64 generation, double fraction);
    void setStatus(quint64 generation, const QString &text);
    // Ends the generation's download; `failureKey` is shown until the next start. False when the
    // generation was retired.
    bool finish(quint64 generation, const QString &failureKey = {});

signals:
    void changed();

private:
    quint64 m_generation = 0;
    bool m_downloading = false;
    double m_progress = 0;
    QString m_status;
    QString m_failureKey;
    QString m_modelId;
};

// The models pages' downloads, which outlive every page: the Whisper, correction, SenseVoice,
// Paraformer, Qwen3-ASR and punctuation downloads, each a group with the downloader callbacks
// bound to its generation. A page opened while a download runs, whoever started it, shows it and
// offers no second start: adoptRunning() joins downloads started elsewhere (the session's
// model-missing alert, onboarding). The sherpa-onnx, punctuation and GGUF downloads are joined the
// moment they begin, whoever began them.
//
// presenceRevision rises whenever model files may have come or gone (a finished download, a
// deletion); bindings that test presence read it so they test again. GUI thread only; the services
// outlive this object.
class ModelDownloads : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *whisper READ whisperGroup CONSTANT)
    Q_PROPERTY(QObject *correction READ correctionGroup CONSTANT)
    Q_PROPERTY(QObject *senseVoice READ senseVoiceGroup CONSTANT)
    Q_PROPERTY(QObject *paraformer READ paraformerGroup CONSTANT)
    Q_PROPERTY(QObject *qwen3ASR READ qwen3ASRGroup CONSTANT)
    Q_PROPERTY(QObject *punctuation READ punctuationGroup CONSTANT)
    Q_PROPERTY(int presenceRevision READ presenceRevision NOTIFY presenceRevisionChanged)
public:
    struct Services {
        ASRSettings &settings;
        LocalWhisperService &whisper;
        GGUFModelDownloader &gguf;
        MLXModelDownloader &mlx;
        SpeechModelDownloader &senseVoice;
        SpeechModelDownloader &paraformer;
        SpeechModelDownloader &punctuation;
        Qwen3ASRService &qwen3ASR;
    };

    explicit ModelDownloads(Services services, QObject *parent = nullptr);

    ModelDownloadGroup &whisper() { return m_whisper; }
    ModelDownloadGroup &correction() { return m_correction; }
    ModelDownloadGroup &senseVoice() { return m_senseVoice; }
    ModelDownloadGroup &paraformer() { return m_paraformer; }
    ModelDownloadGroup &qwen3ASR() { return m_qwen3ASR; }
    ModelDownloadGroup &punctuation() { return m_punctuation; }

    int presenceRevision() const { return m_presenceRevision; }
    void bumpPresence();

    void startWhisper(const QString &modelId);
    void cancelWhisper();
    // GGUF for llama.cpp, the MLX folder otherwise. An entry without a GGUF address ends at once.
    void startCorrection(const CorrectionModelInfo &model, CorrectionBackend backend);
    // Cancels both correction downloaders, whichever runs.
    void cancelCorrection();
    // The sherpa-onnx engines and the punctuation model: SenseVoice, Paraformer, punctuation.
    void startSenseVoice() { startSpeech(m_senseVoice, m_services.senseVoice); }
    void startParaformer() { startSpeech(m_paraformer, m_services.paraformer); }
    void startPunctuation();
    void startQwen3ASR();
    void cancelSenseVoice() { cancelSpeech(m_senseVoice, m_services.senseVoice); }
    void cancelParaformer() { cancelSpeech(m_paraformer, m_services.paraformer); }
    void cancelPunctuation() { cancelSpeech(m_punctuation, m_services.punctuation); }
    void cancelQwen3ASR();

    // Joins the sherpa-onnx and punctuation downloads, and the GGUF download of the chosen
    // correction model, that run without a group following them.
    void adoptRunning();

signals:
    void presenceRevisionChanged();

private:
    QObject *whisperGroup() { return &m_whisper; }
    QObject *correctionGroup() { return &m_correction; }
    QObject *senseVoiceGroup() { return &m_senseVoice; }
    QObject *paraformerGroup() { return &m_paraformer; }
    QObject *qwen3ASRGroup() { return &m_qwen3ASR; }
    QObject *punctuationGroup() { return &m_punctuation; }

    void startSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader);
    void joinSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader, quint64 generation,
                    std::function<void(const Result<void> &)> onEnd = {});
    std::function<void(const Result<void> &)> punctuationOutcome();
    void cancelSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader);
    void joinGGUF(const CorrectionModelInfo &model, quint64 generation);

    Services m_services;
    ModelDownloadGroup m_whisper;
    ModelDownloadGroup m_correction;
    ModelDownloadGroup m_senseVoice;
    ModelDownloadGroup m_paraformer;
    ModelDownloadGroup m_qwen3ASR;
    ModelDownloadGroup m_punctuation;
    int m_presenceRevision = 0;
};

}  // namespace parlendo
