// Loading plug-in libraries and running registered algorithms.
#include <grevel/Graph.h>
#include <grevel/PluginLister.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace grv {

namespace {

// Resolves symbolic links and relative parts, so that two spellings of one file compare equal.
// canonical fails when the path does not exist, and the text then comes back unchanged instead of
// an exception being thrown.
std::string canonicalOr(const std::string &path) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  return ec ? path : p.string();
}

} // namespace

// Finds the plug-in folder relative to the binary that holds PluginLister::instance: dladdr maps
// that function's address back to the file it was loaded from. An empty string means the file
// could not be determined, and loadPlugins then skips this folder.
std::string PluginLister::defaultPluginFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&PluginLister::instance), &info) == 0 ||
      info.dli_fname == nullptr)
    return "";
  fs::path library = canonicalOr(info.dli_fname);
  return (library.parent_path() / GREVEL_PLUGIN_SUBDIR).string();
}

bool PluginLister::loadPluginLibrary(const std::string &path) {
  const std::string real = canonicalOr(path);
  if (std::find(loadedLibraries_.begin(), loadedLibraries_.end(), real) != loadedLibraries_.end())
    return true;
  // Recorded before the load is attempted, so each resolved path goes through dlopen at most once.
  loadedLibraries_.push_back(real);
  // Plug-ins and errors are counted together, so a library whose only trace is a recorded error is
  // not also reported as registering nothing. With 5 plug-ins and 1 error the count is 6, and a
  // library that leaves it at 6 did neither.
  const std::size_t before = plugins_.size() + errors_.size();
  // Set only around dlopen, which runs the library's static initialisers before it returns. It is
  // cleared ahead of the handle test, so a failed load leaves no stale path behind.
  loadingLibrary_ = path;
  // The handle is never closed: the factories registered by the library live in it.
  void *handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  loadingLibrary_.clear();
  if (handle == nullptr) {
    // dlerror may return null, from which a std::string must not be built, and it resets its state
    // when called, so the result is kept.
    const char *why = dlerror();
    errors_.push_back(
        {path, "", std::string("cannot be loaded: ") + (why ? why : "unknown error")});
    return false;
  }
  if (plugins_.size() + errors_.size() == before) {
    errors_.push_back({path, "", "registers no plug-in"});
    return false;
  }
  return true;
}

void PluginLister::loadPluginsFrom(const std::string &folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<std::string> libraries;
  // If the folder cannot be opened, the error code form yields an end iterator and the loop body
  // never runs. Only the last extension counts, so "libx.so.1" is passed over.
  for (const auto &entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".so")
      libraries.push_back(entry.path().string());
  // Sorted, so that the first of two plug-ins of one name is always the same one.
  std::sort(libraries.begin(), libraries.end());
  for (const auto &library : libraries)
    loadPluginLibrary(library);
}

void PluginLister::loadPlugins() {
  if (const char *path = std::getenv("GREVEL_PLUGIN_PATH")) {
    std::string all = path;
    std::size_t begin = 0;
    // For "/a:/b" begin goes 0, 3, 6 and the loop stops, as 6 exceeds the length 5. Setting end to
    // the length for the last entry is what ends the loop.
    while (begin <= all.size()) {
      std::size_t end = all.find(':', begin);
      if (end == std::string::npos) end = all.size();
      // An empty entry would mean the current folder, which is never searched implicitly; a
      // relative one would mean a folder below wherever the command runs, so it is refused.
      const std::string entry = all.substr(begin, end - begin);
      if (!entry.empty() && fs::path(entry).is_absolute())
        loadPluginsFrom(entry);
      else if (!entry.empty())
        errors_.push_back({entry, "",
                           "a relative folder in GREVEL_PLUGIN_PATH is not searched; give an "
                           "absolute path"});
      begin = end + 1;
    }
  }
  const std::string installed = defaultPluginFolder();
  if (!installed.empty()) loadPluginsFrom(installed);
  // Runs once after all folders, so the check does not depend on the order in which they were
  // loaded.
  checkDependencies();
}

namespace {

bool runAlgorithm(Graph *graph, const std::string &name, PropertyInterface *result,
                  std::string &errorMessage, DataSet *dataSet, PluginProgress *progress) {
  PluginLister &lister = PluginLister::instance();
  if (!lister.pluginExists(name)) {
    errorMessage = "no algorithm named \"" + name + "\" is registered";
    return false;
  }
  // Declared before the plug-in, and therefore destroyed after it, as is the context that points
  // to it.
  SimplePluginProgress silent;
  PluginContext context{graph, dataSet, progress != nullptr ? progress : &silent, result};
  std::unique_ptr<Plugin> plugin = lister.createPlugin(name, &context);
  // A null plug-in also casts to null, so it ends in this same refusal.
  auto *algorithm = dynamic_cast<Algorithm *>(plugin.get());
  if (algorithm == nullptr) {
    errorMessage = "\"" + name + "\" is not an algorithm";
    return false;
  }
  // Algorithm and property must be of the same kind: a LayoutAlgorithm given a DoubleProperty is
  // refused before it can run.
  if (result != nullptr) {
    const bool fits = (dynamic_cast<LayoutAlgorithm *>(algorithm) != nullptr &&
                       dynamic_cast<LayoutProperty *>(result) != nullptr) ||
                      (dynamic_cast<DoubleAlgorithm *>(algorithm) != nullptr &&
                       dynamic_cast<DoubleProperty *>(result) != nullptr);
    if (!fits) {
      errorMessage = "\"" + name + "\" cannot write into a property of type " + result->typeName();
      return false;
    }
  }
  if (!algorithm->check(errorMessage)) return false;
  const bool ok = algorithm->run();
  // Text already in errorMessage wins, including any the caller left there, so pass it empty to
  // receive the progress object's error.
  if (!ok && errorMessage.empty()) errorMessage = context.pluginProgress->getError();
  return ok;
}

} // namespace

bool Graph::applyAlgorithm(const std::string &name, std::string &errorMessage, DataSet *dataSet,
                           PluginProgress *progress) {
  return runAlgorithm(this, name, nullptr, errorMessage, dataSet, progress);
}

bool Graph::applyPropertyAlgorithm(const std::string &name, PropertyInterface *result,
                                   std::string &errorMessage, DataSet *dataSet,
                                   PluginProgress *progress) {
  // Refused here because runAlgorithm takes a null result to mean that no property is involved and
  // would skip the type test.
  if (result == nullptr) {
    errorMessage = "no property given to \"" + name + "\"";
    return false;
  }
  return runAlgorithm(this, name, result, errorMessage, dataSet, progress);
}

} // namespace grv
