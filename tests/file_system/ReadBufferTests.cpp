// The memory files are read into: page-aligned whatever its size, and still so once it grows.
#include "file_system/ReadBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

bool onAPage(const void* data)
{
  return reinterpret_cast<std::uintptr_t>(data) % 4096 == 0;
}

TEST(ReadBuffer, StartsOnAPageWhateverItsSize)
{
  // Below and above glibc's threshold for mapping blocks of their own, which put a header first.
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{4097}, std::size_t{256 * 1024}, std::size_t{64 << 20}}) {
    TReadBuffer buffer(size);
    EXPECT_TRUE(onAPage(buffer.Data())) << size << " bytes";
    EXPECT_EQ(buffer.Size(), size);
    // Every byte is there to write.
    std::memset(buffer.Data(), 0x5A, size);
  }
}

TEST(ReadBuffer, GrowsOnAPageWithWhatItKeepsAndOnlyWhenItMust)
{
  TReadBuffer buffer(1000);
  std::memcpy(buffer.Data(), "kept bytes", 10);
  const std::uint8_t* const before = buffer.Data();
  buffer.Reserve(1000, 10);
  EXPECT_EQ(buffer.Data(), before) << "room enough: nothing moves";

  buffer.Reserve(300000, 10);
  EXPECT_TRUE(onAPage(buffer.Data()));
  EXPECT_GE(buffer.Size(), 300000u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "kept bytes", 10), 0);

  TReadBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(std::memcmp(moved.Data(), "kept bytes", 10), 0);
}

TEST(ReadBuffer, ReadsWithinItStartOnCacheLines)
{
  const struct {
    std::size_t Offset;
    std::size_t Aligned;
  } rows[] = {{0, 0}, {1, 64}, {63, 64}, {64, 64}, {65, 128}, {4097, 4160}};
  for (const auto& row : rows)
    EXPECT_EQ(AlignedReadOffset(row.Offset), row.Aligned) << row.Offset;
}

} // namespace
