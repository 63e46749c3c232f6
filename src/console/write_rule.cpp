#include "console/write_rule.h"

#include <cstddef>

namespace quarl {

namespace {

// A surface that only counts what a write does, into a trace.
struct Tracer {
  void glyphs(const char*, std::size_t, int) {}
  void character(char32_t, int, int) {}
  void mark(char32_t) {}
  void next_row() { ++trace.rows; }
  void bell() { ++trace.bells; }
  WriteTrace& trace;
};

}  // namespace

WriteTrace trace_write(std::string_view bytes, int column, int width, Charset charset,
                       ControlBytes controls) {
  WriteTrace trace{0, column, 0};
  Tracer tracer{trace};
  follow_text(bytes, trace.column, width, charset, controls, tracer);
  return trace;
}

}  // namespace quarl
