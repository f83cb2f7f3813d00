/*
 * Runs parseRequirement over two tables of texts: the accepted ones are compared by the
 * leafOrganizationalUnit they yield, the refused ones must throw RequirementError.
 */
#include "requirement.h"

#include <gtest/gtest.h>

namespace {

using codesign::parseRequirement;
using codesign::RequirementError;

TEST(CodeRequirement, AcceptedForms)
{
    struct Case {
        const char* text;
        std::optional<std::string> team;
    };
    // A text without an OU clause must yield nullopt, not an empty string. The fourth text also
    // fixes that clause order is free and that escaped quotes lose their backslashes.
    const Case cases[] = {
        {"anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"", "R2D7XKQ4MZ"},
        {"anchor apple generic", std::nullopt},
        {"  anchor   apple generic\nand certificate leaf [ subject.OU ] =R2D7XKQ4MZ ", "R2D7XKQ4MZ"},
        {"certificate leaf[subject.OU] = \"A \\\"B\\\"\" and anchor apple generic", "A \"B\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRequirement(c.text).leafOrganizationalUnit, c.team) << c.text;
}

TEST(CodeRequirement, RefusedForms)
{
    // EXPECT_THROW does not stop the loop, so one run reports all texts that were wrongly
    // accepted.
    for (const char* text :
         {"", "anchor", "anchor apple", "anchor trusted", "identifier \"x\"",
          "anchor apple generic or anchor apple generic", "(anchor apple generic)", "anchor apple generic and",
          "certificate leaf[subject.OU]", "certificate leaf[subject.OU] =", "certificate root[subject.OU] = X",
          "certificate leaf[subject.OU] = X and certificate leaf[subject.OU] = Y",
          "anchor apple generic anchor apple generic", "certificate leaf[subject.OU] = \"open"})
        EXPECT_THROW(parseRequirement(text), RequirementError) << text;
}

} // namespace
