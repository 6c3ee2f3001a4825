// Stands in for the app in the install script's tests; it finishes an install cut short first, as
// the app does. Its behaviour comes from test-app.conf in
// the tree it runs from (one folder above bin/):
//   label=new          written with the process id to the record file when it starts
//   record=/path       the record file
//   exit=3             exit at once with this status (otherwise it runs until killed)
//   exchange=fail      refuse the exchange mode, as a filesystem without it would
#include "updates/selfinstall.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> readConf()
{
    std::map<std::string, std::string> conf;
    const std::filesystem::path tree = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::ifstream in(tree / "test-app.conf");
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            conf[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return conf;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::map<std::string, std::string> conf = readConf();
    if (argc > 1 && std::strcmp(argv[1], parlendo::ExchangeMode::kFlag) == 0 && conf.count("exchange")
        && conf.at("exchange") == "fail") {
        std::fprintf(stderr, "exchange refused\n");
        return 1;
    }
    if (std::optional<int> status = parlendo::ExchangeMode::run(argc, argv))
        return *status;
    if (std::optional<int> status = parlendo::InstallRecovery::run(argc, argv))
        return *status;
    if (conf.count("record")) {
        std::ofstream record(conf.at("record"), std::ios::app);
        record << (conf.count("label") ? conf.at("label") : "?") << ' ' << getpid() << '\n';
    }
    if (conf.count("exit"))
        return std::atoi(conf.at("exit").c_str());
    for (;;)
        pause();
}
