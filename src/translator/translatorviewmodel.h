#pragma once

#include "core/scheduler.h"
#include "settings/interfacelanguage.h"
#include "translator/translatorlanguage.h"
#include "translator/translatorservice.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace parlendo {

class AppNotifier;
class ASRSettings;
class Clipboard;

// The translator view's state and actions, for its two styles: the floating panel's (one for the
// life of the process) and the main window's page (new at each show; what it scheduled or awaits
// is dropped with it). The QML views only lay out and bind.
//
// One translation runs at a time. Each run carries a token: its pieces and its outcome apply only
// while it is the current run, so a superseded or stopped run can never mix its text into a newer
// one, end it early or raise an error card. GUI thread only; the references must outlive it.
class TranslatorViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool floating READ isFloating CONSTANT)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString outputText READ outputText NOTIFY outputTextChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    Q_PROPERTY(QString errorKind READ errorKindName NOTIFY errorKindChanged)
    Q_PROPERTY(QString sourceLang READ sourceLangRawValue NOTIFY languagesChanged)
    Q_PROPERTY(QString targetLang READ targetLangRawValue NOTIFY languagesChanged)
    Q_PROPERTY(QString detectedSource READ detectedSourceRawValue NOTIFY languagesChanged)
    Q_PROPERTY(bool canSwap READ canSwap NOTIFY languagesChanged)
    Q_PROPERTY(bool canTranslate READ canTranslate NOTIFY canTranslateChanged)
    Q_PROPERTY(bool justCopied READ justCopied NOTIFY justCopiedChanged)
    Q_PROPERTY(qreal outputTextHeight READ outputTextHeight NOTIFY outputTextHeightChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString inputCountLabel READ inputCountLabel NOTIFY labelsChanged)
    Q_PROPERTY(QVariantList sourceLanguages READ sourceLanguages NOTIFY labelsChanged)
    Q_PROPERTY(QVariantList targetLanguages READ targetLanguages NOTIFY labelsChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY labelsChanged)
    Q_PROPERTY(QString locale READ localeName NOTIFY labelsChanged)
    Q_PROPERTY(bool pinned READ isPinned NOTIFY pinnedChanged)
    Q_PROPERTY(QString hotkeyLabel READ hotkeyLabel NOTIFY hotkeyChanged)
    Q_PROPERTY(QVariantList hotkeys READ hotkeys NOTIFY hotkeyChanged)
    Q_PROPERTY(QString modelId READ modelId NOTIFY modelMenuChanged)
    Q_PROPERTY(QVariantList modelMenu READ modelMenu NOTIFY modelMenuChanged)
