// A plug-in whose dependency is never registered, and one whose dependency is met.
#include <grevel/Grevel.h>

namespace {

class NeedyAlgorithm : public grv::Algorithm {
public:
  explicit NeedyAlgorithm(const grv::PluginContext *context) : grv::Algorithm(context) {
    addDependency("No Such Algorithm", "1.0");
  }
  std::string name() const override { return "Test Needy"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Needs a missing algorithm"; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override { return true; }
};

class NeedsNeedy : public grv::Algorithm {
public:
  explicit NeedsNeedy(const grv::PluginContext *context) : grv::Algorithm(context) {
    addDependency("Test Needy", "1.0");
  }
  std::string name() const override { return "Test Needs Needy"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Needs a plug-in that is withdrawn"; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override { return true; }
};

class Satisfied : public grv::Algorithm {
public:
  explicit Satisfied(const grv::PluginContext *context) : grv::Algorithm(context) {
    addDependency("Test Needy Wrong Release", "1.0");
  }
  std::string name() const override { return "Test Wrong Release"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Needs release 1.0 of a plug-in at 3.0"; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override { return true; }
};

class WrongRelease : public grv::Algorithm {
public:
  explicit WrongRelease(const grv::PluginContext *context) : grv::Algorithm(context) {}
  std::string name() const override { return "Test Needy Wrong Release"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Is at release 3.0"; }
  std::string release() const override { return "3.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override { return true; }
};

} // namespace

GREVEL_PLUGIN(NeedyAlgorithm)
GREVEL_PLUGIN(NeedsNeedy)
GREVEL_PLUGIN(Satisfied)
GREVEL_PLUGIN(WrongRelease)
