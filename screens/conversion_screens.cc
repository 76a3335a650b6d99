/*
 * Prints the lines and notices of the conversion loop on a platform::Console, each function
 * setting position and colours as it goes. The literals hold CP437 bytes, and paths and messages
 * are joined to them as passed, with no conversion here. The console's cursor and colours are the
 * only state carried from one call to the next.
 */
#include "screens/conversion_screens.h"

#include <algorithm>
#include <string>

namespace vornale {
namespace {

constexpr std::size_t kShownPathLength = 40;
// The counter's digits that leave the path its full length: two five-digit
// numbers end the line, "/N" included, in column 78.
constexpr std::size_t kCounterDigits = 10;

}  // namespace

void show_opening_header(platform::Console& console, int row) {
  console.locate(row, 1);
  // The row is given again below, so it does not matter where 80 blanks leave the cursor.
  console.print_text(std::string(80, ' '));
  console.set_colour(11);
  console.locate(row, 20);
  // The literal is split because a hex escape takes every hex digit after it, and the "b" would
  // become part of the number.
  console.print_line("D\x82" "but de la session");
  console.locate(std::nullopt, 20);
  console.set_colour(28);
  console.print_line("ACTIVITES EN COURS: NE PAS INTERROMPRE!");
  console.print_line("");
}

void show_progress_line(platform::Console& console, int number, int total,
                        std::string_view archive_path, int keep_archives) {
  console.set_colour(std::nullopt, 1);
  console.locate(std::nullopt, 1);
  // One blank short of the full width: the locate below names no row, and filling column 80 could
  // move the cursor off this one.
  console.print_text(std::string(79, ' '));
  console.set_colour(9);
  console.locate(std::nullopt, 1);
  std::string blocks;
  for (int i = 0; i < 18; ++i) blocks += '\xDB';
  console.print_text(blocks);
  console.set_colour(15, 0);
  console.print_text(" ");
  console.set_colour(11, 1);
  console.locate(std::nullopt, 20);
  const std::string number_text = std::to_string(number);
  const std::string total_text = std::to_string(total);
  console.print_text("  ");
  console.print_text(number_text);
  console.set_colour(3);
  console.print_text("/");
  console.print_text(total_text);
  console.print_text("  ");
  console.set_colour(15);
  // Each digit past ten takes one from the path, so that the line still
  // fits the 80 columns.
  const std::size_t digits = number_text.size() + total_text.size();
  // The inner min keeps the unsigned subtraction from wrapping below ten digits, the outer one
  // stops at an empty path. For 123456/123456 the 12 digits are two too many, so 38 characters are
  // shown.
  const std::size_t shown = kShownPathLength - std::min(kShownPathLength, digits - std::min(digits, kCounterDigits));
  // Cuts from the front, since the end of the path holds the file name.
  if (archive_path.size() > shown) archive_path = archive_path.substr(archive_path.size() - shown);
  console.print_text(archive_path);
  console.print_text("  ");
  if (keep_archives == 1) {
    console.set_colour(9);
    console.print_text("/N");
  }
  // Back to a black background before the line ends, so that later text does not inherit the blue.
  console.set_colour(7, 0);
  console.print_line("");
}

void show_skipped_line(platform::Console& console, std::string_view line) {
  console.set_colour(7, 0);
  console.print_line("\xFE Ligne ignor\x82" "e: " + std::string(line));
  console.print_line("");
}

void show_already_converted_line(platform::Console& console, std::string_view archive_path,
                                 std::string_view zip_path) {
  console.set_colour(7, 0);
  console.print_line("\xFE M\x88me archive, d\x82j\x85 dans " + std::string(zip_path) + ": " +
                     std::string(archive_path));
  console.print_line("");
}

void show_kept_line(platform::Console& console, std::string_view archive_path) {
  console.set_colour(7, 0);
  console.print_line("\xFE ~VRN n'est pas vide: archive gard\x82" "e: " + std::string(archive_path));
  console.print_line("");
}

void show_removal_notice(platform::Console& console) {
  console.set_colour(7);
  console.print_line("");
  console.print_text("\xFE Effacement du r\x82pertoire temporaire... ");
}

// Sets no colour, so the text takes whichever one is current.
void show_temporary_directory_left(platform::Console& console, const std::string& path) {
  console.print_line("");
  // chmod comes first because rm cannot empty a directory its owner may not write to or search.
  console.print_line("\xFE ~VRN n'a pu \x88tre effac\x82: effacez-le vous-m\x88me (chmod -R u+rwx '" + path +
                     "' && rm -r '" + path + "').");
}

void show_leftover_problem(platform::Console& console, const std::string& problem) {
  console.set_colour(12, 0);
  console.locate(std::nullopt, 1);
  console.print_line("\xFE " + problem);
  console.set_colour(7, 0);
}

}  // namespace vornale
