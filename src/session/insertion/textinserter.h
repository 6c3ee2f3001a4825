#pragma once

#include "core/lifetimeguard.h"
#include "platform/accessibility/accessibleelement.h"
#include "platform/clipboard/clipboard.h"
#include "platform/keyinjection/keyinjector.h"
#include "session/context/sessioncontext.h"
#include "settings/sharedmodels.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

class Accessibility;
class FinalTextSettings;
class OverlayIndicatorRouter;
class Scheduler;

// What the insertion reaches outside the session; all must outlive the inserter.
struct InsertionServices {
    FinalTextSettings &settings;
    Scheduler &scheduler;
    Accessibility &accessibility;
    Clipboard &clipboard;
    KeyInjector &keys;
    OverlayIndicatorRouter &indicators;
    qint64 ownProcessId = QCoreApplication::applicationPid();
};

// Puts a session's text into the application that had the focus: interim text straight into the
// captured field, and the final text once, through the first road that works: the captured field,
// the focused element (reconciled with what it shows, with retries), then the keyboard (the
// clipboard and a paste chord, or typing). Every write into a field is read back; a write that
// does not show counts as failed. Password fields are never read or written.
//
// Works on the session's text and reports through the session. Waits run on the
// scheduler, so the GUI thread stays free; the session stays finalizing until the commit is done.
// GUI thread only.
class TextInserter {
public:
    static constexpr std::chrono::milliseconds kTypewriterDelay{10};
    static constexpr std::chrono::milliseconds kFocusRetryDelay{80};
    static constexpr int kFocusRetries = 5;
    static constexpr std::chrono::milliseconds kCompletionHold{100};
    static constexpr std::chrono::milliseconds kClipboardWriteBackDelay{300};
    // A paste counts only once the target fetched our text; one that has not by then got no paste
    // key it understood, and the text stays on the clipboard for the user to paste.
    static constexpr std::chrono::milliseconds kPasteFetchLimit{2000};
    // Where a compositor bridges the clipboard, the paste key waits until it took our text over
    // (a paste before then gets what was there before), but no longer than this.
    static constexpr std::chrono::milliseconds kClipboardBridgeLimit{500};
    // Interim texts closer together than this (seconds) are dropped.
    static constexpr double kInjectThrottleInterval = 0.1;

    explicit TextInserter(InsertionServices services);
    ~TextInserter();
    TextInserter(const TextInserter &) = delete;
    TextInserter &operator=(const TextInserter &) = delete;

    // The session's controller is constructed after the inserter (it holds the pipeline that holds us).
    void attach(SessionContext &session) { m_controller = &session; }

    void injectInterim(const QString &text);
    // Inserts the final text and takes a finalizing session to committed (idle for an empty text);
    // `done` runs once it has, or at once when the session was not finalizing.
    void commitFinal(const QString &text, std::function<void()> done);

    void tryAXFocusWithRetries(const QString &finalText, std::function<void(bool)> done);
    bool tryAXFocus(const QString &finalText);
    void typeTextViaKeyboard(const QString &text, std::function<void()> done);
    void commitViaClipboard(const QString &text);
    void commitViaClipboard(const QString &text, const QString &notice);
    void cleanupAfterCommit();
    Result<void> postCommandV();
    // Takes every format the clipboard holds, at the start of a session's recording: a paste puts
    // that content back, unless something else was copied meanwhile. Reads the owner's formats,
    // bounded by the clipboard's own time-out.
    void saveClipboard();

private:
    // unknown: the application did not answer, and the write may still land.
    enum class WriteOutcome { verified, unverified, failed, unknown };
    enum class TypingOutcome { typed, stopped, failed, focusLeft };
    using Done = std::function<void()>;

    // Where this session's text stands in the captured field: the first write puts it at the
    // caret, later ones replace it where it stands, so whatever the user typed around it stays.
    struct OwnText {
        int position = 0;  // in characters
        QString text;
    };
    // One write of the session's text: where it went, the field before it (nothing when it did
    // not answer), the session's text it replaced there, and what the application answered.
    struct Placement {
        int position = 0;
        std::optional<QString> before;
        QString replaced;
        Result<void> written;
    };
    Result<Placement> placeOwnText(const AccessibleElementPtr &field, const QString &text);
    static Result<void> editOwnText(AccessibleElement &field, const Placement &placement, const QString &text);
    std::optional<int> locateOwnText(const AccessibleElementPtr &field, const QString &fieldText) const;
    void noteOwnText(const AccessibleElementPtr &field, const Placement &placement, const QString &text);
    WriteOutcome writeOwnText(const AccessibleElementPtr &field, const QString &text);
    WriteOutcome judgePlacement(const AccessibleElementPtr &field, const Placement &placement, const QString &text);
    void moveCaretBehindOwnText(AccessibleElement &field) const;

