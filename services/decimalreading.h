#pragma once

#include <charconv>

// Reads a decimal number in the C locale's form from [begin, end) into value, correctly rounded
// and whatever the application's locale, as std::from_chars does, with its result: the end of
// what was read, result_out_of_range where the number lies beyond a double. CMake builds the file
// that suits the C++ library: decimalreading.cpp, with std::from_chars, or
// decimalreading_web.cpp, for emscripten's libc++, which has no std::from_chars for a double.
std::from_chars_result readDecimal(const char *begin, const char *end, double &value);
