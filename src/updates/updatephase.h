#pragma once

#include <QString>

namespace parlendo {

// Where download and install of an update stand. Two phases are equal when they are the same kind
// with equal payload.
struct UpdatePhase {
    enum class Kind { downloading, downloaded, failed, idle, installing };

    Kind kind = Kind::idle;
    double progress = 0;  // downloading: 0 to 1
    QString appPath;      // downloaded: the verified new tree
    QString message;      // failed: shown to the user as it is

    static UpdatePhase idle() { return {}; }
    static UpdatePhase installing() { return {Kind::installing, 0, {}, {}}; }
    static UpdatePhase downloading(double progress) { return {Kind::downloading, progress, {}, {}}; }
    static UpdatePhase downloaded(QString appPath) { return {Kind::downloaded, 0, std::move(appPath), {}}; }
    static UpdatePhase failed(QString message) { return {Kind::failed, 0, {}, std::move(message)}; }

    bool is(Kind k) const { return kind == k; }
    bool operator==(const UpdatePhase &other) const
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
QString phaseName(UpdatePhase::Kind kind);

}  // namespace parlendo
