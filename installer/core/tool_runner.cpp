/*
 * Runs a command-line tool to completion and returns what it printed, standard output and standard
 * error merged in one text. The order is fixed: make a pipe, spawn the tool on its write end,
 * close our copy of that end, read to end of file, then reap the child. A launch problem is thrown
 * as std::system_error, a tool that ran but failed as InstallerFailure carrying its text. The
 * signature check relies on that throw and ignores the text.
 */
#include "installer_core.h"
#include "unicode_text.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace {

std::system_error systemError(int code) { return std::system_error(code, std::generic_category()); }

struct Pipe {
    int read = -1, write = -1;
    ~Pipe()
    {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
};

} // namespace

std::string InstallerCore::run(const std::string& tool, const std::vector<std::string>& arguments)
{
    Pipe pipe;
    int ends[2];
    // Close-on-exec keeps children spawned by other threads from holding the
    // write end open, which would stop our read from ever seeing its end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw systemError(errno);
    pipe.read = ends[0];
    pipe.write = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 lose close-on-exec, so the tool keeps these two while the
    // original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, pipe.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe.write, STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    int launched = ::posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (launched != 0)
        throw systemError(launched);
    ::close(pipe.write);
    // Marks the end as closed, or ~Pipe would close a number that another thread may have been
    // given since.
    pipe.write = -1;

    // Drain before waiting: a child writing more than the pipe holds would
    // otherwise block forever.
    std::string output;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw systemError(errno);
    }

    // Output that is not UTF-8 is dropped whole, so a failure then carries an empty message;
    // trimmed relies on valid input.
    if (!unicode_text::isValidUtf8(output))
        output.clear();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw InstallerFailure(unicode_text::trimmed(output));
    return output;
}

void InstallerCore::verifySignature(const std::filesystem::path& url)
{
    run("/usr/bin/codesign", {"--verify", "--strict", "-R=" + std::string(requirement), url.string()});
}
