// Large scratch memory for bulk work (the key arrays of an index build): handed out without
// being cleared, and backed by large pages where the system offers them, so that first use
// costs a few page faults instead of one per 4 KiB.
#ifndef TAVIX_RT_OS_SCRATCH_H_
#define TAVIX_RT_OS_SCRATCH_H_

#include <cstddef>
#include <cstdint>

namespace tavix::rt::os {

class ScratchBlock {
 public:
  ScratchBlock() = default;
  // At least `bytes` bytes of unspecified content. Throws std::bad_alloc when the system
  // has no memory to give.
  explicit ScratchBlock(size_t bytes);
  ~ScratchBlock();
  ScratchBlock(ScratchBlock&& other) noexcept;
  ScratchBlock& operator=(ScratchBlock&& other) noexcept;
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped (0: none)
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SCRATCH_H_
