#include "rt/rdd/ntx_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

namespace {

constexpr size_t kRecnoSize = 4;

uint32_t RecnoAt(const uint8_t* p) { return LoadU32BigEndian(p); }

// What one pass over the entries tells: the key positions that do not hold the same byte
// in every entry, in key order (a position whose byte never changes from the first entry's
// orders nothing), and whether the record numbers come in ascending order.
struct Survey {
  std::vector<size_t> varying;
  bool ascending_recnos = true;
};

Survey SurveyEntries(const uint8_t* base, size_t n, size_t key_size, size_t entry_size) {
  // Eight key bytes at a time: each word gathers the bits in which any entry differs from
  // the first one.
  const size_t words = (key_size + 7) / 8;
  std::vector<uint64_t> first(words, 0);
  std::vector<uint64_t> diff(words, 0);
  std::memcpy(first.data(), base, key_size);
  std::vector<uint64_t> word(words, 0);
  Survey survey;
  uint32_t last_recno = RecnoAt(base + key_size);
  for (size_t i = 1; i < n; ++i) {
    const uint8_t* e = base + i * entry_size;
    std::memcpy(word.data(), e, key_size);
    for (size_t w = 0; w < words; ++w) {
      diff[w] |= word[w] ^ first[w];
    }
    const uint32_t recno = RecnoAt(e + key_size);
    survey.ascending_recnos &= recno > last_recno;
    last_recno = recno;
  }
  std::vector<uint8_t> differs(words * 8);
  std::memcpy(differs.data(), diff.data(), differs.size());
  for (size_t k = 0; k < key_size; ++k) {
    if (differs[k] != 0) {
      survey.varying.push_back(k);
    }
  }
  return survey;
}

// Stable LSD radix sort of 64-bit words on their bits [low, low + bits), in passes of at most
// 11 bits whose counts are all taken in one read; a pass in which every word falls in the
// same bucket costs no move. The sorted words may come back in the other block.
void RadixSortWords(os::ScratchBlock& block, size_t n, int low, int bits) {
  if (bits <= 0) {
    return;
  }
  const int passes = (bits + 10) / 11;
  const int width = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << width;
  const uint64_t mask = buckets - 1;
  std::vector<size_t> counts(static_cast<size_t>(passes) * buckets, 0);
  const uint64_t* words = reinterpret_cast<const uint64_t*>(block.data());
  for (size_t i = 0; i < n; ++i) {
    for (int p = 0; p < passes; ++p) {
      ++counts[static_cast<size_t>(p) * buckets + ((words[i] >> (low + p * width)) & mask)];
    }
  }
  os::ScratchBlock other_block;
  for (int p = 0; p < passes; ++p) {
    size_t* count = &counts[static_cast<size_t>(p) * buckets];
    if (std::find(count, count + buckets, n) != count + buckets) {
      continue;
    }
    size_t sum = 0;
    for (size_t b = 0; b < buckets; ++b) {
      size_t here = count[b];
      count[b] = sum;
      sum += here;
    }
    if (other_block.size() == 0) {
      other_block = os::ScratchBlock(n * sizeof(uint64_t));
    }
    const uint64_t* from = reinterpret_cast<const uint64_t*>(block.data());
    uint64_t* to = reinterpret_cast<uint64_t*>(other_block.data());
    const int shift = low + p * width;
    for (size_t i = 0; i < n; ++i) {
      to[count[(from[i] >> shift) & mask]++] = from[i];
    }
    std::swap(block, other_block);
  }
}

// A compact code for the keys: when the varying positions hold few enough distinct bytes,
// each key maps, order kept, to the ranks of its bytes among those seen at each position,
// packed from the first position down in as many bits as each needs. When the code fits in
// 32 bits, keys and codes map one to one: entries sort as code and record number in one
// 64-bit word, and the keys are rebuilt from their codes.
class DenseCode {
 public:
  // The code of these entries, or nothing when it would pass 32 bits. The bytes are
  // gathered a block of entries at a time, so that keys with too many values are told
  // early.
  static std::optional<DenseCode> Find(const uint8_t* base, size_t n, size_t entry_size,
                                       const std::vector<size_t>& at) {
    if (at.size() > 32) {  // every varying position takes a bit at least
      return std::nullopt;
    }
    const size_t m = at.size();
    std::vector<std::array<bool, 256>> seen(m, std::array<bool, 256>{});
    std::vector<uint32_t> card(m, 0);
    constexpr size_t kBlock = 4096;
    for (size_t start = 0; start < n; start += kBlock) {
      const size_t end = std::min(n, start + kBlock);
      for (size_t i = start; i < end; ++i) {
        const uint8_t* e = base + i * entry_size;
        for (size_t j = 0; j < m; ++j) {
          bool& s = seen[j][e[at[j]]];
          card[j] += s ? 0 : 1;
          s = true;
        }
      }
      if (BitsFor(card) > 32) {
        return std::nullopt;
      }
    }
    DenseCode code;
    code.at_ = at;
    code.weight_.assign(m, {});
    code.byte_of_rank_.assign(m, {});
    code.shift_.assign(m, 0);
    code.mask_.assign(m, 0);
    int shift = 0;
    for (size_t j = m; j-- > 0;) {
      const int width = BitsFor({card[j]});
      code.shift_[j] = shift;
      code.mask_[j] = (uint32_t{1} << width) - 1;
      uint32_t rank = 0;
      for (int b = 0; b < 256; ++b) {
        if (seen[j][b]) {
          code.weight_[j][b] = rank << shift;
          code.byte_of_rank_[j][rank++] = static_cast<uint8_t>(b);
        }
      }
      shift += width;
    }
    code.bits_ = shift;
    return code;
  }

