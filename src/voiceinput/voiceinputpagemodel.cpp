/*
 * Turns the session's raw texts, the settings, the locale and the theme colours into the values a
 * QML page binds to, and the page's actions into calls on the session, clipboard and scheduler.
 * The displayed values are computed at each read, so the page stays current only because the
 * constructor and setServices route source changes to a few broad signals such as lookChanged. The
 * property setters ignore an equal value, which ends binding round trips. A changed final text
 * also goes through mergeFinalText into the composer. The services pointer may be null, and the
 * getters then return empty or fallback values.
 */
#include "voiceinput/voiceinputpagemodel.h"

#include "core/graphemes.h"
#include "core/scheduler.h"
#include "platform/clipboard/clipboard.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "settings/localizer.h"
#include "settings/recognitionlanguage.h"
#include "settings/themecolors.h"
#include "voiceinput/composermerge.h"
#include "voiceinput/pageservices.h"
#include "voiceinput/pagewidgets.h"
#include "voiceinput/voiceinputsession.h"

#include <QPointer>

namespace parlendo {

VoiceInputPageModel::VoiceInputPageModel(QObject *parent) : QObject(parent)
{
    connect(this, &VoiceInputPageModel::stateTextChanged, this, &VoiceInputPageModel::lookChanged);
    // showsActivityLine reads both the state and the interim text, so a change of either has to
    // raise its notify signal.
    connect(this, &VoiceInputPageModel::stateTextChanged, this, &VoiceInputPageModel::activityLineChanged);
    connect(this, &VoiceInputPageModel::interimTextChanged, this, &VoiceInputPageModel::activityLineChanged);
    connect(this, &VoiceInputPageModel::composedTextChanged, this, &VoiceInputPageModel::charCountTextChanged);
    connect(this, &VoiceInputPageModel::servicesChanged, this, &VoiceInputPageModel::lookChanged);
    connect(this, &VoiceInputPageModel::servicesChanged, this, &VoiceInputPageModel::charCountTextChanged);
}

void VoiceInputPageModel::setServices(PageServices *services)
{
    if (services == m_services)
        return;
    if (m_services)
        m_services->disconnect(this);
    m_services = services;
    if (m_services) {
        const PageServices::Services &s = m_services->services();
        connect(m_services, &PageServices::audioLevel, this, &VoiceInputPageModel::setAudioRms);
        connect(&s.localizer, &Localizer::localeChanged, this, &VoiceInputPageModel::lookChanged);
        connect(&s.localizer, &Localizer::localeChanged, this, &VoiceInputPageModel::charCountTextChanged);
        connect(&s.colors, &ThemeColors::colorsChanged, this, &VoiceInputPageModel::lookChanged);
        // A setting read by a look property must have its signal here, or the page keeps showing
        // the old value. The braced list compiles only while these signals share one signature; a
        // signal with other parameters needs its own connect.
        for (auto changed : {&ASRSettings::providerChanged, &ASRSettings::localWhisperModelChanged,
                             &ASRSettings::languageChanged, &ASRSettings::hotkeyTypeChanged})
            connect(&s.settings, changed, this, &VoiceInputPageModel::lookChanged);
    }
    emit servicesChanged();
}

void VoiceInputPageModel::setStateText(const QString &text)
{
    if (text == m_stateText)
        return;
    m_stateText = text;
    emit stateTextChanged();
}

void VoiceInputPageModel::setInterimText(const QString &text)
{
    if (text == m_interimText)
        return;
    m_interimText = text;
    emit interimTextChanged();
}

void VoiceInputPageModel::setFinalText(const QString &text)
{
    if (text == m_finalText)
        return;
    m_finalText = text;
    emit finalTextChanged();
    // False between classBegin and componentComplete, so a final text bound at creation is stored
    // but not merged. If the page starts with "hello", setting "hello" again returns early above,
    // and the first different text is the first to be merged. A model made in C++ merges from the
    // start.
    if (m_complete)
        mergeFinalText(text);
}

void VoiceInputPageModel::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void VoiceInputPageModel::setComposedText(const QString &text)
{
    if (text == m_composedText)
        return;
    m_composedText = text;
    emit composedTextChanged();
}

void VoiceInputPageModel::mergeFinalText(const QString &text)
{
    // The qualifier is needed because the plain name would find this member. The merge works on
    // the composer's current text, so it builds on whatever the user has typed or deleted since
    // the last one.
    const ComposerTexts merged = parlendo::mergeFinalText({m_composedText, m_lastMergedFinal}, text);
    if (merged.lastMerged != m_lastMergedFinal) {
        // Stored before the composer changes, so a composedTextChanged handler already sees the
        // final text that belongs to the new content.
        m_lastMergedFinal = merged.lastMerged;
        emit lastMergedFinalChanged();
    }
    setComposedText(merged.composed);
}

void VoiceInputPageModel::setAudioRms(float level)
{
    if (level == m_audioRms)
        return;
    m_audioRms = level;
    emit audioRmsChanged();
}

void VoiceInputPageModel::setCopiedFeedback(bool shown)
{
    if (shown == m_copiedFeedback)
        return;
    m_copiedFeedback = shown;
    emit copiedFeedbackChanged();
}

bool VoiceInputPageModel::isSessionActive() const { return parlendo::isSessionActive(m_stateText); }

QString VoiceInputPageModel::text(const char *key) const
{
    // English is the fallback until services supply a locale.
    const AppSupportedLocale locale =
        m_services ? m_services->services().localizer.supportedLocale() : AppSupportedLocale::en;
    return localizedText(QString::fromLatin1(key), locale);
}

QString VoiceInputPageModel::charCountText() const
{
    // QString::arg leaves a text without a placeholder as it is instead of misreading it.
    return text(textKey("voice_input.chars_fmt")).arg(graphemeCount(m_composedText));
}

QColor VoiceInputPageModel::stateColor() const
{
    if (!m_services)
        return {};
    return m_services->services().colors.color(sessionStateLook(m_stateText).color);
}

QString VoiceInputPageModel::keyLabel() const
{
    if (!m_services)
        return {};
    const PageServices::Services &s = m_services->services();
    return localizedLabel(s.settings.hotkeyType(), s.localizer.supportedLocale());
}

QString VoiceInputPageModel::hotkeyChipText() const
{
    if (!m_services)
        return {};
    return holdKeyLabel(keyLabel(), m_services->services().localizer.supportedLocale());
}

QString VoiceInputPageModel::statusLabel() const
{
    const char *key = sessionStateLook(m_stateText).statusKey;
    // A null status key means the state has no text of its own; the label then shows the hotkey
    // hint, which is empty without services.
    return key ? text(key) : hotkeyChipText();
}

QString VoiceInputPageModel::stateChipText() const
{
    if (!m_services)
        return m_stateText;
    return localizedSessionState(m_stateText, m_services->services().localizer.supportedLocale());
}

QString VoiceInputPageModel::placeholderHint() const
{
    return text(textKey("voice_input.placeholder_line2")).arg(keyLabel());
}

QVariantList VoiceInputPageModel::howSteps() const
{
    const QString key = keyLabel();
    const auto step = [](const char *index, const QString &text, const QString &keycap) {
        return QVariantMap{{QStringLiteral("index"), QString::fromLatin1(index)},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("keycap"), keycap}};
    };
    // Step 2 carries the key label twice, inside its sentence and as the keycap; without services
    // both are empty.
    return {step("1", text(textKey("voice_input.how_step1")), {}),
            step("2", text(textKey("voice_input.how_step2_fmt")).arg(key), key),
            step("3", text(textKey("voice_input.how_step3")), {})};
}

