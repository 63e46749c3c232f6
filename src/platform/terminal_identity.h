#pragma once

#include <cstdint>

namespace quarl {

// The number of the terminal that fd is open on, however it was opened (/dev/tty, /dev/stdin,
// /dev/pts/3): two descriptors on one terminal give the same number. 0 when fd is no terminal.
std::uint64_t terminal_number(int fd);

}  // namespace quarl
