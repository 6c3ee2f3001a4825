#include "session/insertion/textinserter.h"

#include "core/log.h"
#include "core/scheduler.h"
#include "platform/accessibility/accessibility.h"
#include "platform/accessibility/characteroffsets.h"
#include "platform/keyinjection/keyinjector.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/sessiondiagnostics.h"
#include "session/insertion/finaltextsettings.h"
#include "session/insertion/focusreconciliation.h"
#include "settings/localization.h"

#include <algorithm>

namespace parlendo {

using namespace std::chrono_literals;

namespace {

const QString kNotEditable = QStringLiteral("accessibility.not-editable");
const QString kWriteUnanswered = QStringLiteral("accessibility.write-unknown");
const QString kTargetLeft = QStringLiteral("keyinjection.target-left");
const QString kClipboardFallbackMessage = QStringLiteral("未能定位可写输入框，结果已复制到剪贴板，请手动粘贴。");
// The notices of the roads the fallback above does not cover, in the interface language: the
// target may still take the text itself once it answers again; the keys could not go to it.
const QString kMayStillLandNotice = QStringLiteral("insertion.notice.may_still_land");
const QString kManualPasteNotice = QStringLiteral("insertion.notice.manual_paste");

QString elapsedMs(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now)
{
    return QString::number(std::chrono::duration<double, std::milli>(now - since).count(), 'f', 1);
}

}  // namespace

// The clipboard content the paste replaced, and what decides when it goes back.
struct TextInserter::PendingWriteBack {
    ClipboardSnapshot snapshot;  // what the user had: never one of our own texts
    quint64 changeCount = 0;     // the clipboard's count right after our write
    bool served = false;         // the target fetched our text
    bool due = false;            // the write-back delay has passed
    bool finished = false;
    std::function<void()> onServed;  // the paste road waiting for the fetch
    QMetaObject::Connection servedConnection;
};

TextInserter::TextInserter(InsertionServices services) : m_services(services) {}

TextInserter::~TextInserter()
{
    if (m_writeBack)
        QObject::disconnect(m_writeBack->servedConnection);
}

// ---- Helpers ----

void TextInserter::later(std::chrono::milliseconds delay, std::function<void()> work)
{
    m_services.scheduler.postAfter(delay, m_lifetime.guarded(std::move(work)));
}

double TextInserter::secondsNow() const
{
    return std::chrono::duration<double>(m_services.scheduler.now().time_since_epoch()).count();
}

void TextInserter::printPerf(const QString &format, std::chrono::steady_clock::time_point since) const
{
    printLine(format.arg(elapsedMs(since, m_services.scheduler.now())));
}

void TextInserter::setPhase(FloatingIndicatorPhase phase)
{
    if (m_controller->shouldShowFloatingIndicator())
        m_services.indicators.setPhase(phase);
}

bool TextInserter::isFinalizing() const { return m_controller->state() == VoiceSessionState::finalizing; }

bool TextInserter::typewriterApplies() const
{
    return m_services.settings.typewriterOutputEnabled() && m_services.settings.provider() != ASRProviderType::apple;
}

void TextInserter::forgetOtherSessions()
{
    if (m_controller->currentSession() == m_session)
        return;
    m_session = m_controller->currentSession();
    m_ownWrites.clear();
    m_ownTexts.clear();
    m_ownText.reset();
    m_ownTextField.reset();
    m_writeMayLand = false;
}

QString TextInserter::lastOwnValue() const { return m_ownWrites.isEmpty() ? QString() : m_ownWrites.constLast(); }

void TextInserter::noteOwnWrite(const QString &value)
{
    forgetOtherSessions();
    m_ownWrites << value;
}

// ---- The session's own text in the captured field ----

namespace {

int characterCount(const QString &text) { return int(text.toUcs4().size()); }

// `before` with `length` characters at `position` replaced by `text`.
QString replacedText(const QString &before, int position, int length, const QString &text)
{
    const qsizetype start = utf16IndexOfCharacter(before, position).value_or(before.size());
    return QString(before).replace(start, characterSlice(before, position, length).value_or(QString()).size(), text);
}

int commonPrefixCharacters(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    int same = 0;
    while (same < x.size() && same < y.size() && x.at(same) == y.at(same))
        ++same;
    return same;
}

}  // namespace

// Where the session's text stands now: where it was written, or, where the user typed or removed
// text before it meanwhile, the nearest place that still shows it. Nothing once it is gone (the
// user edited it) or for another field.
std::optional<int> TextInserter::locateOwnText(const AccessibleElementPtr &field, const QString &fieldText) const
{
    if (!m_ownText || m_ownTextField.lock() != field)
        return std::nullopt;
    const OwnText &own = *m_ownText;
    if (characterSlice(fieldText, own.position, characterCount(own.text)) == own.text)
        return own.position;
    std::optional<int> nearest;
    for (qsizetype at = fieldText.indexOf(own.text); at >= 0; at = fieldText.indexOf(own.text, at + 1)) {
        const int position = characterCountBefore(fieldText, at).value_or(0);
        if (!nearest || std::abs(position - own.position) < std::abs(*nearest - own.position))
            nearest = position;
    }
    return nearest;
}

// Reads the field, finds where the text goes (over the session's earlier text, or at the caret)
// and sends the edit. Fails, unsent, when the field cannot be read or the earlier text is gone.
// A field still silent after an unanswered write applies that write before this edit, once it
// runs again: the edit goes over the earlier text where that write put it.
Result<TextInserter::Placement> TextInserter::placeOwnText(const AccessibleElementPtr &field, const QString &text)
{
    forgetOtherSessions();
    const bool ownTextHere = m_ownText && m_ownTextField.lock() == field;
    const Result<std::optional<QString>> read = field->readText();
    if (!read && m_writeMayLand && ownTextHere) {
        const Placement queued{m_ownText->position, std::nullopt, m_ownText->text, {}};
        return Placement{queued.position, std::nullopt, queued.replaced, editOwnText(*field, queued, text)};
    }
    // A captured field that stopped answering gets the text behind what it held at the press, as
    // the user last saw it; it applies the insertion once it runs again, and nothing else is sent.
    if (!read && !m_ownText && field == m_controller->targetElement()) {
        const Placement blind{characterCount(m_controller->baseText()), std::nullopt, QString(), {}};
        return Placement{blind.position, std::nullopt, QString(), editOwnText(*field, blind, text)};
    }
    if (!read)
        return read.error();
    if (!*read)
        return Error::make(kNotEditable, QStringLiteral("no text"));
    Placement placement{0, *read, QString(), {}};
    if (ownTextHere) {
        const std::optional<int> at = locateOwnText(field, *placement.before);
        if (!at)
            return Error::make(QStringLiteral("insertion.own-text-gone"), logPreview(m_ownText->text));
        placement.position = *at;
        placement.replaced = m_ownText->text;
    } else {
        const Result<int> caret = field->caretOffset();
        if (!caret)
            return caret.error();
        placement.position = std::clamp(*caret, 0, characterCount(*placement.before));
    }
    placement.written = editOwnText(*field, placement, text);
    return placement;
}

// Only what differs from the earlier text is removed and inserted, so a growing text is only
// ever added to.
Result<void> TextInserter::editOwnText(AccessibleElement &field, const Placement &placement, const QString &text)
{
    const int kept = commonPrefixCharacters(placement.replaced, text);
    const int removed = characterCount(placement.replaced) - kept;
    const QString added = characterSlice(text, kept, characterCount(text)).value_or(QString());
    if (removed > 0) {
        if (Result<void> deleted = field.deleteText(placement.position + kept, removed); !deleted)
            return deleted;
    }
    if (added.isEmpty())
        return {};
    return field.insertText(placement.position + kept, added);
}

void TextInserter::noteOwnText(const AccessibleElementPtr &field, const Placement &placement, const QString &text)
{
    forgetOtherSessions();
    m_ownTexts << text;
    m_ownText = OwnText{placement.position, text};
    m_ownTextField = field;
    if (placement.before)
        noteOwnWrite(replacedText(*placement.before, placement.position, characterCount(placement.replaced), text));
}

TextInserter::WriteOutcome TextInserter::writeOwnText(const AccessibleElementPtr &field, const QString &text)
{
    const Result<Placement> placed = placeOwnText(field, text);
    if (!placed) {
        m_controller->dupDebug(QStringLiteral("write/unplaced ") + placed.error().logText());
        return WriteOutcome::failed;
    }
    return judgePlacement(field, *placed, text);
}

// The field is read back: it must show the text where it went, and have grown or shrunk by
// exactly the edit, so a field that already held the same words there does not pass unchanged.
TextInserter::WriteOutcome TextInserter::judgePlacement(const AccessibleElementPtr &field, const Placement &placement,
                                                        const QString &text)
{
    const Result<void> &written = placement.written;
    if (!written && written.error().code != kWriteUnanswered)
        return WriteOutcome::failed;
    noteOwnText(field, placement, text);
    const Result<std::optional<QString>> after = field->readText();
    if (!after)
        return noteUnansweredWrite(written ? QStringLiteral("read-back unanswered")
                                           : QStringLiteral("write and read-back unanswered"));
    const bool shown = *after && characterSlice(**after, placement.position, characterCount(text)) == text
                       && (!placement.before
                           || characterCount(**after)
                                  == characterCount(*placement.before) - characterCount(placement.replaced)
                                         + characterCount(text));
    if (shown) {
        moveCaretBehindOwnText(*field);
        return WriteOutcome::verified;
    }
    return written ? WriteOutcome::unverified : WriteOutcome::failed;
}

// The caret goes behind the text, where typing would have left it, unless the user put it
// somewhere else meanwhile; a caret that does not move costs nothing but its place.
void TextInserter::moveCaretBehindOwnText(AccessibleElement &field) const
{
    const int end = m_ownText->position + characterCount(m_ownText->text);
    const Result<int> caret = field.caretOffset();
    if (caret && *caret >= m_ownText->position && *caret < end)
        (void)field.setCaretOffset(end);
}

// A write counts when the field shows exactly what was written, or shows the text at its end
// where it did not before. Matching the end alone would pass a field that never changed but
// already ended with the text.
bool TextInserter::showsWrittenText(const std::optional<QString> &before, const std::optional<QString> &after,
                                    const QString &value, const QString &shown) const
{
    if (!after)
        return false;
    if (sameText(*after, value))
        return true;
    return endsWithText(*after, shown) && !(before && endsWithText(*before, shown));
}

// Writes `value` as the element's text: as an insert where it only adds to what the field held,
// so a write the application applies late adds to what the user typed meanwhile rather than
// replacing it; otherwise as the whole value.
Result<void> TextInserter::write(AccessibleElement &element, const std::optional<QString> &before,
                                 const QString &value)
{
    if (before && value.size() > before->size() && value.startsWith(*before)) {
        const Result<void> inserted = element.insertText(int(before->toUcs4().size()), value.mid(before->size()));
        if (inserted || inserted.error().code != kNotEditable)
            return inserted;
    }
    return element.setTextValue(value);
}

TextInserter::WriteOutcome TextInserter::verifiedWrite(AccessibleElement &element, const QString &value,
                                                       const QString &shown)
{
    const std::optional<QString> before = element.textValue();
    return outcomeOf(element, write(element, before, value), before, value, shown);
}

// A write is judged by reading the field back. One the application did not answer in time may
// still land: the read-back tells, and when that is not answered either, the outcome is unknown.
TextInserter::WriteOutcome TextInserter::outcomeOf(AccessibleElement &element, const Result<void> &written,
                                                   const std::optional<QString> &before, const QString &value,
                                                   const QString &shown)
{
    if (!written && written.error().code != kWriteUnanswered)
        return WriteOutcome::failed;
    noteOwnWrite(value);
    m_ownTexts << shown;
    const Result<std::optional<QString>> after = element.readText();
    if (!after)
        return noteUnansweredWrite(written ? QStringLiteral("read-back unanswered")
                                           : QStringLiteral("write and read-back unanswered"));
    if (showsWrittenText(before, *after, value, shown))
        return WriteOutcome::verified;
    return written ? WriteOutcome::unverified : WriteOutcome::failed;
}

TextInserter::WriteOutcome TextInserter::noteUnansweredWrite(const QString &what)
{
    forgetOtherSessions();
    m_writeMayLand = true;
    m_controller->log(QStringLiteral("commit: AX write outcome unknown (") + what
                      + QStringLiteral("), no keys will be sent this session"));
    return WriteOutcome::unknown;
}

// ---- Interim text ----

void TextInserter::injectInterim(const QString &text)
{
    SessionContext &c = *m_controller;
    if (text.isEmpty() || text == c.text().lastInjectedInterim)
        return;
    c.dupDebug(QStringLiteral("injectInterim/begin text=") + logPreview(text) + QStringLiteral(" canAX=")
               + boolText(c.canRealtimeInject()));
    c.dupDebugSnapshot(QStringLiteral("injectInterim/before"), text);

    // Dropped, not deferred: the next interim text or the final text carries the newest words.
    const double now = secondsNow();
    if (c.text().lastInjectTime > 0 && now - c.text().lastInjectTime < kInjectThrottleInterval)
        return;
    c.text().lastInjectTime = now;

    const AccessibleElementPtr target = c.targetElement();
    if (c.canRealtimeInject() && target) {
        switch (writeOwnText(target, text)) {
        case WriteOutcome::verified: {
            const QString value = lastOwnValue();
            c.dupTrace(QStringLiteral("injectInterim AX ok baseLen=%1 interim=").arg(graphemeCount(c.baseText()))
                       + logPreview(text) + QStringLiteral(" newTotalLen=%1").arg(graphemeCount(value)));
            c.text().lastInjectedInterim = text;
            c.dupDebug(QStringLiteral("injectInterim/ax-success newValue=") + logPreview(value));
            c.scheduleDupDebugSnapshot(QStringLiteral("injectInterim/after-ax"), text, 120ms);
            return;
        }
        case WriteOutcome::unverified:
            c.setCanRealtimeInject(false);
            c.dupTrace(QStringLiteral("injectInterim AX 写入无效（验证失败），本会话禁用 AX"));
            c.dupDebug(QStringLiteral("injectInterim/ax-silent-drop text=") + logPreview(text));
            c.log(QStringLiteral("realtime: AX silent drop (Ghostty-like), fallback to keyboard at commit"));
            return;
        case WriteOutcome::unknown:
            c.setCanRealtimeInject(false);
            c.dupDebug(QStringLiteral("injectInterim/ax-unanswered text=") + logPreview(text));
            return;
        case WriteOutcome::failed:
            c.log(QStringLiteral("realtime: AX failed, switching to keyboard fallback"));
            c.dupDebug(QStringLiteral("injectInterim/ax-failed text=") + logPreview(text));
            c.setCanRealtimeInject(false);
            break;
        }
    }
    c.dupTrace(QStringLiteral("injectInterim 放弃键盘 fallback（AX-only 模式）"));
    c.dupDebug(QStringLiteral("injectInterim/skip-non-ax text=") + logPreview(text));
}

// ---- Final text ----

void TextInserter::commitFinal(const QString &text, std::function<void()> done)
{
    SessionContext &c = *m_controller;
    forgetOtherSessions();
    const QString state = rawValue(c.state());
    c.dupTrace(QStringLiteral("commitFinal 调用 raw=") + logPreview(text) + QStringLiteral(" state=") + state
               + QStringLiteral(" baseLen=%1 injected=%2 canAX=")
                     .arg(graphemeCount(c.baseText()))
                     .arg(c.text().injectedCharCount)
               + boolText(c.canRealtimeInject()));
    c.dupDebug(QStringLiteral("commitFinal/begin text=") + logPreview(text) + QStringLiteral(" canAX=")
               + boolText(c.canRealtimeInject()) + QStringLiteral(" injected=%1").arg(c.text().injectedCharCount));
    if (!isFinalizing()) {
        c.dupTrace(QStringLiteral("commitFinal 放弃 state≠finalizing"));
        c.log(QStringLiteral("commit: 忽略非 finalizing 的提交 (state=") + state + QStringLiteral(")"));
        done();
        return;
    }
    const QString finalText = text.trimmed();
    if (finalText.isEmpty()) {
        c.dupTrace(QStringLiteral("commitFinal 空文本 → idle"));
        c.reportError(QStringLiteral("未检测到语音，请靠近麦克风重试"));
        cleanupAfterCommit();
        m_services.indicators.hideAll();
        c.setState(VoiceSessionState::idle);
        done();
        return;
    }
    c.dupTrace(QStringLiteral("commitFinal trimmed=") + logPreview(finalText));
    c.dupDebugSnapshot(QStringLiteral("commitFinal/before"), finalText);
    setPhase(FloatingIndicatorPhase::committing);
    if (m_writeMayLand)
        settleAfterUnansweredWrite(finalText, std::move(done));
    else if (c.canRealtimeInject() && c.targetElement())
        realtimeRoad(finalText, std::move(done));
    else
        focusRoad(finalText, std::move(done));
}

void TextInserter::realtimeRoad(const QString &finalText, Done done)
{
    SessionContext &c = *m_controller;
    c.dupTrace(QStringLiteral("commitFinal 尝试 AX finalValueLen=%1 (=base%2+trim%3)")
                   .arg(graphemeCount(c.baseText() + finalText))
                   .arg(graphemeCount(c.baseText()))
                   .arg(graphemeCount(finalText)));
    if (typewriterApplies() && c.text().lastInjectedInterim.isEmpty())
        accessibilityTypewriter(finalText, std::move(done));
    else
        directWrite(finalText, std::move(done));
}

void TextInserter::accessibilityTypewriter(const QString &finalText, Done done)
{
    typewriterStep(graphemeClusters(finalText), 0, nullptr, std::move(done));
}

// Each step writes the characters so far as the session's text; `first` is the first step's
// placement, against which the last one is read back.
void TextInserter::typewriterStep(const QStringList &chars, int index, std::shared_ptr<Placement> first, Done done)
{
    SessionContext &c = *m_controller;
    const AccessibleElementPtr target = c.targetElement();
    const QString finalText = chars.join(QString());
    const QString value = QStringList(chars.mid(0, index + 1)).join(QString());
    if (!isFinalizing() || !target) {
        c.dupTrace(QStringLiteral("commitFinal 打字机中途失败 → 降级普通 AX"));
        directWrite(finalText, std::move(done));
        return;
    }
    const Result<Placement> placed = placeOwnText(target, value);
    // Answered writes are read back once, after the last character; an unanswered one at once.
    WriteOutcome outcome = WriteOutcome::failed;
    if (placed && placed->written) {
        noteOwnText(target, *placed, value);
        outcome = WriteOutcome::verified;
    } else if (placed) {
        outcome = judgePlacement(target, *placed, value);
    }
    if (outcome == WriteOutcome::unknown) {
        settleAfterUnansweredWrite(finalText, std::move(done));
        return;
    }
    if (outcome != WriteOutcome::verified) {
        c.dupTrace(QStringLiteral("commitFinal 打字机中途失败 → 降级普通 AX"));
        directWrite(finalText, std::move(done));
        return;
    }
    if (!first)
        first = std::make_shared<Placement>(*placed);
    if (index + 1 < chars.size()) {
        later(kTypewriterDelay, [this, chars, index, first, done = std::move(done)]() mutable {
            typewriterStep(chars, index + 1, std::move(first), std::move(done));
        });
        return;
    }
    typewriterFinish(chars, *first, std::move(done));
}

void TextInserter::typewriterFinish(const QStringList &chars, const Placement &first, Done done)
{
    SessionContext &c = *m_controller;
    const QString finalText = chars.join(QString());
    if (!isFinalizing()) {
        c.dupTrace(QStringLiteral("commitFinal 打字机中途失败 → 降级普通 AX"));
        directWrite(finalText, std::move(done));
        return;
    }
    // Read back against the field as it was before the first character.
    Placement whole = first;
    whole.written = {};
    const WriteOutcome outcome = judgePlacement(c.targetElement(), whole, finalText);
    if (outcome == WriteOutcome::unknown) {
        leaveForUnansweredTarget(finalText, std::move(done));
        return;
    }
    if (outcome == WriteOutcome::verified) {
        c.dupTrace(QStringLiteral("commitFinal 打字机 AX 完成（已验证） → committed"));
        c.log(QStringLiteral("commit: AX typewriter OK chars=%1").arg(chars.size()));
        cleanupAfterCommit();
        completeCommit(FloatingIndicatorPhase::committing, std::move(done));
        return;
    }
    c.dupTrace(QStringLiteral("commitFinal 打字机 AX 写入无效（验证失败），跳过所有 AX 直接走键盘"));
    c.log(QStringLiteral("commit: AX typewriter wrote but content unchanged, fallback to keyboard"));
    keyboardRoad(finalText, true, std::move(done));
}

void TextInserter::directWrite(const QString &finalText, Done done)
{
    SessionContext &c = *m_controller;
    const AccessibleElementPtr target = c.targetElement();
    const WriteOutcome outcome = target ? writeOwnText(target, finalText) : WriteOutcome::failed;
    // What the field shows now, as far as this session wrote it.
    const QString value = lastOwnValue();
    if (outcome == WriteOutcome::verified) {
        c.dupTrace(QStringLiteral("commitFinal AX 成功（已验证） → committed"));
        c.log(QStringLiteral("commit: AX final OK"));
        c.dupDebug(QStringLiteral("commitFinal/direct-ax-success finalValue=") + logPreview(value));
        c.scheduleDupDebugSnapshot(QStringLiteral("commitFinal/direct-ax-fast"), finalText, 50ms);
        c.scheduleDupDebugSnapshot(QStringLiteral("commitFinal/direct-ax-slow"), finalText, 250ms);
        cleanupAfterCommit();
        completeCommit(FloatingIndicatorPhase::committing, std::move(done));
        return;
    }
    if (outcome == WriteOutcome::unknown) {
        leaveForUnansweredTarget(finalText, std::move(done));
        return;
    }
    if (outcome == WriteOutcome::unverified)
        c.dupTrace(QStringLiteral("commitFinal AX 写入无效（验证失败），降级键盘"));
    c.dupTrace(QStringLiteral("commitFinal AX 失败 → 走键盘"));
    c.dupDebug(QStringLiteral("commitFinal/direct-ax-failed finalValue=") + logPreview(value));
    if (outcome == WriteOutcome::unverified)
        keyboardRoad(finalText, true, std::move(done));
    else
        focusRoad(finalText, std::move(done));
}

void TextInserter::focusRoad(const QString &finalText, Done done)
{
    m_controller->dupTrace(QStringLiteral("commitFinal 尝试 AX 焦点替换（含重试），失败再走键盘"));
    const auto t0 = m_services.scheduler.now();
    tryAXFocusWithRetries(finalText, [this, finalText, t0, done = std::move(done)](bool shown) mutable {
        if (shown) {
            m_controller->log(QStringLiteral("commit: AX 焦点终稿 OK（避免重复拼接与 Cmd+V 双插）"));
            cleanupAfterCommit();
            completeCommit(FloatingIndicatorPhase::committing, std::move(done), [this] {
                m_controller->dupTrace(QStringLiteral("commitFinal AX焦点路径完成 → committed"));
            });
            return;
        }
        printPerf(QStringLiteral("⏱️ [Perf] AX焦点重试总耗时 %1ms"), t0);
        keyboardRoad(finalText, false, std::move(done));
    });
}

// ---- Focus replacement ----

void TextInserter::tryAXFocusWithRetries(const QString &finalText, std::function<void(bool)> done)
{
    const auto t0 = m_services.scheduler.now();
    if (!m_controller->hasFocusedElement()) {
        printPerf(QStringLiteral("⏱️ [Perf] AX无焦点元素，跳过重试 %1ms"), t0);
        m_controller->dupDebug(QStringLiteral("tryAXFocus/skip-no-focus final=") + logPreview(finalText));
        done(false);
        return;
    }
    const auto firstTry = m_services.scheduler.now();
    if (tryAXFocus(finalText)) {
        printPerf(QStringLiteral("⏱️ [Perf] AX首次尝试成功 %1ms"), t0);
        done(true);
        return;
    }
    printPerf(QStringLiteral("⏱️ [Perf] AX首次尝试失败 %1ms"), t0);
    if (m_writeMayLand) {
        done(false);
        return;
    }
    retryFocus(finalText, 1, firstTry, std::move(done));
}

// The retries keep a fixed cadence from the first attempt: retry k is due k waits after it, so the
// time an attempt spends asking the target does not stretch the waits that follow.
void TextInserter::retryFocus(const QString &finalText, int attempt, Scheduler::Clock::time_point firstTry,
                              std::function<void(bool)> done)
{
    m_controller->dupDebug(QStringLiteral("tryAXFocus/retry attempt=%1 final=").arg(attempt) + logPreview(finalText));
    const auto due = firstTry + attempt * kFocusRetryDelay;
    const auto wait = std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(due - m_services.scheduler.now()));
    later(wait, [this, finalText, attempt, firstTry, done = std::move(done)]() mutable {
        SessionContext &c = *m_controller;
        if (!isFinalizing()) {
            c.dupDebug(QStringLiteral("tryAXFocus/retry-abort state=") + rawValue(c.state()));
            done(false);
            return;
        }
        if (tryAXFocus(finalText)) {
            c.dupDebug(QStringLiteral("tryAXFocus/retry-success attempt=%1").arg(attempt));
            done(true);
            return;
        }
        if (m_writeMayLand) {
            c.dupDebug(QStringLiteral("tryAXFocus/retry-abort write-unanswered"));
            done(false);
            return;
        }
        if (attempt == kFocusRetries) {
            c.dupDebug(QStringLiteral("tryAXFocus/retry-exhausted final=") + logPreview(finalText));
            done(false);
            return;
        }
        retryFocus(finalText, attempt + 1, firstTry, std::move(done));
    });
}

