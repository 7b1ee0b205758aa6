#pragma once

#include <grevel/Plugin.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace grv {

/// What the host knows of a registered plug-in.
struct PluginInfo {
  std::string name;
  std::string category;
  std::string group;
  std::string author;
  std::string date;
  std::string info;
  std::string release;
  std::string grevelRelease;
  std::string icon;
  /// The library it came from; empty for the host's own algorithms.
  std::string library;
  std::vector<ParameterDescription> parameters;
  std::vector<Dependency> dependencies;
};

/// A plug-in library or plug-in that could not be offered, and why.
struct PluginLoadError {
  /// The library's path.
  std::string library;
  /// The plug-in's name, when known.
  std::string plugin;
  std::string reason;
};

/// The registry of plug-ins. The host's own algorithms are registered when the registry
/// is first used; plug-in libraries register their factory from a static initialiser
/// when they are loaded.
class PluginLister {
public:
  /// The one registry of the process.
  static PluginLister &instance();

  /// Registers `factory`, which stays owned by its library. A plug-in whose name is
  /// already registered, or whose host release has another major number, is reported
  /// as a load error and ignored.
  static void registerPlugin(FactoryInterface *factory);

  /// Loads every library of the plug-in path: the folders of `GREVEL_PLUGIN_PATH`
  /// (separated by ':'), then the plug-in folder beside the host library. Plug-ins
  /// whose dependencies are not registered are then withdrawn and reported.
  void loadPlugins();
  /// Loads every shared library found in `folder`, without the dependency check.
  void loadPluginsFrom(const std::string &folder);
  /// Loads one shared library, without the dependency check. False when it fails.
  bool loadPluginLibrary(const std::string &path);
  /// Withdraws, and reports, every plug-in whose dependencies are not registered with
  /// a matching release, until none is left.
  void checkDependencies();
  /// The folder holding the host's installed or built plug-ins.
  static std::string defaultPluginFolder();

  bool pluginExists(const std::string &name) const { return plugins_.count(name) != 0; }
  /// The metadata of `name`, or null.
  const PluginInfo *pluginInfo(const std::string &name) const;
  /// The registered plug-ins, by name.
  std::vector<const PluginInfo *> availablePlugins() const;
  /// Libraries and plug-ins that could not be offered, in the order met.
  const std::vector<PluginLoadError> &loadErrors() const { return errors_; }

  /// A new object of the plug-in `name`, or null when there is none.
  std::unique_ptr<Plugin> createPlugin(const std::string &name, PluginContext *context) const;

  PluginLister(const PluginLister &) = delete;
  PluginLister &operator=(const PluginLister &) = delete;

private:
  PluginLister();
  void add(FactoryInterface *factory, const std::string &library);

  struct Entry {
    FactoryInterface *factory;
    PluginInfo info;
  };
  std::map<std::string, Entry> plugins_;
  std::vector<PluginLoadError> errors_;
  std::vector<std::unique_ptr<FactoryInterface>> builtins_;
  std::vector<std::string> loadedLibraries_;
  std::string loadingLibrary_;
};

} // namespace grv

/// Declares the factory `Name##Factory` of the plug-in class `Name` and registers it when
/// the library is loaded, exported as `Name##FactoryInitializer` with C linkage.
#define GREVEL_PLUGIN(Name)                                                                    \
  class Name##Factory final : public ::grv::FactoryInterface {                                 \
  public:                                                                                      \
    Name##Factory() { ::grv::PluginLister::registerPlugin(this); }                             \
    ::grv::Plugin *createPluginObject(::grv::PluginContext *context) override {                \
      return new Name(context);                                                                \
    }                                                                                          \
  };                                                                                           \
  extern "C" {                                                                                 \
  __attribute__((visibility("default"))) Name##Factory Name##FactoryInitializer;               \
  }
