// Memory variables: public and private lifetimes, private copies, release, and the listing
// SAVE uses.
#include "rt/expr/memvar.h"

#include <gtest/gtest.h>

#include "rt/expr/expr_testutil.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;

// SetUp and TearDown empty the process-wide table, so no test sees another test's variables.
class MemvarTest : public ::testing::Test {
 protected:
  void SetUp() override { MemvarClearAll(); }
  void TearDown() override { MemvarClearAll(); }
  std::string Get(const char* name) {
    Value* v = FindMemvar(name);
    // "missing" stands for a null result, so absence can be checked with the same string
    // comparison as values.
    return v != nullptr ? Describe(*v) : "missing";
  }
};

TEST_F(MemvarTest, PublicStartsFalseAndSurvivesScopes) {
  {
    PrivateScope scope;
    MemvarPublic("p_item");
    EXPECT_EQ(Get("P_ITEM"), ".F.");
    // No private named P_ITEM exists, so this mixed-case name writes the public, which then
    // outlives the scope.
    MemvarSet("P_Item", Value::Int(3));
  }
  EXPECT_EQ(Get("p_item"), "N3 i10.0");
  MemvarPublic("P_ITEM");  // an existing public keeps its value
  EXPECT_EQ(Get("P_ITEM"), "N3 i10.0");
}

TEST_F(MemvarTest, PrivateCopiesHideAndVanish) {
  MemvarPublic("LPT");
  MemvarSet("LPT", Value("profile"));
  {
    PrivateScope scope;
    MemvarPrivateCopy("LPT");
    EXPECT_EQ(Get("LPT"), "\"profile\"");
    MemvarSet("LPT", Value("changed"));
    EXPECT_EQ(Get("LPT"), "\"changed\"");
    {
      PrivateScope inner;
      // With no value given, the private starts as NIL and hides the outer private copy.
      MemvarPrivate("LPT");
      EXPECT_EQ(Get("LPT"), "NIL");
      MemvarSet("NEWONE", Value::Int(1));  // an assignment to an unknown name makes a private
    }
    EXPECT_EQ(Get("LPT"), "\"changed\"");
    // NEWONE was pushed while inner was the innermost scope, so inner's end removed it.
    EXPECT_EQ(Get("NEWONE"), "missing");
  }
  EXPECT_EQ(Get("LPT"), "\"profile\"");
}

TEST_F(MemvarTest, ReleaseHidesUntilTheScopeEnds) {
  MemvarPublic("X");
  MemvarSet("X", Value::Int(1));
  {
    PrivateScope scope;
    MemvarPrivate("X", Value::Int(2));
    // The private's slot is now empty but still hides the public X, which holds 1, so the name
    // reads as missing.
    MemvarRelease("X");
    EXPECT_FALSE(MemvarExists("X"));
    MemvarSet("X", Value::Int(5));  // revives the released private
    EXPECT_EQ(Get("X"), "N5 i10.0");
  }
  EXPECT_EQ(Get("X"), "N1 i10.0");
  MemvarRelease("x");
  EXPECT_FALSE(MemvarExists("X"));
}

TEST_F(MemvarTest, VisibleVariablesInNameOrder) {
  MemvarPublic("ZETA");
  MemvarSet("alpha", Value("a"));
  {
    PrivateScope scope;
    MemvarPrivate("ZETA", Value::Int(9));
    MemvarSet("MID", Value(true));
    MemvarPrivate("GONE");
    MemvarRelease("GONE");
    auto visible = VisibleMemvars();
    // GONE is released, so it is not listed, and ZETA shows the private 9 that hides its public.
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0].first, "ALPHA");
    EXPECT_EQ(visible[1].first, "MID");
    EXPECT_EQ(visible[2].first, "ZETA");
    EXPECT_EQ(Describe(visible[2].second), "N9 i10.0");
  }
}

}  // namespace
}  // namespace tavix::rt::expr