bool TextInserter::tryAXFocus(const QString &finalText)
{
    SessionContext &c = *m_controller;
    if (!m_services.accessibility.isTrusted() || finalText.isEmpty())
        return false;
    c.dupDebug(QStringLiteral("tryAXFocus/begin final=") + logPreview(finalText));
    const AccessibleElementPtr element = m_services.accessibility.focusedElement();
    if (!element) {
        c.dupTrace(QStringLiteral("tryAXFocus 无焦点元素"));
        return false;
    }
    if (element->isPassword()) {
        c.dupDebug(QStringLiteral("tryAXFocus/skip-password"));
        return false;
    }
    const std::optional<qint64> owner = element->processId();
    const TargetIdentity focused{m_services.accessibility.activeWindow(), owner, element->applicationId()};
    if (!isSameTarget(c.capturedTarget(), focused)) {
        // Text dictated for one application never goes into another's field.
        c.dupDebug(QStringLiteral("tryAXFocus/skip-other-application pid=")
                   + (owner ? QString::number(*owner) : QStringLiteral("unknown")));
        return false;
    }
    forgetOtherSessions();
    const Result<std::optional<QString>> read = element->readText();
    if (!read) {
        // A value that could not be read is not an empty one: writing the final text as the
        // whole value would wipe whatever the field holds.
        c.dupDebug(QStringLiteral("tryAXFocus/unreadable ") + read.error().logText());
        return false;
    }
    const std::optional<QString> existing = *read;
    const std::optional<QString> resolved =
        resolveAXFocusFinalValue(existing, c.baseText(), c.text().lastInjectedInterim, finalText, m_ownWrites);
    const QString existingPreview = logPreview(existing.value_or(QString()));
    if (!resolved) {
        // The field holds text no rule places; writing the final text as its whole value would
        // wipe it, so the keyboard inserts at the caret instead.
        c.dupDebug(QStringLiteral("tryAXFocus/no-resolved-path existing=") + existingPreview);
        return false;
    }
    c.dupDebug(QStringLiteral("tryAXFocus/resolved existing=") + existingPreview + QStringLiteral(" resolved=")
               + logPreview(*resolved));
    if (existing && sameText(*existing, *resolved)) {
        c.dupTrace(QStringLiteral("tryAXFocus 读值已是目标终稿，跳过后续提交"));
        c.scheduleDupDebugSnapshot(QStringLiteral("tryAXFocus/already-resolved"), finalText, 120ms);
        return true;
    }
    const qsizetype resolvedLength = graphemeCount(*resolved);
    if (existing && !removesOnlyOwnText(*existing, *resolved, m_ownTexts)) {
        c.dupDebug(QStringLiteral("tryAXFocus/would-remove-user-text existing=") + existingPreview);
        return false;
    }
    // Text only added to what the field holds goes in at the caret, where a paste would put it.
    const bool adds = existing && sameText(*resolved, *existing + finalText);
    switch (adds ? writeOwnText(element, finalText) : verifiedWrite(*element, *resolved, finalText)) {
    case WriteOutcome::failed:
        c.dupTrace(QStringLiteral("tryAXFocus set 失败 resolvedLen=%1").arg(resolvedLength));
        c.dupDebug(QStringLiteral("tryAXFocus/set-failed resolved=") + logPreview(*resolved));
        return false;
    case WriteOutcome::verified:
        c.dupTrace(QStringLiteral("tryAXFocus set 成功 resolvedLen=%1").arg(resolvedLength));
        c.scheduleDupDebugSnapshot(QStringLiteral("tryAXFocus/after-set-fast"), finalText, 50ms);
        c.scheduleDupDebugSnapshot(QStringLiteral("tryAXFocus/after-set-slow"), finalText, 250ms);
        return true;
    case WriteOutcome::unknown:
        c.dupDebug(QStringLiteral("tryAXFocus/set-unanswered resolved=") + logPreview(*resolved));
        return false;
    case WriteOutcome::unverified:
        break;
    }
    c.dupTrace(QStringLiteral("tryAXFocus set 返回 success 但验证失败（Ghostty-like），回退键盘"));
    c.dupDebug(QStringLiteral("tryAXFocus/set-verify-failed resolved=") + logPreview(*resolved));
    return false;
}

