/*
 * Runs the help course on a fake platform and compares the screen, cell by cell, with page texts
 * written out again here. SnapshotKeyboard copies the screen whenever it is polled for a key, and
 * HelpRun ties it to a platform, draws a banner and runs the course to its end, so that a test
 * then looks at the copies or at the final screen. Two tests do without it: one feeds typed-ahead
 * keys as a string, the other uses a pipe and a file to check the transcript.
 */
#include "screens/help_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace vornale {
namespace {

using test_support::FakePlatform;
using test_support::screen_line;
using test_support::screen_text;
using test_support::utf8_length;

// Hands out the given keys, one per poll, and keeps a copy of the screen as
// it stood when each key was taken (that is, at each prompt).
class SnapshotKeyboard : public platform::Keyboard {
 public:
  explicit SnapshotKeyboard(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  // The screen belongs to the platform, which is built around this keyboard, so its address can be
  // handed over only afterwards. It must be set before the first poll_key, which reads through it.
  void watch(const platform::ScreenModel* screen) { screen_ = screen; }
  std::string poll_key() override {
    // The copy is taken before the key is handed out, while page and prompt still stand, so the
    // later clearing of the prompt does not touch it. One copy per poll lets the tests count
    // prompts by counting copies.
    snapshots.push_back(*screen_);
    // Once the keys run out, a carriage return ends the course at page 3 instead of leaving the
    // test in a loop.
    if (next_ < keys_.size()) return keys_[next_++];
    return "\r";  // end of input: a key other than R
  }
  // There is nothing to wait for, as poll_key always has an answer.
  void wait() override {}
  void discard_typeahead() override {}
  bool redirected() const override { return true; }

  std::vector<platform::ScreenModel> snapshots;

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
  // Not owned; null until watch() is called.
  const platform::ScreenModel* screen_ = nullptr;
};

// A run of cells; column 0 continues right after the span before it.
struct Span {
  int column;
  // UTF-8, so its length in cells comes from utf8_length and not from size().
  std::string text;
  // Background times 16 plus foreground: 9 on 1 gives 0x19.
  int attribute;
};
using Page = std::map<int, std::vector<Span>>;  // line number -> spans; absent lines are empty

constexpr int kBlueLabel = 0x19;
// Background 0 adds nothing to the attribute, so 14 stays 14, or 0x0E.
int on_black(int foreground) { return foreground; }

const Page kPageOne = {
    {1, {{1, "  Syntaxe:        ", kBlueLabel}, {20, "VORNALE fichier[/S] [/N]", on_black(14)}}},
    {3, {{20, "fichier   ", 10}, {0, "est le nom du fichier LZH à transformer en ZIP.", 15}}},
    {4, {{22, "Vous pouvez préciser un lieu et un lecteur, par exemple", 15}}},
    {5, {{22, "C:\\EXPORT\\ALLO.LZH", 11}, {0, ".  L'extension par défaut est ", 15}, {0, ".* ", 11}, {0, "et", 15}}},
    {6, {{22, "le répertoire par défaut est celui d'où vous exécutez", 15}}},
    {7, {{22, "VORNALE.  Les symboles ", 15}, {0, "* ", 11}, {0, "et ", 15}, {0, "? ", 11},
         {0, "sont acceptés!  De plus,", 15}}},
    {8, {{22, "il vérifiera s'il y a des sous-répertoires à l'intérieur", 15}}},
    {9, {{22, "de l'archive et en tiendra compte.", 15}}},
    {11, {{20, "/S   ", 10}, {0, "est un paramètre optionnel qui cherchera le(s)", 15}}},
    {12, {{22, "fichier(s) dans ses sous-répertoires en plus de celui", 15}}},
    {13, {{22, "de départ.  TRUC:  Pour changer tous les LZH du disque", 15}}},
    {14, {{22, "en un coup, tapez ", 15}, {0, "VORNALE \\*.LZH/S", 11}, {0, ".  ", 15}, {0, "Le DOS version 5.0", 12}}},
    {15, {{22, "est requis pour utiliser ce paramètre.", 12}}},
    {17, {{20, "/N   ", 10}, {0, "est un paramètre optionnel, lui aussi.  Il indiquera", 15}}},
    {18, {{22, "à VORNALE de ne pas effacer le fichier LZH après la", 15}}},
    {19, {{22, "transformation.", 15}}},
};

const Page kPageTwo = {
    {1, {{1, "  Requis:         ", kBlueLabel}, {20, "LHA.EXE ", 14}, {0, "version 2.xx ou une plus récente.", 15}}},
    {2, {{20, "        Il doit pouvoir être exécuté à partir de votre PATH.", 15}}},
    {4, {{20, "PKZIP.EXE ", 14}, {0, "version 1.xx ou une plus récente.", 15}}},
    {5, {{20, "        Il doit pouvoir être exécuté à partir de votre PATH.", 15}}},
    {7, {{20, "MS-DOS ", 14}, {0, "(ou similaire) version 2.0 ou une plus récente.", 15}}},
    {8, {{20, "        Version 5.0 ou une plus récente requise si vous", 15}}},
    {9, {{20, "        utilisez le paramètre /S.", 15}}},
    {12, {{1, "  Distribution:   ", kBlueLabel},
          {20, "L'équipe vous invite chaleureusement à distribuer VORNALE,", 15}}},
    {13, {{20, "mais seulement dans sa forme première et sans aucun", 15}}},
    {14, {{20, "changement.  ", 15}, {0, "IL EST INTERDIT DE LE MODIFIER!", 12}}},
};

const Page kPageThree = {
    {1, {{1, "  Courrier:       ", kBlueLabel}, {20, "Merci d'utiliser VORNALE, un autre excellent produit", 11}}},
    {2, {{20, "de l'équipe VORNALE.", 11}}},
    {4, {{20, "N'oubliez pas de m'écrire, j'adore lire vos commentaires", 15}}},
    {5, {{20, "et je fais tout mon possible pour bien tenir compte de", 15}}},
    {6, {{20, "vos suggestions.  J'attends de vos nouvelles!", 15}}},
    {8, {{20, "Les dons (de 5 dollars ou plus) sont les bienvenus.", 15}}},
    {9, {{20, "Merci d'avance!", 15}}},
    {11, {{20, "ÉQUIPE VORNALE", 14}}},
    {12, {{20, "Projet VORNALE: lisez son fichier README,", 10}}},
    {13, {{20, "puis ouvrez une demande (issue) dans le", 10}}},
    {14, {{20, "suivi des anomalies du projet pour vos", 10}}},
    {15, {{20, "commentaires et vos suggestions.", 10}}},
};

const Page& expected_page(int number) {
  static const Page* pages[] = {&kPageOne, &kPageTwo, &kPageThree};
  return *pages[number - 1];
}

// The text of one of a page's lines, trailing blanks trimmed.
std::string page_line(int number, int line) {
  const Page& page = expected_page(number);
  std::string text;
  auto it = page.find(line);
  if (it == page.end()) return text;
  for (const Span& span : it->second) {
    // Fills the gap up to the span's column: after an 18-character label, column 20 needs 20 - 1 -
    // 18 = 1 blank. Spans must run from left to right, because a negative count would turn into a
    // huge one in append.
    if (span.column != 0) text.append(span.column - 1 - utf8_length(text), ' ');
    text += span.text;
  }
  return text;
}

// Rows 3-22 hold the page's 20 lines, cell by cell; row 23 is empty.
void expect_page(const platform::ScreenModel& screen, int number) {
  SCOPED_TRACE("page " + std::to_string(number));
  const Page& page = expected_page(number);
  for (int line = 1; line <= 20; ++line) {
    int row = line + 2;
    auto it = page.find(line);
    if (it != page.end()) {
      int column = 1;
      for (const Span& span : it->second) {
        // With column 0 the span starts where the last one ended: "fichier   " fills columns 20 to
        // 29, so the text after it starts in column 30.
        int start = span.column != 0 ? span.column : column;
        int length = utf8_length(span.text);
        for (int c = start; c < start + length; ++c) {
          EXPECT_EQ(screen.cell(row, c).attribute, span.attribute)
              << "line " << line << " column " << c << " of \"" << span.text << "\"";
        }
        column = start + length;
      }
    }
    // Compared for lines without an entry too: page_line is then empty, so text left over from an
    // earlier page makes the test fail.
    EXPECT_EQ(screen_line(screen, row), page_line(number, line)) << "line " << line;
  }
  EXPECT_EQ(screen_line(screen, 23), "");
}

// Rows 1 and 2 lie above the scrolling window, so the line breaks of the pages must leave them as
// they were.
void expect_banner_kept(const platform::ScreenModel& screen) {
  EXPECT_EQ(screen_text(screen, 1, 1, 9), "   V O R ");
  EXPECT_EQ(screen_line(screen, 2), "");
}

// The two printed lines give expect_banner_kept something that a window set too high would scroll
// away.
void show_banner_and_help(FakePlatform& fake) {
  platform::Console& console = fake.console();
  console.set_colour(14, 2);
  console.print_line("   V O R N A L E");
  console.set_colour(15, 0);
  console.print_line("");
  show_help(fake.platform());
}

// A help course after a banner, keys from `keyboard`.
struct HelpRun {
  // The order counts: the plain pointer is taken before ownership moves to the platform, and
  // watch() comes before the help is shown. The whole course has run when the constructor returns.
  explicit HelpRun(std::vector<std::string> keys) {
    auto owned = std::make_unique<SnapshotKeyboard>(std::move(keys));
    keyboard = owned.get();
    fake = std::make_unique<FakePlatform>(std::move(owned));
    keyboard->watch(&fake->screen());
    show_banner_and_help(*fake);
  }
  std::unique_ptr<FakePlatform> fake;
  // Owned by fake and valid as long as fake lives.
  SnapshotKeyboard* keyboard;
};

TEST(HelpPages, EachPromptShowsItsPageAndNumber) {
  HelpRun run({"a", "R", "r", "b", "c", "x"});
  const auto& shots = run.keyboard->snapshots;
  // Two passes of three prompts: the R at page 2 just moves on, while the r at page 3 starts the
  // second pass.
  ASSERT_EQ(shots.size(), 6u);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    // Copies 0 to 5 show pages 1, 2, 3, 1, 2, 3.
    int page = static_cast<int>(i % 3) + 1;
    expect_page(shots[i], page);
    expect_banner_kept(shots[i]);
    // 11 characters from column 70 end in column 80, as do the prompts: 19 from column 62 and 41
    // from column 40.
    EXPECT_EQ(screen_text(shots[i], 24, 70, 11), "Page " + std::to_string(page) + " de 3");
    EXPECT_EQ(shots[i].cell(24, 70).attribute, 0x07);
    if (page < 3) {
      EXPECT_EQ(screen_text(shots[i], 25, 62, 19), "Tapez une touche...");
      EXPECT_EQ(shots[i].cell(25, 62).attribute, 0x07);
    } else {
      EXPECT_EQ(screen_text(shots[i], 25, 40, 41), "Tapez une touche ou [R] pour tout relire.");
      EXPECT_EQ(shots[i].cell(25, 80).attribute, 0x03);
    }
    // Writing column 80 left the prompt window unscrolled.
    EXPECT_EQ(shots[i].raw_cursor_row(), 25);
  }
}

TEST(HelpPages, EndsWithPageThreeAndBlankPromptRows) {
  HelpRun run({"a", "b", "x"});
  const platform::ScreenModel& screen = run.fake->screen();
  expect_page(screen, 3);
  expect_banner_kept(screen);
  EXPECT_EQ(screen_line(screen, 24), "");
  EXPECT_EQ(screen_line(screen, 25), "");
  // The text checks above cannot see a coloured blank, so the background is checked here. Column
  // 40 is where the longer prompt began.
  for (int column = 40; column <= 80; ++column) {
    EXPECT_EQ(screen.cell(24, column).attribute >> 4, 0);
    EXPECT_EQ(screen.cell(25, column).attribute >> 4, 0);
  }
  EXPECT_EQ(screen.cursor_row(), 23);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.window_top(), 3);
  EXPECT_EQ(screen.window_bottom(), 23);
}

