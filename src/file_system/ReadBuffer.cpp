#include "file_system/ReadBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::uint8_t* allocate(std::size_t size)
{
  // aligned_alloc wants a multiple of the alignment, and a whole page costs nothing more to map.
  const std::size_t rounded =
      (std::max<std::size_t>(size, 1) + TReadBuffer::Alignment - 1) / TReadBuffer::Alignment * TReadBuffer::Alignment;
  void* const data = std::aligned_alloc(TReadBuffer::Alignment, rounded);
  if (data == nullptr)
    throw std::bad_alloc();
  return static_cast<std::uint8_t*>(data);
}

} // namespace

TReadBuffer::TReadBuffer(std::size_t size) : FData(allocate(size)), FSize(size)
{
}

TReadBuffer::~TReadBuffer()
{
  std::free(FData);
}

TReadBuffer::TReadBuffer(TReadBuffer&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0))
{
}

TReadBuffer& TReadBuffer::operator=(TReadBuffer&& other) noexcept
{
  if (this != &other) {
    std::free(FData);
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
  }
  return *this;
}

void TReadBuffer::Reserve(std::size_t size, std::size_t keep)
{
  if (size <= FSize)
    return;
  TReadBuffer bigger(std::max(size, 2 * FSize));
  if (keep > 0)
    std::memcpy(bigger.FData, FData, std::min(keep, FSize));
  *this = std::move(bigger);
}

void TReadBuffer::Abandon()
{
  FData = nullptr;
  FSize = 0;
}