// ---- Keyboard ----

void TextInserter::keyboardRoad(const QString &finalText, bool afterFailedVerification, Done done)
{
    SessionContext &c = *m_controller;
    if (afterFailedVerification)
        c.dupTrace(QStringLiteral("commitFinal 跳过 AX 焦点路径（验证已失败），直接走键盘"));
    if (m_writeMayLand) {
        leaveForUnansweredTarget(finalText, std::move(done));
        return;
    }

    const std::optional<qint64> pid = c.capturedFocusPID();
    if (pid && *pid == m_services.ownProcessId) {
        c.dupTrace(QStringLiteral("commitFinal 焦点在本 app，跳过 Cmd+V 盲粘贴，走剪贴板"));
        cancelClipboardWriteBack();
        m_services.clipboard.setText(finalText);
        c.text().injectedCharCount = 0;
        c.text().lastInjectedInterim.clear();
        completeCommit(FloatingIndicatorPhase::copied, std::move(done));
        return;
    }
    if (!c.text().lastInjectedInterim.isEmpty()) {
        copyForManualPaste(finalText, std::move(done), kClipboardFallbackMessage);
        return;
    }
    if (focusLeftCapturedTarget()) {
        c.dupTrace(QStringLiteral("commitFinal 焦点已离开录音开始时的应用，不发送按键，走剪贴板"));
        copyForManualPaste(finalText, std::move(done), notice(kManualPasteNotice));
        return;
    }
    if (focusIsPasswordField()) {
        refusePasswordField(std::move(done));
        return;
    }
    const bool typing =
        typewriterApplies() || lacksClipboardPasteKey(m_services.keys.focusedWindowClass().value_or(QString()));
    if (typing && keysCanType(finalText))
        keyboardTypewriter(finalText, std::move(done));
    else
        pasteRoad(finalText, std::move(done));
}

