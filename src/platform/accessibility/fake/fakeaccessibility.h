#pragma once

#include "platform/accessibility/accessibility.h"
#include "platform/accessibility/characteroffsets.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace parlendo {

// An element whose reads return whatever the test put in it.
class FakeAccessibleElement final : public AccessibleElement {
public:
    std::optional<qint64> processId() const override { return pid; }
    QString applicationId() const override { return application; }
    std::optional<QRect> frame() const override { return rect; }
    Result<std::optional<QString>> readText() const override
    {
        if (duringRead)
            duringRead();
        if (readFails)
            return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("fake time-out"));
        return password ? std::optional<QString>() : text;
    }
    Secrecy secrecy() const override { return password ? Secrecy::password : Secrecy::plain; }
    QString role() const override { return roleName; }
    Result<void> setTextValue(const QString &value) override
    {
        if (password)
            return Error::make(QStringLiteral("accessibility.password"));
        writes << value;
        return write({std::nullopt, value});
    }
    Result<void> insertText(int position, const QString &inserted) override
    {
        if (password)
            return Error::make(QStringLiteral("accessibility.password"));
        insertions.append({position, inserted});
        const QString now = text.value_or(QString());
        const std::optional<qsizetype> index = utf16IndexOfCharacter(now, position);
        writes << (index ? QString(now).insert(*index, inserted) : QStringLiteral("(out of range)"));
        return write({position, inserted});
    }
    Result<void> deleteText(int position, int length) override
    {
        if (password)
            return Error::make(QStringLiteral("accessibility.password"));
        deletions.append({position, length});
        return write({position, QString(), length});
    }
    Result<int> caretOffset() const override
    {
        if (password || !text)
            return Error::make(QStringLiteral("accessibility.no-text"));
        if (readFails)
            return Error::make(QStringLiteral("accessibility.read-failed"), QStringLiteral("fake time-out"));
        return caret.value_or(characters());
    }
    Result<void> setCaretOffset(int position) override
    {
        if (position < 0 || position > characters())
            return Error::make(QStringLiteral("accessibility.write-failed"), QStringLiteral("out of range"));
        caret = position;
        return {};
    }
    int characters() const { return int(text.value_or(QString()).toUcs4().size()); }

    // Applies the writes answered with accessibility.write-unknown, in the order they came, as an
    // application that was stopped does once it runs again.
    void applyLateWrites()
    {
        for (const Write &late : std::exchange(m_lateWrites, {}))
            apply(late);
    }
    int lateWrites() const { return int(m_lateWrites.size()); }

    // Accept shows what was written; Ignore reports success and keeps the old text (an application
    // that drops the write silently); Refuse fails; Late answers accessibility.write-unknown and
    // applies the write only at applyLateWrites() (an application too busy to answer in time).
    enum class WriteMode { Accept, Ignore, Refuse, Late };
    WriteMode writeMode = WriteMode::Accept;
    // Every value asked for, refused ones too; an insertion as the value it would give.
    QStringList writes;
    struct Insertion {
        int position;
        QString text;
        bool operator==(const Insertion &) const = default;
    };
    QList<Insertion> insertions;  // every insertion asked for, refused ones too
    struct Deletion {
        int position;
        int length;
        bool operator==(const Deletion &) const = default;
    };
    QList<Deletion> deletions;  // every deletion asked for, refused ones too
    // The caret, in characters; nothing: at the end of the text. An insertion before it moves it
    // on; one right at it leaves it before the new text, as a GTK entry does.
    std::optional<int> caret;

    std::optional<qint64> pid;
    QString application;  // applicationId(); empty: unknown
    std::optional<QRect> rect;
    std::optional<QString> text;
    bool readFails = false;  // every read times out, as for an application busy elsewhere
    // Runs inside every read of the text, as other events run while the real backend waits.
    std::function<void()> duringRead;
    bool password = false;
    QString roleName = QStringLiteral("text");

