// The built bundle's controller opens the editor from the description it carries.
#include "editor_checks.h"

#include <gtest/gtest.h>

TEST(ReverbBundleEditor, OpensFromTheBundlesDescriptionAt1000By650OnlyForTheNameEditor)
{
    editor_test::expectBundleEditorOpens("VL Vocal Reverb");
}
