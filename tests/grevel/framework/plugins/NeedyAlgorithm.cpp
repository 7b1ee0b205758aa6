// Plug-ins with dependencies: one on an algorithm that is never registered, one on that
// withdrawn plug-in, and one asking for another release than the one registered.
#include <grevel/Grevel.h>

#include <string>
#include <utility>

namespace {

// An algorithm that does nothing, named and released as given, with one dependency.
class DependentAlgorithm : public grv::Algorithm {
public:
  DependentAlgorithm(const grv::PluginContext *context, std::string name, std::string release,
                     const std::string &needs, const std::string &needsRelease)
      : grv::Algorithm(context), name_(std::move(name)), release_(std::move(release)) {
    if (!needs.empty()) addDependency(needs, needsRelease);
  }
  std::string name() const override { return name_; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Does nothing"; }
  std::string release() const override { return release_; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override { return true; }

private:
  std::string name_;
  std::string release_;
};

struct NeedyAlgorithm : DependentAlgorithm {
  explicit NeedyAlgorithm(const grv::PluginContext *c)
      : DependentAlgorithm(c, "Test Needy", "1.0", "No Such Algorithm", "1.0") {}
};
struct NeedsNeedy : DependentAlgorithm {
  explicit NeedsNeedy(const grv::PluginContext *c)
      : DependentAlgorithm(c, "Test Needs Needy", "1.0", "Test Needy", "1.0") {}
};
struct WrongRelease : DependentAlgorithm {
  explicit WrongRelease(const grv::PluginContext *c)
      : DependentAlgorithm(c, "Test Wrong Release", "1.0", "Test Needy Wrong Release", "1.0") {}
};
struct AtRelease3 : DependentAlgorithm {
  explicit AtRelease3(const grv::PluginContext *c)
      : DependentAlgorithm(c, "Test Needy Wrong Release", "3.0", "", "") {}
};

} // namespace

GREVEL_PLUGIN(NeedyAlgorithm)
GREVEL_PLUGIN(NeedsNeedy)
GREVEL_PLUGIN(WrongRelease)
GREVEL_PLUGIN(AtRelease3)
