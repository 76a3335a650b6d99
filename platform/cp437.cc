// The CP437 glyph table as UTF-8, used to draw and dump the screen and to
// turn UTF-8 keys back into CP437 bytes.
#include <array>
#include <string_view>

#include "platform/console.h"

namespace platform {
namespace {

// 0x00 shows as a blank; 0x01-0x1F and 0x7F are the screen's pictures.
constexpr std::array<std::string_view, 32> kControlGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

// Indexed by byte - 0x80, so the order matters: 0x82 is entry 2, "é". The last entry is a no-break
// space, which keeps 0xFF distinct from the blank.
constexpr std::array<std::string_view, 128> kHighGlyphs = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0"};

constexpr std::string_view kAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

std::string_view cp437_glyph(unsigned char byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  // Needs its own case: 0x7F is past the end of kAscii and would give kHighGlyphs the index -1.
  if (byte == 0x7F) return "⌂";
  if (byte < 0x7F) return kAscii.substr(byte - 0x20, 1);
  return kHighGlyphs[byte - 0x80];
}

}  // namespace platform

#include "platform/cp437.h"

namespace platform {

std::optional<unsigned char> cp437_byte(std::string_view utf8) {
  // A single byte is returned unchanged, control codes included: a carriage return stays 0x0D and
  // is never looked up as a picture.
  if (utf8.size() == 1) return static_cast<unsigned char>(utf8[0]);
  // The counter is an int because an unsigned char could never exceed 0xFF, and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (cp437_glyph(static_cast<unsigned char>(byte)) == utf8) return static_cast<unsigned char>(byte);
  }
  // Starts at 1 because the glyph of 0x00 is a one-byte blank, already answered above as 0x20.
  for (int byte = 0x01; byte < 0x20; ++byte) {
    if (cp437_glyph(static_cast<unsigned char>(byte)) == utf8) return static_cast<unsigned char>(byte);
  }
  if (utf8 == "⌂") return 0x7F;
  // Empty text also ends here, since no glyph is empty.
  return std::nullopt;
}

}  // namespace platform
