/*
 * Turns the text of a code requirement into a Requirement, or throws RequirementError at the first
 * thing it does not accept. The whole text is split into tokens before a small recursive-descent
 * parser walks them with one position that only moves forward. Clauses write into one shared
 * result, so a team named in any of them lands in the same field. Tokens left over after the last
 * clause are an error, never ignored.
 */
#include "requirement.h"

#include <cctype>
#include <vector>

namespace codesign {
namespace {

// The kind keeps a quoted string apart from a bare word with the same text, so "and" in quotes is
// never taken for the keyword.
struct Token {
    enum Kind { word, string, symbol } kind;
    std::string text;
};

// Dots, hyphens and underscores belong to words, so certificate leaf[subject.OU] = AB12 gives
// seven tokens: certificate, leaf, [, subject.OU, ], = and AB12.
std::vector<Token> tokens(std::string_view text)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '[' || c == ']' || c == '=') {
            out.push_back({Token::symbol, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string value;
            for (++i;; ++i) {
                if (i >= text.size())
                    throw RequirementError("unterminated string in requirement");
                if (text[i] == '"')
                    break;
                // A backslash makes the next character literal, so \" adds a quote instead of
                // ending the string. A backslash at the very end of the text is kept as it is, and
                // the next round throws for the missing quote.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i];
            }
            ++i;
            out.push_back({Token::string, value});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') {
            size_t start = i;
            while (i < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == '_' ||
                    text[i] == '-'))
                ++i;
            out.push_back({Token::word, std::string(text.substr(start, i - start))});
        } else {
            throw RequirementError(std::string("unexpected character '") + c + "' in requirement");
        }
    }
    return out;
}

class Parser
{
public:
    explicit Parser(std::vector<Token> t) : list(std::move(t)) { }

    Requirement requirement()
    {
        Requirement result;
        // At least one clause is demanded: empty text, or an "and" with nothing behind it, reaches
        // clause() with no token left and is refused there.
        do
            clause(result);
        while (acceptWord("and"));
        if (position != list.size())
            throw RequirementError("unsupported requirement form near \"" + list[position].text + "\"");
        return result;
    }

private:
    std::vector<Token> list;
    size_t position = 0;

    bool acceptWord(const char* word)
    {
        // The token is consumed only on a match, so after a false result the caller can try
        // another form at the same position.
        if (position < list.size() && list[position].kind == Token::word && list[position].text == word) {
            ++position;
            return true;
        }
        return false;
    }

    void expect(Token::Kind kind, const char* text)
    {
        if (position >= list.size() || list[position].kind != kind || list[position].text != text)
            throw RequirementError(std::string("unsupported requirement form: expected \"") + text + "\"");
        ++position;
    }

    void clause(Requirement& result)
    {
        if (acceptWord("anchor")) {
            expect(Token::word, "apple");
            expect(Token::word, "generic");
            return;
        }
        if (acceptWord("certificate")) {
            expect(Token::word, "leaf");
            expect(Token::symbol, "[");
            expect(Token::word, "subject.OU");
            expect(Token::symbol, "]");
            expect(Token::symbol, "=");
            // The value may be a bare word or a quoted string. An empty quoted string is accepted
            // too and sets the field, which differs from leaving it unset.
            if (position >= list.size() || list[position].kind == Token::symbol)
                throw RequirementError("unsupported requirement form: expected a value after \"=\"");
            std::string value = list[position++].text;
            // Naming the same team twice passes; a different second one is refused rather than
            // silently replacing the first.
            if (result.leafOrganizationalUnit && *result.leafOrganizationalUnit != value)
                throw RequirementError("requirement asks for two different teams");
            result.leafOrganizationalUnit = value;
            return;
        }
        throw RequirementError(position < list.size()
                                   ? "unsupported requirement form near \"" + list[position].text + "\""
                                   : std::string("empty requirement"));
    }
};

} // namespace

Requirement parseRequirement(std::string_view text) { return Parser(tokens(text)).requirement(); }

} // namespace codesign
