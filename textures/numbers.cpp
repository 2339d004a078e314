/*
 * Builds digit strings for messages, working from the lowest digit up.
 */
#include "textures/numbers.h"

std::string groupedNumber(uint64_t value) {
    std::string digits = std::to_string(value);
    // Right to left, so an insertion never shifts later positions: 1234567 gets commas at 4, then
    // 1.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string hexNumber(uint32_t value) {
    std::string digits;
    // The test comes last so that 0 still yields a digit.
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + digits;
}
