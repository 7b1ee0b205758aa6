/*
 * Checks how a file format is chosen from a path or a name, how errors are worded, and which
 * exceptions come from files and formats that cannot be used. It also converts a drawing from
 * GraphML to another format and back, and compares the result with the source.
 */
#include "TestGraphs.h"

#include <gtest/gtest.h>

namespace grv::io::test {
namespace {

TEST(FileFormats, ByExtensionAndByName) {
  struct Case {
    const char *path;
    std::optional<FileFormat> format;
  };
  // Case is ignored and a dot in a folder's name does not count. A bare graphml and the - for
  // standard streams have no extension, so they give no format.
  for (const Case &c : std::initializer_list<Case>{{"a.graphml", FileFormat::GraphML},
                                                   {"dir.d/A.GraphML", FileFormat::GraphML},
                                                   {"a.xml", FileFormat::GraphML},
                                                   {"a.dot", FileFormat::Dot},
                                                   {"a.gv", FileFormat::Dot},
                                                   {"a.JSON", FileFormat::Json},
                                                   {"a.gml", FileFormat::Gml},
                                                   {"a.gexf", FileFormat::Gexf},
                                                   {"a.svg", std::nullopt},
                                                   {"graphml", std::nullopt},
                                                   {"-", std::nullopt}})
    EXPECT_EQ(formatFromExtension(c.path), c.format) << c.path;
  EXPECT_EQ(formatFromName("GraphML"), FileFormat::GraphML);
  EXPECT_EQ(formatFromName("dot"), FileFormat::Dot);
  EXPECT_EQ(formatFromName("json"), FileFormat::Json);
  EXPECT_EQ(formatFromName("gml"), FileFormat::Gml);
  EXPECT_EQ(formatFromName("gexf"), FileFormat::Gexf);
  EXPECT_EQ(formatFromName("svg"), std::nullopt);
  // Each format's own name must lead back to it, so formatName and formatFromName have to change
  // together.
  for (FileFormat f :
       {FileFormat::GraphML, FileFormat::Dot, FileFormat::Json, FileFormat::Gml, FileFormat::Gexf})
    EXPECT_EQ(formatFromName(formatName(f)), f);
}

TEST(FileFormats, ErrorMessageNamesFileLineAndElement) {
  FormatError full("g.graphml", 12, "node \"n3\"", "has no position");
  EXPECT_STREQ(full.what(), "g.graphml:12: node \"n3\": has no position");
  FormatError bare("g.dot", 0, "", "malformed DOT");
  EXPECT_STREQ(bare.what(), "g.dot: malformed DOT");
}

TEST(FileFormats, FilesThatCannotBeRead) {
  ScratchFolder scratch("unreadable");
  // The content is valid JSON, but the extension names no format and the content is not used to
  // guess one.
  writeFile(scratch / "drawing.txt", "{}");
  EXPECT_THROW(readGraphFile(scratch / "drawing.txt"), FormatError);
  EXPECT_THROW(readGraphFile(scratch / "missing.graphml"), FormatError);
  EXPECT_THROW(readGraphFile(scratch.path() / "x.json"), FormatError);
  // The folder exists and has a known extension, so the error has to come from reading it.
  std::filesystem::create_directory(scratch / "folder.json");
  EXPECT_THROW(readGraphFile(scratch / "folder.json"), FormatError);
  // EXPECT_THROW discards the exception, so it is caught here to look at its file field, which
  // holds the full path.
  try {
    readGraphFile(scratch / "missing.graphml");
  } catch (const FormatError &error) {
    EXPECT_EQ(error.file, (scratch / "missing.graphml").string());
  }
}

// Every format reads what every format writes: the drawing and the attributes survive the
// conversions (DOT keeps sizes and positions in points, as GraphML and JSON do).
TEST(FileFormats, ConversionsKeepTheDrawing) {
  auto source = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  for (FileFormat via : {FileFormat::Dot, FileFormat::Json}) {
    auto converted = readText(writeText(*source, via), via);
    auto back = readText(writeText(*converted, FileFormat::GraphML), FileFormat::GraphML);
    // JSON has no defaults: every element carries the value that the default gave it.
    const bool defaults = via != FileFormat::Json;
    // The result is compared with the source, not with the converted graph, so a loss on either
    // leg shows. Both sides are described with the same flag, or JSON's explicit values would
    // count as differences.
    EXPECT_EQ(describe(*back, defaults), describe(*source, defaults)) << formatName(via);
  }
}

TEST(FileFormats, StandardInputAndOutputNeedAFormat) {
  EXPECT_THROW(readGraphFile("-"), FormatError);
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  // Writing without a known format is an error in the argument, not in a file, hence another
  // exception type than for reading.
  EXPECT_THROW(writeGraphFile("-", *g), std::invalid_argument);
  EXPECT_THROW(writeGraphFile("out.svg", *g), std::invalid_argument);
}

} // namespace
} // namespace grv::io::test
