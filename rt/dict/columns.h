// Fixed-width columns of the dictionary's texts.
#ifndef TAVIX_RT_DICT_COLUMNS_H_
#define TAVIX_RT_DICT_COLUMNS_H_

#include <string>
#include <string_view>

namespace tavix::rt::dict {

// `text` cut or padded with blanks to `width`.
inline std::string Pad(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// `n` right-aligned in `width` positions; a number that needs more shows as asterisks.
inline std::string Right(long long n, int width) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) > width) {
    return std::string(static_cast<size_t>(width), '*');
  }
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_COLUMNS_H_
