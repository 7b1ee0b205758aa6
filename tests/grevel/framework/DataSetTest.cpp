/*
 * Checks that a value set in a grv::DataSet comes back through get unchanged, for nine value
 * types, and how mismatched types, copies and removals behave. The typed test runs once per type
 * in ValueTypes and takes its input from the Sample specialization for that type; two plain tests
 * cover wrong-type reads, stored pointers and wrapped values.
 */
#include <grevel/DataSet.h>
#include <grevel/Graph.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The primary template has no body, so a type added to ValueTypes without a specialization fails
// to compile. A sample such as -7 differs from the 0 in int read{}, so a get that wrote nothing
// would show.
template <typename T> struct Sample;
template <> struct Sample<bool> {
  static bool value() { return true; }
};
template <> struct Sample<int> {
  static int value() { return -7; }
};
template <> struct Sample<unsigned> {
  static unsigned value() { return 300u; }
};
template <> struct Sample<double> {
  static double value() { return 0.1; }
};
template <> struct Sample<float> {
  static float value() { return 2.5f; }
};
template <> struct Sample<std::string> {
  static std::string value() { return "a b"; }
};
template <> struct Sample<grv::Coord> {
  static grv::Coord value() { return {1, 2, 3}; }
};
template <> struct Sample<grv::node> {
  static grv::node value() { return grv::node{4}; }
};
template <> struct Sample<std::vector<grv::Coord>> {
  static std::vector<grv::Coord> value() { return {{1, 1, 0}, {2, 2, 0}}; }
};

template <typename T> class DataSetRoundTrip : public ::testing::Test {};
using ValueTypes = ::testing::Types<bool, int, unsigned, double, float, std::string, grv::Coord,
                                    grv::node, std::vector<grv::Coord>>;
TYPED_TEST_SUITE(DataSetRoundTrip, ValueTypes);

TYPED_TEST(DataSetRoundTrip, SetGetCopyRemove) {
  grv::DataSet data;
  const TypeParam sample = Sample<TypeParam>::value();
  data.set("v", sample);
  TypeParam read{};
  ASSERT_TRUE(data.get("v", read));
  EXPECT_EQ(read, sample);
  EXPECT_TRUE(data.template existsAs<TypeParam>("v"));

  grv::DataSet copy = data;
  // Removing from the original after the copy proves that the copy holds its own entry.
  data.remove("v");
  EXPECT_FALSE(data.exists("v"));
  TypeParam fromCopy{};
  ASSERT_TRUE(copy.get("v", fromCopy));
  EXPECT_EQ(fromCopy, sample);
}

TEST(DataSet, WrongTypeLeavesTheValueUnread) {
  grv::DataSet data;
  data.set("n", 3);
  // A marker value: the stored int 3 must not be converted, and a failed get must leave d alone.
  double d = 9;
  EXPECT_FALSE(data.get("n", d));
  EXPECT_EQ(d, 9);
  EXPECT_FALSE(data.existsAs<double>("n"));
  EXPECT_TRUE(data.exists("n"));
}

TEST(DataSet, PropertyPointersAndSetData) {
  auto g = grv::newGraph();
  grv::DataSet data;
  grv::LayoutProperty layout(g.get());
  data.set("initial layout", &layout);
  grv::LayoutProperty *back = nullptr;
  ASSERT_TRUE(data.get("initial layout", back));
  EXPECT_EQ(back, &layout);
  data.setData("TotalTime", grv::TypedData<double>(1.5));
  double t = 0;
  ASSERT_TRUE(data.get("TotalTime", t));
  EXPECT_EQ(t, 1.5);
  // Names come back sorted rather than in insertion order: uppercase T precedes lowercase i.
  EXPECT_EQ(data.names(), (std::vector<std::string>{"TotalTime", "initial layout"}));
}

} // namespace
