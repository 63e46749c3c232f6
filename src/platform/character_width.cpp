/*
 * Sorts a code point into narrow, wide, mark or unseen, using a constant table of ranges that
 * lists only what is not narrow. A lookup goes through up to three stages, cheapest first: a
 * comparison with the lowest range, a test for two large blocks of wide characters, and a binary
 * search in the table. The search finds the one range that could hold the character, and a last
 * comparison tells whether it does. Whatever falls in a gap between ranges is narrow. The rows
 * must stay in ascending order without overlaps, or the search gives wrong answers.
 */
#include "platform/character_width.h"

#include <algorithm>
#include <iterator>

namespace quarl {
namespace {

// The characters of first to last, all of one width; those of no range are narrow.
struct WidthRange {
  // The lowest character of the range, itself included, and the key by which the rows are ordered.
  // The search compares this member alone, so a row put in the wrong place can hide itself and its
  // neighbours from it. The type is char32_t because the rows go far past 0xFFFF, up to 0xE01EF,
  // which a 16-bit unit cannot hold. Rows of different widths may touch: 0x1100 to 0x115F is wide
  // and the next row starts at 0x1160 as mark, so the start of one row can be what ends another.
  char32_t first;
  // The highest character of the range, also included: the script appends cp - 1 when it meets the
  // first character that no longer fits. A range of one character therefore has last equal to
  // first, as 0x05BF has. It must stay below the first of the next row, since the lookup examines
  // a single row and would never go back to an earlier, longer one. The space up to the next row
  // is meaningful: one row ends at 0x303E and the next starts at 0x3041, which makes 0x303F and
  // 0x3040 narrow.
  char32_t last;
  // One width for the whole range; the table uses mark, wide and unseen, and leaves narrow to the
  // gaps. The three conditions in the script exclude one another, with unseen taken before mark
  // and mark before wide, so no character is in two rows. That is why the wide rows around 0x3000
  // are broken up: 0x302A to 0x302D and 0x3099 to 0x309A are marks, and each has its own row
  // between wide ones. The member stands last because the rows are filled by position, in the
  // order first, last, width.
  CharacterWidth width;
};

// The table comes from the Unicode Character Database 14.0, as Python's unicodedata module has
// it, made by this script (its output, formatted, is what follows it):
//
//   import unicodedata
//
//   def ranges(pred):
//       out, start = [], None
//       for cp in range(0x110001):
//           ok = cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF and pred(cp)
//           if ok and start is None:
//               start = cp
//           if not ok and start is not None:
//               out.append((start, cp - 1))
//               start = None
//       return out
//
//   def category(cp):
//       return unicodedata.category(chr(cp))
//
//   def unseen(cp):
//       return (category(cp) == "Cf" and cp != 0xAD) or category(cp) in ("Zl", "Zp")
//
//   def mark(cp):
//       jamo = 0x1160 <= cp <= 0x11FF or (0xD7B0 <= cp <= 0xD7FF and category(cp) == "Lo")
//       return not unseen(cp) and (category(cp) in ("Mn", "Me") or jamo)
//
//   # Python gives unassigned code points as fullwidth: only planes 2 and 3 are wide by default.
//   def wide(cp):
//       if category(cp) == "Cn":
//           return 0x20000 <= cp <= 0x3FFFD
//       east_asian = unicodedata.east_asian_width(chr(cp))
//       return not unseen(cp) and not mark(cp) and east_asian in ("W", "F")
//
//   kinds = [("unseen", unseen), ("mark", mark), ("wide", wide)]
//   rows = sorted((first, last, name) for name, pred in kinds for first, last in ranges(pred))
//   body = ", ".join("{0x%04X, 0x%04X, CharacterWidth::%s}" % row for row in rows)
//   print("constexpr WidthRange width_ranges[] = {%s};" % body)

constexpr WidthRange width_ranges[] = {
    {0x0300, 0x036F, CharacterWidth::mark},     {0x0483, 0x0489, CharacterWidth::mark},
    {0x0591, 0x05BD, CharacterWidth::mark},     {0x05BF, 0x05BF, CharacterWidth::mark},
    {0x05C1, 0x05C2, CharacterWidth::mark},     {0x05C4, 0x05C5, CharacterWidth::mark},
    {0x05C7, 0x05C7, CharacterWidth::mark},     {0x0600, 0x0605, CharacterWidth::unseen},
    {0x0610, 0x061A, CharacterWidth::mark},     {0x061C, 0x061C, CharacterWidth::unseen},
    {0x064B, 0x065F, CharacterWidth::mark},     {0x0670, 0x0670, CharacterWidth::mark},
    {0x06D6, 0x06DC, CharacterWidth::mark},     {0x06DD, 0x06DD, CharacterWidth::unseen},
    {0x06DF, 0x06E4, CharacterWidth::mark},     {0x06E7, 0x06E8, CharacterWidth::mark},
    {0x06EA, 0x06ED, CharacterWidth::mark},     {0x070F, 0x070F, CharacterWidth::unseen},
    {0x0711, 0x0711, CharacterWidth::mark},     {0x0730, 0x074A, CharacterWidth::mark},
    {0x07A6, 0x07B0, CharacterWidth::mark},     {0x07EB, 0x07F3, CharacterWidth::mark},
    {0x07FD, 0x07FD, CharacterWidth::mark},     {0x0816, 0x0819, CharacterWidth::mark},
    {0x081B, 0x0823, CharacterWidth::mark},     {0x0825, 0x0827, CharacterWidth::mark},
    {0x0829, 0x082D, CharacterWidth::mark},     {0x0859, 0x085B, CharacterWidth::mark},
    {0x0890, 0x0891, CharacterWidth::unseen},   {0x0898, 0x089F, CharacterWidth::mark},
    {0x08CA, 0x08E1, CharacterWidth::mark},     {0x08E2, 0x08E2, CharacterWidth::unseen},
    {0x08E3, 0x0902, CharacterWidth::mark},     {0x093A, 0x093A, CharacterWidth::mark},
    {0x093C, 0x093C, CharacterWidth::mark},     {0x0941, 0x0948, CharacterWidth::mark},
    {0x094D, 0x094D, CharacterWidth::mark},     {0x0951, 0x0957, CharacterWidth::mark},
    {0x0962, 0x0963, CharacterWidth::mark},     {0x0981, 0x0981, CharacterWidth::mark},
    {0x09BC, 0x09BC, CharacterWidth::mark},     {0x09C1, 0x09C4, CharacterWidth::mark},
    {0x09CD, 0x09CD, CharacterWidth::mark},     {0x09E2, 0x09E3, CharacterWidth::mark},
    {0x09FE, 0x09FE, CharacterWidth::mark},     {0x0A01, 0x0A02, CharacterWidth::mark},
    {0x0A3C, 0x0A3C, CharacterWidth::mark},     {0x0A41, 0x0A42, CharacterWidth::mark},
    {0x0A47, 0x0A48, CharacterWidth::mark},     {0x0A4B, 0x0A4D, CharacterWidth::mark},
    {0x0A51, 0x0A51, CharacterWidth::mark},     {0x0A70, 0x0A71, CharacterWidth::mark},
    {0x0A75, 0x0A75, CharacterWidth::mark},     {0x0A81, 0x0A82, CharacterWidth::mark},
    {0x0ABC, 0x0ABC, CharacterWidth::mark},     {0x0AC1, 0x0AC5, CharacterWidth::mark},
    {0x0AC7, 0x0AC8, CharacterWidth::mark},     {0x0ACD, 0x0ACD, CharacterWidth::mark},
    {0x0AE2, 0x0AE3, CharacterWidth::mark},     {0x0AFA, 0x0AFF, CharacterWidth::mark},
    {0x0B01, 0x0B01, CharacterWidth::mark},     {0x0B3C, 0x0B3C, CharacterWidth::mark},
    {0x0B3F, 0x0B3F, CharacterWidth::mark},     {0x0B41, 0x0B44, CharacterWidth::mark},
    {0x0B4D, 0x0B4D, CharacterWidth::mark},     {0x0B55, 0x0B56, CharacterWidth::mark},
    {0x0B62, 0x0B63, CharacterWidth::mark},     {0x0B82, 0x0B82, CharacterWidth::mark},
    {0x0BC0, 0x0BC0, CharacterWidth::mark},     {0x0BCD, 0x0BCD, CharacterWidth::mark},
    {0x0C00, 0x0C00, CharacterWidth::mark},     {0x0C04, 0x0C04, CharacterWidth::mark},
    {0x0C3C, 0x0C3C, CharacterWidth::mark},     {0x0C3E, 0x0C40, CharacterWidth::mark},
    {0x0C46, 0x0C48, CharacterWidth::mark},     {0x0C4A, 0x0C4D, CharacterWidth::mark},
    {0x0C55, 0x0C56, CharacterWidth::mark},     {0x0C62, 0x0C63, CharacterWidth::mark},
    {0x0C81, 0x0C81, CharacterWidth::mark},     {0x0CBC, 0x0CBC, CharacterWidth::mark},
    {0x0CBF, 0x0CBF, CharacterWidth::mark},     {0x0CC6, 0x0CC6, CharacterWidth::mark},
    {0x0CCC, 0x0CCD, CharacterWidth::mark},     {0x0CE2, 0x0CE3, CharacterWidth::mark},
    {0x0D00, 0x0D01, CharacterWidth::mark},     {0x0D3B, 0x0D3C, CharacterWidth::mark},
    {0x0D41, 0x0D44, CharacterWidth::mark},     {0x0D4D, 0x0D4D, CharacterWidth::mark},
    {0x0D62, 0x0D63, CharacterWidth::mark},     {0x0D81, 0x0D81, CharacterWidth::mark},
    {0x0DCA, 0x0DCA, CharacterWidth::mark},     {0x0DD2, 0x0DD4, CharacterWidth::mark},
    {0x0DD6, 0x0DD6, CharacterWidth::mark},     {0x0E31, 0x0E31, CharacterWidth::mark},
    {0x0E34, 0x0E3A, CharacterWidth::mark},     {0x0E47, 0x0E4E, CharacterWidth::mark},
    {0x0EB1, 0x0EB1, CharacterWidth::mark},     {0x0EB4, 0x0EBC, CharacterWidth::mark},
    {0x0EC8, 0x0ECD, CharacterWidth::mark},     {0x0F18, 0x0F19, CharacterWidth::mark},
    {0x0F35, 0x0F35, CharacterWidth::mark},     {0x0F37, 0x0F37, CharacterWidth::mark},
    {0x0F39, 0x0F39, CharacterWidth::mark},     {0x0F71, 0x0F7E, CharacterWidth::mark},
    {0x0F80, 0x0F84, CharacterWidth::mark},     {0x0F86, 0x0F87, CharacterWidth::mark},
    {0x0F8D, 0x0F97, CharacterWidth::mark},     {0x0F99, 0x0FBC, CharacterWidth::mark},
    {0x0FC6, 0x0FC6, CharacterWidth::mark},     {0x102D, 0x1030, CharacterWidth::mark},
    {0x1032, 0x1037, CharacterWidth::mark},     {0x1039, 0x103A, CharacterWidth::mark},
    {0x103D, 0x103E, CharacterWidth::mark},     {0x1058, 0x1059, CharacterWidth::mark},
    {0x105E, 0x1060, CharacterWidth::mark},     {0x1071, 0x1074, CharacterWidth::mark},
    {0x1082, 0x1082, CharacterWidth::mark},     {0x1085, 0x1086, CharacterWidth::mark},
    {0x108D, 0x108D, CharacterWidth::mark},     {0x109D, 0x109D, CharacterWidth::mark},
    {0x1100, 0x115F, CharacterWidth::wide},     {0x1160, 0x11FF, CharacterWidth::mark},
    {0x135D, 0x135F, CharacterWidth::mark},     {0x1712, 0x1714, CharacterWidth::mark},
    {0x1732, 0x1733, CharacterWidth::mark},     {0x1752, 0x1753, CharacterWidth::mark},
    {0x1772, 0x1773, CharacterWidth::mark},     {0x17B4, 0x17B5, CharacterWidth::mark},
    {0x17B7, 0x17BD, CharacterWidth::mark},     {0x17C6, 0x17C6, CharacterWidth::mark},
    {0x17C9, 0x17D3, CharacterWidth::mark},     {0x17DD, 0x17DD, CharacterWidth::mark},
    {0x180B, 0x180D, CharacterWidth::mark},     {0x180E, 0x180E, CharacterWidth::unseen},
    {0x180F, 0x180F, CharacterWidth::mark},     {0x1885, 0x1886, CharacterWidth::mark},
    {0x18A9, 0x18A9, CharacterWidth::mark},     {0x1920, 0x1922, CharacterWidth::mark},
    {0x1927, 0x1928, CharacterWidth::mark},     {0x1932, 0x1932, CharacterWidth::mark},
    {0x1939, 0x193B, CharacterWidth::mark},     {0x1A17, 0x1A18, CharacterWidth::mark},
    {0x1A1B, 0x1A1B, CharacterWidth::mark},     {0x1A56, 0x1A56, CharacterWidth::mark},
    {0x1A58, 0x1A5E, CharacterWidth::mark},     {0x1A60, 0x1A60, CharacterWidth::mark},
    {0x1A62, 0x1A62, CharacterWidth::mark},     {0x1A65, 0x1A6C, CharacterWidth::mark},
    {0x1A73, 0x1A7C, CharacterWidth::mark},     {0x1A7F, 0x1A7F, CharacterWidth::mark},
    {0x1AB0, 0x1ACE, CharacterWidth::mark},     {0x1B00, 0x1B03, CharacterWidth::mark},
    {0x1B34, 0x1B34, CharacterWidth::mark},     {0x1B36, 0x1B3A, CharacterWidth::mark},
    {0x1B3C, 0x1B3C, CharacterWidth::mark},     {0x1B42, 0x1B42, CharacterWidth::mark},
    {0x1B6B, 0x1B73, CharacterWidth::mark},     {0x1B80, 0x1B81, CharacterWidth::mark},
    {0x1BA2, 0x1BA5, CharacterWidth::mark},     {0x1BA8, 0x1BA9, CharacterWidth::mark},
    {0x1BAB, 0x1BAD, CharacterWidth::mark},     {0x1BE6, 0x1BE6, CharacterWidth::mark},
    {0x1BE8, 0x1BE9, CharacterWidth::mark},     {0x1BED, 0x1BED, CharacterWidth::mark},
    {0x1BEF, 0x1BF1, CharacterWidth::mark},     {0x1C2C, 0x1C33, CharacterWidth::mark},
    {0x1C36, 0x1C37, CharacterWidth::mark},     {0x1CD0, 0x1CD2, CharacterWidth::mark},
    {0x1CD4, 0x1CE0, CharacterWidth::mark},     {0x1CE2, 0x1CE8, CharacterWidth::mark},
    {0x1CED, 0x1CED, CharacterWidth::mark},     {0x1CF4, 0x1CF4, CharacterWidth::mark},
    {0x1CF8, 0x1CF9, CharacterWidth::mark},     {0x1DC0, 0x1DFF, CharacterWidth::mark},
    {0x200B, 0x200F, CharacterWidth::unseen},   {0x2028, 0x202E, CharacterWidth::unseen},
    {0x2060, 0x2064, CharacterWidth::unseen},   {0x2066, 0x206F, CharacterWidth::unseen},
    {0x20D0, 0x20F0, CharacterWidth::mark},     {0x231A, 0x231B, CharacterWidth::wide},
    {0x2329, 0x232A, CharacterWidth::wide},     {0x23E9, 0x23EC, CharacterWidth::wide},
    {0x23F0, 0x23F0, CharacterWidth::wide},     {0x23F3, 0x23F3, CharacterWidth::wide},
    {0x25FD, 0x25FE, CharacterWidth::wide},     {0x2614, 0x2615, CharacterWidth::wide},
    {0x2648, 0x2653, CharacterWidth::wide},     {0x267F, 0x267F, CharacterWidth::wide},
    {0x2693, 0x2693, CharacterWidth::wide},     {0x26A1, 0x26A1, CharacterWidth::wide},
    {0x26AA, 0x26AB, CharacterWidth::wide},     {0x26BD, 0x26BE, CharacterWidth::wide},
    {0x26C4, 0x26C5, CharacterWidth::wide},     {0x26CE, 0x26CE, CharacterWidth::wide},
    {0x26D4, 0x26D4, CharacterWidth::wide},     {0x26EA, 0x26EA, CharacterWidth::wide},
    {0x26F2, 0x26F3, CharacterWidth::wide},     {0x26F5, 0x26F5, CharacterWidth::wide},
    {0x26FA, 0x26FA, CharacterWidth::wide},     {0x26FD, 0x26FD, CharacterWidth::wide},
    {0x2705, 0x2705, CharacterWidth::wide},     {0x270A, 0x270B, CharacterWidth::wide},
    {0x2728, 0x2728, CharacterWidth::wide},     {0x274C, 0x274C, CharacterWidth::wide},
    {0x274E, 0x274E, CharacterWidth::wide},     {0x2753, 0x2755, CharacterWidth::wide},
    {0x2757, 0x2757, CharacterWidth::wide},     {0x2795, 0x2797, CharacterWidth::wide},
    {0x27B0, 0x27B0, CharacterWidth::wide},     {0x27BF, 0x27BF, CharacterWidth::wide},
    {0x2B1B, 0x2B1C, CharacterWidth::wide},     {0x2B50, 0x2B50, CharacterWidth::wide},
    {0x2B55, 0x2B55, CharacterWidth::wide},     {0x2CEF, 0x2CF1, CharacterWidth::mark},
    {0x2D7F, 0x2D7F, CharacterWidth::mark},     {0x2DE0, 0x2DFF, CharacterWidth::mark},
    {0x2E80, 0x2E99, CharacterWidth::wide},     {0x2E9B, 0x2EF3, CharacterWidth::wide},
    {0x2F00, 0x2FD5, CharacterWidth::wide},     {0x2FF0, 0x2FFB, CharacterWidth::wide},
    {0x3000, 0x3029, CharacterWidth::wide},     {0x302A, 0x302D, CharacterWidth::mark},
    {0x302E, 0x303E, CharacterWidth::wide},     {0x3041, 0x3096, CharacterWidth::wide},
    {0x3099, 0x309A, CharacterWidth::mark},     {0x309B, 0x30FF, CharacterWidth::wide},
    {0x3105, 0x312F, CharacterWidth::wide},     {0x3131, 0x318E, CharacterWidth::wide},
    {0x3190, 0x31E3, CharacterWidth::wide},     {0x31F0, 0x321E, CharacterWidth::wide},
    {0x3220, 0x3247, CharacterWidth::wide},     {0x3250, 0x4DBF, CharacterWidth::wide},
    {0x4E00, 0xA48C, CharacterWidth::wide},     {0xA490, 0xA4C6, CharacterWidth::wide},
    {0xA66F, 0xA672, CharacterWidth::mark},     {0xA674, 0xA67D, CharacterWidth::mark},
    {0xA69E, 0xA69F, CharacterWidth::mark},     {0xA6F0, 0xA6F1, CharacterWidth::mark},
    {0xA802, 0xA802, CharacterWidth::mark},     {0xA806, 0xA806, CharacterWidth::mark},
    {0xA80B, 0xA80B, CharacterWidth::mark},     {0xA825, 0xA826, CharacterWidth::mark},
    {0xA82C, 0xA82C, CharacterWidth::mark},     {0xA8C4, 0xA8C5, CharacterWidth::mark},
    {0xA8E0, 0xA8F1, CharacterWidth::mark},     {0xA8FF, 0xA8FF, CharacterWidth::mark},
    {0xA926, 0xA92D, CharacterWidth::mark},     {0xA947, 0xA951, CharacterWidth::mark},
    {0xA960, 0xA97C, CharacterWidth::wide},     {0xA980, 0xA982, CharacterWidth::mark},
    {0xA9B3, 0xA9B3, CharacterWidth::mark},     {0xA9B6, 0xA9B9, CharacterWidth::mark},
    {0xA9BC, 0xA9BD, CharacterWidth::mark},     {0xA9E5, 0xA9E5, CharacterWidth::mark},
    {0xAA29, 0xAA2E, CharacterWidth::mark},     {0xAA31, 0xAA32, CharacterWidth::mark},
    {0xAA35, 0xAA36, CharacterWidth::mark},     {0xAA43, 0xAA43, CharacterWidth::mark},
    {0xAA4C, 0xAA4C, CharacterWidth::mark},     {0xAA7C, 0xAA7C, CharacterWidth::mark},
    {0xAAB0, 0xAAB0, CharacterWidth::mark},     {0xAAB2, 0xAAB4, CharacterWidth::mark},
    {0xAAB7, 0xAAB8, CharacterWidth::mark},     {0xAABE, 0xAABF, CharacterWidth::mark},
    {0xAAC1, 0xAAC1, CharacterWidth::mark},     {0xAAEC, 0xAAED, CharacterWidth::mark},
    {0xAAF6, 0xAAF6, CharacterWidth::mark},     {0xABE5, 0xABE5, CharacterWidth::mark},
    {0xABE8, 0xABE8, CharacterWidth::mark},     {0xABED, 0xABED, CharacterWidth::mark},
    {0xAC00, 0xD7A3, CharacterWidth::wide},     {0xD7B0, 0xD7C6, CharacterWidth::mark},
    {0xD7CB, 0xD7FB, CharacterWidth::mark},     {0xF900, 0xFA6D, CharacterWidth::wide},
    {0xFA70, 0xFAD9, CharacterWidth::wide},     {0xFB1E, 0xFB1E, CharacterWidth::mark},
    {0xFE00, 0xFE0F, CharacterWidth::mark},     {0xFE10, 0xFE19, CharacterWidth::wide},
    {0xFE20, 0xFE2F, CharacterWidth::mark},     {0xFE30, 0xFE52, CharacterWidth::wide},
    {0xFE54, 0xFE66, CharacterWidth::wide},     {0xFE68, 0xFE6B, CharacterWidth::wide},
    {0xFEFF, 0xFEFF, CharacterWidth::unseen},   {0xFF01, 0xFF60, CharacterWidth::wide},
    {0xFFE0, 0xFFE6, CharacterWidth::wide},     {0xFFF9, 0xFFFB, CharacterWidth::unseen},
    {0x101FD, 0x101FD, CharacterWidth::mark},   {0x102E0, 0x102E0, CharacterWidth::mark},
    {0x10376, 0x1037A, CharacterWidth::mark},   {0x10A01, 0x10A03, CharacterWidth::mark},
    {0x10A05, 0x10A06, CharacterWidth::mark},   {0x10A0C, 0x10A0F, CharacterWidth::mark},
    {0x10A38, 0x10A3A, CharacterWidth::mark},   {0x10A3F, 0x10A3F, CharacterWidth::mark},
    {0x10AE5, 0x10AE6, CharacterWidth::mark},   {0x10D24, 0x10D27, CharacterWidth::mark},
    {0x10EAB, 0x10EAC, CharacterWidth::mark},   {0x10F46, 0x10F50, CharacterWidth::mark},
    {0x10F82, 0x10F85, CharacterWidth::mark},   {0x11001, 0x11001, CharacterWidth::mark},
    {0x11038, 0x11046, CharacterWidth::mark},   {0x11070, 0x11070, CharacterWidth::mark},
    {0x11073, 0x11074, CharacterWidth::mark},   {0x1107F, 0x11081, CharacterWidth::mark},
    {0x110B3, 0x110B6, CharacterWidth::mark},   {0x110B9, 0x110BA, CharacterWidth::mark},
    {0x110BD, 0x110BD, CharacterWidth::unseen}, {0x110C2, 0x110C2, CharacterWidth::mark},
    {0x110CD, 0x110CD, CharacterWidth::unseen}, {0x11100, 0x11102, CharacterWidth::mark},
    {0x11127, 0x1112B, CharacterWidth::mark},   {0x1112D, 0x11134, CharacterWidth::mark},
    {0x11173, 0x11173, CharacterWidth::mark},   {0x11180, 0x11181, CharacterWidth::mark},
    {0x111B6, 0x111BE, CharacterWidth::mark},   {0x111C9, 0x111CC, CharacterWidth::mark},
    {0x111CF, 0x111CF, CharacterWidth::mark},   {0x1122F, 0x11231, CharacterWidth::mark},
    {0x11234, 0x11234, CharacterWidth::mark},   {0x11236, 0x11237, CharacterWidth::mark},
    {0x1123E, 0x1123E, CharacterWidth::mark},   {0x112DF, 0x112DF, CharacterWidth::mark},
    {0x112E3, 0x112EA, CharacterWidth::mark},   {0x11300, 0x11301, CharacterWidth::mark},
    {0x1133B, 0x1133C, CharacterWidth::mark},   {0x11340, 0x11340, CharacterWidth::mark},
    {0x11366, 0x1136C, CharacterWidth::mark},   {0x11370, 0x11374, CharacterWidth::mark},
    {0x11438, 0x1143F, CharacterWidth::mark},   {0x11442, 0x11444, CharacterWidth::mark},
    {0x11446, 0x11446, CharacterWidth::mark},   {0x1145E, 0x1145E, CharacterWidth::mark},
    {0x114B3, 0x114B8, CharacterWidth::mark},   {0x114BA, 0x114BA, CharacterWidth::mark},
    {0x114BF, 0x114C0, CharacterWidth::mark},   {0x114C2, 0x114C3, CharacterWidth::mark},
    {0x115B2, 0x115B5, CharacterWidth::mark},   {0x115BC, 0x115BD, CharacterWidth::mark},
    {0x115BF, 0x115C0, CharacterWidth::mark},   {0x115DC, 0x115DD, CharacterWidth::mark},
    {0x11633, 0x1163A, CharacterWidth::mark},   {0x1163D, 0x1163D, CharacterWidth::mark},
    {0x1163F, 0x11640, CharacterWidth::mark},   {0x116AB, 0x116AB, CharacterWidth::mark},
    {0x116AD, 0x116AD, CharacterWidth::mark},   {0x116B0, 0x116B5, CharacterWidth::mark},
    {0x116B7, 0x116B7, CharacterWidth::mark},   {0x1171D, 0x1171F, CharacterWidth::mark},
    {0x11722, 0x11725, CharacterWidth::mark},   {0x11727, 0x1172B, CharacterWidth::mark},
    {0x1182F, 0x11837, CharacterWidth::mark},   {0x11839, 0x1183A, CharacterWidth::mark},
    {0x1193B, 0x1193C, CharacterWidth::mark},   {0x1193E, 0x1193E, CharacterWidth::mark},
    {0x11943, 0x11943, CharacterWidth::mark},   {0x119D4, 0x119D7, CharacterWidth::mark},
    {0x119DA, 0x119DB, CharacterWidth::mark},   {0x119E0, 0x119E0, CharacterWidth::mark},
    {0x11A01, 0x11A0A, CharacterWidth::mark},   {0x11A33, 0x11A38, CharacterWidth::mark},
    {0x11A3B, 0x11A3E, CharacterWidth::mark},   {0x11A47, 0x11A47, CharacterWidth::mark},
    {0x11A51, 0x11A56, CharacterWidth::mark},   {0x11A59, 0x11A5B, CharacterWidth::mark},
    {0x11A8A, 0x11A96, CharacterWidth::mark},   {0x11A98, 0x11A99, CharacterWidth::mark},
    {0x11C30, 0x11C36, CharacterWidth::mark},   {0x11C38, 0x11C3D, CharacterWidth::mark},
    {0x11C3F, 0x11C3F, CharacterWidth::mark},   {0x11C92, 0x11CA7, CharacterWidth::mark},
    {0x11CAA, 0x11CB0, CharacterWidth::mark},   {0x11CB2, 0x11CB3, CharacterWidth::mark},
    {0x11CB5, 0x11CB6, CharacterWidth::mark},   {0x11D31, 0x11D36, CharacterWidth::mark},
    {0x11D3A, 0x11D3A, CharacterWidth::mark},   {0x11D3C, 0x11D3D, CharacterWidth::mark},
    {0x11D3F, 0x11D45, CharacterWidth::mark},   {0x11D47, 0x11D47, CharacterWidth::mark},
    {0x11D90, 0x11D91, CharacterWidth::mark},   {0x11D95, 0x11D95, CharacterWidth::mark},
    {0x11D97, 0x11D97, CharacterWidth::mark},   {0x11EF3, 0x11EF4, CharacterWidth::mark},
    {0x13430, 0x13438, CharacterWidth::unseen}, {0x16AF0, 0x16AF4, CharacterWidth::mark},
    {0x16B30, 0x16B36, CharacterWidth::mark},   {0x16F4F, 0x16F4F, CharacterWidth::mark},
    {0x16F8F, 0x16F92, CharacterWidth::mark},   {0x16FE0, 0x16FE3, CharacterWidth::wide},
    {0x16FE4, 0x16FE4, CharacterWidth::mark},   {0x16FF0, 0x16FF1, CharacterWidth::wide},
    {0x17000, 0x187F7, CharacterWidth::wide},   {0x18800, 0x18CD5, CharacterWidth::wide},
    {0x18D00, 0x18D08, CharacterWidth::wide},   {0x1AFF0, 0x1AFF3, CharacterWidth::wide},
    {0x1AFF5, 0x1AFFB, CharacterWidth::wide},   {0x1AFFD, 0x1AFFE, CharacterWidth::wide},
    {0x1B000, 0x1B122, CharacterWidth::wide},   {0x1B150, 0x1B152, CharacterWidth::wide},
    {0x1B164, 0x1B167, CharacterWidth::wide},   {0x1B170, 0x1B2FB, CharacterWidth::wide},
    {0x1BC9D, 0x1BC9E, CharacterWidth::mark},   {0x1BCA0, 0x1BCA3, CharacterWidth::unseen},
    {0x1CF00, 0x1CF2D, CharacterWidth::mark},   {0x1CF30, 0x1CF46, CharacterWidth::mark},
    {0x1D167, 0x1D169, CharacterWidth::mark},   {0x1D173, 0x1D17A, CharacterWidth::unseen},
    {0x1D17B, 0x1D182, CharacterWidth::mark},   {0x1D185, 0x1D18B, CharacterWidth::mark},
    {0x1D1AA, 0x1D1AD, CharacterWidth::mark},   {0x1D242, 0x1D244, CharacterWidth::mark},
    {0x1DA00, 0x1DA36, CharacterWidth::mark},   {0x1DA3B, 0x1DA6C, CharacterWidth::mark},
    {0x1DA75, 0x1DA75, CharacterWidth::mark},   {0x1DA84, 0x1DA84, CharacterWidth::mark},
    {0x1DA9B, 0x1DA9F, CharacterWidth::mark},   {0x1DAA1, 0x1DAAF, CharacterWidth::mark},
    {0x1E000, 0x1E006, CharacterWidth::mark},   {0x1E008, 0x1E018, CharacterWidth::mark},
    {0x1E01B, 0x1E021, CharacterWidth::mark},   {0x1E023, 0x1E024, CharacterWidth::mark},
    {0x1E026, 0x1E02A, CharacterWidth::mark},   {0x1E130, 0x1E136, CharacterWidth::mark},
    {0x1E2AE, 0x1E2AE, CharacterWidth::mark},   {0x1E2EC, 0x1E2EF, CharacterWidth::mark},
    {0x1E8D0, 0x1E8D6, CharacterWidth::mark},   {0x1E944, 0x1E94A, CharacterWidth::mark},
    {0x1F004, 0x1F004, CharacterWidth::wide},   {0x1F0CF, 0x1F0CF, CharacterWidth::wide},
    {0x1F18E, 0x1F18E, CharacterWidth::wide},   {0x1F191, 0x1F19A, CharacterWidth::wide},
    {0x1F200, 0x1F202, CharacterWidth::wide},   {0x1F210, 0x1F23B, CharacterWidth::wide},
    {0x1F240, 0x1F248, CharacterWidth::wide},   {0x1F250, 0x1F251, CharacterWidth::wide},
    {0x1F260, 0x1F265, CharacterWidth::wide},   {0x1F300, 0x1F320, CharacterWidth::wide},
    {0x1F32D, 0x1F335, CharacterWidth::wide},   {0x1F337, 0x1F37C, CharacterWidth::wide},
    {0x1F37E, 0x1F393, CharacterWidth::wide},   {0x1F3A0, 0x1F3CA, CharacterWidth::wide},
    {0x1F3CF, 0x1F3D3, CharacterWidth::wide},   {0x1F3E0, 0x1F3F0, CharacterWidth::wide},
    {0x1F3F4, 0x1F3F4, CharacterWidth::wide},   {0x1F3F8, 0x1F43E, CharacterWidth::wide},
    {0x1F440, 0x1F440, CharacterWidth::wide},   {0x1F442, 0x1F4FC, CharacterWidth::wide},
    {0x1F4FF, 0x1F53D, CharacterWidth::wide},   {0x1F54B, 0x1F54E, CharacterWidth::wide},
    {0x1F550, 0x1F567, CharacterWidth::wide},   {0x1F57A, 0x1F57A, CharacterWidth::wide},
    {0x1F595, 0x1F596, CharacterWidth::wide},   {0x1F5A4, 0x1F5A4, CharacterWidth::wide},
    {0x1F5FB, 0x1F64F, CharacterWidth::wide},   {0x1F680, 0x1F6C5, CharacterWidth::wide},
    {0x1F6CC, 0x1F6CC, CharacterWidth::wide},   {0x1F6D0, 0x1F6D2, CharacterWidth::wide},
    {0x1F6D5, 0x1F6D7, CharacterWidth::wide},   {0x1F6DD, 0x1F6DF, CharacterWidth::wide},
    {0x1F6EB, 0x1F6EC, CharacterWidth::wide},   {0x1F6F4, 0x1F6FC, CharacterWidth::wide},
    {0x1F7E0, 0x1F7EB, CharacterWidth::wide},   {0x1F7F0, 0x1F7F0, CharacterWidth::wide},
    {0x1F90C, 0x1F93A, CharacterWidth::wide},   {0x1F93C, 0x1F945, CharacterWidth::wide},
    {0x1F947, 0x1F9FF, CharacterWidth::wide},   {0x1FA70, 0x1FA74, CharacterWidth::wide},
    {0x1FA78, 0x1FA7C, CharacterWidth::wide},   {0x1FA80, 0x1FA86, CharacterWidth::wide},
    {0x1FA90, 0x1FAAC, CharacterWidth::wide},   {0x1FAB0, 0x1FABA, CharacterWidth::wide},
    {0x1FAC0, 0x1FAC5, CharacterWidth::wide},   {0x1FAD0, 0x1FAD9, CharacterWidth::wide},
    {0x1FAE0, 0x1FAE7, CharacterWidth::wide},   {0x1FAF0, 0x1FAF6, CharacterWidth::wide},
    {0x20000, 0x3FFFD, CharacterWidth::wide},   {0xE0001, 0xE0001, CharacterWidth::unseen},
    {0xE0020, 0xE007F, CharacterWidth::unseen}, {0xE0100, 0xE01EF, CharacterWidth::mark}};

// Blocks that hold only wide characters, looked at before the table: the bulk of Chinese,
// Japanese and Korean text.
bool in_wide_block(char32_t character) {
  // Both ends of each block are included, and both blocks lie wholly within wide rows of the
  // table, so the answer here agrees with the search. The first could not begin any lower: 0x4DC0
  // to 0x4DFF lie in a gap of the table and are narrow. The second could not end any higher, for
  // 0xD7A4 is in a gap too. The table's row goes on from 0x9FFF to 0xA48C; those characters fail
  // this test and are found wide by the search. A table change inside these blocks has no effect
  // unless this test is changed with it.
  return (character >= 0x4E00 && character <= 0x9FFF) ||  // CJK unified ideographs
         (character >= 0xAC00 && character <= 0xD7A3);    // Hangul syllables
}

}  // namespace

// Takes any 32-bit value and has no failure result. Surrogates, 0xD800 to 0xDFFF, fall after the
// row that ends at 0xD7FB and come out narrow; so do values above 0x10FFFF, which lie past the
// last row. Each call judges one code point with no regard to its neighbours: for 0x0065 followed
// by 0x0301 two calls return narrow and then mark, and putting them together is up to the caller.
// It reads only its argument and constant data, and so keeps nothing between calls and may run on
// several threads at once.
CharacterWidth character_width(char32_t character) {
  // Everything below 0x0300 is settled by one comparison, which makes plain ASCII text the
  // cheapest case. The bound is read from the table, so a new lowest row would move it without a
  // change here, provided that row is put first. Control characters such as tab and LF are narrow
  // by this line as well, and so is the soft hyphen, 0xAD, which the script leaves out of the
  // unseen characters on purpose. The combining acute accent, 0x0301, is not below the bound and
  // goes on to the search, where it is found to be a mark.
  if (character < width_ranges[0].first) return CharacterWidth::narrow;  // Latin and all below
  // Placed after the Latin test so that such text does not pay for these comparisons, and before
  // the search so that ideographs and Hangul syllables are spared it. The table has close to five
  // hundred rows, which means about nine steps for each character searched, against four
  // comparisons at most here. This is a matter of speed alone: 0x4E2D would also be found in the
  // row from 0x4E00 to 0xA48C, and 0xD55C in the row from 0xAC00 to 0xD7A3, both wide.
  if (in_wide_block(character)) return CharacterWidth::wide;
  // One past the last row, so it must not be dereferenced. It is more than a limit for the search:
  // it is also the search's result for every character from 0xE0100 up, because no row starts
  // above them. For 0xE0150 the step back from here lands on the last row, 0xE0100 to 0xE01EF, and
  // gives mark; for 0xE01F0 it lands on the same row, which has ended by then, and the answer is
  // narrow. No special case for the end is needed below.
  const WidthRange* const end = std::end(width_ranges);
  // Finds the first row that starts above the character; the row before it is then the last that
  // starts at or below it. For 0x3042 the search stops at the row starting at 0x3099, and the one
  // before, 0x3041 to 0x3096, holds the character. A lower_bound would not do with the same step
  // back: for a character equal to some first, such as 0x0483, it would stop at that very row and
  // the step would lead to the wrong one. The comparison takes the character first and the row
  // second, as upper_bound calls it.
  const WidthRange* const range =
      std::upper_bound(std::begin(width_ranges), end, character,
                       [](char32_t c, const WidthRange& r) { return c < r.first; });
  // Being at the first row would mean that no row starts at or below the character, so there is
  // none to step back to, and std::prev would leave the array. Narrow is the right answer then, as
  // for any character outside the rows. Characters below 0x0300 have been answered at the top
  // already; this check makes the step back valid by itself, without leaning on that earlier
  // return, which is there for speed and might be moved.
  if (range == std::begin(width_ranges)) return CharacterWidth::narrow;
  // The only row that can hold the character: later rows start above it, and earlier ones end
  // before this one starts, since rows do not overlap. It is merely a candidate, because the
  // character may lie in the gap after it. For 0x0E33 the search stops at the row starting at
  // 0x0E34, and the row before holds 0x0E31 alone. The reference avoids copying the row and refers
  // to the constant table, which lasts as long as the program.
  const WidthRange& candidate = *std::prev(range);
  // Only the upper end is compared, for the search has already made sure that first is not above
  // the character. So 0x1F600 is wide by the row 0x1F5FB to 0x1F64F, and 0x200D is unseen by the
  // row 0x200B to 0x200F, while 0x0370 is just past the row ending at 0x036F and is narrow.
  // Unassigned characters mostly end up narrow in this way; the exception is the row 0x20000 to
  // 0x3FFFD, which is wide throughout, assigned or not. The comparison must include last itself,
  // or rows of one character would never match.
  return character <= candidate.last ? candidate.width : CharacterWidth::narrow;
}

}  // namespace quarl