private:
    // A whole value when `position` is empty, else an insertion there, or a deletion of
    // `removed` characters.
    struct Write {
        std::optional<int> position;
        QString text;
        int removed = 0;
    };

    Result<void> write(Write asked)
    {
        switch (writeMode) {
        case WriteMode::Accept:
            return apply(asked) ? Result<void>() : Error::make(QStringLiteral("accessibility.write-failed"),
                                                               QStringLiteral("position out of range"));
        case WriteMode::Ignore:
            return {};
        case WriteMode::Refuse:
            break;
        case WriteMode::Late:
            m_lateWrites.append(std::move(asked));
            return Error::make(QStringLiteral("accessibility.write-unknown"), QStringLiteral("fake time-out"));
        }
        return Error::make(QStringLiteral("accessibility.write-failed"));
    }
    bool apply(const Write &asked)
    {
        if (!asked.position) {
            text = asked.text;
            if (caret)
                caret = std::min(*caret, characters());
            return true;
        }
        const QString now = text.value_or(QString());
        const std::optional<qsizetype> index = utf16IndexOfCharacter(now, *asked.position);
        if (!index)
            return false;
        if (asked.removed > 0) {
            const qsizetype units = characterSlice(now, *asked.position, asked.removed)->size();
            text = QString(now).remove(*index, units);
            if (caret && *caret > *asked.position)
                caret = std::max(*asked.position, *caret - asked.removed);
            return true;
        }
        text = QString(now).insert(*index, asked.text);
        if (caret && *caret > *asked.position)
            *caret += int(asked.text.toUcs4().size());
        return true;
    }

    QList<Write> m_lateWrites;
};

// Accessibility state set by the test: trust, the focused element, and the answer to the
// request to switch it on (which, when it succeeds, makes the fake trusted).
class FakeAccessibility final : public Accessibility {
public:
    using Accessibility::Accessibility;

    AccessibilityTrust trust() const override { return m_trust; }
    // Answers at once, so tests on a virtual clock need no event loop; while holdTrustAnswers is
    // set the answers wait for answerTrustRequests(), as over a slow bus.
    void requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const override
    {
        ++m_trustRequests;
        if (onTrustRequest)
            onTrustRequest();
        if (holdTrustAnswers)
            m_heldTrustAnswers.append({QPointer<QObject>(context), std::move(answer)});
        else
            answer(m_trust);
    }
    int trustRequests() const { return m_trustRequests; }
    int heldTrustRequests() const { return int(m_heldTrustAnswers.size()); }
    // Answers every held request with the trust set now; a request whose context is gone gets none.
    void answerTrustRequests()
    {
        const auto held = std::exchange(m_heldTrustAnswers, {});
        for (const HeldAnswer &request : held) {
            if (request.context)
                request.answer(m_trust);
        }
    }
    bool holdTrustAnswers = false;
    std::function<void()> onTrustRequest;  // runs at each request, before it is answered or held
    AccessibleElementPtr focusedElement() const override
    {
        ++m_focusReads;
        if (duringCall)
            duringCall();
        return m_focused;
    }

    // Runs inside focusedElement(), as other events run while the real backend waits for an
    // application's answer.
    std::function<void()> duringCall;
    Result<void> requestEnable() override
    {
        ++m_enableRequests;
        if (m_enableError)
            return *m_enableError;
        m_trust.enabled = true;
        return {};
    }

    // The active window's process: set by the test, else the focused element's.
    std::optional<qint64> activeProcessId() const override
    {
        if (m_activePid)
            return m_activePid;
        return m_focused ? m_focused->processId() : std::nullopt;
    }
    void setActiveProcessId(std::optional<qint64> pid) { m_activePid = pid; }
    std::optional<quint64> activeWindow() const override { return activeWindowId; }
    std::optional<quint64> activeWindowId;  // activeWindow(); none unless the test sets one

    void setTrusted(bool trusted) { m_trust = {trusted, trusted, trusted}; }
    void setTrust(AccessibilityTrust trust) { m_trust = trust; }
    void setFocused(AccessibleElementPtr element) { m_focused = std::move(element); }
    void failEnable(Error error) { m_enableError = std::move(error); }

    int focusReads() const { return m_focusReads; }
    int enableRequests() const { return m_enableRequests; }

private:
    struct HeldAnswer {
        QPointer<QObject> context;
        std::function<void(AccessibilityTrust)> answer;
    };

    AccessibilityTrust m_trust;
    mutable QList<HeldAnswer> m_heldTrustAnswers;
    AccessibleElementPtr m_focused;
    std::optional<qint64> m_activePid;
    std::optional<Error> m_enableError;
    mutable int m_focusReads = 0;
    mutable int m_trustRequests = 0;
    int m_enableRequests = 0;
};

}  // namespace parlendo
