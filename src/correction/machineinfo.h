#pragma once

#include <QString>

namespace parlendo {

// What the machine is, for runtimes that run only on some hardware.
class MachineInfo {
public:
    virtual ~MachineInfo() = default;
    // The hardware name: the machine field of uname ("x86_64", "aarch64", "arm64").
    virtual QString hardwareName() const = 0;
};

class UnameMachineInfo final : public MachineInfo {
public:
    QString hardwareName() const override;
};

}  // namespace parlendo
