/*
 * Gathers a scan's figures into one set of fields and writes them as a footer, at once or later
 * from a kept copy. The gathered fields still refer to the caller's texts, so they must be written
 * or kept before those change. Both ways end in write_footer, which fixes the order of the parts.
 */
#include "finish/footer.h"

#include <algorithm>

#include "output/match_records.h"
#include "platform/assertion.h"

namespace quarl {
namespace {

// Copies an optional text into storage of its own, cut to the storage's size.
template <std::size_t size>
std::optional<std::string_view> keep_text(const std::optional<std::string_view>& text,
                                          std::array<char, size>& storage) {
  if (!text) return std::nullopt;
  // With storage for 4 characters, a text of 6 keeps its first 4; the view carries the length, so
  // no NUL is added.
  const std::size_t length = std::min(text->size(), size);
  std::copy_n(text->data(), length, storage.data());
  return std::string_view(storage.data(), length);
}

}  // namespace

bool footer_due(const Settings& settings, const Toggles& toggles, const WrittenFile& file) {
  return (settings.output_mode() || toggles.capture_requested) && file.writer.is_open();
}

FooterFields footer_fields(const Settings& settings, const Toggles& toggles,
                           const SearchUnits& units, const Totals& totals,
                           std::string_view input_name, bool stopped_by_key) {
  FooterFields fields;
  if (units.first.present()) fields.first_unit = units.first.shown();
  if (units.second.present()) fields.second_unit = units.second.shown();
  fields.input_name = input_name;
  fields.lines_read = totals.lines_read;
  fields.matches = totals.matches;
  fields.first_match = totals.first_match;
  fields.last_match = totals.last_match;
  fields.quiet = settings.quiet;
  fields.stopped_by_key = stopped_by_key;
  fields.toggles = toggles;
  return fields;
}

std::optional<TimeText> time_text_of(std::int32_t ticks) {
  if (ticks == -1) return std::nullopt;
  return TimeText(elapsed_from_ticks(ticks));
}

void write_footer(WrittenFile& file, const FooterFields& fields,
                  const std::optional<TimeText>& time) {
  // Goes before the totals, as the appending header it may write must stand above them.
  start_file_part(file);
  write_footer_totals(file.writer, fields);
  if (time) write_footer_version_line(file.writer, time->view());
  write_footer_end(file.writer);
  if (file.writer.is_open()) file.appending_header_due = true;
}

void KeptFooter::keep(const FooterFields& fields, std::int32_t ticks) {
  // The copied text views still point at the caller's texts until the lines below turn them to
  // this object's own storage.
  fields_ = fields;
  fields_.first_unit = keep_text(fields.first_unit, first_unit_);
  fields_.second_unit = keep_text(fields.second_unit, second_unit_);
  // Assigned before its view is taken, since assigning may move the string's buffer.
  input_name_.assign(fields.input_name);
  fields_.input_name = input_name_;
  ticks_ = ticks;
  kept_ = true;
}

void KeptFooter::write(WrittenFile& file) const {
  QUARL_ASSERT(kept_, "only a footer kept is written");
  // Kept ticks of -1 give no time here, and so no version line.
  write_footer(file, fields_, time_text_of(ticks_));
}

}  // namespace quarl
