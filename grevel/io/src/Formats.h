#pragma once

#include <grevel/Graph.h>

#include <memory>
#include <ostream>
#include <string>

// One reader and one writer per format. Readers take the whole file text, so that they can
// tell the line of a fault.
namespace grv::io::detail {

std::unique_ptr<Graph> readGraphML(const std::string &text, const std::string &file);
void writeGraphML(std::ostream &out, const Graph &graph);

std::unique_ptr<Graph> readDot(const std::string &text, const std::string &file);
void writeDot(std::ostream &out, const Graph &graph);

std::unique_ptr<Graph> readGml(const std::string &text, const std::string &file);
void writeGml(std::ostream &out, const Graph &graph);

std::unique_ptr<Graph> readGexf(const std::string &text, const std::string &file);
void writeGexf(std::ostream &out, const Graph &graph);

std::unique_ptr<Graph> readJson(const std::string &text, const std::string &file);
void writeJson(std::ostream &out, const Graph &graph);

} // namespace grv::io::detail
