// A block of memory that grows without moving: address space for its
// largest size is reserved at once, and pages are committed as the block
// grows, so that its text is never copied and takes only the pages written.
#ifndef KTWI_PMI_REPORT_RESERVED_BLOCK_H
#define KTWI_PMI_REPORT_RESERVED_BLOCK_H

#include <cstddef>

namespace pmi_report {

class ReservedBlock {
  public:
    // Reserves room for `largest` bytes; throws std::bad_alloc when the
    // system has no address space for it.
    explicit ReservedBlock(std::size_t largest);
    ReservedBlock(ReservedBlock&& other) noexcept;
    ReservedBlock(const ReservedBlock&) = delete;
    ReservedBlock& operator=(const ReservedBlock&) = delete;
    ReservedBlock& operator=(ReservedBlock&&) = delete;
    ~ReservedBlock();

    char* Data() const { return data_; }
    // Makes the first `bytes` bytes usable (at most `largest`); throws
    // std::bad_alloc when the system cannot commit them.
    void Commit(std::size_t bytes);
    // The block, for FreeReservedBlock; the address space beyond its first
    // `used` bytes is given back.
    char* Release(std::size_t used);

  private:
    char* base_ = nullptr;  // the reservation; its length is stored at its start
    char* data_ = nullptr;  // the usable bytes, after that
    std::size_t reserved_ = 0;
    std::size_t committed_ = 0;  // bytes of the reservation usable
};

// Releases a block of ReservedBlock::Release; null is ignored.
void FreeReservedBlock(char* data);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_RESERVED_BLOCK_H
