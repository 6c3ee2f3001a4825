#pragma once

#include "platform/loginitem/loginitem.h"

namespace parlendo {

// A login item in memory. Registering and unregistering move the status as the real backend does
// (unregistering leaves "disabled"), unless a failure is armed.
class FakeLoginItem final : public LoginItem {
public:
    explicit FakeLoginItem(Status initial = Status::notRegistered) : m_status(initial) {}

    Status status() const override { return m_status; }
    Result<void> registerItem() override { return change(Status::enabled, m_registerCalls); }
    Result<void> unregisterItem() override { return change(Status::disabled, m_unregisterCalls); }

    void setStatus(Status status) { m_status = status; }
    void setFailing(bool failing) { m_failing = failing; }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }

private:
    Result<void> change(Status to, int &calls)
    {
        ++calls;
        if (m_failing)
            return Error::make(QStringLiteral("login_item_failed"), QStringLiteral("refused by the fake"));
        m_status = to;
        return {};
    }

    Status m_status;
    bool m_failing = false;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
};

}  // namespace parlendo
