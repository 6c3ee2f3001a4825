#pragma once

#include <string>
#include <vector>

namespace parlendo::bench {

// The services a bench of the real app needs, started with tests/support/services.sh in a folder
// of the bench's own and taken into this process's environment; stopped, last first, when
// dropped. Call before the application object exists (DISPLAY and the buses come from here). A run
// cut short leaves them running: the next start in the same folder stops them first.
class BenchServices {
public:
    explicit BenchServices(std::string dir);
    ~BenchServices();
    BenchServices(const BenchServices &) = delete;
    BenchServices &operator=(const BenchServices &) = delete;

    // services.sh start <service> <dir> <options…>; false (the script said why) when it failed.
    bool start(const std::string &service, const std::vector<std::string> &options = {});

private:
    std::string m_dir;
    std::vector<std::string> m_started;
};

}  // namespace parlendo::bench
