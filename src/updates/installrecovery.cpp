#include "updates/selfinstall.h"
#include "updates/updatetree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parlendo::InstallRecovery {

namespace {

namespace fs = std::filesystem;

struct Journal {
    std::string prefix, source, log;
    int watchSeconds = 0;
    std::string newTree, scriptPid, scriptStart;
};

std::optional<Journal> parseJournal(const std::string &text)
{
    std::vector<std::string> fields;
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(text.substr(at, end - at));
    if (fields.size() != 7)
        return std::nullopt;  // still being written, or cut short while it was
    Journal journal{fields[0], fields[1], fields[2], 0, fields[4], fields[5], fields[6]};
    try {
        journal.watchSeconds = std::stoi(fields[3]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return journal;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

std::optional<Journal> readJournal(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? parseJournal(text.str()) : std::nullopt;
}

// The start time of a live (not zombie) process; empty when there is none.
std::string startTimeOf(const std::string &pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(") ");
    if (name == std::string::npos)
        return {};
    std::istringstream fields(line.substr(name + 2));
    std::vector<std::string> after;
    for (std::string field; fields >> field;)
        after.push_back(field);
    // Field 3 (the state) comes first here, field 22 (the start time) 20th.
    return after.size() > 19 && after[0] != "Z" && after[0] != "X" ? after[19] : std::string();
}

bool scriptRuns(const Journal &journal)
{
    return !journal.scriptPid.empty() && startTimeOf(journal.scriptPid) == journal.scriptStart;
}

std::string folderId(const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

void log(const Journal &journal, const std::string &line)
{
    char clock[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::ofstream(journal.log, std::ios::app) << clock << ' ' << line << '\n';
}

// The journal goes first: a removal cut short leaves a folder nothing will act on.
void removeFolder(const fs::path &folder)
{
    std::error_code ignored;
    fs::remove(folder / SelfInstall::kJournalName, ignored);
    fs::remove_all(folder, ignored);
}

// Whether the child ended within `seconds` with a non-zero status or a signal; its status then.
std::optional<int> failureWithin(pid_t child, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 0 ? std::nullopt : std::optional<int>(WEXITSTATUS(status));
            return 128 + WTERMSIG(status);
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The new tree stands at the install path and nobody watches it: watch it as the script would.
std::optional<int> watchNewTree(const Journal &journal, const fs::path &unpack, int lock, char **argv)
{
    log(journal, "更新被中断，接手观察新版本");
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(lock);
        return std::nullopt;
    }
    const std::optional<int> failure = failureWithin(child, journal.watchSeconds);
    if (!failure) {
        log(journal, "新版本运行正常");
        removeFolder(unpack);
        return 0;
    }
    log(journal, "新版本异常退出 (状态 " + std::to_string(*failure) + ")，回滚");
    if (!ExchangeMode::exchangePaths(QString::fromStdString(journal.source), QString::fromStdString(journal.prefix))) {
        log(journal, "恢复失败");
        return 1;
    }
    log(journal, "已恢复旧版本");
    removeFolder(unpack);
    const std::string binary = journal.prefix + "/bin/parlendoai";
    ::execv(binary.c_str(), argv);
    log(journal, "启动失败: " + binary);
    return 1;
}

// Finishes the install the journal in `unpack` records, when its script is gone; nothing to go on.
std::optional<int> finish(const fs::path &unpack, const fs::path &prefix, char **argv)
{
    const std::string journalPath = (unpack / SelfInstall::kJournalName).string();
    const int lock = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return std::nullopt;
    // Another app started at the same moment may be finishing it.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return std::nullopt;
    }
    // The script writes its journal whole, before the swap: one it did not finish writing means
    // nothing was swapped.
    const std::optional<Journal> journal = parseJournal(readAll(lock));
    std::error_code error;
    if (journal && (fs::canonical(journal->prefix, error) != prefix || scriptRuns(*journal))) {
        ::close(lock);
        return std::nullopt;
    }
    if (!journal) {
        removeFolder(unpack);
        ::close(lock);
        return std::nullopt;
    }
    if (folderId(journal->prefix) != journal->newTree) {
        log(*journal, "更新被中断，保留旧版本");
        removeFolder(unpack);
        ::close(lock);
        return std::nullopt;
    }
    const std::optional<int> status = watchNewTree(*journal, unpack, lock, argv);
    if (status)
        ::close(lock);  // the child closed its copy and goes on as the app
    return status;
}

}  // namespace

std::optional<int> run(int, char **argv)
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const fs::path prefix = fs::canonical(executable.parent_path().parent_path(), error);
    if (error || !prefix.has_parent_path())
        return std::nullopt;
    fs::directory_iterator entries(prefix.parent_path(), error);
    if (error)
        return std::nullopt;
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(UpdateTree::kUnpackPrefix, 0) != 0 || entry.is_symlink(error) || !entry.is_directory(error))
            continue;
        if (std::optional<int> status = finish(entry.path(), prefix, argv))
            return status;
    }
    return std::nullopt;
}

bool isUnderWay(const QString &unpackFolder)
{
    const std::optional<Journal> journal =
        readJournal((fs::path(unpackFolder.toStdString()) / SelfInstall::kJournalName).string());
    return journal && scriptRuns(*journal);
}

}  // namespace parlendo::InstallRecovery