bool TextInserter::keysCanType(const QString &text)
{
    const QStringList chars = graphemeClusters(text);
    const bool all = std::all_of(chars.begin(), chars.end(),
                                 [this](const QString &character) { return m_services.keys.canType(character); });
    if (!all)
        m_controller->dupTrace(QStringLiteral("commitFinal 有字符无法按键输入，改走粘贴"));
    return all;
}

bool TextInserter::focusLeftCapturedTarget() const
{
    const Accessibility &accessibility = m_services.accessibility;
    const TargetIdentity inFront{accessibility.activeWindow(), accessibility.activeProcessId(), {}};
    return !isSameTarget(m_controller->capturedTarget(), inFront, [&accessibility] {
        const AccessibleElementPtr focused = accessibility.focusedElement();
        return focused ? focused->applicationId() : QString();
    });
}

// Asked by the injector right before each key goes out, after any keyboard-map change it needed.
KeyInjector::TargetCheck TextInserter::onCapturedTarget() const
{
    return [this] { return !focusLeftCapturedTarget(); };
}

bool TextInserter::focusIsPasswordField() const
{
    const AccessibleElementPtr focused = m_services.accessibility.focusedElement();
    return focused && focused->secrecy() == AccessibleElement::Secrecy::password;
}

void TextInserter::refusePasswordField(Done done)
{
    SessionContext &c = *m_controller;
    c.failSession(c.currentSession(), QStringLiteral("commit: password field focused, nothing inserted"),
                  SessionContext::kPasswordFieldMessage);
    done();
}

