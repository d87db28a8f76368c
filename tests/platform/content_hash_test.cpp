// The checksum the journals record for each staged file: the 64-bit xxHash
// of the bytes, the same however they are cut into pieces, and the same for
// the file that holds them.
#include "platform/files/content_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/files.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

std::uint64_t HashOf(std::string_view bytes) {
  ContentHash hash;
  hash.Add(bytes);
  return hash.Value();
}

TEST(ContentHash, GivesTheKnownValuesAndIgnoresHowTheBytesAreCut) {
  EXPECT_EQ(HashOf(""), 0xEF46DB3751D8E999ULL);
  EXPECT_EQ(HashOf("a"), 0xD24EC4F1A98C6E5BULL);
  EXPECT_EQ(HashOf("abc"), 0x44BC2CF5AD770999ULL);
  std::string bytes;
  for (int k = 0; k < 300; ++k) bytes += static_cast<char>(k * 7 + 3);
  // From 32 bytes on, the four lanes and their merge. The values are those of
  // xxhsum -H64 (version 0.8.1, the command of the algorithm's reference
  // implementation, Debian package xxhash); the sentence's is also the value
  // commonly published for it.
  EXPECT_EQ(HashOf("The quick brown fox jumps over the lazy dog"), 0x0B242D361FDA71BCULL);
  EXPECT_EQ(HashOf(std::string_view(bytes).substr(0, 32)), 0x23C3C17EF790FD97ULL);
  const std::uint64_t whole = HashOf(bytes);
  EXPECT_EQ(whole, 0x240004DBEE0BA6DCULL);
  for (const std::size_t cut : {1u, 7u, 31u, 32u, 33u, 64u, 100u, 299u}) {
    SCOPED_TRACE(cut);
    ContentHash pieces;
    for (std::size_t at = 0; at < bytes.size(); at += cut) pieces.Add(std::string_view(bytes).substr(at, cut));
    EXPECT_EQ(pieces.Value(), whole);
    EXPECT_EQ(pieces.Size(), bytes.size());
  }
  std::string changed = bytes;
  changed[150] ^= 1;
  EXPECT_NE(HashOf(changed), whole);
  const test_support::TempFolder temp;
  AtomicWriteFile(temp / "f", bytes);
  EXPECT_EQ(ContentOf(temp / "f"), (FileContent{bytes.size(), whole}));
  EXPECT_EQ(ContentOf(temp / "missing"), std::nullopt);
  EXPECT_EQ(ContentOf(temp.Path()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace platform
