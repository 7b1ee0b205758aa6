// Loading plug-in libraries from the plug-in path. Each test runs in a process of its own,
// so each sees a registry that has loaded nothing yet.
#include <grevel/Grevel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string cases = GREVEL_TEST_PLUGIN_CASES;

// Sets the variable before loadPlugins(), and the 1 makes it replace a value inherited from the
// environment. The lister is one per process, so a second call in the same process would meet
// whatever the first had registered.
grv::PluginLister &loadFrom(const std::string &path) {
  setenv("GREVEL_PLUGIN_PATH", path.c_str(), 1);
  grv::PluginLister &lister = grv::PluginLister::instance();
  lister.loadPlugins();
  return lister;
}

// The load errors whose library path ends with `file`, joined.
std::string errorsOf(const grv::PluginLister &lister, const std::string &file) {
  std::string all;
  for (const grv::PluginLoadError &e : lister.loadErrors())
    if (std::filesystem::path(e.library).filename() == file)
      all += e.plugin + ": " + e.reason + "\n";
  return all;
}

TEST(PluginLoading, LoadsAndRunsAPluginFromThePath) {
  grv::PluginLister &lister = loadFrom(cases + "/good");
  ASSERT_TRUE(lister.pluginExists("Test Shift"));
  const grv::PluginInfo *info = lister.pluginInfo("Test Shift");
  EXPECT_EQ(info->category, "Layout");
  EXPECT_EQ(info->group, "Tests");
  EXPECT_EQ(info->release, "2.4");
  EXPECT_EQ(info->grevelRelease, grv::GREVEL_RELEASE);
  // Fatal on a mismatch, since the lines below index parameters[0].
  ASSERT_EQ(info->parameters.size(), 1u);
  EXPECT_EQ(info->parameters[0].name, "dx");
  EXPECT_EQ(info->parameters[0].typeName, "double");
  EXPECT_FALSE(info->parameters[0].mandatory);

  auto g = grv::newGraph();
  grv::node n = g->addNode();
  g->getProperty<grv::LayoutProperty>("viewLayout")->setNodeValue(n, grv::Coord(1, 2, 0));
  // Built on the graph but not registered in it, so the plug-in reads "viewLayout" and writes here
  // without changing its own input.
  grv::LayoutProperty result(g.get());
  grv::DataSet params;
  // Differs from the plug-in's default of 1, so the result proves that the value arrived: x
  // becomes 1 + 2.5 = 3.5, where the default would give 2.
  params.set("dx", 2.5);
  grv::SimplePluginProgress progress;
  std::string error;
  ASSERT_TRUE(g->applyPropertyAlgorithm("Test Shift", &result, error, &params, &progress)) << error;
  EXPECT_EQ(result.getNodeValue(n), grv::Coord(3.5f, 2, 0));
  EXPECT_EQ(progress.comment(), "shifted");

  // The library beside it that cannot load is reported and did not stop the good one.
  EXPECT_NE(errorsOf(lister, "libtest_unresolved_beside.so").find("cannot be loaded"),
            std::string::npos);
}

TEST(PluginLoading, LibrariesThatDoNotLoadAreReportedByName) {
  grv::PluginLister &lister = loadFrom(cases + "/broken");
  EXPECT_NE(errorsOf(lister, "libnot-a-library.so").find("cannot be loaded"), std::string::npos);
  EXPECT_NE(errorsOf(lister, "libtest_unresolved.so").find("grevelTestSymbolThatNobodyDefines"),
            std::string::npos);
}

// All four plug-ins sit in one library. "Test Needy" falls because its dependency does not exist,
// and "Test Needs Needy" falls only once that withdrawal is taken into account. "Test Wrong
// Release" asks for 1.0 of a plug-in registered at 3.0; that one has no dependency itself and
// stays.
TEST(PluginLoading, MissingDependenciesWithdrawThePluginAndThoseNeedingIt) {
  grv::PluginLister &lister = loadFrom(cases + "/needy");
  EXPECT_FALSE(lister.pluginExists("Test Needy"));
  EXPECT_FALSE(lister.pluginExists("Test Needs Needy"));
  EXPECT_FALSE(lister.pluginExists("Test Wrong Release"));
  EXPECT_TRUE(lister.pluginExists("Test Needy Wrong Release"));
  const std::string errors = errorsOf(lister, "libtest_needy.so");
  EXPECT_NE(errors.find("Test Needy: it needs \"No Such Algorithm\" release 1.0"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Test Needs Needy: it needs \"Test Needy\""), std::string::npos) << errors;
  EXPECT_NE(errors.find("but release 3.0 is registered"), std::string::npos) << errors;
}

// Both libraries offer "Test Shift", and the first one loaded keeps the name. The test therefore
// also relies on libtest_shift_first.so being loaded before libtest_shift_second.so.
TEST(PluginLoading, ASecondPluginOfOneNameIsIgnored) {
  grv::PluginLister &lister = loadFrom(cases + "/duplicate");
  ASSERT_TRUE(lister.pluginExists("Test Shift"));
  EXPECT_EQ(std::filesystem::path(lister.pluginInfo("Test Shift")->library).filename(),
            "libtest_shift_first.so");
  EXPECT_NE(errorsOf(lister, "libtest_shift_second.so").find("already registered"),
            std::string::npos);
}

TEST(PluginLoading, AnotherHostMajorIsRefused) {
  grv::PluginLister &lister = loadFrom(cases + "/old-host");
  EXPECT_FALSE(lister.pluginExists("Test Old Host"));
  EXPECT_NE(errorsOf(lister, "libtest_old_host.so").find("another major number"),
            std::string::npos);
}

TEST(PluginLoading, NeverTheCurrentFolderImplicitly) {
  ASSERT_EQ(chdir((cases + "/good").c_str()), 0);
  // Splits at the colons into two empty entries, a folder that does not exist and a last empty
  // entry. Were an empty entry read as the current folder, as shells do for PATH, the plug-in in
  // "good" would be found.
  grv::PluginLister &lister = loadFrom("::/no/such/folder:");
  EXPECT_FALSE(lister.pluginExists("Test Shift"));
}

TEST(PluginLoading, RelativeFoldersOfThePathAreRefusedWithANote) {
  ASSERT_EQ(chdir(cases.c_str()), 0);
  grv::PluginLister &lister = loadFrom(".:good:/no/such/folder");
  EXPECT_FALSE(lister.pluginExists("Test Shift"));
  std::vector<std::string> noted;
  for (const grv::PluginLoadError &e : lister.loadErrors())
    if (e.reason.find("relative folder in GREVEL_PLUGIN_PATH is not searched") != std::string::npos)
      noted.push_back(e.library);
  // Both notes carry the folder as written, in path order; the absolute folder gets no such note
  // although it does not exist.
  EXPECT_EQ(noted, (std::vector<std::string>{".", "good"}));
}

TEST(RunningAlgorithms, UnknownNameAndWrongResultTypeAreErrors) {
  grv::PluginLister &lister = loadFrom(cases + "/good");
  ASSERT_TRUE(lister.pluginExists("Test Shift"));
  auto g = grv::newGraph();
  std::string error;
  EXPECT_FALSE(g->applyAlgorithm("No Such Thing", error));
  EXPECT_NE(error.find("No Such Thing"), std::string::npos);
  grv::DoubleProperty wrong(g.get());
  // Cleared so that the next check sees only what the second call wrote; "double" is the type name
  // of the wrong result property.
  error.clear();
  EXPECT_FALSE(g->applyPropertyAlgorithm("Test Shift", &wrong, error));
  EXPECT_NE(error.find("double"), std::string::npos);
}

} // namespace