// An earlier write to the captured field went unanswered. A field that answers again has applied
// it, so the final text replaces it where it shows; one still silent, or where it does not show,
// gets nothing more: a second edit queued behind the first could add the text twice.
void TextInserter::settleAfterUnansweredWrite(const QString &finalText, Done done)
{
    SessionContext &c = *m_controller;
    const AccessibleElementPtr target = c.targetElement();
    if (target && writeOwnText(target, finalText) == WriteOutcome::verified) {
        c.log(QStringLiteral("commit: AX final OK"));
        cleanupAfterCommit();
        completeCommit(FloatingIndicatorPhase::committing, std::move(done));
        return;
    }
    leaveForUnansweredTarget(finalText, std::move(done));
}

// A write that may still land rules out every other road: keys would add the text a second time.
void TextInserter::leaveForUnansweredTarget(const QString &finalText, Done done)
{
    m_controller->dupTrace(QStringLiteral("commitFinal AX 写入未获应答，可能稍后生效，不发送按键，走剪贴板"));
    copyForManualPaste(finalText, std::move(done), notice(kMayStillLandNotice));
}

QString TextInserter::notice(const QString &key) const
{
    return localizedText(key, m_services.settings.interfaceLocale());
}

void TextInserter::copyForManualPaste(const QString &finalText, Done done, const QString &notice)
{
    commitViaClipboard(finalText, notice);
    completeCommit(FloatingIndicatorPhase::copied, std::move(done),
                   [this] { m_controller->dupTrace(QStringLiteral("commitFinal 剪贴板兜底完成 → committed")); });
}

