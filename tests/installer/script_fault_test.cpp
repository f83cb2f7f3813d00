// Every step of the script's commit, made to fail or killed there: the system
// folder ends exactly as before the run, or fully installed once the last step
// is behind it, and no plug-in is ever lost.
#include "fixture.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

using namespace script_harness;

namespace {

// Which bundles stand in the system folder before the run: both kinds of
// first commit step (a move into the backup, a new marker) occur.
const std::vector<bool> preinstalled = {true, false, true, true, false, true};

struct Step {
    std::string tool;
    int call;
    std::string label;
    bool pastTheLastStep = false;
};

// The commit's calls in order, counted per tool: six staging checks come first.
std::vector<Step> commitSteps()
{
    std::vector<Step> steps;
    int moves = 0, markers = 0;
    for (size_t i = 0; i < bundles.size(); ++i) {
        std::string n = std::to_string(i + 1);
        if (preinstalled[i])
            steps.push_back({"mv", ++moves, "Bundle" + n + "ToBackup"});
        else
            steps.push_back({"touch", ++markers, "Bundle" + n + "Marker"});
        steps.push_back({"mv", ++moves, "Bundle" + n + "Install"});
        steps.push_back({"codesign", static_cast<int>(bundles.size() + i + 1), "Bundle" + n + "Verify"});
    }
    // After the sixth verification only the stage is removed.
    steps.push_back({"rm", 1, "StageRemoval", true});
    return steps;
}

struct Fault {
    Step step;
    std::string action; // fail, HUP, INT, TERM or KILL
};

std::vector<Fault> faults()
{
    std::vector<Fault> all;
    for (const Step& step : commitSteps())
        for (const char* action : {"fail", "HUP", "INT", "TERM", "KILL"})
            if (!(step.pastTheLastStep && std::string(action) == "fail"))
                all.push_back({step, action});
    return all;
}

class CommitFault : public testing::TestWithParam<Fault>
{
protected:
    std::map<std::string, std::map<std::string, std::string>> previous;

    void SetUp() override
    {
        for (size_t i = 0; i < bundles.size(); ++i) {
            if (preinstalled[i]) {
                installOldBundle(bundles[i]);
                previous[bundles[i]] = tree(systemFolder / bundles[i]);
            }
        }
    }

    // Every old bundle is whole somewhere: in the system folder or in the backup.
    void expectNoBundleLost(const fs::path& backup)
    {
        for (const auto& [name, old] : previous) {
            bool inSystem = tree(systemFolder / name) == old;
            bool inBackup = tree(backup / name) == old;
            EXPECT_TRUE(inSystem || inBackup) << name;
        }
    }
};

} // namespace

TEST_P(CommitFault, LeavesTheSystemFolderAsBeforeOrFullyInstalled)
{
    const Fault& fault = GetParam();
    const bool kill = fault.action == "KILL";
    auto before = tree(systemFolder);
    std::map<std::string, std::string> installed;
    for (const std::string& name : bundles)
        for (const auto& [path, entry] : tree(packagedPayload() / name))
            installed[path.empty() ? name : name + "/" + path] = entry;
    installed[""] = before[""];

    FaultTools tools;
    tools.plan({fault.step.tool + " " + std::to_string(fault.step.call) + " " + fault.action});
    Outcome run = runScript(packagedPayload());

    // The planned call did happen, as that step's tool.
    std::vector<std::string> calls = tools.calls();
    std::string planned = fault.step.tool + " " + std::to_string(fault.step.call) + " ";
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(planned, 0) == 0; }))
        << planned;

    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);

    if (kill) {
        EXPECT_EQ(run.signal, SIGKILL);
        if (fault.step.pastTheLastStep) {
            EXPECT_EQ(tree(systemFolder), installed);
        }
        expectNoBundleLost(folders[0]);
        ASSERT_TRUE(fs::is_directory(lockFolder));
        tools.plan({});
        Outcome next = runScript(packagedPayload());
        EXPECT_EQ(next.status, 1);
        EXPECT_EQ(next.err, lockMessage);
        EXPECT_TRUE(fs::is_directory(lockFolder));
        return;
    }

    EXPECT_FALSE(fs::exists(lockFolder));
    if (fault.step.pastTheLastStep) {
        // Installed and reported; the signal cannot undo it.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Installed six plug-ins. Backups: " + folders[0].string() + "\n");
        EXPECT_EQ(tree(systemFolder), installed);
        return;
    }
    if (fault.action == "fail") {
        EXPECT_EQ(run.status, 7);
        EXPECT_EQ(run.err, fault.step.tool + ": injected failure\n");
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree(systemFolder), before);
    // Markers only: every replaced bundle went back.
    for (const fs::directory_entry& entry : fs::directory_iterator(folders[0]))
        EXPECT_EQ(entry.path().filename().string().rfind("new-", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Script, CommitFault, testing::ValuesIn(faults()),
                         [](const auto& instance) { return instance.param.step.label + "_" + instance.param.action; });

// The installer gone while the script runs: its output pipes have no reader
// any more, and every message the script writes fails. The run, its rollback
// and its cleanup still finish.
struct LostReader {
    const char* label;
    std::vector<std::string> plan; // faults for the commit, see fault-tool
    bool linkAtFifth; // a link where the fifth bundle goes: refused while staging
    int status;
    bool installed;
};

class OutputWithoutReader : public testing::TestWithParam<LostReader>
{ };

TEST_P(OutputWithoutReader, LeavesNoLockAndNoStageAndAWholeSystemFolder)
{
    const LostReader& c = GetParam();
    fixture::TempDir elsewhere;
    for (size_t i = 0; i < bundles.size(); ++i)
        if (preinstalled[i])
            installOldBundle(bundles[i]);
    if (c.linkAtFifth)
        fs::create_directory_symlink(elsewhere.path(), systemFolder / bundles[4]);
    const auto before = tree(systemFolder);
    std::map<std::string, std::string> installed;
    for (const std::string& name : bundles)
        for (const auto& [path, entry] : tree(packagedPayload() / name))
            installed[path.empty() ? name : name + "/" + path] = entry;
    installed[""] = before.at("");

    FaultTools tools;
    tools.plan(c.plan);
    Outcome run = runScriptWithoutReaders(scriptArguments(packagedPayload()));

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status);
    EXPECT_FALSE(fs::exists(lockFolder));
    EXPECT_EQ(tree(systemFolder), c.installed ? installed : before);
    EXPECT_TRUE(stageFolders().empty());
    EXPECT_EQ(backupFolders().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Script, OutputWithoutReader,
                         testing::Values(LostReader{"Success", {}, false, 0, true},
                                         LostReader{"RefusedWhileStaging", {}, true, 1, false},
                                         LostReader{"RolledBack", {"codesign 9 fail"}, false, 7, false}),
                         [](const auto& test) { return std::string(test.param.label); });
