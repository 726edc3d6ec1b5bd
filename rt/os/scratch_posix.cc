// Scratch blocks: anonymous mappings, with large pages asked for when the block spans some.
#include <sys/mman.h>

#include <new>
#include <utility>

#include "rt/os/scratch.h"

namespace tavix::rt::os {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

ScratchBlock::ScratchBlock(size_t bytes) {
  if (bytes == 0) {
    return;
  }
  // A block that spans large pages is rounded up to whole ones: its tail would otherwise
  // be faulted in a small page at a time.
  const size_t unit = bytes >= kLargePage ? kLargePage : 4096;
  size_t length = (bytes + unit - 1) / unit * unit;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  if (length >= kLargePage) {
    (void)madvise(p, length, MADV_HUGEPAGE);  // a hint: refused, the block still works
  }
#endif
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  mapped_ = length;
}

ScratchBlock::~ScratchBlock() { Release(); }

ScratchBlock::ScratchBlock(ScratchBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ScratchBlock& ScratchBlock::operator=(ScratchBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void ScratchBlock::Release() {
  if (mapped_ != 0) {
    (void)munmap(data_, mapped_);
  }
  data_ = nullptr;
  size_ = mapped_ = 0;
}

}  // namespace tavix::rt::os