void TextInserter::keyboardTypewriter(const QString &finalText, Done done)
{
    const auto t1 = m_services.scheduler.now();
    setPhase(FloatingIndicatorPhase::committing);
    // The indicator goes 100 ms after the typing starts; the commit waits for both.
    auto pending = std::make_shared<int>(2);
    auto finishOne = [this, t1, pending, done = std::move(done)] {
        if (--*pending > 0)
            return;
        printPerf(QStringLiteral("⏱️ [Perf] 键盘注入+hide %1ms (typewriter=true)"), t1);
        m_controller->dupTrace(QStringLiteral("commitFinal 键盘路径完成(typewriter=true) → committed"));
        markCommitted(done);
    };
    setPhase(FloatingIndicatorPhase::committing);
    later(kCompletionHold, [this, finishOne] {
        m_services.indicators.hideAll();
        finishOne();
    });
    const QStringList chars = graphemeClusters(finalText);
    typeText(chars, [this, finalText, count = chars.size(), finishOne](TypingOutcome outcome) {
        if (outcome == TypingOutcome::failed || outcome == TypingOutcome::focusLeft) {
            // Whatever was typed stays; the whole text waits on the clipboard for the user.
            commitViaClipboard(finalText, notice(kManualPasteNotice));
            setPhase(FloatingIndicatorPhase::copied);
        } else if (outcome == TypingOutcome::typed) {
            // Keys go out with no answer; whether the target took them nothing here can tell.
            m_controller->log(QStringLiteral("commit: typed %1 characters, unconfirmed").arg(count));
        }
        finishOne();
    });
}

