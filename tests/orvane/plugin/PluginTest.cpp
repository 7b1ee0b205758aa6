// The plug-in as the host sees it: loading, metadata, parameters and their help texts,
// the dependency, and objects made by its factory.
#include "Drawings.h"
#include "PluginTestSupport.h"

#include <grevel/Plugin.h>
#include <grevel/PluginLister.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

using orvane_test::loadErrors;
using orvane_test::orvaneLoaded;

// Opening of the expected help pages, up to the start of the parameter table; the help tests
// append rows and sentence. The pieces are joined with nothing between them and the pages are
// compared whole, so the runs of spaces and the repeated font name have to stay.
const std::string helpHead =
    R"(<!DOCTYPE html><html><head><style type="text/css">.body { font-family: "Segoe UI", )"
    R"(Candara, "Bitstream Vera Sans", "DejaVu Sans", "Bitstream Vera Sans", "Trebuchet MS", )"
    R"(Verdana, "Verdana Ref", sans-serif; }    .paramtable { width: 100%; border: 0px; )"
    R"(border-bottom: 1px solid #C9C9C9; padding: 5px; }    .help { font-style: italic; )"
    R"(font-size: 90%; }    .b { padding-left: 5px; }</style></head><body><table border="0" )"
    R"(class="paramtable">)";

class OrvanePlugin : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test reaches `info()`, which
  // dereferences the lister's answer, unless the lister has reported the plug-in as present.
  void SetUp() override { ASSERT_TRUE(orvaneLoaded()) << loadErrors(); }
  const grv::PluginInfo &info() { return *grv::PluginLister::instance().pluginInfo("Orvane"); }
};

TEST_F(OrvanePlugin, ComesFromItsLibraryInThePluginFolderWithItsMetadata) {
  EXPECT_NE(info().library.find("liborvane.so"), std::string::npos) << info().library;
  EXPECT_EQ(info().name, "Orvane");
  EXPECT_EQ(info().group, "Force Directed");
  EXPECT_EQ(info().category, "Layout");
  EXPECT_EQ(info().icon, ":/grevel/gui/icons/32/plugin_algorithm.png");
  EXPECT_FALSE(info().author.empty());
  EXPECT_EQ(info().date, "08/10/2010");
  EXPECT_EQ(info().info, "Alpha");
  EXPECT_EQ(info().release, "1.1");
  EXPECT_EQ(info().grevelRelease, "5.3.0");
  for (const auto &e : grv::PluginLister::instance().loadErrors())
    EXPECT_NE(e.plugin, "Orvane") << e.reason;
}

TEST_F(OrvanePlugin, ExportsItsFactoryUnderAnUnmangledName) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so a null means the
  // recorded path is not one the host has loaded. The symbol is then looked up by its plain name,
  // which a C++-mangled export would not match.
  void *library = dlopen(info().library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "OrvaneFactoryInitializer"), nullptr);
  dlclose(library); // only drops the reference taken by RTLD_NOLOAD
}

TEST_F(OrvanePlugin, DeclaresEightParametersInOrderWithTypesDefaultsAndFlags) {
  struct Expected {
    const char *name, *type, *defaultValue;
    bool mandatory;
  };
  // Rows are matched by index, so a change of order fails just like a change of name. Defaults are
  // held as text whatever the type: the number 300 is the string "300", and the first two rows
  // name a graph property.
  const Expected expected[] = {
      {"initial layout", "LayoutProperty", "viewLayout", true},
      {"size", "SizeProperty", "viewSize", true},
      {"delta", "double", "10", true},
      {"gamma", "double", "10", true},
      {"nb iterations", "unsigned int", "300", true},
      {"crossable edges", "BooleanProperty", "", false},
      {"bendable edges", "BooleanProperty", "", false},
      {"strength", "DoubleProperty", "", false},
  };
  const auto &parameters = info().parameters;
  // This must be fatal: the loop runs over the declared parameters and uses the same index in
  // `expected`, so a ninth parameter would read past the end of the array.
  ASSERT_EQ(parameters.size(), std::size(expected));
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(parameters[i].name, expected[i].name);
    EXPECT_EQ(parameters[i].typeName, expected[i].type);
    EXPECT_EQ(parameters[i].defaultValue, expected[i].defaultValue);
    EXPECT_EQ(parameters[i].mandatory, expected[i].mandatory);
    EXPECT_EQ(parameters[i].direction, grv::ParameterDirection::In);
    EXPECT_EQ(parameters[i].valuesDescription, "");
  }
}

// The parameter declares "viewLayout" as its default, yet its help page goes straight from the
// type row to the end of the table.
TEST_F(OrvanePlugin, HelpOfInitialLayoutHasNoDefaultRow) {
  EXPECT_EQ(info().parameters.at(0).help,
            helpHead + R"(<tr><td><b>type</b><td class="b">LayoutProperty</td></tr>)"
                       R"(</table><p class="help">The initial position of the graph elements.)"
                       R"(</p></body></html>)");
}

