// Numbers as the program's messages write them.
#pragma once

#include <cstdint>
#include <string>

// A count with thousands separators: 196,662.
std::string groupedNumber(uint64_t value);

// In hexadecimal, upper case, after "0x": 0xF800. Written without printf, whose floating-point
// formatting would otherwise be the largest part of the web page's program.
std::string hexNumber(uint32_t value);
