// Stand-in for the system's copying tool: ditto [--noqtn] SRC DST.
// A folder's contents are copied into DST (made when missing, merged when
// present); a file is copied to DST. Modes and times are kept, symbolic links
// stay links, and owners are kept when running as root. No quarantine
// attributes exist here, so --noqtn has nothing to leave out.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries the failing path and its errno up to main, which prints them and returns 1. What was
// copied before the failure stays in place.
struct Failure {
    std::string path;
    int error;
};

// errno is read here, so the tested call must be the last one that could have set it.
void check(bool ok, const std::string& path)
{
    if (!ok)
        throw Failure{path, errno};
}

// Owner before mode: changing the owner may clear set-id bits.
void keepOwner(const std::string& target, const struct stat& source)
{
    // Giving a file to another owner needs privilege, so other users simply own their copies.
    // lchown changes a link itself, not what it points to.
    if (::geteuid() == 0)
        check(::lchown(target.c_str(), source.st_uid, source.st_gid) == 0, target);
}

// utimensat follows links by default; the flag puts the times on the link itself.
void keepTimes(const std::string& target, const struct stat& source, bool isLink)
{
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    check(::utimensat(AT_FDCWD, target.c_str(), times, isLink ? AT_SYMLINK_NOFOLLOW : 0) == 0, target);
}

void keepAttributes(const std::string& target, const struct stat& source)
{
    keepOwner(target, source);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755
    // becomes 0755. chmod follows links, so this function is not used for them.
    check(::chmod(target.c_str(), source.st_mode & 07777) == 0, target);
    keepTimes(target, source, false);
}

void copyFile(const std::string& from, const std::string& to, const struct stat& info)
{
    // With O_NOFOLLOW the open fails if a link has taken the file's place since copy() examined
    // it.
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    check(in >= 0, from);
    // An existing target is replaced, never written through a link at its place.
    ::unlink(to.c_str());
    // The result of unlink can be ignored because O_EXCL refuses a target that is still there.
    // Mode 0600 keeps the data private until keepAttributes sets the final mode.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        ::close(in);
        throw Failure{to, error};
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(in);
            ::close(out);
            throw Failure{from, error};
        }
        if (n == 0)
            break;
        // write may take less than it was offered: if 40000 of 65536 bytes go out, the next round
        // offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                int error = errno;
                ::close(in);
                ::close(out);
                throw Failure{to, error};
            }
            done += w;
        }
    }
    ::close(in);
    // close can report a write error that was delayed until now. The attributes follow it, so no
    // later write disturbs the times.
    check(::close(out) == 0, to);
    keepAttributes(to, info);
}

void copy(const std::string& from, const std::string& to);

void copyFolder(const std::string& from, const std::string& to, const struct stat& info)
{
    struct stat existing { };
    // lstat does not follow links, so a link to a folder at the target is refused with EEXIST
    // instead of being merged into.
    if (::lstat(to.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode))
            throw Failure{to, EEXIST};
    } else {
        check(errno == ENOENT, to);
        // Mode 0700 lets the folder be filled even when the source folder is read-only.
        check(::mkdir(to.c_str(), 0700) == 0, to);
    }
    DIR* listing = ::opendir(from.c_str());
    check(listing != nullptr, from);
    // The names are collected and the listing closed before descending, so deep trees do not hold
    // one open descriptor per level.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names)
        copy(from + "/" + name, to + "/" + name);
    // The folder's own attributes last: filling it changed its times.
    keepAttributes(to, info);
}

// Chooses by the type of the entry itself, links included, and recurses through copyFolder.
// Devices and sockets end the whole run with ENOTSUP.
void copy(const std::string& from, const std::string& to)
{
    struct stat info { };
    check(::lstat(from.c_str(), &info) == 0, from);
    if (S_ISDIR(info.st_mode)) {
        copyFolder(from, to, info);
    } else if (S_ISREG(info.st_mode)) {
        copyFile(from, to, info);
    } else if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(static_cast<size_t>(info.st_size) + 1);
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        check(n >= 0, from);
        ::unlink(to.c_str());
        // readlink adds no terminator, so n alone marks the end of the link's text.
        check(::symlink(std::string(target.data(), static_cast<size_t>(n)).c_str(), to.c_str()) == 0, to);
        // The mode is left out, since chmod would change the file the link points to.
        keepOwner(to, info);
        keepTimes(to, info, true);
    } else if (S_ISFIFO(info.st_mode)) {
        ::unlink(to.c_str());
        // The umask may remove bits from this mode; keepAttributes puts them back.
        check(::mkfifo(to.c_str(), info.st_mode & 07777) == 0, to);
        keepAttributes(to, info);
    } else {
        throw Failure{from, ENOTSUP};
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--noqtn")
            continue;
        // Options are recognised after operands as well, so a path that begins with a hyphen has
        // to be given as ./-name.
        if (!argument.empty() && argument.front() == '-') {
            std::cerr << "ditto: unknown option " << argument << "\nusage: ditto [--noqtn] src dst\n";
            return 1;
        }
        operands.push_back(argument);
    }
    if (operands.size() != 2) {
        std::cerr << "usage: ditto [--noqtn] src dst\n";
        return 1;
    }
    try {
        copy(operands[0], operands[1]);
    } catch (const Failure& failure) {
        std::cerr << "ditto: " << failure.path << ": " << std::strerror(failure.error) << "\n";
        return 1;
    }
    return 0;
}
