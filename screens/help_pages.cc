#include "screens/help_pages.h"

#include <optional>
#include <string>

#include "dos/ascii.h"
#include "screens/cp437_text.h"
#include "screens/help_page_text.h"

namespace vornale {

namespace {

// The pages rise in rows 3-23; rows 24-25 hold the page number and prompt.
constexpr int kPageTop = 3;
constexpr int kPageBottom = 23;
constexpr int kPromptTop = 24;
constexpr int kPromptBottom = 25;

// Each line is written on the window's bottom row; its line break scrolls it up.
void write_line(platform::Console& console, const HelpLine& line) {
  if (line.empty()) {
    console.print_line("");
    return;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const HelpPiece& piece = line[i];
    if (piece.column != 0) console.locate(std::nullopt, piece.column);
    if (piece.background < 0) {
      console.set_colour(piece.foreground);
    } else {
      console.set_colour(piece.foreground, piece.background);
    }
    std::string text = cp437(piece.text);
    if (i + 1 == line.size()) {
      console.print_line(text);
    } else {
      console.print_text(text);
    }
  }
}

// The page number and the prompt both end in column 80; writing it leaves a
// pending wrap, so the prompt window never scrolls.
struct Prompt {
  int column;
  std::string_view text;
};

Prompt prompt_for(int page) {
  if (page == kHelpPageCount) return {40, "Tapez une touche ou [R] pour tout relire."};
  return {62, "Tapez une touche..."};
}

// Shows the prompt, waits for one key, clears the prompt; returns the key.
std::string prompt_for_key(platform::Console& console, int page) {
  console.set_text_window(kPromptTop, kPromptBottom);
  console.set_colour(7);
  std::string page_number = "Page " + std::to_string(page) + " de " + std::to_string(kHelpPageCount);
  console.locate(kPromptTop, 70);
  console.print_line(page_number);
  if (page == kHelpPageCount) console.set_colour(3);
  Prompt prompt = prompt_for(page);
  console.locate(kPromptBottom, prompt.column);
  console.print_text(prompt.text);

  std::string key = console.wait_for_key();

  console.locate(kPromptTop, 70);
  console.print_line(std::string(page_number.size(), ' '));
  console.locate(kPromptBottom, prompt.column);
  console.print_text(std::string(prompt.text.size(), ' '));
  console.set_text_window(kPageTop, kPageBottom);
  console.locate(kPageBottom, 1);
  return key;
}

}  // namespace

std::string show_help_pages(platform::Platform& platform) {
  platform::Console& console = platform.console;
  std::string page_three_key;
  for (int page = 1; page <= kHelpPageCount; ++page) {
    console.locate(kPageBottom, 1);
    for (const HelpLine& line : help_page(page)) write_line(console, line);
    std::string key = prompt_for_key(console, page);
    if (page == kHelpPageCount) page_three_key = dos::to_upper_ascii(key);
  }
  return page_three_key;
}

void show_help(platform::Platform& platform) {
  platform.console.set_text_window(kPageTop, kPageBottom);
  while (show_help_pages(platform) == "R") {
  }
}

}  // namespace vornale
