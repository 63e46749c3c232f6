#pragma once

// Lets the compiler check printf-style calls: the format is argument f, the values start at v
// (counting `this` as argument 1 in member functions).
#define QUARL_PRINTF(f, v) __attribute__((format(printf, f, v)))
