// Character keys of the common shapes written straight from the record bytes into the key,
// without values and without touching the heap: fields of type C, text literals, `+` of
// texts, UPPER, DTOS of a date field, STR of a numeric field, SUBSTR/LEFT/RIGHT with constant
// arguments, IIF on a logical field, in parentheses as wanted. Each step uses the decoding
// and formatting the evaluator's functions use, so a key comes out byte for byte as the
// evaluated key expression gives it. A key text of any other shape has no plan and is
// evaluated.
// Internal to rt/rdd.
#ifndef TAVIX_RT_RDD_NTX_KEY_PLAN_H_
#define TAVIX_RT_RDD_NTX_KEY_PLAN_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/rdd/dbf_record.h"

namespace tavix::rt::rdd {

class NtxKeyPlan {
 public:
  struct Step;

  // The plan of `key_text` over a table of `fields`; null when the text has another shape.
  static std::unique_ptr<NtxKeyPlan> Make(std::string_view key_text,
                                          const std::vector<DbfField>& fields);
  ~NtxKeyPlan();
  NtxKeyPlan(const NtxKeyPlan&) = delete;
  NtxKeyPlan& operator=(const NtxKeyPlan&) = delete;

  // The key of `record` into `out`: the text cut to out.size() or padded with blanks.
  void Write(std::span<const uint8_t> record, std::span<uint8_t> out);

 private:
  explicit NtxKeyPlan(std::unique_ptr<Step> root);

  std::unique_ptr<Step> root_;
  std::string buffer_;  // the text as it is built; its capacity is kept between keys
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_KEY_PLAN_H_
