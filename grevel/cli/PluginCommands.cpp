// `grevel plugins` and `grevel help`.
#include "Commands.h"
#include "HtmlText.h"

#include <grevel/PluginLister.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ostream>

namespace grv::cli {

namespace {

using nlohmann::ordered_json;

// Lines of cells with every column as wide as its widest cell.
void writeTable(std::ostream &out, const std::vector<std::vector<std::string>> &rows,
                const std::string &indent) {
  // Two passes are needed: the first finds the widest cell of each column, the second pads to it.
  // With "a" and "abcd" in the first column the width is 4, so "a" is followed by 4 - 1 + 2 = 5
  // spaces and "abcd" by 2.
  std::vector<std::size_t> widths;
  for (const auto &row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length. The column index rises by one at a time, so a single push_back
      // is enough to make widths[i] valid.
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], row[i].size());
    }
  for (const auto &row : rows) {
    std::string line = indent;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The last cell of a row gets no padding. The 2 keeps a gap after the widest cell too.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    // An empty last cell leaves the padding of the cell before it at the end of the line, so
    // spaces are cut here.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out << line << '\n';
  }
}

// A dash keeps an empty value visible as a cell of its own, so that the columns beside it are not
// misread.
std::string orDash(const std::string &text) { return text.empty() ? "-" : text; }

// The fields shared by the JSON of `grevel plugins` and `grevel help ALGORITHM`; a key added here
// appears in both. The ordered type keeps the keys in the order written.
ordered_json pluginSummary(const PluginInfo &p) {
  return ordered_json{{"name", p.name},      {"category", p.category},
                      {"group", p.group},    {"release", p.release},
                      {"info", p.info},      {"author", p.author},
                      {"date", p.date},      {"hostRelease", p.grevelRelease},
                      {"library", p.library}};
}

// The readable help of a parameter. The host's help puts the type and default in a table
// ahead of the text; they are printed from the declaration, so the table is left out.
std::string parameterHelp(const std::string &html) {
  std::string text = html;
  // The search restarts from the beginning after each removal, because erasing shifts the
  // positions behind it.
  for (std::size_t at = text.find("class=\"paramtable\""); at != std::string::npos;
       at = text.find("class=\"paramtable\"")) {
    // The marker is an attribute inside the opening tag, so the tag's start is searched backwards
    // from it and the closing tag forwards.
    const std::size_t begin = text.rfind("<table", at);
    const std::size_t end = text.find("</table>", at);
    // Without both tags nothing can be erased, and the loop would find the same marker forever.
    if (begin == std::string::npos || end == std::string::npos) break;
    // The 8 is the length of "</table>": with begin 10 and end 50, 48 characters go, the last
    // being the closing tag's ">".
    text.erase(begin, end + 8 - begin);
  }
  return htmlToText(text);
}

// Text made only of the characters below is returned as it is; other text goes between double
// quotes, with a backslash before the four characters a shell still interprets there. For
// instance, a$b becomes "a\$b".
std::string shellQuoted(const std::string &text) {
  // The parameter is unsigned char because std::isalnum is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/' || c == '=';
  });
  // all_of is true for an empty string, which must still be quoted: unquoted it would vanish from
  // the command line.
  if (plain && !text.empty()) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A command line that runs the layout algorithm with its numeric parameters at their
// defaults, to start from.
std::string exampleCommand(const PluginInfo &info) {
  std::string line =
      "grevel layout " + shellQuoted(info.name) + " drawing.graphml -o result.graphml";
  int shown = 0;
  for (const ParameterDescription &p : info.parameters) {
    // Types are told apart by their declared names, so a numeric type spelled differently is not
    // shown.
    const bool number = p.typeName == "double" || p.typeName == "float" || p.typeName == "int" ||
                        p.typeName == "unsigned int";
    // An output parameter is not for the user to set, and one without a default has no value to
    // show.
    if (!number || p.defaultValue.empty() || p.direction == ParameterDirection::Out) continue;
    // Parameter names can contain spaces, so the whole pair is quoted: a name "nb iterations" with
    // default 200 adds -p "nb iterations=200".
    line += " -p \"" + p.name + "=" + p.defaultValue + "\"";
    // Two parameters are enough to show the syntax; the count covers printed ones, not those
    // skipped above.
    if (++shown == 2) break;
  }
  return line;
}

} // namespace

int listAlgorithms(Console console) {
  const PluginLister &lister = PluginLister::instance();
  std::vector<std::vector<std::string>> rows{{"NAME", "CATEGORY", "INFO"}};
  for (const PluginInfo *p : lister.availablePlugins())
    rows.push_back({p->name, p->category, orDash(p->info)});
  console.out << "Algorithms:\n";
  // The header is already in the table, so one row means no algorithm was found.
  if (rows.size() == 1)
    console.out << "  none\n";
  else
    writeTable(console.out, rows, "  ");
  console.out << "\n`grevel help ALGORITHM` describes one and its parameters; `grevel layout "
                 "ALGORITHM INPUT` runs a layout algorithm; `grevel plugins` also lists the "
                 "plug-ins that could not be loaded.\n";
  return exitSuccess;
}