    Result<void> write(AccessibleElement &element, const std::optional<QString> &before, const QString &value);
    WriteOutcome verifiedWrite(AccessibleElement &element, const QString &value, const QString &shown);
    WriteOutcome outcomeOf(AccessibleElement &element, const Result<void> &written, const std::optional<QString> &before,
                           const QString &value, const QString &shown);
    WriteOutcome noteUnansweredWrite(const QString &what);
    bool showsWrittenText(const std::optional<QString> &before, const std::optional<QString> &after,
                          const QString &value, const QString &shown) const;
    void noteOwnWrite(const QString &value);
    // The field's whole text after this session's last write into it, as the write left it.
    QString lastOwnValue() const;

    void realtimeRoad(const QString &finalText, Done done);
    void accessibilityTypewriter(const QString &finalText, Done done);
    void typewriterStep(const QStringList &chars, int index, std::shared_ptr<Placement> first, Done done);
    void typewriterFinish(const QStringList &chars, const Placement &first, Done done);
    void directWrite(const QString &finalText, Done done);
    void focusRoad(const QString &finalText, Done done);
    void retryFocus(const QString &finalText, int attempt, std::chrono::steady_clock::time_point firstTry,
                    std::function<void(bool)> done);
    void keyboardRoad(const QString &finalText, bool afterFailedVerification, Done done);
    void keyboardTypewriter(const QString &finalText, Done done);
    void pasteRoad(const QString &finalText, Done done);
    bool keysCanType(const QString &text);
    void typeText(const QStringList &chars, std::function<void(TypingOutcome)> done);
    void typeStep(const QStringList &chars, int index, std::function<void(TypingOutcome)> done);
    PasteChord pasteChordForFocus();
    bool focusLeftCapturedTarget() const;
    KeyInjector::TargetCheck onCapturedTarget() const;
    bool focusIsPasswordField() const;
    void refusePasswordField(Done done);
    void settleAfterUnansweredWrite(const QString &finalText, Done done);
    void leaveForUnansweredTarget(const QString &finalText, Done done);
    void copyForManualPaste(const QString &finalText, Done done, const QString &notice);
    QString notice(const QString &key) const;
    void cancelClipboardWriteBack();
    void completeCommit(FloatingIndicatorPhase phase, Done done, Done beforeCommit = {});
    void markCommitted(const Done &done);
    struct PendingWriteBack;
    void whenPasteable(std::function<void()> ready);
    void sendPasteChord(PasteChord chord, const QString &finalText, std::chrono::steady_clock::time_point t1,
                        std::shared_ptr<PendingWriteBack> pending, Done done);
    // What the paste road puts back after its paste: the content saved at the start while the
    // clipboard is as it was then or lost its owner since, else the content now.
    ClipboardSnapshot clipboardToPutBack();
    void scheduleClipboardWriteBack(std::shared_ptr<PendingWriteBack> pending);
    void finishClipboardWriteBack(const std::shared_ptr<PendingWriteBack> &pending);

    void setPhase(FloatingIndicatorPhase phase);
    double secondsNow() const;
    void printPerf(const QString &format, std::chrono::steady_clock::time_point since) const;
    void later(std::chrono::milliseconds delay, std::function<void()> work);
    bool isFinalizing() const;
    bool typewriterApplies() const;
    void forgetOtherSessions();

    InsertionServices m_services;
    SessionContext *m_controller = nullptr;

    quint64 m_session = 0;
    QStringList m_ownWrites;  // values this session wrote into a field
    QStringList m_ownTexts;   // the texts it inserted there
    std::optional<OwnText> m_ownText;
    std::weak_ptr<AccessibleElement> m_ownTextField;  // the field m_ownText stands in
    // A write of this session went unanswered and may still land: no keys are sent.
    bool m_writeMayLand = false;
    // The write-back still waiting, if any: the clipboard as it was before the paste road wrote.
    std::shared_ptr<PendingWriteBack> m_writeBack;
    struct SavedClipboard {
        ClipboardSnapshot snapshot;
        quint64 changeCount = 0;
    };
    // The clipboard at the latest session's start, until a paste puts it back.
    std::optional<SavedClipboard> m_savedAtStart;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
