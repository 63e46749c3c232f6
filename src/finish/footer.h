#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "finish/elapsed.h"
#include "output/records.h"
#include "output/written_file.h"
#include "search/search_unit.h"
#include "search/totals.h"

namespace quarl {

// True when a scan's end gives the written file a footer: in output mode, or with the capture
// file requested, once the file is open (a capture file whose opening failed gets none).
bool footer_due(const Settings& settings, const Toggles& toggles, const WrittenFile& file);

// The footer of a scan of the input named input_name as it stands at the scan's end: the units
// as the case key left them, the scan's totals, the toggles as they are now. Its texts are the
// units', the name's and the settings' own.
FooterFields footer_fields(const Settings& settings, const Toggles& toggles,
                           const SearchUnits& units, const Totals& totals,
                           std::string_view input_name, bool stopped_by_key);

// The elapsed time of a clock's ticks as the footer and the summary show it; none when the clock
// could not be read (-1).
std::optional<TimeText> time_text_of(std::int32_t ticks);

// Writes a footer into the written file: the totals, then the version line when the elapsed time
// is known, then the closing LF; in a run over several files the appending header goes first
// when a file before wrote its footer since the banner (see start_file_part), and the next file
// to write gets one.
void write_footer(WrittenFile& file, const FooterFields& fields,
                  const std::optional<TimeText>& time);

// A footer made at the end of a file's scan and kept, to be written at the end of the run should
// no other file write one: it holds its own copies of the texts it shows, which the case key and
// the next file's name would change. Keeping takes memory for the name, between files.
class KeptFooter {
 public:
  // The fields as they stand, and the ticks of the file's clock at its end (-1: none).
  void keep(const FooterFields& fields, std::int32_t ticks);
  bool kept() const { return kept_; }
  // Writes it as write_footer does.
  void write(WrittenFile& file) const;

 private:
  bool kept_ = false;
  FooterFields fields_;
  std::int32_t ticks_ = -1;
  std::array<char, SearchUnit::capacity> first_unit_{};
  std::array<char, SearchUnit::capacity> second_unit_{};
  std::string input_name_;
};

}  // namespace quarl
