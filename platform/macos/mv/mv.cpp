// Stand-in for the target system's mv, with the options the install script
// uses: mv [-f | -i | -n] [-hv] source target, mv [-f | -i | -n] [-v]
// source ... directory.
// A target that is a folder (or, without -h, a symbolic link to one) takes
// the source inside it; with -h a symbolic link at the target is never
// followed: the source is renamed onto it, which fails for a folder. The move is a rename; across volumes the source is
// copied with cp -PRp and then removed with rm -rf, as the target system does.
// Neither -i nor -n prompts here: -n keeps an existing target, -i acts as -f.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool verbose = false;
bool keepExisting = false;

int usage()
{
    std::fprintf(stderr,
                 "usage: mv [-f | -i | -n] [-hv] source target\n"
                 "       mv [-f | -i | -n] [-v] source ... directory\n");
    return 64;
}

int runTool(const char* tool, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::execv(tool, argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another volume: a copy of the whole, then the source removed; a copy that
// fails leaves the source as it was.
int copyAcross(const std::string& from, const std::string& to)
{
    struct stat info { };
    if (::lstat(to.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::rmdir(to.c_str()) != 0) {
        std::fprintf(stderr, "mv: %s: %s\n", to.c_str(), std::strerror(errno));
        return 1;
    }
    int status = runTool("/bin/cp", {"-PRp", "--", from, to});
    if (status != 0) {
        std::fprintf(stderr, "mv: /bin/cp: terminated with %d (non-zero) status\n", status);
        return 1;
    }
    status = runTool("/bin/rm", {"-rf", "--", from});
    if (status != 0) {
        std::fprintf(stderr, "mv: /bin/rm: terminated with %d (non-zero) status\n", status);
        return 1;
    }
    return 0;
}

int move(const std::string& from, const std::string& to)
{
    struct stat info { };
    if (keepExisting && ::lstat(to.c_str(), &info) == 0)
        return 0;
    if (::rename(from.c_str(), to.c_str()) == 0) {
        if (verbose)
            std::printf("%s -> %s\n", from.c_str(), to.c_str());
        return 0;
    }
    if (errno == EXDEV)
        return copyAcross(from, to);
    std::fprintf(stderr, "mv: rename %s to %s: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
    return 1;
}

std::string inside(const std::string& folder, std::string source)
{
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    const size_t slash = source.rfind('/');
    return folder + "/" + (slash == std::string::npos ? source : source.substr(slash + 1));
}

} // namespace

int main(int argc, char** argv)
{
    bool noFollow = false;
    int option;
    while ((option = ::getopt(argc, argv, "+fhinv")) != -1) {
        switch (option) {
        case 'f':
        case 'i':
            keepExisting = false;
            break;
        case 'n':
            keepExisting = true;
            break;
        case 'h':
            noFollow = true;
            break;
        case 'v':
            verbose = true;
            break;
        default:
            return usage();
        }
    }
    std::vector<std::string> operands(argv + optind, argv + argc);
    if (operands.size() < 2)
        return usage();
    const std::string& target = operands.back();
    struct stat info { };
    if (::stat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (operands.size() > 2)
            return usage();
        return move(operands[0], target);
    }
    if (noFollow) {
        if (operands.size() > 2)
            return usage();
        if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return move(operands[0], target);
    }
    int status = 0;
    for (size_t i = 0; i + 1 < operands.size(); ++i)
        status |= move(operands[i], inside(target, operands[i]));
    return status;
}
