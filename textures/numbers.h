// Numbers as the program's messages write them.
#pragma once

#include <cstdint>
#include <string>

// A count with thousands separators: 196,662.
std::string groupedNumber(uint64_t value);
