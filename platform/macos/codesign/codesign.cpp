// Stand-in for the system's code-signing tool:
//   codesign --verify [--strict] -R=<requirement> <path>...
//   codesign --sign <identity.pem> [--force] <path>...
// A bundle folder keeps its signature in Contents/_CodeSignature/CodeResources;
// a single file (a disk image) carries it appended after its own bytes.
#include "cms_signature.h"
#include "code_seal.h"
#include "requirement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VL_CODESIGN_ANCHOR
#error "VL_CODESIGN_ANCHOR must name the trust anchor file"
#endif

namespace fs = std::filesystem;
using namespace codesign;

namespace {

// Exit statuses. 1 also covers failures while signing or loading an identity, 2 also a requirement
// that cannot be parsed, and 3 only a requirement the signer does not meet.
constexpr int verificationFailed = 1;
constexpr int usageError = 2;
constexpr int requirementFailed = 3;

// Appended signature: [file bytes][signature][8-byte little-endian length][magic].
constexpr std::string_view trailerMagic = "VLCSIG01";
// 8 length bytes and 8 magic characters make 16.
constexpr size_t trailerSize = 8 + trailerMagic.size();

// Thrown to end work on one path. It does not derive from std::exception, so main needs a handler
// of its own for it, where the status is read.
struct Failure {
    int status;
    std::string report;
};

std::string readFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure{verificationFailed, path.string() + ": " + std::strerror(errno)};
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    // An interrupted read leaves n negative and is tried again; the loop ends at end of file or on
    // a real error.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buffer, static_cast<size_t>(n));
    // Taken before close, which may change errno.
    int error = n < 0 ? errno : 0;
    ::close(fd);
    if (error)
        throw Failure{verificationFailed, path.string() + ": " + std::strerror(error)};
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    // Existing content is dropped at once, so callers must have all bytes ready. The mode 0644
    // applies only when the file is created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Failure{verificationFailed, path.string() + ": " + std::strerror(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked for, so each round continues at done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw Failure{verificationFailed, path.string() + ": " + std::strerror(error)};
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0)
        throw Failure{verificationFailed, path.string() + ": " + std::strerror(errno)};
}

enum class Kind { bundle, file };

Kind kindOf(const fs::path& path)
{
    struct stat info { };
    // lstat looks at a link itself, not at its target, so a symbolic link is neither a folder nor
    // a regular file and ends in the error below.
    if (::lstat(path.c_str(), &info) != 0)
        throw Failure{verificationFailed, path.string() + ": " + std::strerror(errno)};
    if (S_ISDIR(info.st_mode))
        return Kind::bundle;
    if (S_ISREG(info.st_mode))
        return Kind::file;
    throw Failure{verificationFailed, path.string() + ": code object is not a bundle folder or a regular file"};
}

// The signature appended to a single file, if any; unsigned gives nothing.
std::optional<std::pair<std::string, std::string>> splitSignedFile(const std::string& bytes)
{
    // The size is tested first, since the subtractions here and below would wrap on a file shorter
    // than the trailer.
    if (bytes.size() < trailerSize ||
        bytes.compare(bytes.size() - trailerMagic.size(), trailerMagic.size(), trailerMagic) != 0)
        return std::nullopt;
    uint64_t length = 0;
    // Starts at the highest byte, which is stored last. Stored bytes 2C 01 followed by six zeros
    // give 1 at i = 1, then 256 + 44 = 300 at i = 0.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(bytes[bytes.size() - trailerSize + i]);
    // A length larger than what stands before the trailer would wrap signatureStart; such a file
    // counts as unsigned.
    if (length > bytes.size() - trailerSize)
        return std::nullopt;
    // With 1000 bytes and a length of 300 the signature starts at 1000 - 16 - 300 = 684, and the
    // first 684 bytes are the file's own.
    size_t signatureStart = bytes.size() - trailerSize - length;
    return std::pair{bytes.substr(0, signatureStart), bytes.substr(signatureStart, length)};
}

// Writes the lowest byte first, the order splitSignedFile reads back: 300 becomes 2C 01 and six
// zeros.
std::string trailer(uint64_t length)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    return out + std::string(trailerMagic);
}

