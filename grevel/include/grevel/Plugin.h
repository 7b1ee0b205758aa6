#pragma once

#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/PluginProgress.h>
#include <grevel/Property.h>
#include <grevel/Release.h>

#include <list>
#include <string>
#include <typeindex>
#include <vector>

namespace grv {

inline constexpr const char *ALGORITHM_CATEGORY = "Algorithm";
inline constexpr const char *LAYOUT_ALGORITHM_CATEGORY = "Layout";
inline constexpr const char *PROPERTY_ALGORITHM_CATEGORY = "Measure";

/// What the host hands to a factory to build a plug-in object. A null context builds
/// an object that is only asked for its metadata.
struct PluginContext {
  Graph *graph = nullptr;
  DataSet *dataSet = nullptr;
  PluginProgress *pluginProgress = nullptr;
  /// The property that a layout or property algorithm writes its result into.
  PropertyInterface *result = nullptr;
  /// How many threads the algorithm may run on; 0 for one per core of the machine.
  unsigned threads = 0;
};

/// Whether a parameter is read by the algorithm, written by it, or both.
enum class ParameterDirection { In, Out, InOut };

/// The name users see for a direction: "in", "out" or "inout".
const char *parameterDirectionName(ParameterDirection direction);

/// The host's name for a parameter type, as shown to users.
template <typename T> struct ParameterTypeName;
#define GREVEL_PARAMETER_TYPE(T, Text)                                                          \
  template <> struct ParameterTypeName<T> {                                                    \
    static constexpr const char *value = Text;                                                 \
  }
GREVEL_PARAMETER_TYPE(bool, "bool");
GREVEL_PARAMETER_TYPE(int, "int");
GREVEL_PARAMETER_TYPE(unsigned int, "unsigned int");
GREVEL_PARAMETER_TYPE(double, "double");
GREVEL_PARAMETER_TYPE(float, "float");
GREVEL_PARAMETER_TYPE(std::string, "string");
GREVEL_PARAMETER_TYPE(LayoutProperty *, "LayoutProperty");
GREVEL_PARAMETER_TYPE(SizeProperty *, "SizeProperty");
GREVEL_PARAMETER_TYPE(BooleanProperty *, "BooleanProperty");
GREVEL_PARAMETER_TYPE(DoubleProperty *, "DoubleProperty");
GREVEL_PARAMETER_TYPE(IntegerProperty *, "IntegerProperty");
GREVEL_PARAMETER_TYPE(StringProperty *, "StringProperty");
GREVEL_PARAMETER_TYPE(ColorProperty *, "ColorProperty");
#undef GREVEL_PARAMETER_TYPE

/// One declared parameter of a plug-in.
struct ParameterDescription {
  std::string name;
  /// The host's name of the value type ("double", "LayoutProperty", ...).
  std::string typeName;
  /// The C++ type of the value that the data set holds for it.
  std::type_index type = typeid(void);
  /// The help text, often HTML.
  std::string help;
  /// The default value, as text.
  std::string defaultValue;
  bool mandatory = true;
  ParameterDirection direction = ParameterDirection::In;
  std::string valuesDescription;
};

/// The parameters of a plug-in, in their order of declaration.
class ParameterDescriptionList {
public:
  /// Declares a parameter whose value in the data set is a T.
  template <typename T>
  void add(const std::string &name, const std::string &help, const std::string &defaultValue,
           bool mandatory = true, ParameterDirection direction = ParameterDirection::In,
           const std::string &valuesDescription = "") {
    parameters_.push_back(ParameterDescription{name, ParameterTypeName<T>::value, typeid(T), help,
                                               defaultValue, mandatory, direction,
                                               valuesDescription});
  }
  const std::vector<ParameterDescription> &items() const { return parameters_; }
  /// The parameter `name`, or null.
  const ParameterDescription *find(const std::string &name) const {
    for (const auto &p : parameters_)
      if (p.name == name) return &p;
    return nullptr;
  }
  std::size_t size() const { return parameters_.size(); }
  auto begin() const { return parameters_.begin(); }
  auto end() const { return parameters_.end(); }

private:
  std::vector<ParameterDescription> parameters_;
};

/// Another plug-in that a plug-in needs, by name and release.
struct Dependency {
  std::string pluginName;
  std::string pluginRelease;
};

/// The list of plug-ins that a plug-in depends on.
class WithDependency {
public:
  void addDependency(const std::string &name, const std::string &release) {
    dependencies_.push_back(Dependency{name, release});
  }
  const std::list<Dependency> &dependencies() const { return dependencies_; }

private:
  std::list<Dependency> dependencies_;
};

/// The base of every plug-in: metadata, parameters and dependencies.
class Plugin : public WithDependency {
public:
  virtual ~Plugin() = default;
  virtual std::string icon() const;
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const { return ""; }
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  /// The host release that the plug-in was built against.
  virtual std::string grevelRelease() const = 0;
  /// The first number of `release()`.
  virtual std::string major() const;
  /// The second number of `release()`.
  virtual std::string minor() const;
  /// The first number of `grevelRelease()`.
  virtual std::string grevelMajor() const;
  /// The second number of `grevelRelease()`.
  virtual std::string grevelMinor() const;
  /// A number for the plug-in, 0 unless a plug-in says otherwise.
  virtual int id() const { return 0; }
  virtual std::string programmingLanguage() const { return "C++"; }

  const ParameterDescriptionList &getParameters() const { return parameters; }

protected:
  ParameterDescriptionList parameters;
};

/// A plug-in that runs on a graph.
class Algorithm : public Plugin {
public:
  explicit Algorithm(const PluginContext *context);
  std::string icon() const override;
  std::string category() const override { return ALGORITHM_CATEGORY; }
  /// Runs the algorithm; false when it failed or was cancelled.
  virtual bool run() = 0;
  /// Tells whether the algorithm can run on its graph; a reason in `errorMessage` if not.
  virtual bool check(std::string &errorMessage);

protected:
  Graph *graph = nullptr;
  PluginProgress *pluginProgress = nullptr;
  /// The parameter values; may be null.
  DataSet *dataSet = nullptr;
};

/// An algorithm that computes a new layout of its graph into `result`.
class LayoutAlgorithm : public Algorithm {
public:
  explicit LayoutAlgorithm(const PluginContext *context);
  std::string category() const override { return LAYOUT_ALGORITHM_CATEGORY; }

protected:
  LayoutProperty *result = nullptr;
};

/// An algorithm that computes a number per node and per edge into `result`.
class DoubleAlgorithm : public Algorithm {
public:
  explicit DoubleAlgorithm(const PluginContext *context);
  std::string category() const override { return PROPERTY_ALGORITHM_CATEGORY; }

protected:
  DoubleProperty *result = nullptr;
};

/// What a plug-in library registers: it makes the plug-in's objects.
class FactoryInterface {
public:
  virtual ~FactoryInterface() = default;
  /// A new plug-in object built from `context`, owned by the caller.
  virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

} // namespace grv
