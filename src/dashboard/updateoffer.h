#pragma once

#include <QObject>
#include <QString>

namespace parlendo {

// Where an offered update stands.
enum class UpdatePhase { downloading, downloaded, failed, idle, installing };

// What the dashboard's update button and sheet read of the update checker: whether a newer release
// is offered, the state of its download, and the sheet flag, which the page writes back when the
// sheet closes. The defaults offer nothing; a checker that offers releases overrides them all and
// emits offerChanged after any change of the first four. GUI thread only.
class UpdateOffer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool updateAvailable() const { return false; }
    virtual UpdatePhase phase() const { return UpdatePhase::idle; }
    // The downloaded fraction while downloading.
    virtual double progress() const { return 0; }
    virtual QString latestVersion() const { return {}; }
    virtual bool showUpdateSheet() const { return false; }
    // Notifies only when the value changes.
    virtual void setShowUpdateSheet(bool /*show*/) {}
    // Starts a check unless one runs already.
    virtual void checkForUpdates() {}

signals:
    void offerChanged();
    void showUpdateSheetChanged();
};

// The button's percentage: ⌊progress × 100⌋ within 0…100; a progress that is not a number gives 0.
int updatePercent(double progress);

}  // namespace parlendo