// Turns a SignatureError into a report that starts with the path. Other exceptions, such as an
// anchor file that cannot be loaded, pass through to main.
VerifiedContent checkSignature(const fs::path& path, const std::string& der)
{
    try {
        return verifySigned(der, VL_CODESIGN_ANCHOR);
    } catch (const SignatureError& e) {
        if (e.kind == SignatureError::untrusted)
            throw Failure{verificationFailed, path.string() + ": " + e.what()};
        throw Failure{verificationFailed,
                      path.string() + ": invalid signature (code or signature have been modified)\n" + e.what()};
    }
}

void checkRequirement(const fs::path& path, const VerifiedContent& signature, const Requirement& requirement)
{
    // A requirement that names no unit accepts a signer with any units or none.
    if (!requirement.leafOrganizationalUnit)
        return;
    const auto& units = signature.leafOrganizationalUnits;
    // The certificate must carry exactly one unit and it must match. With two entries the check
    // fails even if one of them is the wanted unit.
    if (units.size() == 1 && units.front() == *requirement.leafOrganizationalUnit)
        return;
    // Only the wording of the report is chosen here; the check has already failed.
    std::string found = units.empty() ? "no OU" : "OU \"" + units.front() + "\"";
    if (units.size() > 1)
        found = std::to_string(units.size()) + " OU entries";
    throw Failure{requirementFailed,
                  path.string() + ": code failed to satisfy specified code requirement(s)\n" +
                      "the signing certificate has " + found + ", the requirement asks for \"" +
                      *requirement.leafOrganizationalUnit + "\""};
}

// path with every link in it followed, or nothing when that fails or loops.
std::optional<fs::path> resolved(fs::path path)
{
    // The limit ends chains of links that lead back to themselves, which then count as unresolved.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        const fs::path real = fs::weakly_canonical(path, error);
        if (error)
            return std::nullopt;
        // weakly_canonical stops following at the first item that does not
        // exist; a dangling link there is followed here.
        if (!fs::is_symlink(fs::symlink_status(real, error)))
            return real;
        const fs::path target = fs::read_symlink(real, error);
        if (error)
            return std::nullopt;
        // A relative target is taken from the folder holding the link: "../b" in /x/a gives
        // /x/a/../b, which the next round normalizes.
        path = target.is_absolute() ? target : real.parent_path() / target;
    }
    return std::nullopt;
}

// Whether path, resolved through every link, is root or lies below it.
bool inside(const fs::path& path, const fs::path& root)
{
    const std::optional<fs::path> real = resolved(path);
    // Compares whole path components, so /t/X.app2 is not inside /t/X.app although the text begins
    // alike. The path is inside when root runs out first. An unresolved path counts as outside.
    return real && std::mismatch(root.begin(), root.end(), real->begin(), real->end()).first == root.end();
}

// A sealed link may be part of the bundle only when what it names is too.
void checkLinksStayInside(const fs::path& path, const BundleSeal& actual)
{
    std::error_code error;
    // inside compares against fully resolved paths, so the root must be resolved too; otherwise a
    // bundle reached through a linked folder would seem to hold none of its own targets.
    const fs::path root = fs::canonical(path, error);
    if (error)
        throw Failure{verificationFailed, path.string() + ": " + error.message()};
    // Needs a seal made from the folder as it is now. verifyBundle calls this after the
    // differences proved empty, so these are also the signed links.
    for (const auto& [relative, entry] : actual)
        if (entry.kind == "link" && !inside(path / relative, root))
            throw Failure{verificationFailed,
                          path.string() + ": a sealed resource is missing or invalid\n" +
                              "symbolic link points outside the bundle: " + (path / relative).string()};
}

