#pragma once

// The control bytes the program acts on, in the text it shows and in the keys it reads.
namespace quarl::control {

inline constexpr unsigned char bell = 7;
inline constexpr unsigned char backspace = 8;
inline constexpr unsigned char tab = 9;
inline constexpr unsigned char line_feed = 10;
inline constexpr unsigned char carriage_return = 13;  // also the code of the Enter key
inline constexpr unsigned char escape = 27;           // also the code of the Esc key
inline constexpr unsigned char del = 127;

}  // namespace quarl::control