  int bits() const { return bits_; }

  uint32_t Encode(const uint8_t* key) const {
    uint32_t c = 0;
    for (size_t j = 0; j < at_.size(); ++j) {
      c |= weight_[j][key[at_[j]]];
    }
    return c;
  }

  // Writes the bytes of `code` at the varying positions of `key`.
  void Decode(uint32_t code, uint8_t* key) const {
    for (size_t j = 0; j < at_.size(); ++j) {
      key[at_[j]] = byte_of_rank_[j][(code >> shift_[j]) & mask_[j]];
    }
  }

 private:
  // The bits that ranks below each count take, summed.
  static int BitsFor(const std::vector<uint32_t>& card) {
    int bits = 0;
    for (uint32_t c : card) {
      while (c > 1) {
        ++bits;
        c = (c + 1) / 2;
      }
    }
    return bits;
  }

  std::vector<size_t> at_;
  std::vector<std::array<uint32_t, 256>> weight_;  // rank of the byte, shifted into place
  std::vector<std::array<uint8_t, 256>> byte_of_rank_;
  std::vector<int> shift_;
  std::vector<uint32_t> mask_;
  int bits_ = 0;
};

// Sorts through the compact code; the sorted entries are written back over the unsorted
// ones, a key rebuilt only where the code changes.
void SortByCode(os::ScratchBlock& entries, size_t n, size_t key_size, size_t entry_size,
                bool descending, bool ascending_recnos, const DenseCode& code) {
  uint8_t* base = entries.data();
  // Inverting every bit of the code reverses its order.
  const uint32_t top = code.bits() == 0 ? 0 : ~uint32_t{0} >> (32 - code.bits());
  os::ScratchBlock words_block(n * sizeof(uint64_t));
  uint64_t* words = reinterpret_cast<uint64_t*>(words_block.data());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = base + i * entry_size;
    uint32_t c = code.Encode(e);
    words[i] = (uint64_t{descending ? top - c : c} << 32) | RecnoAt(e + key_size);
  }
  // Stable on the code alone when the record numbers came in order already.
  const int bits = code.bits();
  if (ascending_recnos) {
    RadixSortWords(words_block, n, 32, bits);
  } else {
    RadixSortWords(words_block, n, 0, 32 + bits);
  }
  words = reinterpret_cast<uint64_t*>(words_block.data());
  std::vector<uint8_t> key(base, base + key_size);  // the unvarying bytes
  uint64_t last = ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) {
    const uint64_t c = words[i] >> 32;
    if (c != last) {
      code.Decode(descending ? top - static_cast<uint32_t>(c) : static_cast<uint32_t>(c),
                  key.data());
      last = c;
    }
    uint8_t* e = base + i * entry_size;
    std::memcpy(e, key.data(), key_size);
    const uint32_t r = static_cast<uint32_t>(words[i]);
    StoreU32BigEndian(e + key_size, r);
  }
}

// Any keys: a stable radix sort of references on the first eight varying positions, then
// the runs that share those sorted on the whole key and the record number, then the entries
// gathered in their new order.
struct Ref {
  uint64_t prefix;  // the prefix bytes, big-endian (inverted when descending)
  uint32_t index;   // the entry
};

