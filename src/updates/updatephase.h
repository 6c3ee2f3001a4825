#pragma once

#include <QString>

namespace parlendo {

// Where download and install of an update stand (AppUpdateChecker::UpdatePhase; the dashboard
// keeps its own plain UpdatePhase of the offer). Two phases are equal when they are the same kind
// with equal payload.
struct AppUpdatePhase {
    enum class Kind { downloading, downloaded, failed, idle, installing };

    Kind kind = Kind::idle;
    double progress = 0;  // downloading: 0 to 1
    QString appPath;      // downloaded: the verified new tree
    QString message;      // failed: shown to the user as it is

    static AppUpdatePhase idle() { return {}; }
    static AppUpdatePhase installing() { return {Kind::installing, 0, {}, {}}; }
    static AppUpdatePhase downloading(double progress) { return {Kind::downloading, progress, {}, {}}; }
    static AppUpdatePhase downloaded(QString appPath) { return {Kind::downloaded, 0, std::move(appPath), {}}; }
    static AppUpdatePhase failed(QString message) { return {Kind::failed, 0, {}, std::move(message)}; }

    bool is(Kind k) const { return kind == k; }
    bool operator==(const AppUpdatePhase &other) const
    {
        if (kind != other.kind)
            return false;
        switch (kind) {
        case Kind::downloading:
            return progress == other.progress;
        case Kind::downloaded:
            return appPath == other.appPath;
        case Kind::failed:
            return message == other.message;
        case Kind::idle:
        case Kind::installing:
            return true;
        }
        return true;
    }
};

// "downloading", "downloaded", "failed", "idle", "installing": the phase's kind as QML sees it.
QString phaseName(AppUpdatePhase::Kind kind);

}  // namespace parlendo
