#include "search/units.h"

#include <cstring>

#include "frame/run_state.h"
#include "search/fold.h"

namespace quarl {
namespace {

// Copies a text that may be absent into a unit buffer; the command line has refused units of
// more than 79 characters, and the copy never runs past the buffer whatever it is given.
void copy_unit(UnitBuffer& to, const char* from) {
  const char* text = text_or_empty(from);
  const std::size_t length = strnlen(text, unit_length_limit);
  std::memcpy(to, text, length);
  to[length] = '\0';
}

// Copies a saved form back into a unit that lives in the argument vector (same length).
void restore_text(char* to, const UnitBuffer& from) {
  if (to != nullptr) std::memcpy(to, from, std::strlen(from) + 1);
}

void make_blank_form(const char* unit, UnitBuffer& storage, char*& form, Flag& alt,
                     std::int8_t& underscores) {
  if (unit == nullptr || std::strchr(unit, '_') == nullptr) return;
  alt = 1;
  copy_unit(storage, unit);
  form = storage;
  underscores = static_cast<std::int8_t>(blank_underscores(form, std::strlen(form)));
}

void fold_working_texts(RunState& rs) {
  fold_upper(rs.su1);
  fold_upper(rs.su2);
  fold_upper(rs.sp1);
  fold_upper(rs.sp2);
  fold_upper(rs.nsrch);
  fold_upper(rs.np);
}

}  // namespace

void prepforms(RunState& rs) {
  make_blank_form(rs.sp1, rs.p1buf, rs.p1, rs.alt1, rs.usc1);
  make_blank_form(rs.sp2, rs.p2buf, rs.p2, rs.alt2, rs.usc2);
  copy_unit(rs.nsrch, rs.np);
  if (rs.np != nullptr) blank_underscores(rs.np, std::strlen(rs.np));
  rs.uline = rs.usc1 > 1 || rs.usc2 > 1;
}

void prepunits(RunState& rs) {
  copy_unit(rs.su1, rs.alt1 ? rs.p1 : rs.sp1);
  copy_unit(rs.su1sav, rs.su1);
  copy_unit(rs.sp1sav, rs.sp1);
  copy_unit(rs.nsrchsav, rs.nsrch);
  copy_unit(rs.npsav, rs.np);
  if (!rs.Case) {
    fold_upper(rs.su1);
    fold_upper(rs.sp1);
    fold_upper(rs.nsrch);
    fold_upper(rs.np);
  }
  copy_unit(rs.su2, rs.alt2 ? rs.p2 : rs.sp2);
  copy_unit(rs.su2sav, rs.su2);
  copy_unit(rs.sp2sav, rs.sp2);
  if (!rs.Case) {
    fold_upper(rs.su2);
    fold_upper(rs.sp2);
  }
}

void recase(RunState& rs) {
  if (!rs.Case) {
    fold_working_texts(rs);
    return;
  }
  copy_unit(rs.su1, rs.su1sav);
  copy_unit(rs.su2, rs.su2sav);
  restore_text(rs.sp1, rs.sp1sav);
  restore_text(rs.sp2, rs.sp2sav);
  copy_unit(rs.nsrch, rs.nsrchsav);
  restore_text(rs.np, rs.npsav);
}

}  // namespace quarl
