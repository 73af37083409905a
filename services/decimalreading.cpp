/*
 * Hands on the std::from_chars result unchanged; a failed read leaves value untouched.
 */
#include "decimalreading.h"

std::from_chars_result readDecimal(const char *begin, const char *end, double &value)
{
    return std::from_chars(begin, end, value);
}
