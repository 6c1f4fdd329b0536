// Memory that files are read into. Some processors' kernels copy out of the page cache four to six
// times slower into memory that does not start on a cache line, and glibc's large blocks start 16
// bytes past a page: every buffer a file is read into comes from here instead.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a read into a buffer may start at full speed: a multiple of this from its page-aligned start.
constexpr std::size_t ReadStartAlignment = 64;

// Rounds Offset up to the next place a read may start at full speed.
constexpr std::size_t AlignedReadOffset(std::size_t offset)
{
  return (offset + ReadStartAlignment - 1) / ReadStartAlignment * ReadStartAlignment;
}

// Page-aligned bytes owned by one object; throws std::bad_alloc when there is no memory.
class TReadBuffer {
public:
  static constexpr std::size_t Alignment = 4096;

  TReadBuffer() = default;
  explicit TReadBuffer(std::size_t size);
  ~TReadBuffer();
  TReadBuffer(TReadBuffer&& other) noexcept;
  TReadBuffer& operator=(TReadBuffer&& other) noexcept;
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;

  std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  // Room for at least Size bytes, the first Keep of them moved along: none is taken when there is room.
  void Reserve(std::size_t size, std::size_t keep);
  // Lets go of the bytes without freeing them, for the kernel may still write into them (a read in
  // flight that could not be waited for); the buffer is then empty.
  void Abandon();

private:
  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
};
