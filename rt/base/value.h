// The runtime value: what xBase expressions, fields, memory variables and evaluators hold.
// Numbers carry the width and decimals their text form needs; texts are bytes in the active
// code page; lists, evaluators, hashes and objects are shared references (two names for one
// list see the same changes). Single-threaded, like the whole runtime.
#ifndef TAVIX_RT_BASE_VALUE_H_
#define TAVIX_RT_BASE_VALUE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavix::rt::base {

class Value;

// A number as the runtime keeps it: an exact integer or a double, plus W (width of the
// integer part, sign included) and D (decimals). The default text form is right-aligned in
// W characters when D = 0, else in W + 1 + D.
struct Number {
  int64_t i = 0;   // the value when is_int
  double d = 0.0;  // the value when !is_int
  bool is_int = true;
  uint16_t width = 10;
  uint16_t dec = 0;

  double AsDouble() const { return is_int ? static_cast<double>(i) : d; }
  bool IsZero() const { return is_int ? i == 0 : d == 0.0; }
  // The integer the number stands for, truncated toward zero, when it lies in [lo, hi];
  // nullopt for NaN, the infinities and anything outside. The one way a number becomes an
  // integer (a plain cast of such a double is undefined).
  std::optional<int64_t> ToInt(int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) const;

  // The standard width: 20 above 9,999,999,999 or below -999,999,999, otherwise 10.
  static uint16_t StandardWidth(double v);
  // An integer result of a computation: W = standard width.
  static Number Int(int64_t v);
  // A double result of a computation with `dec` decimals: W = standard width.
  static Number Double(double v, int dec);
  // A number with the given width and decimals as they stand (fields, literals).
  static Number Sized(double v, int width, int dec);
  static Number SizedInt(int64_t v, int width);
};

// Day number of a proleptic Gregorian date (Julian Day Number); 0 is the empty date.
struct Date {
  int32_t jdn = 0;
  bool empty() const { return jdn == 0; }
  friend bool operator==(Date a, Date b) { return a.jdn == b.jdn; }
};

// Text read from a memo field: VALTYPE "M", otherwise used as text.
struct Memo {
  std::string text;
};

// Lists nest without limit (a list a million levels deep is a few lines of code), so they
// are destroyed without recursion: see ReleaseNested.
struct List {
  std::vector<Value> items;
  // Bytes counted against the evaluation budget for this list (see ListBytesHeld); given
  // back when the list goes.
  uint64_t held = 0;
  ~List();
};

// Bytes counted for the lists alive: their elements and the texts in them, as far as the
// code that fills them counts (rt/expr does).
uint64_t& ListBytesHeld();

// An evaluator (code block). The expression compiler makes compiled ones; C++ code makes
// native ones with NativeBlock. Evaluation may raise runtime errors through the error block.
class Block {
 public:
  virtual ~Block() = default;
  // Missing parameters are NIL, extra arguments are ignored.
  virtual Value Eval(std::span<const Value> args) = 0;
  // The source text when known ("{|| NAME}"), else empty.
  virtual std::string Source() const { return {}; }
};

// Any object of class type ('O'), such as the error object.
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string_view ClassName() const = 0;
};

// Associative array with keys kept in ascending byte order of their text form.
struct Hash {
  std::map<std::string, Value> entries;
};

using ListRef = std::shared_ptr<List>;
using BlockRef = std::shared_ptr<Block>;
using ObjectRef = std::shared_ptr<Object>;
using HashRef = std::shared_ptr<Hash>;

// The value types; the order is the order of the alternatives inside Value.
enum class Type : uint8_t {
  kNil,
  kLogical,
  kNumber,
  kText,
  kMemo,
  kDate,
  kList,
  kBlock,
  kHash,
  kObject,
};

