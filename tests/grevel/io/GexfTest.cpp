#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

namespace grv::io::test {
namespace {

// A hierarchy (nodes inside a node) is read as one graph of all its nodes, and written back
// in its own document: the nesting, Gephi's colours and the file's numbers stay.
TEST(Gexf, HierarchiesAndWhatGephiAddsStay) {
  const char *text = R"(<?xml version="1.0" encoding="UTF-8"?>
<gexf xmlns="http://www.gexf.net/1.2draft" xmlns:viz="http://www.gexf.net/1.2draft/viz" version="1.2">
  <graph defaultedgetype="directed">
    <nodes>
      <node id="g" label="Group">
        <viz:position x="0.0" y="0.0" z="0.0" />
        <nodes>
          <node id="a">
            <viz:color r="1" g="2" b="3" />
            <viz:position x="1.25" y="-2.5" />
          </node>
        </nodes>
      </node>
      <node id="b">
        <viz:position x="10" y="0.1" />
      </node>
    </nodes>
    <edges>
      <edge id="e" source="a" target="b" />
    </edges>
  </graph>
</gexf>
)";
  auto g = readText(text, FileFormat::Gexf);
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 1u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(1.25, -2.5));
  EXPECT_EQ(g->source(edge(0)), node(1));
  layout->setNodeValue(node(2), layout->getNodeValue(node(2)) + Coord(0, 1));
  const std::string written = writeText(*g, FileFormat::Gexf);
  for (const char *kept :
       {R"(<viz:position x="0.0" y="0.0" z="0.0" />)", R"(<viz:color r="1")",
        R"(<viz:position x="1.25" y="-2.5" />)", R"(<viz:position x="10" y="1.1" />)",
        "<nodes>\n          <node id=\"a\">"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
}

// GEXF numbers attributes within each class, so a node and an edge attribute share id 0; the
// other formats get keys of their own for them.
TEST(Gexf, AttributeIdsOfBothClassesConvert) {
  auto g = readText(R"(<gexf xmlns:viz="v"><graph>
<attributes class="node"><attribute id="0" title="kind" type="string"/></attributes>
<attributes class="edge"><attribute id="0" title="lanes" type="integer"/></attributes>
<nodes><node id="a"><viz:position x="0" y="0"/><attvalues><attvalue for="0" value="x"/>
</attvalues></node><node id="b"><viz:position x="1" y="0"/></node></nodes>
<edges><edge id="e" source="a" target="b"><attvalues><attvalue for="0" value="2"/></attvalues>
</edge></edges></graph></gexf>)",
                    FileFormat::Gexf);
  for (FileFormat format : {FileFormat::GraphML, FileFormat::Json, FileFormat::Gexf}) {
    SCOPED_TRACE(formatName(format));
    auto back = readText(writeText(*g, format), format);
    EXPECT_EQ(back->getProperty<StringProperty>("kind")->getNodeValue(node(0)), "x");
    EXPECT_EQ(back->getProperty<IntegerProperty>("lanes")->getEdgeValue(edge(0)), 2);
  }
}

// An attribute titled like the element's own label is another attribute: neither value is
// lost, and the file written in another format reads back.
TEST(Gexf, AttributeTitledLabelKeepsBothValues) {
  auto g = readText(R"(<gexf xmlns:viz="v"><graph>
<attributes class="node"><attribute id="n2" title="label" type="long"/></attributes>
<nodes><node id="a" label="Alpha"><viz:position x="0" y="0"/><attvalues>
<attvalue for="n2" value="7"/></attvalues></node></nodes></graph></gexf>)",
                    FileFormat::Gexf);
  for (FileFormat format : {FileFormat::GraphML, FileFormat::Json, FileFormat::Gexf}) {
    SCOPED_TRACE(formatName(format));
    auto back = readText(writeText(*g, format), format);
    EXPECT_EQ(back->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(0)),
              "Alpha");
    EXPECT_EQ(back->getProperty<IntegerProperty>("label.n2")->getNodeValue(node(0)), 7);
  }
}

// GEXF declares attributes for nodes or for edges: one of both (GraphML's for="all") is
// declared for each, under ids of their own.
TEST(Gexf, AnAttributeOfNodesAndEdgesIsDeclaredForEach) {
  auto g = readText(R"(<graphml>
    <key id="x" for="node" attr.name="x" attr.type="double"/>
    <key id="y" for="node" attr.name="y" attr.type="double"/>
    <key id="k" for="all" attr.name="kind" attr.type="string"/>
    <graph>
      <node id="a"><data key="x">0</data><data key="y">0</data><data key="k">hub</data></node>
      <node id="b"><data key="x">1</data><data key="y">1</data></node>
      <edge source="a" target="b"><data key="k">road</data></edge>
    </graph></graphml>)",
                    FileFormat::GraphML);
  const std::string written = writeText(*g, FileFormat::Gexf);
  auto back = readText(written, FileFormat::Gexf);
  auto *kind = dynamic_cast<StringProperty *>(back->propertyByName("kind"));
  ASSERT_NE(kind, nullptr) << written;
  EXPECT_EQ(kind->getNodeValue(node(0)), "hub");
  EXPECT_EQ(kind->getEdgeValue(edge(0)), "road");
}

// Found by fuzzing: the values of an element given in two lists are written back in one.
TEST(Gexf, ValuesInTwoListsAreWrittenOnce) {
  auto g = readText(R"(<gexf xmlns:viz="v"><graph>
    <attributes class="node"><attribute id="0" title="p" type="integer"/>
      <attribute id="1" title="q" type="string"/></attributes>
    <nodes><node id="a"><attvalues><attvalue for="0" value="1"/></attvalues>
      <attvalues><attvalue for="1" value="two"/></attvalues>
      <viz:position x="0" y="0"/></node></nodes></graph></gexf>)",
                    FileFormat::Gexf);
  const std::string written = writeText(*g, FileFormat::Gexf);
  auto back = readText(written, FileFormat::Gexf);
  EXPECT_EQ(back->getProperty<IntegerProperty>("p")->getNodeValue(node(0)), 1) << written;
  EXPECT_EQ(back->getProperty<StringProperty>("q")->getNodeValue(node(0)), "two");
}

} // namespace
} // namespace grv::io::test