TEST(HelpPages, OnlyRAtPageThreeShowsThePagesAgain) {
  struct Case {
    // The keys that begin with NUL are built with an explicit length, since the literal alone
    // would end at its first character.
    std::vector<std::string> keys;
    // Three for the first pass and three more for each r or R at page 3.
    std::size_t prompts;
  } cases[] = {
      {{"x", "y", "z"}, 3},
      {{"R", "r", "x"}, 3},                           // R at pages 1 and 2 only moves on
      {{"a", "b", "R", "c", "d", "q"}, 6},
      {{"a", "b", "r", "c", "d", "r", "e", "f", " "}, 9},
      {{"a", "b", std::string("\0\x13", 2)}, 3},      // a key without a character ends it
      {{"a", "b", std::string("\0;", 2)}, 3},
      {{"a", "b", "RR"}, 3},
      {{"a", "b"}, 3},                                // end of input
  };
  for (const Case& c : cases) {
    HelpRun run(c.keys);
    EXPECT_EQ(run.keyboard->snapshots.size(), c.prompts) << c.keys.size() << " keys";
  }
}

TEST(HelpPages, KeysTypedAheadAreTakenOnePerPrompt) {
  // All keys wait before the first page is written; ESC [ A is the up arrow.
  FakePlatform fake("xyrab\x1b[Azz");
  fake.console().locate(3, 1);
  // x, y and r take the first pass; a, b and the arrow take the second.
  show_help(fake.platform());
  // Had the arrow been read as three keys, ESC would have ended the course and "[" would come out
  // here.
  EXPECT_EQ(fake.console().poll_key(), "z");
  expect_page(fake.screen(), 3);
}

