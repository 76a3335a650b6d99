#include "screens/session_screens.h"

#include <cmath>
#include <string>

#include "screens/cp437_text.h"

namespace vornale {

namespace {

constexpr long kSecondsPerDay = 86400;

// A whole number as text: a sign place (blank or "-"), then its digits.
std::string number_text(long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits;
}

// Whole seconds from `start` to `now`, both seconds since midnight. A run
// that passed midnight reads a smaller clock at its end: one day is added
// so that the summary shows the true time instead of a negative one.
long elapsed_seconds(float start, float now) {
  long elapsed = static_cast<long>(std::floor(static_cast<double>(now) - static_cast<double>(start)));
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

// The credit and the farewell name the project's team.
constexpr std::string_view kTeamName = "Équipe Vornale";
constexpr std::string_view kFarewellAddress[] = {
    "Lisez le fichier README du projet VORNALE et écrivez-nous",
    "dans son suivi des anomalies (issues): vos commentaires",
    "et suggestions y sont lus avec plaisir.",
};

}  // namespace

void show_banner(SessionState& state, platform::Platform& platform) {
  platform::Console& console = platform.console;
  console.set_colour(14, 2);
  console.print_text("   V O R ");
  console.set_colour(10);
  console.print_text("N ");
  console.set_colour(14);
  console.print_text("A L E  ");
  console.locate(std::nullopt, 20);
  console.set_colour(15, 0);
  console.print_text("Version " + state.version_text + " par ");
  // The credit: the first letter of each name in light cyan.
  console.set_colour(11);
  console.print_text(cp437("É"));
  console.set_colour(15);
  console.print_text("quipe ");
  console.set_colour(11);
  console.print_text("V");
  console.set_colour(15);
  console.print_line("ornale.");
  console.print_line("");
}

void show_summary(SessionState& state, platform::Platform& platform) {
  platform::Console& console = platform.console;
  long elapsed = elapsed_seconds(state.session_start, platform.clock.seconds_since_midnight());

  // A blue bar over columns 1-79; column 80 keeps what it had.
  console.set_colour(std::nullopt, 1);
  console.locate(std::nullopt, 1);
  console.print_text(std::string(79, ' '));
  console.set_colour(9);
  console.locate(std::nullopt, 1);
  console.print_text(std::string(18, '\xDB'));
  console.set_colour(15, 0);
  console.print_text(" ");

  console.set_colour(11, 1);
  console.locate(std::nullopt, 20);
  console.print_text("  Fin de session ");
  console.set_colour(3);
  console.print_text(cp437("(après"));
  console.print_text(number_text(elapsed));
  console.print_text(" secondes /");
  console.print_number(state.archive_total);
  console.print_text("fichier");
  console.print_text(state.archive_total > 1 ? "s)" : ")");
  console.set_colour(7, 0);
  console.print_line("");
}

void show_folder_refusal(platform::Platform& platform, bool busy, std::string_view other_folder) {
  platform::Console& console = platform.console;
  console.set_colour(12, 0);
  console.locate(std::nullopt, 1);
  const std::string folder(other_folder);
  if (other_folder.empty()) {
    console.print_line(cp437(busy ? "■ Une autre session de VORNALE travaille dans ce dossier: rien n'est changé."
                                  : "■ Ce dossier ne peut pas être verrouillé: rien n'est changé."));
  } else {
    console.print_line(cp437(busy ? "■ Une autre session de VORNALE travaille dans " + folder + ": rien n'est changé."
                                  : "■ Le dossier " + folder + " ne peut pas être verrouillé: rien n'est changé."));
  }
  console.set_colour(7, 0);
}

void show_farewell(platform::Platform& platform) {
  platform::Console& console = platform.console;
  console.print_line("");
  // The work list is still open for reading after a conversion.
  platform.files.close_all();
  platform::run_command(platform, "IF EXIST VORNALE.XQ? DEL VORNALE.XQ?");

  console.locate(std::nullopt, 20);
  console.set_colour(15);
  console.print_text("Merci d'utiliser ");
  console.set_colour(10);
  console.print_text("VORNALE ");
  console.set_colour(15);
  console.print_line("et n'oubliez pas de le");
  console.locate(std::nullopt, 20);
  console.print_line(cp437("distribuer à tous vos amis!"));
  console.print_line("");
  console.print_line("");
  console.locate(std::nullopt, 20);
  console.print_line(cp437("Envoyez vos commentaires, suggestions et donations à:"));
  console.print_line("");

  console.set_colour(14);
  console.locate(std::nullopt, 20);
  console.print_line(cp437(kTeamName));
  console.set_colour(11);
  for (std::string_view line : kFarewellAddress) {
    console.locate(std::nullopt, 20);
    console.print_line(cp437(line));
  }
  console.set_colour(15);
  console.print_line("");
}

}  // namespace vornale
