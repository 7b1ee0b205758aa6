// A plug-in built for an older host major release.
#include <grevel/Grevel.h>

namespace {

class OldHostAlgorithm : public grv::Algorithm {
public:
  explicit OldHostAlgorithm(const grv::PluginContext *context) : grv::Algorithm(context) {}
  std::string name() const override { return "Test Old Host"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Built for host 4"; }
  std::string release() const override { return "1.0"; }
  // A fixed text where the other test plug-ins return GREVEL_RELEASE. Its major number, 4, is what
  // the loader has to refuse, so updating it along with the host would defeat the test.
  std::string grevelRelease() const override { return "4.9.1"; }
  bool run() override { return true; }
};

} // namespace

GREVEL_PLUGIN(OldHostAlgorithm)
