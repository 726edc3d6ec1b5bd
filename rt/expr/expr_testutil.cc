/*
 * Gives the expression tests a fake in-memory table layer and a fixture. FakeTables answers the
 * FieldAccess calls from areas numbered from 1 in the order they are added, and matches aliases
 * and field names without regard to case. ExprTest resets the settings and memory variables, plugs
 * the fake tables in, and installs an error block for each test. That block records each error in
 * raised_, then answers through handler_, else through substitute_ for substitutable errors, else
 * throws Raised. Run and Describe turn a value or a raised error into short strings that tests can
 * compare.
 */
#include "rt/expr/expr_testutil.h"

#include <cstdio>

#include "rt/base/lifecycle.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr::testing {

using base::Value;

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int FakeTables::AddArea(std::string alias, std::vector<std::pair<std::string, Value>> fields) {
  areas_.push_back(Area{std::move(alias), std::move(fields)});
  // The first area added becomes the current one unless an area was already selected.
  if (current_ == 0) {
    current_ = 1;
  }
  // The returned number is 1-based: the third area added gives 3.
  return static_cast<int>(areas_.size());
}

int FakeTables::AreaOfAlias(std::string_view alias) {
  for (size_t i = 0; i < areas_.size(); ++i) {
    // The first area whose alias matches wins, and no match gives 0.
    if (SameName(areas_[i].alias, alias)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

int FakeTables::SelectArea(int area) { return std::exchange(current_, area); }

int FakeTables::FieldPos(int area, std::string_view name) {
  if (area < 1 || area > static_cast<int>(areas_.size())) {
    return 0;
  }
  const auto& fields = areas_[area - 1].fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameName(fields[i].first, name)) {
      // Field positions are 1-based, and 0 means not found.
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

std::string_view FakeTables::FieldName(int area, int pos) {
  if (area < 1 || area > static_cast<int>(areas_.size()) || pos < 1 ||
      pos > static_cast<int>(areas_[area - 1].fields.size())) {
    // Out-of-range areas or positions give an empty name rather than failing.
    return {};
  }
  return areas_[area - 1].fields[pos - 1].first;
}

Value FakeTables::GetField(int area, int pos) {
  // Counts every read, so that tests can check how often an expression touched the fields.
  ++field_reads;
  return field(area, pos);
}

void FakeTables::PutField(int area, int pos, const Value& v) { field(area, pos) = v; }

void ExprTest::SetUp() {
  // Settings are reset before the fixed values are set, so nothing leaks in from an earlier test.
  base::ResetSettings();
  base::settings().exact = true;
  base::settings().decimals = 9;
  base::settings().SetDateFormat("dd-mm-yyyy");
  base::settings().epoch = 1930;
  MemvarClearAll();
  SetFieldAccess(&tables_);
  base::SetQuitOverrideForTesting(
      [](int code) { throw std::runtime_error("program end " + std::to_string(code)); });
  // The previous error block is saved so that TearDown can put it back.
  previous_block_ = base::SetErrorBlock(base::MakeBlock([this](std::span<const Value> args) {
    auto e = std::static_pointer_cast<base::ErrorObject>(args[0].object());
    raised_.push_back(e);
    // handler_ takes precedence, and substitute_ is used only when the error allows substitution.
    // Anything else throws Raised, which ends the evaluation.
    if (handler_) {
      return handler_(e);
    }
    if (substitute_ && e->can_substitute) {
      return *substitute_;
    }
    throw Raised{e};
  }));
}

// Undoes SetUp, leaving no error block, quit override, tables or variables for the next test.
void ExprTest::TearDown() {
  base::SetErrorBlock(previous_block_);
  base::SetQuitOverrideForTesting(nullptr);
  SetFieldAccess(nullptr);
  MemvarClearAll();
  base::ResetSettings();
}

std::string ExprTest::Run(const std::string& text) {
  try {
    return Describe(EvalText(text));
  } catch (const Raised& r) {
    // A raised error is formatted as gen/sub and operation, for example "E11/1452 " when the
    // operation is empty.
    return "E" + std::to_string(r.error->gen_code) + "/" + std::to_string(r.error->sub_code) + " " +
           r.error->operation;
  }
}

std::string Describe(const Value& v) {
  char buf[64];
  switch (v.type()) {
    case base::Type::kNil:
      return "NIL";
    case base::Type::kLogical:
      return v.logical() ? ".T." : ".F.";
    case base::Type::kNumber: {
      const base::Number& n = v.number();
      if (n.is_int) {
        // Integers show value, width and decimals: 5 of width 10 prints "N5 i10.0". A fractional
        // number shows a 'd' after up to 15 significant digits.
        std::snprintf(buf, sizeof buf, "N%lld i%d.%d", static_cast<long long>(n.i), n.width, n.dec);
      } else {
        std::snprintf(buf, sizeof buf, "N%.15g d%d.%d", n.d, n.width, n.dec);
      }
      return buf;
    }
    case base::Type::kText:
      return "\"" + v.text() + "\"";
    case base::Type::kMemo:
      return "M\"" + v.text() + "\"";
    case base::Type::kDate:
      // A date is shown by its day number.
      return "D" + std::to_string(v.date().jdn);
    case base::Type::kList: {
      std::string s = "{";
      for (size_t i = 0; i < v.list()->items.size(); ++i) {
        s += (i ? ", " : "") + Describe(v.list()->items[i]);
      }
      return s + "}";
    }
    case base::Type::kBlock:
      return "BLOCK";
    default:
      return std::string(1, v.TypeLetter());
  }
}

}  // namespace tavix::rt::expr::testing
