// The ".Sdata" text is formatted in sections on several threads. Running out
// of memory anywhere while it is formatted gives the same text or reaches the
// caller as an exception, never ending the program with threads still running.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "petri/net_files.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/failing_allocation.h"

namespace {

TEST(NetTextMemory, EveryFailedAllocationGivesTheSameTextOrAnException) {
  // Tokens, a generator and routing transitions: every section has lines.
  store::DataStore s = petri_fixture::Network({{0, 100}, {100, 100}, {50, 100, false, true}, {80, 100, false, true}},
                                              {{1, 2}}, {{50, 130, 1, 3}, {80, 70, 1, 4}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  s.Places[1].IsGenerator = -1, s.Places[1].GeneAmount = 10, s.Places[1].GeneRate = 0.5f;
  const store::PetriNet& net = s;
  const petri::SdataCounts counts = petri::CountSdata(net);
  ASSERT_EQ(counts.GeneCount, 1);
  ASSERT_GT(counts.GenerateTranZCount, 0);
  petri::SdataCounts announced;
  const std::string expected = petri::FormatSdata(net, announced);
  ASSERT_EQ(expected.find("\r\nTOKEN 100\r\n-2\r\n"), std::string::npos);  // token lines
  EXPECT_EQ(announced.TokenHeaderCount, counts.TokenHeaderCount);
  EXPECT_EQ(announced.GeneCount, counts.GeneCount);
  EXPECT_EQ(announced.GenerateTranZCount, counts.GenerateTranZCount);

  for (long n = 0;; ++n) {
    std::string text;
    bool threw = false;
    gAllocations = 0;
    gFailAt = n;
    try {
      petri::SdataCounts got;
      text = petri::FormatSdata(net, got);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    if (!threw) {
      EXPECT_TRUE(text == expected) << "allocation " << n;
    }
    if (!fired) break;
  }
}

}  // namespace