TEST(HelpPages, ATranscriptHoldsEachPageOnceWholeAsItsKeyWasAwaited) {
  test_support::TempDir dir;
  const auto transcript = dir.path() / "transcript.txt";
  const int out = ::open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  // keys[0] feeds the keyboard. keys[1] is filled and closed before the course starts, so the six
  // bytes wait in the pipe with the end of input behind them.
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  // R at page 2 only moves on; r at page 3 shows the three pages again.
  ASSERT_EQ(::write(keys[1], "aRrbcx", 6), 6);
  ::close(keys[1]);
  {
    // The inner block destroys the platform before its descriptors are closed and before the
    // transcript is read.
    FakePlatform fake(platform::make_keyboard(keys[0]), platform::make_display(out));
    show_banner_and_help(fake);
    fake.console().finish();
  }
  ::close(keys[0]);
  ::close(out);

  std::vector<std::string> expected;
  for (int page : {1, 2, 3, 1, 2, 3}) {
    // Each prompt adds 25 lines, one per screen row: 2 of banner, 20 of page, the blank row 23,
    // the page number and the prompt. Six prompts make 150.
    expected.push_back("   V O R N A L E");
    expected.push_back("");
    for (int line = 1; line <= 20; ++line) expected.push_back(page_line(page, line));
    expected.push_back("");
    // 69 blanks put the page number in column 70; 61 and 39 put the prompts in columns 62 and 40.
    expected.push_back(std::string(69, ' ') + "Page " + std::to_string(page) + " de 3");
    expected.push_back(page < 3 ? std::string(61, ' ') + "Tapez une touche..."
                                : std::string(39, ' ') + "Tapez une touche ou [R] pour tout relire.");
  }
  std::vector<std::string> lines;
  std::istringstream text(test_support::read_file(transcript));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Fatal on a mismatch, because the loop below uses the index of lines for expected as well.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

}  // namespace
}  // namespace vornale
