/*
 * Holds the registry of plug-ins by name. Each factory is asked for a probe object, whose metadata
 * is stored beside the factory or, if it is refused, leads to an entry in errors_. The host's own
 * factories enter during construction, so they take their names before others can.
 * checkDependencies() then drops plug-ins whose needs aren't met, and createPlugin() builds
 * objects from those that remain.
 */
#include <grevel/PluginLister.h>

#include "Builtins.h"

#include <grevel/Release.h>

#include <algorithm>

namespace grv {

PluginLister &PluginLister::instance() {
  static PluginLister lister;
  return lister;
}

PluginLister::PluginLister() {
  builtins_ = detail::makeBuiltinFactories();
  // registerPlugin() can't be used here: it calls instance(), whose static object is still being
  // constructed.
  for (auto &factory : builtins_) add(factory.get(), "");
}

void PluginLister::registerPlugin(FactoryInterface *factory) {
  PluginLister &lister = instance();
  lister.add(factory, lister.loadingLibrary_);
}

// Refusals are recorded, not thrown: no probe object, a name already taken, or another major
// release of the host. The first plug-in of a name stays.
void PluginLister::add(FactoryInterface *factory, const std::string &library) {
  // An object built without context answers the metadata queries.
  std::unique_ptr<Plugin> probe(factory->createPluginObject(nullptr));
  if (!probe) {
    errors_.push_back({library, "", "its factory made no plug-in object"});
    return;
  }
  PluginInfo info;
  info.name = probe->name();
  info.category = probe->category();
  info.group = probe->group();
  info.author = probe->author();
  info.date = probe->date();
  info.info = probe->info();
  info.release = probe->release();
  info.grevelRelease = probe->grevelRelease();
  info.icon = probe->icon();
  info.library = library;
  info.parameters = probe->getParameters().items();
  info.dependencies.assign(probe->dependencies().begin(), probe->dependencies().end());

  if (plugins_.count(info.name) != 0) {
    const std::string &first = plugins_.at(info.name).info.library;
    errors_.push_back({library, info.name,
                       "a plug-in named \"" + info.name + "\" is already registered" +
                           (first.empty() ? " by the host" : " from " + first) +
                           "; this one is ignored"});
    return;
  }
  if (probe->grevelMajor() != std::to_string(GREVEL_MAJOR)) {
    errors_.push_back({library, info.name,
                       "built against host release " + info.grevelRelease + ", but the host is " +
                           GREVEL_RELEASE + " (another major number)"});
    return;
  }
  // The name is copied out beforehand because `info` is moved from in the same call.
  std::string name = info.name;
  plugins_.emplace(std::move(name), Entry{factory, std::move(info)});
}

// Repeats until a full pass drops nothing, since each removal can break others. If A needs B and B
// needs an absent C, a pass that visits A first drops only B, and the next one drops A.
void PluginLister::checkDependencies() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = plugins_.begin(); it != plugins_.end();) {
      std::string missing;
      for (const Dependency &d : it->second.info.dependencies) {
        auto dep = plugins_.find(d.pluginName);
        if (dep == plugins_.end())
          missing = "it needs \"" + d.pluginName + "\" release " + d.pluginRelease +
                    ", which is not registered";
        else if (dep->second.info.release != d.pluginRelease)
          missing = "it needs \"" + d.pluginName + "\" release " + d.pluginRelease +
                    ", but release " + dep->second.info.release + " is registered";
        if (!missing.empty()) break;
      }
      if (missing.empty()) {
        ++it;
        continue;
      }
      errors_.push_back({it->second.info.library, it->first, missing});
      it = plugins_.erase(it);
      changed = true;
    }
  }
}

// Null for an unknown name. The pointer leads into the registry and dies if checkDependencies()
// drops the plug-in.
const PluginInfo *PluginLister::pluginInfo(const std::string &name) const {
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : &it->second.info;
}

std::vector<const PluginInfo *> PluginLister::availablePlugins() const {
  std::vector<const PluginInfo *> out;
  for (const auto &kv : plugins_) out.push_back(&kv.second.info);
  return out;
}

// The caller owns the new object; an unknown name gives null.
std::unique_ptr<Plugin> PluginLister::createPlugin(const std::string &name,
                                                   PluginContext *context) const {
  auto it = plugins_.find(name);
  if (it == plugins_.end()) return nullptr;
  return std::unique_ptr<Plugin>(it->second.factory->createPluginObject(context));
}

} // namespace grv
