#include "decimalreading.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

// The web's C library reads numbers in the C locale alone, correctly rounded: its strtod, told
// apart from std::from_chars only where it reports a range error. A number beyond a double, or
// one that rounds to zero, is out of range for both; a subnormal one, which strtod flags too, is
// read as from_chars reads it.
std::from_chars_result readDecimal(const char *begin, const char *end, double &value)
{
    const std::string text(begin, end); // strtod reads up to a terminating zero
    char *stop = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &stop);
    const auto length = stop - text.c_str();
    if (length == 0)
        return {begin, std::errc::invalid_argument};
    if (errno == ERANGE && (read == 0 || std::isinf(read)))
        return {begin + length, std::errc::result_out_of_range};
    value = read;
    return {begin + length, std::errc{}};
}
