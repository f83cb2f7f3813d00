/*
 * Describes a bundle or a single file by SHA-256 digests, in a text form fit for signing.
 * sealBundle walks a folder into a map from relative path to entry, encodeBundleSeal and
 * decodeBundleSeal turn that map into lines and back, and sealDifferences compares a decoded seal
 * with a fresh one. File seals have a similar text form holding a size and a digest. Text that
 * does not fit its format throws SealError.
 */
#include "code_seal.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace codesign {
namespace {

// The first line names the sort of seal, so a file seal is not accepted where a bundle seal is
// expected, or the other way round.
constexpr std::string_view bundleHeader = "bundle-seal 1\n";
constexpr std::string_view fileHeader = "file-seal 1\n";

// Paths may hold any byte but "/" and NUL; blanks, controls and "%" are escaped
// so each entry stays one line.
std::string escape(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F; a negative char would
    // index outside hex.
    for (unsigned char c : path) {
        // "a b" becomes "a%20b". Escaping "%" itself, as "%25", keeps the coding reversible.
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Accepts upper-case digits only, the form escape writes; anything else gives -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the sign. In "a%2" the sign is at 1, and 1 + 2 reaches the size
        // of 3, so it throws.
        if (i + 2 >= text.size())
            throw SealError("malformed path escape in seal");
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            throw SealError("malformed path escape in seal");
        // "%20" gives 2 * 16 + 0 = 32, a blank. The two digits are then skipped, and the loop
        // steps past the third character.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string readAll(const fs::path& path)
{
    // O_NOFOLLOW makes the open fail if the path is a symbolic link, so the target's bytes are not
    // sealed as a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw fs::filesystem_error("cannot read", path, std::error_code(errno, std::generic_category()));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // errno is saved first because close may change it.
            int error = errno;
            ::close(fd);
            throw fs::filesystem_error("cannot read", path, std::error_code(error, std::generic_category()));
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw SealError("SHA-256 is not available");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Two digits for each of 32 bytes give 64 lower-case characters, the length both decoders
    // check.
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

BundleSeal sealBundle(const fs::path& bundle)
{
    BundleSeal seal;
    // The iterator does not descend through links to folders, and an unreadable folder throws
    // instead of being left out.
    for (auto it = fs::recursive_directory_iterator(bundle); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = it->path().lexically_relative(bundle).generic_string();
        // Looks at the item itself, not at a link's target, so a link to a folder is sealed as a
        // link.
        fs::file_status status = it->symlink_status();
        // Folders get no entry of their own; they show only in the paths of what they hold.
        if (fs::is_directory(status))
            continue;
        // The signature is written after the seal is made, so sealing it would make each signed
        // bundle differ from its seal.
        if (relative == signatureFile)
            continue;
        if (fs::is_symlink(status))
            seal[relative] = {"link", sha256Hex(fs::read_symlink(it->path()).string())};
        else if (fs::is_regular_file(status))
            seal[relative] = {"file", sha256Hex(readAll(it->path()))};
        else
            throw SealError("unsupported file type: " + it->path().string());
    }
    return seal;
}

std::string encodeBundleSeal(const BundleSeal& seal)
{
    std::string out(bundleHeader);
    // The map is sorted by path, so equal seals encode to equal text whatever order the folder was
    // read in.
    for (const auto& [path, entry] : seal)
        out += entry.kind + " " + entry.digest + " " + escape(path) + "\n";
    return out;
}

BundleSeal decodeBundleSeal(std::string_view text)
{
    // substr from 0 accepts text shorter than the header, which then compares unequal. The substr
    // below would throw on such text, so this test comes first.
    if (text.substr(0, bundleHeader.size()) != bundleHeader)
        throw SealError("not a bundle seal");
    BundleSeal seal;
    std::istringstream lines(std::string(text.substr(bundleHeader.size())));
    std::string line;
    while (std::getline(lines, line)) {
        size_t first = line.find(' ');
        // Keeps npos when no blank was found; npos + 1 would wrap to 0 and search the line again.
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            throw SealError("malformed seal entry");
        // For a file entry first is 4 and second is 69, so the digest is 69 - 4 - 1 = 64
        // characters from position 5.
        SealedEntry entry{line.substr(0, first), line.substr(first + 1, second - first - 1)};
        if ((entry.kind != "file" && entry.kind != "link") || entry.digest.size() != 64)
            throw SealError("malformed seal entry");
        seal[unescape(line.substr(second + 1))] = entry;
    }
    return seal;
}

std::vector<std::string> sealDifferences(const BundleSeal& sealed, const BundleSeal& actual, const fs::path& bundle)
{
    std::vector<std::string> lines;
    for (const auto& [path, entry] : sealed) {
        auto found = actual.find(path);
        if (found == actual.end())
            lines.push_back("file missing: " + (bundle / path).string());
        else if (found->second != entry)
            lines.push_back("file modified: " + (bundle / path).string());
    }
    // The first loop cannot see paths that are missing from the seal; this one finds them, so
    // added files come last in the report.
    for (const auto& [path, entry] : actual)
        if (!sealed.count(path))
            lines.push_back("file added: " + (bundle / path).string());
    return lines;
}

std::string encodeFileSeal(const FileSeal& seal)
{
    return std::string(fileHeader) + "size " + std::to_string(seal.size) + "\nsha256 " + seal.digest + "\n";
}

FileSeal decodeFileSeal(std::string_view text)
{
    if (text.substr(0, fileHeader.size()) != fileHeader)
        throw SealError("not a file seal");
    std::istringstream in(std::string(text.substr(fileHeader.size())));
    std::string sizeWord, digestWord;
    FileSeal seal;
    // Reads four words split by white space, such as "size 12 sha256 <digest>". A size that is not
    // a number or does not fit 64 bits fails the read.
    if (!(in >> sizeWord >> seal.size >> digestWord >> seal.digest) || sizeWord != "size" || digestWord != "sha256" ||
        seal.digest.size() != 64)
        throw SealError("malformed file seal");
    return seal;
}

} // namespace codesign