QString VoiceInputPageModel::engineSymbol() const
{
    if (!m_services)
        return {};
    // There is no default case, so a compiler that checks enum switches can report a new provider
    // without a symbol. The return below covers a value outside the enumerators.
    switch (m_services->services().settings.provider()) {
    case ASRProviderType::apple:
        return QStringLiteral("apple.logo");
    case ASRProviderType::whisperLocal:
        return QStringLiteral("desktopcomputer");
    case ASRProviderType::senseVoice:
        return QStringLiteral("waveform.and.mic");
    case ASRProviderType::paraformer:
        return QStringLiteral("text.bubble.fill");
    case ASRProviderType::qwen3ASR:
        return QStringLiteral("brain.head.profile");
    }
    return {};
}

QColor VoiceInputPageModel::engineTint() const
{
    if (!m_services)
        return {};
    const PageServices::Services &s = m_services->services();
    switch (s.settings.provider()) {
    case ASRProviderType::apple:
        return s.colors.blue();
    case ASRProviderType::whisperLocal:
        // The presence check is optional: when it is unset, the model counts as absent and the
        // notice colour is used.
        return s.whisperModelPresent && s.whisperModelPresent(s.settings.localWhisperModel()) ? s.colors.mint()
                                                                                              : s.colors.notice();
    case ASRProviderType::senseVoice:
        return QColor::fromRgbF(0.2f, 0.6f, 1.0f);
    case ASRProviderType::paraformer:
        return QColor::fromRgbF(0.95f, 0.45f, 0.1f);
    case ASRProviderType::qwen3ASR:
        return QColor::fromRgbF(0.55f, 0.2f, 0.9f);
    }
    return {};
}

QString VoiceInputPageModel::engineName() const
{
    if (!m_services)
        return {};
    const PageServices::Services &s = m_services->services();
    return localizedName(s.settings.provider(), s.localizer.supportedLocale());
}

QString VoiceInputPageModel::languageText() const
{
    if (!m_services)
        return {};
    const RecognitionLanguage language = RecognitionLanguage::find(m_services->services().settings.language());
    return language.flag + QLatin1Char(' ') + language.displayName;
}

void VoiceInputPageModel::toggleSession()
{
    if (!m_services)
        return;
    VoiceInputSession *session = &m_services->services().session;
    // Decided from the last state text received, not by asking the session, so a second press
    // before that text changes takes the start branch again.
    if (isSessionActive()) {
        session->manualStop();
        return;
    }
    focusComposer();
    // The session captures its target at start: the focus must have moved to the composer first.
    m_services->services().scheduler.post([session] { session->manualStart(); });
}

// Leaves m_lastMergedFinal alone, so the next merge is still told which final text went in before
// the clearing.
void VoiceInputPageModel::clearComposer() { setComposedText({}); }

void VoiceInputPageModel::copyComposedText()
{
    if (!m_services || m_composedText.isEmpty())
        return;
    m_services->services().clipboard.setText(m_composedText);
    setCopiedFeedback(true);
    // The page can be destroyed before the delay ends; the QPointer then reads null and the
    // callback does nothing.
    QPointer<VoiceInputPageModel> self(this);
    m_services->services().scheduler.postAfter(kCopiedFeedbackDuration, [self] {
        if (self)
            self->setCopiedFeedback(false);
    });
}

QList<qreal> VoiceInputPageModel::tickPositions(qreal width) const { return tickRulerPositions(width); }

void VoiceInputPageModel::focusComposer()
{
    // A counter rather than a flag, so that each request is a change the page can react to, even
    // when the previous one was never reset.
    ++m_composerFocusCookie;
    emit composerFocusCookieChanged();
}

}  // namespace parlendo
