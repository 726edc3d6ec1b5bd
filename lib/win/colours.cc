// Colour-string arithmetic over the runtime's current colour.
#include "lib/win/colours.h"

#include <utility>
#include <vector>

#include "lib/win/display.h"
#include "rt/term/colour.h"

namespace tavix::lib::win {

namespace term = rt::term;

namespace {

std::string ColourOrCurrent(std::optional<std::string_view> colour) {
  return colour ? std::string(*colour) : term::SETCOLOR();
}

std::string InversePair(const std::string& pair) {
  if (pair.empty()) {
    return pair;
  }
  size_t slash = pair.find('/');
  if (slash == std::string::npos) {
    return pair + "/";
  }
  return pair.substr(slash + 1) + "/" + pair.substr(0, slash);
}

}  // namespace

std::string GETINVERSO(std::optional<std::string_view> colour) {
  std::vector<std::string> pairs = LIST2ARRAY(ColourOrCurrent(colour));
  for (std::string& pair : pairs) {
    pair = InversePair(pair);
  }
  return ARRAY2LIST(pairs);
}

std::string INVERSO(std::optional<std::string_view> colour) {
  return term::SETCOLOR(GETINVERSO(colour));
}

std::string GETLAMPEGGIANTE(std::optional<std::string_view> colour) {
  std::string c = ColourOrCurrent(colour);
  size_t comma = c.find(',');
  if (comma == std::string::npos) {
    return c;
  }
  size_t slash = c.substr(0, comma).find('/');
  c.insert(slash == std::string::npos ? comma : slash, "*");
  return c;
}

std::string LAMPEGGIANTE(std::optional<std::string_view> colour) {
  return term::SETCOLOR(GETLAMPEGGIANTE(colour));
}

std::string SWAPCOLORE(int n) {
  std::string current = term::SETCOLOR();
  std::vector<std::string> pairs = LIST2ARRAY(current);
  if (n >= 1 && static_cast<size_t>(n) <= pairs.size()) {
    std::swap(pairs[0], pairs[n - 1]);
  }
  return term::SETCOLOR(ARRAY2LIST(pairs));
}

}  // namespace tavix::lib::win