// Checks the signature first, then the folder against the signed seal, then links if strict, and
// the requirement last. Status 3 therefore means that the earlier checks passed.
void verifyBundle(const fs::path& path, const Requirement& requirement, bool strict)
{
    fs::path signature = path / signatureFile;
    struct stat info { };
    // A link in the signature's place is not accepted as a signature, even if it leads to a
    // regular file.
    if (::lstat(signature.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Failure{verificationFailed, path.string() + ": code object is not signed at all"};
    VerifiedContent verified = checkSignature(path, readFile(signature));

    BundleSeal sealed, actual;
    try {
        // The seal text is parsed only after its signature has matched. A valid signature over
        // text of another form, such as a file seal, still fails here.
        sealed = decodeBundleSeal(verified.content);
    } catch (const SealError& e) {
        throw Failure{verificationFailed, path.string() + ": invalid signature (" + e.what() + ")"};
    }
    try {
        // A socket or an unreadable file makes sealBundle throw; that counts as a failed resource,
        // with the cause added to the report.
        actual = sealBundle(path);
    } catch (const std::exception& e) {
        throw Failure{verificationFailed, path.string() + ": a sealed resource is missing or invalid\n" + e.what()};
    }
    // Any difference fails the bundle, added files included, and the report lists all of them
    // rather than the first.
    std::vector<std::string> differences = sealDifferences(sealed, actual, path);
    if (!differences.empty()) {
        std::string report = path.string() + ": a sealed resource is missing or invalid";
        for (const std::string& line : differences)
            report += "\n" + line;
        throw Failure{verificationFailed, report};
    }
    if (strict)
        checkLinksStayInside(path, actual);
    checkRequirement(path, verified, requirement);
}

// The signature covers only the small seal text. The file's own bytes are tied to it by the size
// and digest compared below.
void verifyFile(const fs::path& path, const Requirement& requirement)
{
    auto parts = splitSignedFile(readFile(path));
    if (!parts)
        throw Failure{verificationFailed, path.string() + ": code object is not signed at all"};
    VerifiedContent verified = checkSignature(path, parts->second);
    FileSeal sealed;
    try {
        sealed = decodeFileSeal(verified.content);
    } catch (const SealError& e) {
        throw Failure{verificationFailed, path.string() + ": invalid signature (" + e.what() + ")"};
    }
    // Hashes the bytes before the signature, without signature or trailer, just as signFile did.
    if (sealed != FileSeal{parts->first.size(), sha256Hex(parts->first)})
        throw Failure{verificationFailed, path.string() + ": invalid signature (code or signature have been modified)"};
    checkRequirement(path, verified, requirement);
}

void signBundle(const fs::path& path, const Identity& identity, bool force)
{
    fs::path signature = path / signatureFile;
    std::error_code error;
    // symlink_status also notices a dangling link at this place, which a plain exists on the path
    // would report as absent.
    if (fs::exists(fs::symlink_status(signature, error))) {
        if (!force)
            throw Failure{verificationFailed, path.string() + ": is already signed"};
        // Taken away before writing, because writeFile would follow a link left here and change
        // its target.
        fs::remove(signature, error);
    }
    BundleSeal seal;
    try {
        seal = sealBundle(path);
    } catch (const std::exception& e) {
        throw Failure{verificationFailed, path.string() + ": cannot seal the bundle: " + e.what()};
    }
    // The seal is made before the signature exists. Writing the signature later does not upset it,
    // as sealBundle leaves out that file and gives folders no entry.
    std::string der = identity.sign(encodeBundleSeal(seal));
    fs::create_directories(signature.parent_path(), error);
    // create_directories returns false when the folder is already there, so only error tells of a
    // failure.
    if (error)
        throw Failure{verificationFailed, signature.parent_path().string() + ": " + error.message()};
    writeFile(signature, der);
}

void signFile(const fs::path& path, const Identity& identity, bool force)
{
    std::string bytes = readFile(path);
    if (auto parts = splitSignedFile(bytes)) {
        if (!force)
            throw Failure{verificationFailed, path.string() + ": is already signed"};
        // Drops the old signature and trailer, so signing again replaces them. Otherwise the old
        // ones would be sealed as part of the file.
        bytes = parts->first;
    }
    // The seal describes the bare bytes, and the trailer carries the length of the DER, so
    // verifyFile can separate the two again.
    std::string der = identity.sign(encodeFileSeal({bytes.size(), sha256Hex(bytes)}));
    writeFile(path, bytes + der + trailer(der.size()));
}

// Prints the problem and returns the status, so that main can leave with a single return.
int usage(const std::string& problem)
{
    std::cerr << "codesign: " << problem << "\n"
              << "usage: codesign --verify [--strict] -R=<requirement> <path>...\n"
              << "       codesign --sign <identity.pem> [--force] <path>...\n";
    return usageError;
}

} // namespace

int main(int argc, char** argv)
{
    // Strict verification also refuses links that lead out of a bundle.
    bool verify = false, force = false, strict = false;
    std::optional<std::string> identityFile, requirementText;
    std::vector<fs::path> paths;

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Options and paths may come in any order, and a repeated identity or requirement replaces
        // the earlier one. Checks that involve several options wait until after the loop.
        if (argument == "--verify" || argument == "-v") {
            verify = true;
        } else if (argument == "--strict") {
            strict = true;
        } else if (argument == "--force" || argument == "-f") {
            // rfind with position 0 can only match at the start, so this is a prefix test. It lets
            // in the joined and the separate forms, which are told apart below.
            force = true;
        } else if (argument.rfind("-R", 0) == 0 || argument.rfind("--test-requirement", 0) == 0) {
            std::string text;
            if (argument == "-R" || argument == "--test-requirement") {
                if (i + 1 >= argc)
                    return usage(argument + " needs a requirement");
                // The value is the next argument, and ++i keeps the loop from reading it again as
                // an option or path.
                text = argv[++i];
            } else if (argument.rfind("-R", 0) == 0) {
                // "-R=abc" leaves "=abc", so the sign that marks requirement text is still there
                // for the test below.
                text = argument.substr(2);
            } else if (argument.rfind("--test-requirement=", 0) == 0) {
                // 19 is the length of "--test-requirement=". The text must bring its own "=", so
                // the joined form is "--test-requirement==abc".
                text = argument.substr(19);
            } else {
                return usage("unknown option " + argument);
            }
            // Requirement text is marked by a leading "="; anything else would name a file.
            if (text.empty() || text.front() != '=')
                return usage("only requirement text is accepted, written as -R=<requirement>");
            // Without its mark: "=abc" is kept as "abc".
            requirementText = text.substr(1);
        } else if (argument == "--sign" || argument == "-s") {
            if (i + 1 >= argc)
                return usage("--sign needs an identity file");
            identityFile = argv[++i];
        } else if (!argument.empty() && argument.front() == '-') {
            return usage("unknown option " + argument);
        } else {
            paths.emplace_back(argument);
        }
    }
    // Equal means both were given or neither was.
    if (verify == identityFile.has_value())
        return usage("choose one of --verify and --sign");
    if (paths.empty())
        return usage("no code object given");

    Requirement requirement;
    if (requirementText) {
        // Signing does not look at a requirement, so giving one is refused rather than ignored.
        if (!verify)
            return usage("a requirement applies to --verify only");
        try {
            // Parsed before any path is looked at, so a mistake in the text is a usage error, not
            // a failure of a code object.
            requirement = parseRequirement(*requirementText);
        } catch (const RequirementError& e) {
            std::cerr << "codesign: couldn't parse requirement: " << e.what() << "\n";
            return usageError;
        }
    }

    std::unique_ptr<Identity> identity;
    if (identityFile) {
        try {
            // Loaded once for all paths and before the first is touched, so an unusable identity
            // file leaves them all unchanged.
            identity = std::make_unique<Identity>(*identityFile);
        } catch (const std::exception& e) {
            std::cerr << "codesign: " << e.what() << "\n";
            return verificationFailed;
        }
    }

    int status = 0;
    for (const fs::path& path : paths) {
        try {
            // Found anew for each path, so bundles and single files may be mixed in one call.
            Kind kind = kindOf(path);
            if (verify)
                kind == Kind::bundle ? verifyBundle(path, requirement, strict) : verifyFile(path, requirement);
            else
                kind == Kind::bundle ? signBundle(path, *identity, force) : signFile(path, *identity, force);
        } catch (const Failure& failure) {
            std::cerr << failure.report << "\n";
            // The first failure sets the exit status and later paths are still handled: a 3
            // followed by a 1 exits with 3.
            status = status ? status : failure.status;
        } catch (const std::exception& e) {
            // Catches what was not turned into a Failure, such as an error from Identity::sign or
            // an anchor file that cannot be loaded, so that the remaining paths still get their
            // turn.
            std::cerr << path.string() << ": " << e.what() << "\n";
            status = status ? status : verificationFailed;
        }
    }
    return status;
}