void TextInserter::pasteRoad(const QString &finalText, Done done)
{
    const auto t1 = m_services.scheduler.now();
    // Asked before the clipboard becomes ours: a target that reads the new clipboard at once
    // would not answer our questions while it waits for our answer.
    const PasteChord chord = pasteChordForFocus();
    auto pending = std::make_shared<PendingWriteBack>();
    // One write-back waits at a time. One still waiting holds what the user had before our
    // earlier paste, while the clipboard now holds that paste's text: take the user's over.
    if (m_writeBack && !m_writeBack->finished)
        pending->snapshot = m_writeBack->snapshot;
    else
        pending->snapshot = clipboardToPutBack();
    cancelClipboardWriteBack();
    m_writeBack = pending;
    std::weak_ptr<PendingWriteBack> weak = pending;
    LifetimeGuard::Watch alive = m_lifetime.watch();
    pending->servedConnection = QObject::connect(&m_services.clipboard, &Clipboard::contentServed, [this, weak, alive] {
        const std::shared_ptr<PendingWriteBack> served = weak.lock();
        if (alive.expired() || !served || served->served || served->finished)
            return;
        served->served = true;
        // Both run on the next turn: the target is still being served right now.
        if (std::function<void()> waiting = std::exchange(served->onServed, {}))
            later(0ms, std::move(waiting));
        if (served->due)
            later(0ms, [this, served] { finishClipboardWriteBack(served); });
    });
    m_services.clipboard.setText(finalText);
    pending->changeCount = m_services.clipboard.changeCount();
    whenPasteable([this, chord, finalText, t1, pending, done = std::move(done)]() mutable {
        sendPasteChord(chord, finalText, t1, std::move(pending), std::move(done));
    });
}

void TextInserter::saveClipboard()
{
    m_savedAtStart = SavedClipboard{m_services.clipboard.snapshot(), m_services.clipboard.changeCount()};
}

ClipboardSnapshot TextInserter::clipboardToPutBack()
{
    const std::optional<SavedClipboard> saved = std::exchange(m_savedAtStart, std::nullopt);
    if (saved && saved->changeCount == m_services.clipboard.changeCount())
        return saved->snapshot;
    const ClipboardSnapshot now = m_services.clipboard.snapshot();
    // The program that owned the clipboard at the start quit meanwhile and took its content
    // along: that content goes back. Anything copied since then wins over it.
    if (now.isEmpty() && saved)
        return saved->snapshot;
    return now;
}

// Runs `ready` once a paste gets our text, or once the bridge limit has passed without word.
void TextInserter::whenPasteable(std::function<void()> ready)
{
    Clipboard &clipboard = m_services.clipboard;
    if (clipboard.isPasteable()) {
        ready();
        return;
    }
    auto waiting = std::make_shared<std::function<void()>>(std::move(ready));
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto fire = m_lifetime.guarded([waiting, connection] {
        QObject::disconnect(*connection);
        if (std::function<void()> run = std::exchange(*waiting, {}))
            run();
    });
    // On the next turn: the compositor is still being served right now, from the content the
    // paste road may replace.
    *connection =
        QObject::connect(&clipboard, &Clipboard::pasteable, m_lifetime.guarded([this, fire] { later(0ms, fire); }));
    later(kClipboardBridgeLimit, [this, waiting, fire]() mutable {
        if (*waiting)
            m_controller->log(QStringLiteral("commit: clipboard not taken over within %1 ms, pasting anyway")
                                  .arg(kClipboardBridgeLimit.count()));
        fire();
    });
}

void TextInserter::sendPasteChord(PasteChord chord, const QString &finalText, std::chrono::steady_clock::time_point t1,
                                  std::shared_ptr<PendingWriteBack> pending, Done done)
{
    const Result<void> posted = m_services.keys.postPaste(chord, onCapturedTarget());
    m_services.keys.finishText();
    if (!posted) {
        if (posted.error().code == kTargetLeft)
            m_controller->dupTrace(QStringLiteral("commitFinal 焦点已离开录音开始时的应用，不发送按键，走剪贴板"));
        else
            m_controller->log(QStringLiteral("commit: paste key failed: ") + posted.error().logText());
        copyForManualPaste(finalText, std::move(done), notice(kManualPasteNotice));
        return;
    }
    cleanupAfterCommit();
    scheduleClipboardWriteBack(pending);
    // A paste counts once the target fetched our text: a target without a paste key for this
    // chord fetches nothing, and the text would be lost with the write-back.
    auto fetched = [this, t1, done] {
        completeCommit(FloatingIndicatorPhase::committing, done, [this, t1] {
            printPerf(QStringLiteral("⏱️ [Perf] 键盘注入+hide %1ms (typewriter=false)"), t1);
            m_controller->dupTrace(QStringLiteral("commitFinal 键盘路径完成(typewriter=false) → committed"));
        });
    };
    if (pending->served) {
        fetched();
        return;
    }
    pending->onServed = std::move(fetched);
    later(kPasteFetchLimit, [this, pending, finalText, done] {
        if (!pending->onServed)
            return;  // fetched in time
        pending->onServed = nullptr;
        m_controller->log(QStringLiteral("commit: paste not fetched within %1 ms").arg(kPasteFetchLimit.count()));
        // The chord may still sit in a target that is not answering, and paste once it does.
        copyForManualPaste(finalText, done, notice(kMayStillLandNotice));
    });
}

