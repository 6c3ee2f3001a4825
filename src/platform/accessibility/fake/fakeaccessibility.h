#pragma once

#include "platform/accessibility/accessibility.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

namespace parlendo {

// An element whose reads return whatever the test put in it.
class FakeAccessibleElement final : public AccessibleElement {
public:
    std::optional<qint64> processId() const override { return pid; }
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
        switch (writeMode) {
        case WriteMode::Accept:
            text = value;
            return {};
        case WriteMode::Ignore:
            return {};
        case WriteMode::Refuse:
            break;
        }
        return Error::make(QStringLiteral("accessibility.write-failed"));
    }

    // Accept shows what was written; Ignore reports success and keeps the old text (an application
    // that drops the write silently); Refuse fails.
    enum class WriteMode { Accept, Ignore, Refuse };
    WriteMode writeMode = WriteMode::Accept;
    QStringList writes;  // every value asked for, refused ones too

    std::optional<qint64> pid;
    std::optional<QRect> rect;
    std::optional<QString> text;
    bool readFails = false;  // every read times out, as for an application busy elsewhere
    // Runs inside every read of the text, as other events run while the real backend waits.
    std::function<void()> duringRead;
    bool password = false;
    QString roleName = QStringLiteral("text");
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
