/*
 * Supplies the plug-in factories of the built-in algorithms: one template turns an algorithm class
 * into a factory, and each call returns a newly built list.
 */
#include "Builtins.h"

#include "BendReduction.h"
#include "ConnectedComponent.h"
#include "PlanarAugmentation.h"

namespace grv::detail {

namespace {

// The factory of a host algorithm, owned by the plug-in registry.
template <typename A> class BuiltinFactory final : public FactoryInterface {
public:
  // The factory keeps no pointer to the object, so whoever receives it must release it.
  Plugin *createPluginObject(PluginContext *context) override { return new A(context); }
};

} // namespace

std::vector<std::unique_ptr<FactoryInterface>> makeBuiltinFactories() {
  std::vector<std::unique_ptr<FactoryInterface>> factories;
  factories.push_back(std::make_unique<BuiltinFactory<BendReduction>>());
  factories.push_back(std::make_unique<BuiltinFactory<ConnectedComponent>>());
  factories.push_back(std::make_unique<BuiltinFactory<PlanarAugmentation>>());
  return factories;
}

} // namespace grv::detail
