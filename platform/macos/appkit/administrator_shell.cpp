/*
 * Runs a shell command as the superuser, directly or through an elevating program, and reports how
 * it ended. Both routes share one helper that spawns a program, collects its two output streams
 * separately and waits for it. On the elevated route a small outer shell prints a marker byte
 * before handing over to the command, and that byte at the front of the output decides whether the
 * exit status belongs to the command or to the elevator.
 */
#include "administrator_shell.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace administrator_shell {

namespace {

// pkexec ends with this status when the user dismissed its prompt. The
// command itself may end with the same status, so a marker byte written before
// the command starts tells the two apart.
constexpr int dismissedStatus = 126;
constexpr char startedMarker = '\x01';

// The privileged command sees no variable of ours, as with pkexec.
const char* const commandEnvironment[] = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", nullptr};

// Owns one descriptor. Resetting twice is harmless because fd becomes -1, but a copy would close
// the same number again.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// launchError has a meaning only when launched is false; status and the two texts only when it is
// true.
struct Spawned {
    bool launched = false;
    int launchError = 0;
    int status = 0;
    std::string output, error;
};

// The first argument must be the program's path, since posix_spawn does not search PATH.
Spawned spawnAndWait(const std::vector<std::string>& arguments)
{
    Spawned result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.launchError = errno;
        return result;
    }
    // Wrapped before the second pipe is made, so a failure there still closes these two.
    Descriptor outRead{outPipe[0]}, outWrite{outPipe[1]};
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.launchError = errno;
        return result;
    }
    Descriptor errRead{errPipe[0]}, errWrite{errPipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads its input meets end of file at once instead of waiting on ours.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    int launched = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                                 const_cast<char* const*>(commandEnvironment));
    posix_spawn_file_actions_destroy(&actions);
    if (launched != 0) {
        result.launchError = launched;
        return result;
    }
    result.launched = true;
    // While we hold a write end open, the matching read end never reports end of file and the loop
    // below would not finish.
    outWrite.reset();
    errWrite.reset();

    // Both streams drained together, so neither can fill up and stall the command.
    Descriptor* reads[] = {&outRead, &errRead};
    std::string* sinks[] = {&result.output, &result.error};
    char buffer[65536];
    while (outRead.fd >= 0 || errRead.fd >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        // Closed streams are left out of fds, so its positions shift; which leads back to the
        // stream. With only standard error left, fds[0] belongs to stream 1.
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (reads[i]->fd >= 0) {
                fds[count] = {reads[i]->fd, POLLIN, 0};
                which[count++] = i;
            }
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0)
                continue;
            // A hang-up without data also gets here; the read then returns 0 and the stream is
            // closed, which ends the loop once both are.
            ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0)
                sinks[which[k]]->append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                reads[which[k]]->reset();
        }
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A command killed by signal 9 is reported as 137, the shell's convention.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

Outcome run(const std::string& command) { return run(command, ::geteuid() == 0, pkexec); }

Outcome run(const std::string& command, bool alreadyRoot, const std::string& elevator)
{
    Outcome outcome;
    if (alreadyRoot) {
        // No prompt can be dismissed here, so no marker is needed and the output is taken as it
        // stands.
        Spawned spawned = spawnAndWait({"/bin/sh", "-c", command});
        if (!spawned.launched) {
            outcome.kind = Outcome::Kind::refused;
            outcome.error = std::strerror(spawned.launchError);
            return outcome;
        }
        outcome.status = spawned.status;
        outcome.output = std::move(spawned.output);
        outcome.error = std::move(spawned.error);
        return outcome;
    }

    // The command travels as $1, with "sh" filling $0, so it needs no further quoting. The exec
    // keeps the same process, which makes the status seen here the command's own.
    Spawned spawned = spawnAndWait(
        {elevator, "/bin/sh", "-c", "printf '\\001' && exec /bin/sh -c \"$1\"", "sh", command});
    if (!spawned.launched) {
        outcome.kind = Outcome::Kind::refused;
        outcome.error = elevator + ": " + std::strerror(spawned.launchError);
        return outcome;
    }
    // The marker proves that authorisation succeeded, so even status 126 counts as finished. It is
    // cut off before the output is passed on.
    if (!spawned.output.empty() && spawned.output.front() == startedMarker) {
        outcome.status = spawned.status;
        outcome.output = spawned.output.substr(1);
        outcome.error = std::move(spawned.error);
        return outcome;
    }
    outcome.kind = spawned.status == dismissedStatus ? Outcome::Kind::dismissed : Outcome::Kind::refused;
    outcome.status = spawned.status;
    outcome.error = std::move(spawned.error);
    return outcome;
}

} // namespace administrator_shell