class Value {
 public:
  Value() = default;
  Value(bool l) : v_(l) {}                           // NOLINT: implicit by design
  Value(Number n) : v_(n) {}                         // NOLINT
  Value(std::string s) : v_(std::move(s)) {}         // NOLINT
  Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  Value(const char* s) : v_(std::string(s)) {}       // NOLINT
  Value(Memo m) : v_(std::move(m)) {}                // NOLINT
  Value(Date d) : v_(d) {}                           // NOLINT
  Value(ListRef l) : v_(std::move(l)) {}             // NOLINT
  Value(BlockRef b) : v_(std::move(b)) {}            // NOLINT
  Value(HashRef h) : v_(std::move(h)) {}             // NOLINT
  Value(ObjectRef o) : v_(std::move(o)) {}           // NOLINT
  // Integer literal-like value: W = 10 (or the standard width when wider).
  static Value Int(int64_t v) { return Value(Number::Int(v)); }
  static Value Dbl(double v, int dec) { return Value(Number::Double(v, dec)); }
  static Value NewList(std::vector<Value> items = {});

  Type type() const { return static_cast<Type>(v_.index()); }
  bool IsNil() const { return type() == Type::kNil; }
  bool IsLogical() const { return type() == Type::kLogical; }
  bool IsNumber() const { return type() == Type::kNumber; }
  // Text or memo.
  bool IsText() const { return type() == Type::kText || type() == Type::kMemo; }
  bool IsMemo() const { return type() == Type::kMemo; }
  bool IsDate() const { return type() == Type::kDate; }
  bool IsList() const { return type() == Type::kList; }
  bool IsBlock() const { return type() == Type::kBlock; }
  bool IsHash() const { return type() == Type::kHash; }
  bool IsObject() const { return type() == Type::kObject; }

  // Accessors. REQUIRES: the matching type (checked with an assert-like abort in debug).
  bool logical() const { return std::get<bool>(v_); }
  const Number& number() const { return std::get<Number>(v_); }
  Number& number() { return std::get<Number>(v_); }
  // Text bytes of a text or a memo value.
  const std::string& text() const;
  std::string& text();
  Date date() const { return std::get<Date>(v_); }
  const ListRef& list() const { return std::get<ListRef>(v_); }
  const BlockRef& block() const { return std::get<BlockRef>(v_); }
  const HashRef& hash() const { return std::get<HashRef>(v_); }
  const ObjectRef& object() const { return std::get<ObjectRef>(v_); }

  // VALTYPE letter: U L N C M D A B H O.
  char TypeLetter() const;

  // A memo value turned into plain text (VALTYPE "C"); other values unchanged.
  Value AsPlainText() const&;
  Value AsPlainText() &&;

 private:
  std::variant<std::monostate, bool, Number, std::string, Memo, Date, ListRef, BlockRef, HashRef,
               ObjectRef>
      v_;
};

// An evaluator that runs C++ code.
class NativeBlock : public Block {
 public:
  using Fn = std::function<Value(std::span<const Value>)>;
  explicit NativeBlock(Fn fn, std::string source = {})
      : fn_(std::move(fn)), source_(std::move(source)) {}
  Value Eval(std::span<const Value> args) override { return fn_(args); }
  std::string Source() const override { return source_; }

 private:
  Fn fn_;
  std::string source_;
};

inline BlockRef MakeBlock(NativeBlock::Fn fn, std::string source = {}) {
  return std::make_shared<NativeBlock>(std::move(fn), std::move(source));
}

// Destroys the lists, evaluators and objects among `values` (leaving NIL in their places)
// without recursing into what they hold: inside another such release the values join that
// one's queue, otherwise this call drains a queue of its own. Destructors of containers of
// values call it, so that dropping a deeply nested value uses a bounded stack.
void ReleaseNested(std::vector<Value>& values) noexcept;

// EVAL(block, args...): evaluates a block value; REQUIRES: v.IsBlock().
Value Eval(const Value& v, std::span<const Value> args = {});
inline Value Eval(const Value& v, std::initializer_list<Value> args) {
  return Eval(v, std::span<const Value>(args.begin(), args.size()));
}

// EMPTY(): blank text, zero, empty date, .F., NIL, empty list or hash.
bool IsEmpty(const Value& v);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_VALUE_H_