constexpr size_t kPrefixBytes = 8;

// Stable LSD radix sort of the references on their prefix, a byte at a time, with every
// byte's counts taken in one pass; a byte that every entry shares costs no move.
void RadixSortRefs(os::ScratchBlock& ref_block, size_t n, size_t prefix_bytes) {
  const Ref* refs = reinterpret_cast<const Ref*>(ref_block.data());
  std::vector<std::array<size_t, 256>> counts(prefix_bytes);
  for (size_t i = 0; i < n; ++i) {
    uint64_t p = refs[i].prefix;
    for (size_t b = 0; b < prefix_bytes; ++b) {
      ++counts[b][(p >> (8 * (kPrefixBytes - 1 - b))) & 0xFF];
    }
  }
  os::ScratchBlock other_block;
  for (size_t b = prefix_bytes; b-- > 0;) {
    std::array<size_t, 256>& count = counts[b];
    if (std::find(count.begin(), count.end(), n) != count.end()) {
      continue;
    }
    size_t sum = 0;
    for (size_t& c : count) {
      size_t here = c;
      c = sum;
      sum += here;
    }
    if (other_block.size() == 0) {
      other_block = os::ScratchBlock(n * sizeof(Ref));
    }
    const Ref* from = reinterpret_cast<const Ref*>(ref_block.data());
    Ref* to = reinterpret_cast<Ref*>(other_block.data());
    const int shift = static_cast<int>(8 * (kPrefixBytes - 1 - b));
    for (size_t i = 0; i < n; ++i) {
      to[count[(from[i].prefix >> shift) & 0xFF]++] = from[i];
    }
    std::swap(ref_block, other_block);
  }
}

void SortByPrefix(os::ScratchBlock& entries, size_t n, size_t key_size, size_t entry_size,
                  bool descending, bool ascending_recnos, const std::vector<size_t>& varying) {
  const uint8_t* base = entries.data();
  const size_t prefix = std::min(varying.size(), kPrefixBytes);
  os::ScratchBlock ref_block(n * sizeof(Ref));
  Ref* refs = reinterpret_cast<Ref*>(ref_block.data());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = base + i * entry_size;
    uint64_t p = 0;
    for (size_t b = 0; b < prefix; ++b) {
      p = (p << 8) | e[varying[b]];
    }
    p <<= 8 * (kPrefixBytes - prefix);
    refs[i] = {descending ? ~p : p, static_cast<uint32_t>(i)};
  }
  RadixSortRefs(ref_block, n, prefix);
  refs = reinterpret_cast<Ref*>(ref_block.data());
  // Entries with the same prefix differ at most in later key positions and the record
  // number: when the prefix holds every varying position and the input came in record
  // order, the stable sort has left each run in order already.
  if (varying.size() > kPrefixBytes || !ascending_recnos) {
    auto less = [&](const Ref& a, const Ref& b) {
      const uint8_t* ea = base + size_t{a.index} * entry_size;
      const uint8_t* eb = base + size_t{b.index} * entry_size;
      int c = std::memcmp(ea, eb, key_size);
      if (c != 0) {
        return descending ? c > 0 : c < 0;
      }
      return std::memcmp(ea + key_size, eb + key_size, kRecnoSize) < 0;
    };
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && refs[j].prefix == refs[i].prefix) {
        ++j;
      }
      if (j - i > 1 && !std::is_sorted(&refs[i], &refs[j], less)) {
        std::sort(&refs[i], &refs[j], less);
      }
      i = j;
    }
  }
  os::ScratchBlock sorted(n * entry_size);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(sorted.data() + i * entry_size, base + size_t{refs[i].index} * entry_size,
                entry_size);
  }
  entries = std::move(sorted);
}

}  // namespace

void SortFixedEntries(os::ScratchBlock& entries, size_t n, size_t key_size, size_t entry_size,
                      bool descending) {
  if (n < 2) {
    return;
  }
  const Survey survey = SurveyEntries(entries.data(), n, key_size, entry_size);
  if (std::optional<DenseCode> code =
          DenseCode::Find(entries.data(), n, entry_size, survey.varying)) {
    SortByCode(entries, n, key_size, entry_size, descending, survey.ascending_recnos, *code);
    return;
  }
  SortByPrefix(entries, n, key_size, entry_size, descending, survey.ascending_recnos,
               survey.varying);
}

}  // namespace tavix::rt::rdd
