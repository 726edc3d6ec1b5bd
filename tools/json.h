// The JSON the --json output of tavix-db is written with. Names and texts come from files and
// are bytes: every byte outside printable ASCII is written as the code point of the same value
// (\u00XX, the byte read as Latin-1), so that the output is valid JSON whatever the bytes and a
// reader gets the bytes back by encoding the text as Latin-1.
#ifndef TAVIX_TOOLS_JSON_H_
#define TAVIX_TOOLS_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::tools {

// `bytes` as a JSON string, quotes included.
std::string JsonText(std::string_view bytes);

// `n` as a JSON number, or null.
std::string JsonNumber(std::optional<uint64_t> n);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_JSON_H_