void TextInserter::typeTextViaKeyboard(const QString &text, std::function<void()> done)
{
    typeText(graphemeClusters(text), [done = std::move(done)](TypingOutcome) { done(); });
}

void TextInserter::typeText(const QStringList &chars, std::function<void(TypingOutcome)> done)
{
    m_services.keys.startText(chars.join(QString()));
    typeStep(chars, 0, [this, done = std::move(done)](TypingOutcome outcome) {
        m_services.keys.finishText();
        done(outcome);
    });
}

void TextInserter::typeStep(const QStringList &chars, int index, std::function<void(TypingOutcome)> done)
{
    const VoiceSessionState state = m_controller->state();
    if (index >= chars.size() || (state != VoiceSessionState::finalizing && state != VoiceSessionState::committed)) {
        done(TypingOutcome::stopped);
        return;
    }
    if (const Result<void> typed = m_services.keys.typeCharacter(chars.at(index), onCapturedTarget()); !typed) {
        if (typed.error().code == kTargetLeft) {
            m_controller->dupTrace(QStringLiteral("typeTextViaKeyboard 焦点已离开录音开始时的应用，停止打字"));
            done(TypingOutcome::focusLeft);
            return;
        }
        m_controller->log(QStringLiteral("commit: typing failed: ") + typed.error().logText());
        done(TypingOutcome::failed);
        return;
    }
    if (index + 1 == chars.size()) {
        done(TypingOutcome::typed);
        return;
    }
    later(kTypewriterDelay,
          [this, chars, index, done = std::move(done)]() mutable { typeStep(chars, index + 1, std::move(done)); });
}

// A window the session cannot name exposes no accessibility: among those, terminals (foot,
// Alacritty, kitty) are what users type into, and they take Ctrl+V for a ^V. An application that
// ignores Ctrl+Shift+V fetches nothing, and the text waits on the clipboard with the notice.
PasteChord TextInserter::pasteChordForFocus()
{
    const AccessibleElementPtr focused = m_services.accessibility.focusedElement();
    const bool terminal = (focused && focused->role() == QLatin1String("terminal"))
                          || isKnownTerminalClass(m_services.keys.focusedWindowClass().value_or(QString()))
                          || (!focused && m_services.keys.focusedWindowIsUnnamed());
    return terminal ? PasteChord::controlShift : PasteChord::control;
}

Result<void> TextInserter::postCommandV() { return m_services.keys.postPaste(pasteChordForFocus(), {}); }

void TextInserter::commitViaClipboard(const QString &text) { commitViaClipboard(text, kClipboardFallbackMessage); }

void TextInserter::commitViaClipboard(const QString &text, const QString &notice)
{
    SessionContext &c = *m_controller;
    c.dupDebug(QStringLiteral("commitFinal/clipboard-fallback text=") + logPreview(text));
    // A write-back still waiting would put an older content back over this text.
    cancelClipboardWriteBack();
    m_services.clipboard.setText(text);
    c.text().injectedCharCount = 0;
    c.text().lastInjectedInterim.clear();
    c.reportError(notice);
    c.log(QStringLiteral("commit: clipboard fallback, manual paste required"));
}

// ---- Completion and clean-up ----

// Every road ends here: `phase` shows for the completion hold, then the indicators go and the
// session is committed.
void TextInserter::completeCommit(FloatingIndicatorPhase phase, Done done, Done beforeCommit)
{
    setPhase(phase);
    later(kCompletionHold, [this, done = std::move(done), beforeCommit = std::move(beforeCommit)] {
        m_services.indicators.hideAll();
        if (beforeCommit)
            beforeCommit();
        markCommitted(done);
    });
}

void TextInserter::markCommitted(const Done &done)
{
    m_controller->setState(VoiceSessionState::committed);
    m_controller->clearTargetElement();
    done();
}

void TextInserter::cleanupAfterCommit()
{
    // The clipboard goes back through the paste road's own write-back.
    m_controller->clearTargetElement();
    m_controller->text().injectedCharCount = 0;
}

// The old content goes back once the paste has fetched ours, and only while the clipboard still
// holds exactly what the paste put there: anything copied meanwhile, by the user or by us, wins.
void TextInserter::scheduleClipboardWriteBack(std::shared_ptr<PendingWriteBack> pending)
{
    later(kClipboardWriteBackDelay, [this, pending] {
        pending->due = true;
        if (pending->served)
            finishClipboardWriteBack(pending);
    });
}

void TextInserter::finishClipboardWriteBack(const std::shared_ptr<PendingWriteBack> &pending)
{
    if (pending->finished)
        return;
    pending->finished = true;
    QObject::disconnect(pending->servedConnection);
    if (m_writeBack == pending)
        m_writeBack.reset();
    // Nothing was there before: our text stays.
    if (pending->snapshot.isEmpty())
        return;
    if (m_services.clipboard.ownsContent() && m_services.clipboard.changeCount() == pending->changeCount)
        m_services.clipboard.restore(pending->snapshot);
}

void TextInserter::cancelClipboardWriteBack()
{
    if (const std::shared_ptr<PendingWriteBack> pending = std::exchange(m_writeBack, nullptr)) {
        pending->finished = true;
        QObject::disconnect(pending->servedConnection);
    }
}

}  // namespace parlendo
