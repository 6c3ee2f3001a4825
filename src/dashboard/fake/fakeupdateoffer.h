/*
 * Plays the update service in tests: offer() sets the whole state in one step and signals it,
 * while checkForUpdates() only counts and calls an optional hook.
 */
#pragma once

#include "dashboard/updateoffer.h"

namespace parlendo {

// An update offer the test sets; counts the checks asked for.
class FakeUpdateOffer final : public UpdateOffer {
    Q_OBJECT
public:
    bool updateAvailable() const override { return m_available; }
    UpdatePhase phase() const override { return m_phase; }
    double progress() const override { return m_progress; }
    QString latestVersion() const override { return m_version; }
    bool showUpdateSheet() const override { return m_sheet; }
    void setShowUpdateSheet(bool show) override
    {
        // Setting the same value sends no signal, which also ends any loop between a two-way
        // binding and this setter.
        if (show == m_sheet)
            return;
        m_sheet = show;
        emit showUpdateSheetChanged();
    }
    void checkForUpdates() override
    {
        ++checks;
        if (onCheck)
            onCheck();
    }

    void offer(const QString &version, UpdatePhase phase = UpdatePhase::idle, double progress = 0)
    {
        // An empty version withdraws the offer.
        m_available = !version.isEmpty();
        m_version = version;
        m_phase = phase;
        m_progress = progress;
        // Sent after all four fields are set, so listeners never see a half-changed offer.
        emit offerChanged();
    }

    int checks = 0;
    std::function<void()> onCheck;

private:
    bool m_available = false;
    UpdatePhase m_phase = UpdatePhase::idle;
    double m_progress = 0;
    QString m_version;
    bool m_sheet = false;
};

}  // namespace parlendo
