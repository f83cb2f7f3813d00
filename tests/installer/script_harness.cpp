#include "script_harness.h"

#include "embedded_helper.h"
#include "fixture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace script_harness {

namespace {

// A failing statfs, as for a missing folder, counts as not being tmpfs.
bool isTmpfs(const char* path)
{
    struct statfs info { };
    return ::statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// Uses lstat, so a link would give its own mode and not its target's. The mask drops the file type
// but keeps the setuid, setgid and sticky bits: st_mode 0100755 becomes "0755".
std::string modeText(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

} // namespace

bool insideSandbox() { return isTmpfs("/Library") && isTmpfs("/tmp"); }

fs::path packagedPayload() { return fs::path(VL_TEST_BUILT_APP) / "Contents/Resources/Payload"; }

Child::Child(const std::vector<std::string>& arguments, Output output)
{
    // Close-on-exec keeps the original descriptors out of the child and of processes spawned
    // elsewhere. The copies made by dup2 below lack the flag, so the child keeps just its standard
    // output and error.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    outFd = out[0];
    errFd = err[0];
    // The reading ends are closed before the spawn, so even the child's first write finds no
    // reader. The -1 makes wait skip its reading loop and the destructor skip the close.
    if (output == Output::readersGone) {
        ::close(outFd);
        ::close(errFd);
        outFd = errFd = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The pointers borrow the strings in arguments, which outlive the spawn call. The list has to
    // end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The signal tests need the script to be able to trap them, and a write
    // into a pipe nobody reads to raise SIGPIPE, whatever the test runner
    // ignored or blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The set is used twice: empty, it becomes the signal mask, so nothing is blocked; filled, it
    // names the signals put back to their default action. A POSIX shell cannot trap a signal that
    // was ignored when it started.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        sigaddset(&signals, number);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number and does not report it through errno. The parent's
    // writing ends are closed right after it, because wait would see no end of the streams while
    // the parent itself still held them.
    int launched = ::posix_spawn(&process, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // A constructor that throws gets no destructor call, so the reading ends are closed here.
    if (launched != 0) {
        if (outFd >= 0)
            ::close(outFd);
        if (errFd >= 0)
            ::close(errFd);
        outFd = errFd = -1;
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(launched));
    }
}

Child::~Child()
{
    // Covers a Child whose wait was not called or did not finish. Once reaped, the pid may belong
    // to another process and must not be signalled.
    if (!reaped && process > 0) {
        ::kill(process, SIGKILL);
        ::waitpid(process, nullptr, 0);
    }
    if (outFd >= 0)
        ::close(outFd);
    if (errFd >= 0)
        ::close(errFd);
}

Outcome Child::wait()
{
    Outcome outcome;
    // The two streams are polled in turn, up to 10 ms each. Reading one to its end first could
    // deadlock: the child would block on a full pipe for the other and not close the first.
    int* fds[] = {&outFd, &errFd};
    std::string* sinks[] = {&outcome.out, &outcome.err};
    char buffer[65536];
    while (outFd >= 0 || errFd >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0)
                continue;
            pollfd p{*fds[i], POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            // A closed writing end also wakes poll, and read then returns 0, which closes this
            // side. An interrupted read is tried again on the next round.
            ssize_t n = ::read(*fds[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(*fds[i]);
                *fds[i] = -1;
            }
        }
    }
    int status = 0;
    while (::waitpid(process, &status, 0) < 0 && errno == EINTR) { }
    reaped = true;
    // Exit code 7 gives status 7 and signal 0; a death by SIGKILL gives signal 9 and leaves status
    // at -1.
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else
        outcome.signal = WTERMSIG(status);
    return outcome;
}

std::vector<std::string> scriptCommand(const std::vector<std::string>& arguments)
{
    // With sh -c, the word after the script text becomes $0, so the caller's arguments start at
    // $1.
    std::vector<std::string> command = {"/bin/sh", "-c", std::string(EmbeddedHelper::script), "vl-plugins"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

Outcome runScript(const std::vector<std::string>& arguments) { return Child(scriptCommand(arguments)).wait(); }

Outcome runScript(const fs::path& payload) { return runScript(scriptArguments(payload)); }

Outcome runScriptWithoutReaders(const std::vector<std::string>& arguments)
{
    return Child(scriptCommand(arguments), Child::Output::readersGone).wait();
}

std::vector<std::string> sealDigests(const fs::path& payload)
{
    std::vector<std::string> digests;
    for (const std::string& name : bundles)
        digests.push_back(
            fixture::digestOf(fixture::readFile(payload / name / "Contents/_CodeSignature/CodeResources")));
    return digests;
}

std::vector<std::string> scriptArguments(const fs::path& payload)
{
    // The digests come from the packaged payload even if payload is another folder, so a spoiled
    // copy is run against the digests of the unspoiled bundles. Six bundles make seven arguments,
    // the folder first.
    std::vector<std::string> arguments = sealDigests(packagedPayload());
    arguments.insert(arguments.begin(), payload.string());
    return arguments;
}

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    // symlink_status does not follow links, so a dangling link at root is recorded as a link and
    // not as absent.
    if (!fs::exists(fs::symlink_status(root)))
        return {{"", "absent"}};
    entries[""] = (fs::is_symlink(fs::symlink_status(root)) ? "l " + fs::read_symlink(root).string()
                                                            : "d " + modeText(root));
    if (fs::is_symlink(fs::symlink_status(root)))
        return entries;
    // The iterator lists links to folders but does not enter them. Times and owners are left out,
    // so a fresh copy with the same modes and contents compares equal to its source.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries[relative] = "l " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            entries[relative] = "d " + modeText(entry.path());
        else if (fs::is_regular_file(status))
            entries[relative] = "f " + modeText(entry.path()) + " " +
                fixture::digestOf(fixture::readFile(entry.path()));
        else
            entries[relative] = "other";
    }
    return entries;
}

std::vector<fs::path> backupFolders()
{
    std::vector<fs::path> folders;
    if (!fs::exists(backupBase))
        return folders;
    // Whatever is neither the lock nor a stage counts as a backup. The result is sorted because
    // directory order is unspecified.
    for (const fs::directory_entry& entry : fs::directory_iterator(backupBase))
        if (entry.path() != lockFolder && !entry.path().filename().string().starts_with(".vl-plugins-stage."))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<fs::path> stageFolders()
{
    std::vector<fs::path> folders;
    if (!fs::exists(backupBase))
        return folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(backupBase))
        if (entry.path().filename().string().starts_with(".vl-plugins-stage."))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

PayloadCopy::PayloadCopy()
{
    // mkdtemp writes the chosen name into this array, so it must be writable. The payload goes one
    // level below, which makes parent_path() the folder to delete later.
    char name[] = "/tmp/vl-payload.XXXXXX";
    if (!::mkdtemp(name))
        throw std::runtime_error("cannot make a payload folder");
    folder = fs::path(name) / "Payload";
    fs::copy(packagedPayload(), folder, fs::copy_options::recursive);
}

PayloadCopy::~PayloadCopy()
{
    // Mounts go first, since a mount point cannot be removed while something is mounted on it.
    // Errors of the removal are swallowed because a destructor must not throw.
    unmountBelow(folder.parent_path());
    std::error_code ignored;
    fs::remove_all(folder.parent_path(), ignored);
}

void pin(const fs::path& folder)
{
    fs::create_directories(folder);
    if (::mount("vl-pin", folder.c_str(), "tmpfs", 0, "mode=0755") != 0)
        throw std::runtime_error("cannot mount at " + folder.string() + ": " + std::strerror(errno));
    // Written after the mount, so the file lies in the new file system and not hidden beneath it.
    fixture::writeFile(folder / "pinned.txt", "pinned\n");
}

void unmountBelow(const fs::path& folder)
{
    // Mount points in /proc/self/mountinfo write blanks and the like as \ooo.
    auto unescaped = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // A backslash is decoded only when three more characters follow: \040 is octal for 32,
            // a blank.
            if (text[i] == '\\' && i + 3 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    // The whole table is read before the first unmount, as unmounting changes it.
    const std::string prefix = folder.string();
    std::vector<std::string> points;
    std::string text = fixture::readFile("/proc/self/mountinfo");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The mount point is the fifth field, between the fourth and fifth blanks: in "36 35 0:30
        // / /tmp/a rw" it is /tmp/a. Unescaping has to wait until after this split, or a blank
        // inside a path would shift the fields.
        size_t first = line.find(' '), second = line.find(' ', first + 1), third = line.find(' ', second + 1);
        size_t fourth = line.find(' ', third + 1), fifth = line.find(' ', fourth + 1);
        if (fifth == std::string::npos)
            continue;
        std::string point = unescaped(line.substr(fourth + 1, fifth - fourth - 1));
        // The added slash keeps /tmp/ab out when the folder is /tmp/a. A point with stacked mounts
        // is listed once per mount and so detached as often.
        if (point == prefix || point.rfind(prefix + "/", 0) == 0)
            points.push_back(point);
    }
    // Deepest first, so that no mount hides another.
    std::sort(points.begin(), points.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& point : points)
        ::umount2(point.c_str(), MNT_DETACH);
}

void installOldBundle(const std::string& name)
{
    fs::create_directories(systemFolder);
    // Without an overwrite option the copy throws if the bundle's files are already there, so call
    // this once per name on a clean folder.
    fs::copy(packagedPayload() / name, systemFolder / name, fs::copy_options::recursive);
    fixture::writeFile(systemFolder / name / "Contents/Resources/previous-version.txt", "previous " + name + "\n");
}

FakeApplication::FakeApplication(const fs::path& folder, const std::string& app, const std::string& program,
                                 const std::string& identifier)
    : bundlePath(folder / app)
{
    fs::path executable = bundlePath / "Contents/MacOS" / program;
    fs::create_directories(executable.parent_path());
    // A real program is copied in, so the running process has its executable inside the bundle and
    // not just a matching argument.
    fs::copy_file("/bin/sleep", executable, fs::copy_options::overwrite_existing);
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (!identifier.empty())
        fixture::writeFile(bundlePath / "Contents/Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>CFBundleExecutable</key>\n\t<string>" +
                               program +
                               "</string>\n"
                               "\t<key>CFBundleIdentifier</key>\n\t<string>" +
                               identifier +
                               "</string>\n"
                               "</dict>\n</plist>\n");
    // The full path is passed as argv[0] so that it shows in the process's command line. The 300
    // seconds bound its life should the test die before stop.
    std::string path = executable.string();
    char seconds[] = "300";
    char* argv[] = {path.data(), seconds, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The copy was open for writing a moment ago; a process forked meanwhile by
    // another thread may hold it open until it execs, so a busy file is retried.
    int launched = ETXTBSY;
    // At most 100 attempts with 10 ms pauses, about a second in all; success or a different error
    // ends the loop at once.
    for (int attempt = 0; attempt < 100 && launched == ETXTBSY; ++attempt) {
        launched = ::posix_spawn(&process, path.c_str(), &actions, nullptr, argv, environ);
        if (launched == ETXTBSY)
            ::usleep(10000);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (launched != 0)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(launched));
}

FakeApplication::~FakeApplication() { stop(); }

void FakeApplication::stop()
{
    // Tests may call this before the destructor does. Resetting the pid makes the second call do
    // nothing, and the check matters because kill with -1 would signal all processes it may reach.
    if (process > 0) {
        ::kill(process, SIGKILL);
        ::waitpid(process, nullptr, 0);
        process = -1;
    }
}

FaultTools::FaultTools()
{
    if (!insideSandbox())
        throw std::runtime_error("fault tools are laid over /usr/bin only inside the sandbox");
    fs::create_directories(folder / "real");
    fs::copy_file(VL_TEST_FAULT_TOOL, folder / "fault-tool", fs::copy_options::overwrite_existing);
    fs::permissions(folder / "fault-tool",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
    for (const std::string& tool : tools) {
        fs::path system = fs::path("/usr/bin") / tool;
        fs::copy_file(system, real(tool), fs::copy_options::overwrite_existing);
        fs::permissions(real(tool), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        if (::mount((folder / "fault-tool").c_str(), system.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("cannot lay the fault tool over " + system.string() + ": " + std::strerror(errno));
    }
    plan({});
}

FaultTools::~FaultTools()
{
    for (const std::string& tool : tools)
        ::umount2((fs::path("/usr/bin") / tool).c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void FaultTools::plan(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    fixture::writeFile(folder / "plan", text);
    // Dropping the counts makes call numbers relative to this plan: "codesign 9 fail" means the
    // ninth codesign call from here on. Removing a file that does not exist is no error, so the
    // first plan works too.
    for (const std::string& tool : tools)
        fs::remove(folder / ("count-" + tool));
    fs::remove(folder / "calls");
}

std::vector<std::string> FaultTools::calls() const
{
    std::vector<std::string> lines;
    if (!fs::exists(folder / "calls"))
        return lines;
    std::string text = fixture::readFile(folder / "calls");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // If the last line has no newline, end is npos and the length reaches past the text, so
        // substr takes the rest.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

fs::path FaultTools::hook(const std::string& name, const std::string& body)
{
    // The prefix keeps hook names apart from the plan, count and call files in the same folder. A
    // new plan leaves hooks in place; they go with the folder.
    fs::path path = folder / ("hook-" + name);
    fixture::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace script_harness
