/*
 * Starts and stops helper services by running a shell script in a child process and waiting for
 * its exit code. Each service asked for is recorded before its script runs, and the destructor
 * stops the recorded ones in the same directory.
 */
#include "benchservices.h"

#include "serviceenvironment.h"

#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace parlendo::bench {

namespace {

// Runs services.sh to its end; no Qt event loop exists yet, so plainly fork and wait.
bool runServicesScript(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::string script = PARLENDO_SERVICES_SCRIPT;
    argv.push_back(script.data());
    // execv wants writable char pointers, so they point into these copies, which must not change
    // or move before the call.
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv.front(), argv.data());
        // Reached only when execv fails; _exit leaves the parent's exit handlers unrun in the
        // child.
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

BenchServices::BenchServices(std::string dir) : m_dir(std::move(dir)) {}

BenchServices::~BenchServices()
{
    // Last started goes first, so a service is stopped before those it was started after.
    for (auto service = m_started.rbegin(); service != m_started.rend(); ++service)
        runServicesScript({"stop", *service, m_dir});
}

bool BenchServices::start(const std::string &service, const std::vector<std::string> &options)
{
    std::vector<std::string> arguments{"start", service, m_dir};
    arguments.insert(arguments.end(), options.begin(), options.end());
    m_started.push_back(service);  // a failed start may have left parts running
    return runServicesScript(arguments)
           && test::loadServiceEnvironment(QString::fromStdString(m_dir), QString::fromStdString(service));
}

}  // namespace parlendo::bench
