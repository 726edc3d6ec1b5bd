// Internals of the digit generator shared with its tests.
#ifndef TAVIX_RT_BASE_NUMBER_FORMAT_INTERNAL_H_
#define TAVIX_RT_BASE_NUMBER_FORMAT_INTERNAL_H_

#include <string>

namespace tavix::rt::base {

// The full digit stream for a double (FormatNumber takes a shortcut for values that are
// near-exact decimals at `dec` places; this is the general path it must agree with).
std::string FormatDigitStream(double x, int size, int dec);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_NUMBER_FORMAT_INTERNAL_H_
