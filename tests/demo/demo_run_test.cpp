// The run command's demonstration from end to end, at a quicker pace than a
// person plays: virel_demo.exe with the built Virel.exe types the phrase into
// Notepad and reports both texts equal.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/bench/virel_process.h"
#include "tests/demo/tool/demo_script.h"

namespace {

TEST(DemoRun, TypesThePhraseIntoNotepad)
{
    // A folder of this test's own: the temporary folder lies in the lane's prefix,
    // and the name is taken by creating it (virel_demo makes its folder afresh
    // inside). Process ids alone name nothing of one's own, as the wineserver
    // of each lane numbers its processes from the start.
    std::wstring parent = MakeTempFolder(L"virel-demo-test");
    ASSERT_FALSE(parent.empty());
    std::string parentUnix = UnixPathOf(parent);
    ASSERT_FALSE(parentUnix.empty()) << "Wine does not map the temporary folder to a Unix path";
    std::string folder = parentUnix + "/demo";
    std::wstring arguments = L"--pace 40 " + std::wstring(folder.begin(), folder.end());
    std::string output;
    DWORD exitCode = 1;
    bool ended = RunCapturingOutput(ThisExeFolder() + L"\\virel_demo.exe", arguments, ThisExeFolder(), 120000, &output,
                                    &exitCode);
    RemoveFolderTree(parent);
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(0u, exitCode) << output;
    std::string line = std::string("demo: typed \"") + DemoPhrase + "\"; Notepad shows \"" + DemoPhrase + "\"\r\n";
    EXPECT_NE(std::string::npos, output.find(line)) << output;
}

}  // namespace