TEST_F(OrvanePlugin, HelpTextsShowTypeDefaultAndSentence) {
  struct Expected {
    // A null `defaultRow` means that the page has no default row. That holds for the property
    // types, even the two whose parameters name a default; the three numeric parameters show
    // theirs.
    const char *type, *defaultRow, *sentence;
  };
  const Expected expected[] = {
      {"LayoutProperty", nullptr, "The initial position of the graph elements."},
      {"SizeProperty", nullptr, "The size of the graph elements."},
      {"double", "10", "Define the optimal edge length."},
      {"double", "10",
       "Define the minimal optimal distance between edges and nodes, as couples node-edge "
       "closer than gamma generate repulsion."},
      {"unsigned int", "300", "Number of times Orvane is iterated. "},
      {"BooleanProperty", nullptr, "Define the selection of crossable edges."},
      {"BooleanProperty", nullptr, "Define the selection of bendable edges."},
      {"DoubleProperty", nullptr, "Define the strength of nodes and edges."},
  };
  const auto &parameters = info().parameters;
  ASSERT_EQ(parameters.size(), std::size(expected));
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    std::string text =
        helpHead + R"(<tr><td><b>type</b><td class="b">)" + expected[i].type + "</td></tr>";
    if (expected[i].defaultRow != nullptr)
      text += std::string(R"(<tr><td><b>default</b><td class="b">)") + expected[i].defaultRow +
              "</td></tr>";
    text +=
        std::string(R"(</table><p class="help">)") + expected[i].sentence + "</p></body></html>";
    EXPECT_EQ(parameters[i].help, text) << parameters[i].name;
  }
}

TEST_F(OrvanePlugin, DependsOnPlanarAugmentationRelease11Only) {
  ASSERT_EQ(info().dependencies.size(), 1u);
  EXPECT_EQ(info().dependencies[0].pluginName, "Planar Augmentation");
  EXPECT_EQ(info().dependencies[0].pluginRelease, "1.1");
}

TEST_F(OrvanePlugin, AcceptsEveryGraphAndLeavesTheMessageAlone) {
  auto graph = grv::newGraph();
  // Only the graph is set; the data set, progress reporter and result are null. Creating the
  // object and calling `check` must therefore work without them.
  grv::PluginContext context{graph.get(), nullptr, nullptr, nullptr};
  auto plugin = grv::PluginLister::instance().createPlugin("Orvane", &context);
  auto *algorithm = dynamic_cast<grv::LayoutAlgorithm *>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  std::string message = "untouched";
  EXPECT_TRUE(algorithm->check(message));
  EXPECT_EQ(message, "untouched");
  // The host's own answers, derived from the release texts.
  EXPECT_EQ(plugin->major(), "1");
  // Major and minor are the first two fields of the release texts: "1.1" gives 1 and 1, and
  // "5.3.0" gives 5 and 3.
  EXPECT_EQ(plugin->minor(), "1");
  EXPECT_EQ(plugin->grevelMajor(), "5");
  EXPECT_EQ(plugin->grevelMinor(), "3");
}

TEST_F(OrvanePlugin, TwoObjectsFromTheFactoryAreIndependent) {
  auto first = drawings::triangulation(15, 11, 40);
  auto second = drawings::triangulation(15, 12, 40);
  grv::LayoutProperty firstResult(first.get()), secondResult(second.get());
  grv::DataSet firstSet, secondSet;
  firstSet.set("nb iterations", 20u);
  secondSet.set("nb iterations", 20u);
  secondSet.set("delta", 25.0);
  grv::SimplePluginProgress firstProgress, secondProgress;
  grv::PluginContext firstContext{first.get(), &firstSet, &firstProgress, &firstResult};
  grv::PluginContext secondContext{second.get(), &secondSet, &secondProgress, &secondResult};
  // Both objects exist before either runs, each with its own graph, data set, reporter and result,
  // so state shared between them would show in the second group after the first run.
  auto one = grv::PluginLister::instance().createPlugin("Orvane", &firstContext);
  auto other = grv::PluginLister::instance().createPlugin("Orvane", &secondContext);
  auto *oneAlgorithm = dynamic_cast<grv::Algorithm *>(one.get());
  auto *otherAlgorithm = dynamic_cast<grv::Algorithm *>(other.get());
  ASSERT_NE(oneAlgorithm, nullptr);
  ASSERT_NE(otherAlgorithm, nullptr);

  ASSERT_TRUE(oneAlgorithm->run());
  EXPECT_TRUE(firstSet.exists("TotalTime"));
  EXPECT_FALSE(secondSet.exists("TotalTime"));
  EXPECT_EQ(secondSet.size(), 2u);
  EXPECT_TRUE(secondResult.getNonDefaultValuatedNodes().toVector().empty());
  EXPECT_EQ(secondProgress.comment(), "");

  ASSERT_TRUE(otherAlgorithm->run());
  EXPECT_TRUE(secondSet.exists("TotalTime"));
  // Running the second object again gives the same layout: nothing is kept between runs.
  grv::LayoutProperty again(second.get());
  // The copy is taken after a run, so it also holds that run's timing values. Neither set names an
  // initial layout, so each run starts from "viewLayout" rather than from an earlier result.
  grv::DataSet againSet = secondSet;
  grv::PluginContext againContext{second.get(), &againSet, &secondProgress, &again};
  auto third = grv::PluginLister::instance().createPlugin("Orvane", &againContext);
  ASSERT_TRUE(dynamic_cast<grv::Algorithm *>(third.get())->run());
  // The old object runs a second time here and overwrites `secondResult`, so the loop compares a
  // reused object with a fresh one.
  ASSERT_TRUE(otherAlgorithm->run());
  for (grv::node n : second->nodes())
    EXPECT_EQ(secondResult.getNodeValue(n), again.getNodeValue(n));
}

} // namespace
