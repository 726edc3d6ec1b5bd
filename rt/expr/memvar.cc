/*
 * Keeps every memory variable in one process-wide table that orders names without regard to letter
 * case. Each name holds an optional public binding and a stack of private bindings, and the newest
 * private is the visible one. PushPrivate adds a binding and appends the upper-cased name to a
 * log. A PrivateScope records the log's length when it is made and pops privates back to that
 * length when it ends, so scopes must end in the reverse order they were made. A slot that exists
 * but holds no value is a released variable: it still hides older bindings, but lookups report the
 * name as missing.
 */
#include "rt/expr/memvar.h"

#include <algorithm>
#include <map>
#include <optional>

namespace tavix::rt::expr {

using base::Value;

namespace {

// All bindings of one name: the public one (if any) and the privates, newest last. A binding
// without a value is a released variable.
struct Bindings {
  std::optional<Value> public_value;
  // Only when this is set and no private remains does VisibleSlot fall back to public_value.
  bool has_public = false;
  std::vector<std::optional<Value>> privates;
};

// ASCII letters only; every other byte, including non-ASCII ones, passes through unchanged.
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Orders names without regard to ASCII letter case, so lookups need no upper-case copy.
struct CaseLess {
  using is_transparent = void;
  // Compares upper-cased bytes as unsigned, and a shorter name that is a prefix sorts first. For
  // example, "abc" < "ABD" because C < D, and "AB" < "abc" by size. is_transparent lets find take
  // a string_view without building a std::string.
  bool operator()(std::string_view a, std::string_view b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(UpperChar(a[i]));
      unsigned char y = static_cast<unsigned char>(UpperChar(b[i]));
      if (x != y) {
        return x < y;
      }
    }
    return a.size() < b.size();
  }
};

struct Table {
  // Keys are stored upper case, since every insertion goes through Upper. CaseLess still lets find
  // match any spelling of a name.
  std::map<std::string, Bindings, CaseLess> names;
  std::vector<std::string> private_log;  // one entry per private made, in order
};

Table& table() {
  // Built on first use and shared by every function in this file.
  static Table t;
  return t;
}

std::string Upper(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    c = UpperChar(c);
  }
  return s;
}

// The visible binding slot of a name, or nullptr when the name has none.
std::optional<Value>* VisibleSlot(Bindings& b) {
  // The newest private wins even when it is released (an empty optional), so a released private
  // still hides the public binding.
  if (!b.privates.empty()) {
    return &b.privates.back();
  }
  if (b.has_public) {
    return &b.public_value;
  }
  return nullptr;
}

Bindings* FindBindings(std::string_view name) {
  auto& names = table().names;
  auto it = names.find(name);
  return it == names.end() ? nullptr : &it->second;
}

void PushPrivate(std::string_view name, Value v) {
  // The upper-case key is what VisibleMemvars reports. names[key] creates an empty Bindings the
  // first time a name is seen.
  std::string key = Upper(name);
  table().names[key].privates.emplace_back(std::move(v));
  table().private_log.push_back(std::move(key));
}

void PopPrivatesTo(size_t mark) {
  Table& t = table();
  // Entries are popped newest first. Each entry removes the newest private of its name, which
  // reverses the order of the pushes; two privates of one name leave two entries.
  while (t.private_log.size() > mark) {
    auto it = t.names.find(t.private_log.back());
    t.private_log.pop_back();
    // A log entry whose name no longer has a private is skipped.
    if (it == t.names.end() || it->second.privates.empty()) {
      continue;
    }
    it->second.privates.pop_back();
    // Erasing an entry that has nothing left makes the name absent again. For example, PRIVATE X
    // with no public X leaves no trace once its scope ends.
    if (it->second.privates.empty() && !it->second.has_public) {
      t.names.erase(it);
    }
  }
}

}  // namespace

Value* FindMemvar(std::string_view name) {
  Bindings* b = FindBindings(name);
  if (b == nullptr) {
    return nullptr;
  }
  std::optional<Value>* slot = VisibleSlot(*b);
  // A released slot counts as missing, so this returns nullptr even though that slot still hides
  // the bindings below it.
  return slot != nullptr && slot->has_value() ? &**slot : nullptr;
}

bool MemvarExists(std::string_view name) { return FindMemvar(name) != nullptr; }

void MemvarSet(std::string_view name, Value v) {
  // Writing to the visible slot revives it if it was released.
  if (Bindings* b = FindBindings(name)) {
    if (std::optional<Value>* slot = VisibleSlot(*b)) {
      *slot = std::move(v);
      return;
    }
  }
  // The new private belongs to whichever PrivateScope is innermost. If none is open, it lasts
  // until MemvarClearAll.
  PushPrivate(name, std::move(v));
}

void MemvarPublic(std::string_view name) {
  Bindings& b = table().names[Upper(name)];
  // A public that already exists keeps its value. A private of the same name still wins in
  // VisibleSlot.
  if (!b.has_public || !b.public_value.has_value()) {
    b.has_public = true;
    b.public_value = Value(false);
  }
}

void MemvarPrivate(std::string_view name, Value v) { PushPrivate(name, std::move(v)); }

void MemvarPrivateCopy(std::string_view name) {
  Value* now = FindMemvar(name);
  // *now is copied into PushPrivate's parameter before the push runs, so the pointer into the
  // privates vector is read before the push can reallocate it.
  PushPrivate(name, now != nullptr ? *now : Value());
}

void MemvarRelease(std::string_view name) {
  Bindings* b = FindBindings(name);
  if (b == nullptr) {
    return;
  }
  // Releasing a private only empties its slot, so it keeps hiding the bindings below it. A
  // released public loses its whole entry, so a later MemvarSet makes a private.
  if (!b->privates.empty()) {
    b->privates.back().reset();
    return;
  }
  if (b->has_public) {
    // find(name) reaches the same entry as b, because the comparison ignores case.
    table().names.erase(table().names.find(name));
  }
}

void MemvarClearAll() {
  Table& t = table();
  t.names.clear();
  // Clearing the log too means a PrivateScope still open afterwards finds the log shorter than its
  // mark and pops nothing.
  t.private_log.clear();
}

std::vector<std::pair<std::string, Value>> VisibleMemvars() {
  std::vector<std::pair<std::string, Value>> out;
  // Names whose visible slot was released are skipped, even though they hide a public.
  for (auto& [name, b] : table().names) {  // std::map: ascending name order
    std::optional<Value>* slot = VisibleSlot(b);
    if (slot != nullptr && slot->has_value()) {
      out.emplace_back(name, **slot);
    }
  }
  return out;
}

// Privates pushed from now on sit above mark_ in the log.
PrivateScope::PrivateScope() : mark_(table().private_log.size()) {}

PrivateScope::~PrivateScope() { PopPrivatesTo(mark_); }

}  // namespace tavix::rt::expr