int listPlugins(bool json, Console console) {
  const PluginLister &lister = PluginLister::instance();
  const std::vector<const PluginInfo *> plugins = lister.availablePlugins();
  const std::vector<PluginLoadError> &errors = lister.loadErrors();
  if (json) {
    // Both keys start as empty arrays, so a reader finds [] rather than a missing key or null when
    // there is nothing to list.
    ordered_json doc{{"plugins", ordered_json::array()}, {"notLoaded", ordered_json::array()}};
    for (const PluginInfo *p : plugins)
      doc["plugins"].push_back(pluginSummary(*p));
    for (const PluginLoadError &e : errors)
      doc["notLoaded"].push_back(
          ordered_json{{"library", e.library}, {"plugin", e.plugin}, {"reason", e.reason}});
    console.out << doc.dump(2) << '\n';
    return exitSuccess;
  }
  std::vector<std::vector<std::string>> rows{{"NAME", "CATEGORY", "GROUP", "RELEASE", "INFO"}};
  for (const PluginInfo *p : plugins)
    rows.push_back({p->name, p->category, orDash(p->group), orDash(p->release), orDash(p->info)});
  writeTable(console.out, rows, "");
  // Plug-ins that failed to load are reported but do not change the exit code: the listing itself
  // succeeded.
  if (!errors.empty()) {
    console.out << "\nNot loaded:\n";
    for (const PluginLoadError &e : errors)
      console.out << "  " << e.library << (e.plugin.empty() ? "" : " (" + e.plugin + ")") << ": "
                  << e.reason << '\n';
  }
  return exitSuccess;
}

int describeAlgorithm(const std::string &algorithm, bool json, Console console) {
  const PluginLister &lister = PluginLister::instance();
  const PluginInfo *info = lister.pluginInfo(algorithm);
  if (info == nullptr) {
    // An unknown name is answered on the error stream with the known names, quoted because they
    // may contain spaces. Nothing is written to the normal output, even with --json.
    std::string names;
    for (const PluginInfo *p : lister.availablePlugins())
      names += (names.empty() ? "\"" : ", \"") + p->name + "\"";
    console.err << "grevel: no algorithm named \"" << algorithm << "\"; the algorithms are "
                << (names.empty() ? "none" : names)
                << (lister.loadErrors().empty()
                        ? ""
                        : " (`grevel plugins` tells why some plug-ins were not loaded)")
                << '\n';
    return exitBadInput;
  }
  if (json) {
    ordered_json doc = pluginSummary(*info);
    // Created before the loop so that an algorithm without dependencies still has the key, as [].
    doc["dependencies"] = ordered_json::array();
    for (const Dependency &d : info->dependencies)
      doc["dependencies"].push_back(
          ordered_json{{"name", d.pluginName}, {"release", d.pluginRelease}});
    doc["parameters"] = ordered_json::array();
    // Help and value descriptions go out as the raw HTML of the declaration; the readable form
    // further down converts them to text.
    for (const ParameterDescription &p : info->parameters)
      doc["parameters"].push_back(ordered_json{{"name", p.name},
                                               {"type", p.typeName},
                                               {"default", p.defaultValue},
                                               {"mandatory", p.mandatory},
                                               {"direction", parameterDirectionName(p.direction)},
                                               {"help", p.help},
                                               {"valuesDescription", p.valuesDescription}});
    console.out << doc.dump(2) << '\n';
    return exitSuccess;
  }
  std::ostream &out = console.out;
  out << info->name << " (" << info->category << (info->group.empty() ? "" : ", " + info->group)
      << ")\n";
  // Info and library rows are dropped when empty, while the other rows stay with a dash.
  std::vector<std::vector<std::string>> about;
  about.push_back({"release:", orDash(info->release)});
  if (!info->info.empty()) about.push_back({"info:", info->info});
  about.push_back({"author:", orDash(info->author)});
  about.push_back({"date:", orDash(info->date)});
  about.push_back({"host release:", orDash(info->grevelRelease)});
  if (!info->library.empty()) about.push_back({"library:", info->library});
  writeTable(out, about, "  ");

  out << "\nParameters:\n";
  if (info->parameters.empty()) out << "  none\n";
  for (const ParameterDescription &p : info->parameters) {
    out << "  " << p.name << '\n';
    out << "    type: " << p.typeName
        << ", default: " << (p.defaultValue.empty() ? "none" : p.defaultValue)
        << ", mandatory: " << (p.mandatory ? "yes" : "no");
    // Input is the usual direction, so only the others are named.
    if (p.direction != ParameterDirection::In)
      out << ", direction: " << parameterDirectionName(p.direction);
    out << '\n';
    const std::string help = parameterHelp(p.help);
    std::size_t begin = 0;
    // Each line of the help is indented separately. For "ab\ncd" the first pass prints "ab" and
    // moves begin to 3, the second finds no line end, prints "cd" and moves begin to 6, past the
    // end. Empty help prints nothing.
    while (begin < help.size()) {
      std::size_t end = help.find('\n', begin);
      if (end == std::string::npos) end = help.size();
      out << "    " << help.substr(begin, end - begin) << '\n';
      begin = end + 1;
    }
    if (!p.valuesDescription.empty())
      out << "    values: " << htmlToText(p.valuesDescription) << '\n';
  }
  out << "\nDependencies:\n";
  if (info->dependencies.empty()) out << "  none\n";
  for (const Dependency &d : info->dependencies)
    out << "  " << d.pluginName << " release " << d.pluginRelease << '\n';
  // The example uses `grevel layout`, which only makes sense for this category.
  if (info->category == LAYOUT_ALGORITHM_CATEGORY)
    out << "\nExample:\n  " << exampleCommand(*info) << '\n';
  return exitSuccess;
}

} // namespace grv::cli
