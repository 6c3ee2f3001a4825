/*
 * Keeps the state behind a translator view and changes it from two sides: the user's actions, and
 * the callbacks of a running translation. translate() gives each run a number, and appendChunk()
 * and finishRun() drop whatever doesn't carry the current one, so a stopped or overtaken run can't
 * alter the view. Small setters emit only on a real change, and new input or output text also
 * reaches the contentChanged hook in the floating style. The languages are copied from the
 * settings at construction and written back when chosen, while pin, hotkey and model are read from
 * the settings on each use.
 */
#include "translator/translatorviewmodel.h"

#include "core/graphemes.h"
#include "platform/clipboard/clipboard.h"
#include "session/context/appnotifier.h"
#include "settings/asrsettings.h"
#include "settings/correctionmodelinfo.h"
#include "settings/localization.h"
#include "translator/languagedetection.h"

#include <QPointer>

namespace parlendo {

namespace {

// Trims spaces and tabs only, as the button's enabled test does (line breaks count as content).
QString trimSpacesAndTabs(const QString &text)
{
    // Moves both ends inwards until a character that isn't blank. "\t a\n" gives "a\n", since the
    // line break stops the search from the end; a text of blanks only ends with begin equal to end
    // and gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Keeps a stored value that matches no language from leaving the view model without one.
TranslatorLanguage languageOr(const QString &rawValue, TranslatorLanguage fallback)
{
    return translatorLanguageFromRawValue(rawValue).value_or(fallback);
}

}  // namespace

TranslatorViewModel::TranslatorViewModel(Style style, Services services, Hooks hooks, QObject *parent)
    : QObject(parent),
      m_style(style),
      m_services(services),
      m_hooks(std::move(hooks))
{
    ASRSettings &settings = m_services.settings;
    m_sourceLang = languageOr(settings.translatorSourceLang(), TranslatorLanguage::autoDetect);
    m_targetLang = languageOr(settings.translationTargetLang(), TranslatorLanguage::english);
    // The settings are shared, so a change made elsewhere refreshes this object's labels, pin,
    // hotkey and model menu too. The two languages were copied above and have no connection here.
    connect(&settings, &ASRSettings::interfaceLanguageChanged, this, &TranslatorViewModel::labelsChanged);
    connect(&settings, &ASRSettings::translatorPanelPinnedChanged, this, &TranslatorViewModel::pinnedChanged);
    connect(&settings, &ASRSettings::translatorHotkeyChanged, this, &TranslatorViewModel::hotkeyChanged);
    connect(&settings, &ASRSettings::correctionModelIdChanged, this, &TranslatorViewModel::modelMenuChanged);
}

TranslatorViewModel::~TranslatorViewModel()
{
    // The pending reset captures a bare this, so it must not run after the object is gone. 0 means
    // that none is pending. The translation callbacks hold a QPointer instead and need no
    // cancelling here.
    if (m_copiedReset)
        m_services.scheduler.cancel(m_copiedReset);
}

// --- reading -------------------------------------------------------------------------------

QString TranslatorViewModel::errorKindName() const
{
    switch (m_errorKind) {
    case ErrorKind::modelNotReady:
        return QStringLiteral("modelNotReady");
    case ErrorKind::backendFailed:
        return QStringLiteral("backendFailed");
    // No error leaves the switch and gives an empty string.
    case ErrorKind::none:
        break;
    }
    return {};
}

bool TranslatorViewModel::canSwap() const
{
    // Auto-detect can't become the target, so a swap needs either a chosen source or a detected
    // one.
    return m_sourceLang != TranslatorLanguage::autoDetect || m_detectedSource != TranslatorLanguage::autoDetect;
}

bool TranslatorViewModel::canTranslate() const { return !trimSpacesAndTabs(m_inputText).isEmpty(); }

AppSupportedLocale TranslatorViewModel::locale() const
{
    return resolvedLocale(m_services.settings.interfaceLanguage());
}

QString TranslatorViewModel::sourceLabel() const
{
    // With auto-detect and a known result both names are shown, joined by the dot; until something
    // is detected the label is the plain name of auto-detect.
    if (m_sourceLang == TranslatorLanguage::autoDetect && m_detectedSource != TranslatorLanguage::autoDetect) {
        return displayName(TranslatorLanguage::autoDetect, locale()) + QStringLiteral(" · ")
               + displayName(m_detectedSource, locale());
    }
    return displayName(m_sourceLang, locale());
}

QString TranslatorViewModel::targetLabel() const { return displayName(m_targetLang, locale()); }

QString TranslatorViewModel::inputCountLabel() const
{
    const QString trimmed = m_inputText.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Counts graphemes of the trimmed text, so an emoji built from several code points counts once
    // and outer white space not at all. Empty input gives no label instead of a zero.
    return localizedCount(graphemeCount(trimmed), CountUnit::characters, locale());
}

QVariantList TranslatorViewModel::sourceLanguages() const
{
    QVariantList entries;
    // "value" is the raw form that selectSource() and selectTarget() parse back; "name" depends on
    // the interface language.
    for (TranslatorLanguage language : kAllTranslatorLanguages)
        entries.append(QVariantMap{{"value", rawValue(language)}, {"name", displayName(language, locale())}});
    return entries;
}

QVariantList TranslatorViewModel::targetLanguages() const
{
    QVariantList entries = sourceLanguages();
    // Relies on autoDetect being the first entry of kAllTranslatorLanguages. If the order changed,
    // a real language would be missing and auto-detect offered as a target.
    entries.removeFirst();  // no "auto" target
    return entries;
}

QVariantMap TranslatorViewModel::texts() const
{
    const AppSupportedLocale l = locale();
    return {
        {"title", localizedText(QStringLiteral("translator.title"), l)},
        {"local", localizedText(QStringLiteral("translator.local"), l)},
        {"pin", localizedText(QStringLiteral("translator.pin"), l)},
        {"close", localizedText(QStringLiteral("translator.close"), l)},
        {"pageSubtitle", localizedText(QStringLiteral("translator.page_subtitle"), l)},
        {"labelSource", localizedText(QStringLiteral("translator.label_source"), l)},
        {"labelTarget", localizedText(QStringLiteral("translator.label_target"), l)},
        {"inputPlaceholder", localizedText(QStringLiteral("translator.input_placeholder"), l)},
        {"outputPlaceholder", localizedText(QStringLiteral("translator.output_placeholder"), l)},
        {"swap", localizedText(QStringLiteral("translator.swap"), l)},
        {"copy", localizedText(QStringLiteral("translator.copy"), l)},
        {"copied", localizedText(QStringLiteral("translator.copied"), l)},
        {"translateButton", localizedText(QStringLiteral("translator.translate_button"), l)},
        {"stopButton", localizedText(QStringLiteral("translator.stop_button"), l)},
        {"goDownload", localizedText(QStringLiteral("translator.go_download"), l)},
        {"retry", localizedText(QStringLiteral("translator.retry"), l)},
        {"modelNotReadyTitle", localizedText(QStringLiteral("translator.model_not_ready.title"), l)},
        {"modelNotReadyDetail", localizedText(QStringLiteral("translator.model_not_ready.detail"), l)},
        {"errorRetryTitle", localizedText(QStringLiteral("translator.error_retry.title"), l)},
        {"errorRetryDetail", localizedText(QStringLiteral("translator.error_retry.detail"), l)},
    };
}

bool TranslatorViewModel::isPinned() const { return m_services.settings.translatorPanelPinned(); }

QString TranslatorViewModel::hotkeyLabel(TranslatorHotkeyType hotkey)
{
    switch (hotkey) {
    case TranslatorHotkeyType::doubleCmd:
        return QStringLiteral("Double ⌘");
    case TranslatorHotkeyType::doubleOption:
        return QStringLiteral("Double ⌥");
    case TranslatorHotkeyType::doubleShift:
        return QStringLiteral("Double ⇧");
    case TranslatorHotkeyType::doubleControl:
        return QStringLiteral("Double ⌃");
    }
    return {};
}

QString TranslatorViewModel::hotkeyLabel() const { return hotkeyLabel(m_services.settings.translatorHotkey()); }

QVariantList TranslatorViewModel::hotkeys() const
{
    QVariantList entries;
    for (TranslatorHotkeyType hotkey : kAllTranslatorHotkeyTypes) {
        // The mark is worked out when the list is built, so a list fetched earlier keeps its old
        // mark after the hotkey changes.
        entries.append(QVariantMap{{"value", rawValue(hotkey)},
                                   {"label", hotkeyLabel(hotkey)},
                                   {"checked", hotkey == m_services.settings.translatorHotkey()}});
    }
    return entries;
}

QString TranslatorViewModel::modelId() const { return m_services.settings.correctionModelId(); }

QVariantList TranslatorViewModel::modelMenu() const
{
    QVariantList entries;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        // Readiness is tested on each call. When the selected model itself isn't ready it is left
        // out, and no entry is checked.
        if (!m_services.translator.isModelReady(model.id))
            continue;
        entries.append(QVariantMap{{"id", model.id}, {"name", model.name}, {"checked", model.id == modelId()}});
    }
    return entries;
}

// --- the run -------------------------------------------------------------------------------

void TranslatorViewModel::translate()
{
    setErrorKind(ErrorKind::none);
    // Pieces are appended to the output, so it has to be empty before a new run starts.
    setOutputText({});
    const QString trimmed = m_inputText.trimmed();
    if (trimmed.isEmpty())
        return;
    setTranslating(true);
    // Stops the overtaken generation first. Whatever it still delivers carries the old number and
    // is ignored.
    if (m_currentRun)
        m_services.translator.cancelGeneration();
    // Numbers go up with each run and aren't reused on a stop, so a late callback can't be
    // mistaken for the current run. In m_currentRun, 0 stands for no run.
    const quint64 run = ++m_lastRun;
    m_currentRun = run;
    // An answer can arrive after this object is deleted, for instance with its page. The pointer
    // is then null and the callbacks do nothing.
    QPointer self(this);
    m_services.translator.translate(
        trimmed, m_sourceLang, m_targetLang,
        [self, run](const QString &piece) {
            if (self)
                self->appendChunk(run, piece);
        },
        [self, run, trimmed](const TranslationOutcome &outcome) {
            if (self)
                self->finishRun(run, trimmed, outcome);
        });
}

void TranslatorViewModel::appendChunk(quint64 run, const QString &piece)
{
    // If run 2 has replaced run 1, a late piece of run 1 compares 1 with 2 and is dropped. After a
    // stop the current number is 0 and no run matches.
    if (run != m_currentRun)
        return;
    setOutputText(m_outputText + piece);
}

void TranslatorViewModel::finishRun(quint64 run, const QString &trimmedInput, const TranslationOutcome &outcome)
{
    if (run != m_currentRun)
        return;
    m_currentRun = 0;
    setTranslating(false);
    using Kind = TranslationOutcome::Kind;
    switch (outcome.kind) {
    case Kind::translated:
        // Replaces the joined pieces with the final text. For an answer that needed no model there
        // were no pieces, and this is the only text shown.
        setOutputText(outcome.text);
        break;
    case Kind::emptyInput:
    case Kind::targetIsAuto:
        // Nothing was translated, so the trimmed input is shown as it is, without an error.
        setOutputText(trimmedInput);
        break;
    case Kind::modelNotReady:
        setOutputText({});
        setErrorKind(ErrorKind::modelNotReady);
        break;
    case Kind::unchanged:
        // Pieces that already arrived stay visible and aren't reported as a failure; the error
        // appears only when there is nothing to show.
        if (m_outputText.isEmpty())
            setErrorKind(ErrorKind::backendFailed);
        break;
    }
}

void TranslatorViewModel::stopTranslation()
{
    // Only cancels for a run of its own, as the call stops whatever the correction service's back
    // end is generating.
    if (m_currentRun)
        m_services.translator.cancelGeneration();
    // From here the stopped run's callbacks no longer match, so the text received so far stays as
    // it is.
    m_currentRun = 0;
    setTranslating(false);
}

void TranslatorViewModel::activateButton()
{
    if (m_isTranslating)
        stopTranslation();
    else
        translate();
}

// --- input and languages -------------------------------------------------------------------

void TranslatorViewModel::setInputText(const QString &text)
{
    if (text == m_inputText)
        return;
    // Taken before the text changes, so that the signal goes out only when the answer flips: from
    // "" to "a", but not from "a" to "ab".
    const bool couldTranslate = canTranslate();
    m_inputText = text;
    emit inputTextChanged();
    if (canTranslate() != couldTranslate)
        emit canTranslateChanged();
    // The count label depends on the text, so it is refreshed on each edit.
    emit labelsChanged();
    inputDidChange();
    notifyContentChanged();
}

void TranslatorViewModel::inputDidChange()
{
    // Editing only repeats the detection and keeps the earlier output and error until the next
    // run. Emptying the input clears all three.
    if (!m_inputText.isEmpty()) {
        setDetectedSource(detectLanguage(m_inputText));
        return;
    }
    setDetectedSource(TranslatorLanguage::autoDetect);
    setOutputText({});
    setErrorKind(ErrorKind::none);
}

void TranslatorViewModel::swapLanguages()
{
    // With source auto, detected language A and target B, the swap gives source B and target A.
    // The source is then a fixed language and no longer auto-detect.
    const TranslatorLanguage effectiveSource =
        m_sourceLang != TranslatorLanguage::autoDetect ? m_sourceLang : m_detectedSource;
    if (effectiveSource == TranslatorLanguage::autoDetect)
        return;
    m_sourceLang = m_targetLang;
    m_targetLang = effectiveSource;
    m_services.settings.setTranslatorSourceLang(rawValue(m_sourceLang));
    m_services.settings.setTranslationTargetLang(rawValue(m_targetLang));
    emit languagesChanged();
    emit labelsChanged();
    // Without a translation only the languages change places, and the input stays.
    if (m_outputText.isEmpty())
        return;
    // The copy keeps the text independent of m_outputText, which is cleared while the translation
    // becomes the new input and is translated back.
    const QString translation = m_outputText;
    setInputText(translation);
    setOutputText({});
    translate();
}

void TranslatorViewModel::selectSource(const QString &raw)
{
    const std::optional<TranslatorLanguage> language = translatorLanguageFromRawValue(raw);
    if (!language)
        return;
    // Auto-detect is accepted here, unlike for the target. A new source starts no translation; it
    // applies from the next run.
    m_sourceLang = *language;
    m_services.settings.setTranslatorSourceLang(raw);
    emit languagesChanged();
    emit labelsChanged();
}

void TranslatorViewModel::selectTarget(const QString &raw)
{
    const std::optional<TranslatorLanguage> language = translatorLanguageFromRawValue(raw);
    // Picking the current target again returns here, so it neither restarts a run nor clears the
    // output.
    if (!language || *language == TranslatorLanguage::autoDetect || *language == m_targetLang)
        return;
    m_targetLang = *language;
    m_services.settings.setTranslationTargetLang(raw);
    emit languagesChanged();
    emit labelsChanged();
    // The old output belongs to the previous target, so existing input is translated again;
    // translate() cancels a run still in progress.
    if (canTranslate())
        translate();
}

// --- copy, menus, window -------------------------------------------------------------------

void TranslatorViewModel::copyOutput()
{
    // Ignoring copies while the mark shows leaves at most one reset pending, which is all that
    // m_copiedReset can hold.
    if (m_outputText.isEmpty() || m_justCopied)
        return;
    m_services.clipboard.setText(m_outputText);
    setJustCopied(true);
    m_copiedReset = m_services.scheduler.postAfter(kCopiedDuration, [this] {
        // The task has fired, so its handle is cleared and the destructor won't try to cancel it.
        m_copiedReset = 0;
        setJustCopied(false);
    });
}

void TranslatorViewModel::selectModel(const QString &id)
{
    m_services.settings.setCorrectionModelId(id);
    emit modelMenuChanged();
}

// Raises the notifier's own signal, which leaves the navigation to whoever is connected to it.
void TranslatorViewModel::goDownload() { emit m_services.notifier.navigateToModelManager(); }

void TranslatorViewModel::revealMainWindow()
{
    if (m_hooks.revealMainWindow)
        m_hooks.revealMainWindow();
}

void TranslatorViewModel::togglePin()
{
    // The setting is written before the hook runs, so a hook that reads the pin state sees the new
    // one. Hooks may be left empty, hence the test before the call.
    m_services.settings.setTranslatorPanelPinned(!m_services.settings.translatorPanelPinned());
    if (m_hooks.pinChanged)
        m_hooks.pinChanged();
}

void TranslatorViewModel::selectHotkey(const QString &raw)
{
    const std::optional<TranslatorHotkeyType> hotkey = translatorHotkeyTypeFromRawValue(raw);
    // An unknown raw value changes nothing, and the hook isn't called.
    if (!hotkey)
        return;
    m_services.settings.setTranslatorHotkey(*hotkey);
    emit hotkeyChanged();
    if (m_hooks.hotkeyChanged)
        m_hooks.hotkeyChanged();
}

void TranslatorViewModel::close()
{
    // Only the floating style can be closed from here; in any other style the call does nothing,
    // even with a hook set.
    if (m_style == Style::floating && m_hooks.close)
        m_hooks.close();
}

void TranslatorViewModel::setMeasuredOutputHeight(qreal height)
{
    // Differences of up to half a pixel are dropped, so rounding in a new layout can't set off a
    // chain of notifications. From 100, a height of 100.4 is ignored and 101 is passed on.
    if (qAbs(height - m_outputTextHeight) <= 0.5)
        return;
    m_outputTextHeight = height;
    emit outputTextHeightChanged();
    notifyContentChanged();
}

// --- setters -------------------------------------------------------------------------------

void TranslatorViewModel::setOutputText(const QString &text)
{
    // Setting the same text again, such as clearing an empty output, sends no signal and doesn't
    // reach the contentChanged hook.
    if (text == m_outputText)
        return;
    m_outputText = text;
    emit outputTextChanged();
    notifyContentChanged();
}

void TranslatorViewModel::setTranslating(bool translating)
{
    if (translating == m_isTranslating)
        return;
    m_isTranslating = translating;
    emit isTranslatingChanged();
}

void TranslatorViewModel::setErrorKind(ErrorKind kind)
{
    if (kind == m_errorKind)
        return;
    m_errorKind = kind;
    emit errorKindChanged();
}

void TranslatorViewModel::setDetectedSource(TranslatorLanguage language)
{
    if (language == m_detectedSource)
        return;
    m_detectedSource = language;
    // The detected language is part of both canSwap() and the source label, so both signals are
    // needed although the chosen languages haven't changed.
    emit languagesChanged();
    emit labelsChanged();
}

void TranslatorViewModel::setJustCopied(bool copied)
{
    if (copied == m_justCopied)
        return;
    m_justCopied = copied;
    emit justCopiedChanged();
}

void TranslatorViewModel::notifyContentChanged()
{
    // Limits the hook to the floating style, so a hook set for another style isn't called when the
    // content changes.
    if (m_style == Style::floating && m_hooks.contentChanged)
        m_hooks.contentChanged();
}

}  // namespace parlendo