public:
    enum class Style { floating, embedded };
    enum class ErrorKind { none, modelNotReady, backendFailed };

    struct Services {
        ASRSettings &settings;
        TranslatorService &translator;
        Clipboard &clipboard;
        Scheduler &scheduler;
        AppNotifier &notifier;
    };
    // What the view asks of whoever hosts it. Unset callbacks are skipped.
    struct Hooks {
        std::function<void()> close;             // the close button and Escape (floating)
        std::function<void()> contentChanged;    // the content or its height may have changed (floating)
        std::function<void()> revealMainWindow;  // bring the main window forward and hide the panel
        std::function<void()> hotkeyChanged;     // the translator key setting was chosen again
        std::function<void()> pinChanged;        // the pin setting flipped
    };

    static constexpr std::chrono::milliseconds kCopiedDuration{1500};

    TranslatorViewModel(Style style, Services services, Hooks hooks, QObject *parent = nullptr);
    ~TranslatorViewModel() override;

    bool isFloating() const { return m_style == Style::floating; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    QString outputText() const { return m_outputText; }
    bool isTranslating() const { return m_isTranslating; }
    ErrorKind errorKind() const { return m_errorKind; }
    QString errorKindName() const;
    TranslatorLanguage sourceLang() const { return m_sourceLang; }
    TranslatorLanguage targetLang() const { return m_targetLang; }
    TranslatorLanguage detectedSource() const { return m_detectedSource; }
    QString sourceLangRawValue() const { return rawValue(m_sourceLang); }
    QString targetLangRawValue() const { return rawValue(m_targetLang); }
    QString detectedSourceRawValue() const { return rawValue(m_detectedSource); }
    bool canSwap() const;
    // The translate button while idle: something besides spaces and tabs was typed.
    bool canTranslate() const;
    bool justCopied() const { return m_justCopied; }
    qreal outputTextHeight() const { return m_outputTextHeight; }
    QString sourceLabel() const;
    QString targetLabel() const;
    QString inputCountLabel() const;
    QVariantList sourceLanguages() const;
    QVariantList targetLanguages() const;
    QVariantMap texts() const;
    QString localeName() const { return rawValue(locale()); }
    AppSupportedLocale locale() const;
    bool isPinned() const;
    QString hotkeyLabel() const;
    QVariantList hotkeys() const;
    QString modelId() const;
    // The catalogue's models the translator can run, in catalogue order, read afresh on each call.
    QVariantList modelMenu() const;

    // The fixed label of a translator key, the same in every language.
    static QString hotkeyLabel(TranslatorHotkeyType hotkey);

    Q_INVOKABLE void translate();
    Q_INVOKABLE void stopTranslation();
    // The button: stop while a run is in progress, else translate.
    Q_INVOKABLE void activateButton();
    Q_INVOKABLE void swapLanguages();
    Q_INVOKABLE void selectSource(const QString &rawValue);
    Q_INVOKABLE void selectTarget(const QString &rawValue);
    Q_INVOKABLE void copyOutput();
    Q_INVOKABLE void selectModel(const QString &id);
    Q_INVOKABLE void goDownload();
    Q_INVOKABLE void revealMainWindow();
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void selectHotkey(const QString &rawValue);
    Q_INVOKABLE void close();
    // The measured height of the output text; changes of 0.5 or less are ignored.
    Q_INVOKABLE void setMeasuredOutputHeight(qreal height);
    // Asks the model menu to be read again (before it opens).
    Q_INVOKABLE void refreshModelMenu() { emit modelMenuChanged(); }

signals:
    void inputTextChanged();
    void outputTextChanged();
    void isTranslatingChanged();
    void errorKindChanged();
    void languagesChanged();
    void canTranslateChanged();
    void justCopiedChanged();
    void outputTextHeightChanged();
    void labelsChanged();
    void pinnedChanged();
    void hotkeyChanged();
    void modelMenuChanged();
    // The host asks the input field to take the keyboard focus.
    void focusRequested();

private:
    void inputDidChange();
    void appendChunk(quint64 run, const QString &piece);
    void finishRun(quint64 run, const QString &trimmedInput, const TranslationOutcome &outcome);
    void setOutputText(const QString &text);
    void setTranslating(bool translating);
    void setErrorKind(ErrorKind kind);
    void setDetectedSource(TranslatorLanguage language);
    void setJustCopied(bool copied);
    void notifyContentChanged();

    Style m_style;
    Services m_services;
    Hooks m_hooks;
    QString m_inputText;
    QString m_outputText;
    bool m_isTranslating = false;
    TranslatorLanguage m_detectedSource = TranslatorLanguage::autoDetect;
    ErrorKind m_errorKind = ErrorKind::none;
    TranslatorLanguage m_sourceLang = TranslatorLanguage::autoDetect;
    TranslatorLanguage m_targetLang = TranslatorLanguage::english;
    bool m_justCopied = false;
    qreal m_outputTextHeight = 0;
    quint64 m_currentRun = 0;  // the run whose deliveries apply; 0: none
    quint64 m_lastRun = 0;
    Scheduler::TaskId m_copiedReset = 0;
};

}  // namespace parlendo
