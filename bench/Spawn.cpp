/*
 * Starts child processes with posix_spawn, using file actions to redirect their descriptors and a
 * hand-built environment and argument list. spawnOffscreen() returns the pid with the read end of
 * a pipe, which the caller passes to readUntil() and closes itself; spawnQuiet() returns a pid
 * alone.
 */
#include "bench/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

#include "bench/EdgeLog.h"

extern char** environ;

namespace vadazu::bench {

Child spawnOffscreen(const std::string& program, const std::vector<std::string>& args,
                     const std::string& errFile, const std::vector<std::string>& extraEnv) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other children, which would otherwise hold the
    // pipe open. The dup2 copy on standard output does not carry the flag, so the child keeps that
    // one.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env;
    // Compares names up to and including the equals sign, so PATH=/bin is replaced by another
    // PATH= entry but not by PATHX=1.
    const auto replaced = [&](const char* entry) {
        const char* eq = std::strchr(entry, '=');
        const std::size_t n = eq ? static_cast<std::size_t>(eq - entry) + 1 : std::strlen(entry);
        if (std::strncmp(entry, "QT_QPA_PLATFORM=", n) == 0)
            return true;
        for (const std::string& e : extraEnv) {
            if (e.compare(0, n, entry, n) == 0)
                return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (!replaced(*e))
            env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These pointers lead into the strings of env, so env must be complete by now and outlive the
    // spawn; the list ends with a null pointer.
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Child c;
    if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or reading would never meet the end of the output after
    // the child exits.
    close(fds[1]);
    if (c.pid < 0) {
        close(fds[0]);
        return c;
    }
    c.out = fds[0];
    return c;
}

// Needs at least one argument, a path, since posix_spawn does not search PATH. Duplicate names
// stay in the environment here, and standard input is inherited.
pid_t spawnQuiet(std::vector<std::string> args, const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : all)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool readUntil(int fd, const char* line, int timeoutMs, std::string& seen) {
    const std::int64_t end = monotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    char buf[4096];
    for (;;) {
        // The search covers all text gathered so far, so a line split over two reads is found, and
        // one already in seen returns at once.
        if (seen.find(line) != std::string::npos)
            return true;
        const std::int64_t left = (end - monotonicNs()) / 1'000'000;
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupting signal goes back to the deadline check, so waiting never
        // restarts from the full time.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return seen.find(line) != std::string::npos;
        seen.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace vadazu::bench
