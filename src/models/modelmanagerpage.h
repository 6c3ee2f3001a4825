#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace parlendo {

class ASRSettings;
class ModelDownloads;
class OfflineRecognizerService;
class PunctuationService;
class Qwen3ASRService;
class ThemeColors;

// The models page's own state and actions, made with each page: the chosen engine, Whisper model,
// correction back end and model are read from the settings at creation and written through at
// once; the downloads are the app's (ModelDownloads), so a new page shows those still running.
//
// Lists (engine cards, back-end cards, table rows) are made afresh at each read, so presence is
// tested on every redraw; they signal whenever the selection, the locale, the recognition
// language, a download or the presence revision changes. GUI thread only.
class ModelManagerPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *downloads READ downloadsObject CONSTANT)
    Q_PROPERTY(QString selectedEngine READ selectedEngine NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList engines READ engines NOTIFY selectionChanged)
    Q_PROPERTY(bool showModelNotReadyAlert READ showModelNotReadyAlert NOTIFY alertChanged)
    Q_PROPERTY(int presenceRevision READ presenceRevision NOTIFY presenceChanged)
    Q_PROPERTY(bool senseVoicePresent READ senseVoicePresent NOTIFY presenceChanged)
    Q_PROPERTY(bool paraformerPresent READ paraformerPresent NOTIFY presenceChanged)
    Q_PROPERTY(bool qwen3ASRPresent READ qwen3ASRPresent NOTIFY presenceChanged)
    Q_PROPERTY(bool punctuationPresent READ punctuationPresent NOTIFY presenceChanged)
    Q_PROPERTY(
        bool punctuationEnabled READ punctuationEnabled WRITE setPunctuationEnabled NOTIFY punctuationEnabledChanged)
    Q_PROPERTY(QString localModelId READ localModelId NOTIFY selectionChanged)
    Q_PROPERTY(bool whisperModelDownloaded READ whisperModelDownloaded NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList whisperRows READ whisperRows NOTIFY rowsChanged)
    Q_PROPERTY(bool whisperWarning READ whisperWarning NOTIFY rowsChanged)
    Q_PROPERTY(QString correctionBackend READ correctionBackend NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList correctionBackends READ correctionBackends NOTIFY selectionChanged)
    Q_PROPERTY(QString correctionModelId READ correctionModelId NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList correctionRows READ correctionRows NOTIFY rowsChanged)
    Q_PROPERTY(bool correctionWarning READ correctionWarning NOTIFY rowsChanged)
public:
    struct Services {
        ASRSettings &settings;
        ThemeColors &colors;
        ModelDownloads &downloads;
        OfflineRecognizerService &senseVoice;
        OfflineRecognizerService &paraformer;
        Qwen3ASRService &qwen3ASR;
        PunctuationService &punctuation;
        // Stand-ins for what this desktop may lack: a system recogniser for the apple engine, the
        // MLX runtime for the MLX back end.
        bool systemRecognizerAvailable = false;
        bool mlxAvailable = false;
    };

    explicit ModelManagerPage(Services services, QObject *parent = nullptr);

    QString selectedEngine() const;
    QVariantList engines() const;
    bool showModelNotReadyAlert() const { return m_showModelNotReadyAlert; }
    int presenceRevision() const;
    bool senseVoicePresent() const;
    bool paraformerPresent() const;
    bool qwen3ASRPresent() const;
    bool punctuationPresent() const;
    bool punctuationEnabled() const;
    void setPunctuationEnabled(bool enabled);

    QString localModelId() const { return m_localModelId; }
    bool whisperModelDownloaded() const { return m_modelDownloaded; }
    QVariantList whisperRows() const;
    bool whisperWarning() const;

    QString correctionBackend() const;
    QVariantList correctionBackends() const;
    QString correctionModelId() const { return m_correctionModelId; }
    QVariantList correctionRows() const;
    bool correctionWarning() const;

    // The engine cards' action; a disabled card does nothing.
    Q_INVOKABLE void selectEngine(const QString &engine);
    Q_INVOKABLE void dismissModelNotReadyAlert();

    Q_INVOKABLE void selectWhisperModel(const QString &modelId);
    Q_INVOKABLE void downloadWhisperModel();
    Q_INVOKABLE void cancelWhisperDownload();
    Q_INVOKABLE void deleteWhisperModel(const QString &modelId);

    Q_INVOKABLE void selectCorrectionBackend(const QString &backend);
    Q_INVOKABLE void selectCorrectionModel(const QString &modelId);
    Q_INVOKABLE void downloadCorrectionModel(const QString &modelId);
    Q_INVOKABLE void cancelCorrectionDownload();
    Q_INVOKABLE void deleteCorrectionModel(const QString &modelId);

    // The engine sections: "senseVoice", "paraformer", "qwen3ASR", and "punctuation" for the
    // punctuation card.
    Q_INVOKABLE void downloadModel(const QString &section);
    Q_INVOKABLE void cancelDownload(const QString &section);
    Q_INVOKABLE void deleteModel(const QString &section);

signals:
    void selectionChanged();
    void alertChanged();
    void presenceChanged();
    void punctuationEnabledChanged();
    void rowsChanged();

private:
    QObject *downloadsObject() const;
    AppSupportedLocale locale() const;
    QString languageCode() const;
    bool isEngineReady(ASRProviderType provider) const;
    bool isEngineEnabled(ASRProviderType provider) const;
    bool isCorrectionPresent(const QString &modelId) const;

    Services m_services;
    ASRProviderType m_selectedProvider;
    QString m_localModelId;
    bool m_modelDownloaded;
    CorrectionBackend m_correctionBackend;
    QString m_correctionModelId;
    bool m_showModelNotReadyAlert = false;
};

}  // namespace parlendo
