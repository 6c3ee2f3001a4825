#pragma once

#include "voiceinput/pageservices.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

// The voice-input page's state while it is on screen: the session's texts as the main window
// last received them, the composer's text with the merge of each new final text, the audio level,
// the focus requests and the copy confirmation, and the values the page shows. A page made by QML
// starts with an empty composer and merges only final texts that arrive after its creation.
// GUI thread only.
class VoiceInputPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(parlendo::PageServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
    Q_PROPERTY(QString interimText READ interimText WRITE setInterimText NOTIFY interimTextChanged)
    Q_PROPERTY(QString finalText READ finalText WRITE setFinalText NOTIFY finalTextChanged)
    Q_PROPERTY(QString errorText READ errorText WRITE setErrorText NOTIFY errorTextChanged)

    Q_PROPERTY(QString composedText READ composedText WRITE setComposedText NOTIFY composedTextChanged)
    Q_PROPERTY(QString lastMergedFinal READ lastMergedFinal NOTIFY lastMergedFinalChanged)
    Q_PROPERTY(float audioRms READ audioRms NOTIFY audioRmsChanged)
    Q_PROPERTY(int composerFocusCookie READ composerFocusCookie NOTIFY composerFocusCookieChanged)
    Q_PROPERTY(bool copiedFeedback READ copiedFeedback NOTIFY copiedFeedbackChanged)

    Q_PROPERTY(bool isSessionActive READ isSessionActive NOTIFY stateTextChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateTextChanged)
    Q_PROPERTY(bool showsActivityLine READ showsActivityLine NOTIFY activityLineChanged)
    Q_PROPERTY(QString charCountText READ charCountText NOTIFY charCountTextChanged)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY lookChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY lookChanged)
    Q_PROPERTY(QString stateChipText READ stateChipText NOTIFY lookChanged)
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY lookChanged)
    Q_PROPERTY(QString placeholderHint READ placeholderHint NOTIFY lookChanged)
    Q_PROPERTY(QVariantList howSteps READ howSteps NOTIFY lookChanged)
    Q_PROPERTY(QString engineSymbol READ engineSymbol NOTIFY lookChanged)
    Q_PROPERTY(QColor engineTint READ engineTint NOTIFY lookChanged)
    Q_PROPERTY(QString engineName READ engineName NOTIFY lookChanged)
    Q_PROPERTY(QString languageText READ languageText NOTIFY lookChanged)
    Q_PROPERTY(QString hotkeyChipText READ hotkeyChipText NOTIFY lookChanged)

public:
    static constexpr std::chrono::milliseconds kCopiedFeedbackDuration{1400};

    explicit VoiceInputPageModel(QObject *parent = nullptr);

    PageServices *services() const { return m_services; }
    void setServices(PageServices *services);

    QString stateText() const { return m_stateText; }
    void setStateText(const QString &text);
    QString interimText() const { return m_interimText; }
    void setInterimText(const QString &text);
    QString finalText() const { return m_finalText; }
    // A changed final text is merged into the composer (not the value present at creation).
    void setFinalText(const QString &text);
    QString errorText() const { return m_errorText; }
    void setErrorText(const QString &text);

    QString composedText() const { return m_composedText; }
    void setComposedText(const QString &text);
    QString lastMergedFinal() const { return m_lastMergedFinal; }
    float audioRms() const { return m_audioRms; }
    int composerFocusCookie() const { return m_composerFocusCookie; }
    bool copiedFeedback() const { return m_copiedFeedback; }

    bool isSessionActive() const;
    bool isRecording() const { return m_stateText == QLatin1String("Recording"); }
    bool showsActivityLine() const { return isSessionActive() && !m_interimText.isEmpty(); }
    QString charCountText() const;
    QColor stateColor() const;
    QString statusLabel() const;
    QString stateChipText() const;
    QString keyLabel() const;
    QString placeholderHint() const;
    // Three steps, each a map of index, text and keycap (empty: none).
    QVariantList howSteps() const;
    QString engineSymbol() const;
    // Looks for the Whisper model's file at each read while that engine is chosen.
    QColor engineTint() const;
    QString engineName() const;
    QString languageText() const;
    QString hotkeyChipText() const;

    // The primary button: stops a session under way; otherwise asks the composer to take the focus
    // and starts a session on the next turn of the event loop, once the focus has moved.
    Q_INVOKABLE void toggleSession();
    Q_INVOKABLE void clearComposer();
    // Puts the composer's text on the clipboard and shows the confirmation for 1.4 s; nothing for
    // an empty composer.
    Q_INVOKABLE void copyComposedText();
    Q_INVOKABLE void focusComposer();
    // The ruler's tick positions for its width (tickRulerPositions).
    Q_INVOKABLE QList<qreal> tickPositions(qreal width) const;

    void classBegin() override { m_complete = false; }
    void componentComplete() override { m_complete = true; }

signals:
    void servicesChanged();
    void stateTextChanged();
    void interimTextChanged();
    void finalTextChanged();
    void errorTextChanged();
    void composedTextChanged();
    void lastMergedFinalChanged();
    void audioRmsChanged();
    void composerFocusCookieChanged();
    void copiedFeedbackChanged();
    void activityLineChanged();
    void charCountTextChanged();
    void lookChanged();

private:
    void mergeFinalText(const QString &text);
    void setAudioRms(float level);
    void setCopiedFeedback(bool shown);
    QString text(const char *key) const;

    PageServices *m_services = nullptr;
    QString m_stateText = QStringLiteral("Idle");
    QString m_interimText;
    QString m_finalText;
    QString m_errorText;
    QString m_composedText;
    QString m_lastMergedFinal;
    float m_audioRms = 0;
    int m_composerFocusCookie = 0;
    bool m_copiedFeedback = false;
    bool m_complete = true;
};

}  // namespace parlendo
