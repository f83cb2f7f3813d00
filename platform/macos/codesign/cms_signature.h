#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace codesign {

// A signing identity read from one PEM file: the private key, the leaf
// certificate that matches it, and the certificates that lead to its anchor.
class Identity
{
public:
    explicit Identity(const std::filesystem::path& pem);
    ~Identity();
    Identity(const Identity&) = delete;

    // CMS signed data in DER that carries content inside it.
    std::string sign(const std::string& content) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

struct SignatureError : std::runtime_error {
    enum Kind { invalid, untrusted };
    SignatureError(Kind kind, const std::string& reason) : std::runtime_error(reason), kind(kind) { }
    Kind kind;
};

struct VerifiedContent {
    std::string content;
    // Every OU of the signing leaf's subject, in order.
    std::vector<std::string> leafOrganizationalUnits;
};

// Checks the signature over its content and that the signer's chain ends at a
// certificate of the anchor file, with a leaf meant for code signing.
VerifiedContent verifySigned(const std::string& der, const std::filesystem::path& anchors);

} // namespace codesign
