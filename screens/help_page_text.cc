/*
 * Builds each help page as a list of lines made of coloured pieces over string literals, so the
 * stored views stay good for the whole run. The page builders compose their lines from small
 * helpers; help_page builds the three pages together at its first call and then returns references
 * to that one copy. The background is carried state: a labelled line sets blue and then black, and
 * the other pieces leave it alone, so the labelled line that opens a page sets the black under the
 * lines after it.
 */
#include "screens/help_page_text.h"

namespace vornale {

namespace {

// Stored as a piece's background; write_line tests for a negative value and then sets the
// foreground alone.
constexpr int kKeep = -1;

// A label on blue at column 1, then the line goes on from column 20 on black.
HelpLine labelled(std::string_view label, std::vector<HelpPiece> rest) {
  // Column 0 works for the label because the cursor already stands in column 1 when a line begins.
  // The labels used here are 18 characters long, so they fill columns 1 to 18 and leave column 19
  // untouched.
  HelpLine line{{0, 9, 1, label}};
  // rest must hold at least one piece, as front() needs an element.
  rest.front().column = 20;
  // Without this the label's blue would run on under the text, since piece() asks for no
  // background.
  rest.front().background = 0;
  line.insert(line.end(), rest.begin(), rest.end());
  return line;
}

// The first piece alone gets the column; those after it keep 0 and follow on. pieces must not be
// empty.
HelpLine text_at(int column, std::vector<HelpPiece> pieces) {
  pieces.front().column = column;
  return pieces;
}

HelpPiece piece(int foreground, std::string_view text) { return {0, foreground, kKeep, text}; }

const HelpLine kEmpty;

std::vector<HelpLine> page_one() {
  return {
      labelled("  Syntaxe:        ", {piece(14, "VORNALE fichier[/S] [/N]")}),
      kEmpty,
      text_at(20, {piece(10, "fichier   "),
                   piece(15, "est le nom du fichier LZH à transformer en ZIP.")}),
      text_at(22, {piece(15, "Vous pouvez préciser un lieu et un lecteur, par exemple")}),
      text_at(22, {piece(11, "C:\\EXPORT\\ALLO.LZH"), piece(15, ".  L'extension par défaut est "),
                   piece(11, ".* "), piece(15, "et")}),
      text_at(22, {piece(15, "le répertoire par défaut est celui d'où vous exécutez")}),
      text_at(22, {piece(15, "VORNALE.  Les symboles "), piece(11, "* "), piece(15, "et "),
                   piece(11, "? "), piece(15, "sont acceptés!  De plus,")}),
      text_at(22, {piece(15, "il vérifiera s'il y a des sous-répertoires à l'intérieur")}),
      text_at(22, {piece(15, "de l'archive et en tiendra compte.")}),
      kEmpty,
      text_at(20, {piece(10, "/S   "), piece(15, "est un paramètre optionnel qui cherchera le(s)")}),
      text_at(22, {piece(15, "fichier(s) dans ses sous-répertoires en plus de celui")}),
      text_at(22, {piece(15, "de départ.  TRUC:  Pour changer tous les LZH du disque")}),
      text_at(22, {piece(15, "en un coup, tapez "), piece(11, "VORNALE \\*.LZH/S"), piece(15, ".  "),
                   piece(12, "Le DOS version 5.0")}),
      text_at(22, {piece(12, "est requis pour utiliser ce paramètre.")}),
      kEmpty,
      text_at(20, {piece(10, "/N   "), piece(15, "est un paramètre optionnel, lui aussi.  Il indiquera")}),
      text_at(22, {piece(15, "à VORNALE de ne pas effacer le fichier LZH après la")}),
      text_at(22, {piece(15, "transformation.")}),
      kEmpty,
  };
}

std::vector<HelpLine> page_two() {
  // The pages keep a view of the literal, which outlives this local constant. Its 60 characters
  // from column 20 end in column 79.
  constexpr std::string_view kOnPath = "        Il doit pouvoir être exécuté à partir de votre PATH.";
  return {
      labelled("  Requis:         ",
               {piece(14, "LHA.EXE "), piece(15, "version 2.xx ou une plus récente.")}),
      text_at(20, {piece(15, kOnPath)}),
      kEmpty,
      text_at(20, {piece(14, "PKZIP.EXE "), piece(15, "version 1.xx ou une plus récente.")}),
      text_at(20, {piece(15, kOnPath)}),
      kEmpty,
      text_at(20, {piece(14, "MS-DOS "), piece(15, "(ou similaire) version 2.0 ou une plus récente.")}),
      text_at(20, {piece(15, "        Version 5.0 ou une plus récente requise si vous")}),
      text_at(20, {piece(15, "        utilisez le paramètre /S.")}),
      kEmpty,
      kEmpty,
      // The distribution notice.
      labelled("  Distribution:   ",
               {piece(15, "L'équipe vous invite chaleureusement à distribuer VORNALE,")}),
      text_at(20, {piece(15, "mais seulement dans sa forme première et sans aucun")}),
      text_at(20, {piece(15, "changement.  "), piece(12, "IL EST INTERDIT DE LE MODIFIER!")}),
      kEmpty,
      kEmpty,
      kEmpty,
      kEmpty,
      kEmpty,
      kEmpty,
  };
}

std::vector<HelpLine> page_three() {
  return {
      labelled("  Courrier:       ",
               {piece(11, "Merci d'utiliser VORNALE, un autre excellent produit")}),
      text_at(20, {piece(11, "de l'équipe VORNALE.")}),
      kEmpty,
      text_at(20, {piece(15, "N'oubliez pas de m'écrire, j'adore lire vos commentaires")}),
      text_at(20, {piece(15, "et je fais tout mon possible pour bien tenir compte de")}),
      text_at(20, {piece(15, "vos suggestions.  J'attends de vos nouvelles!")}),
      kEmpty,
      text_at(20, {piece(15, "Les dons (de 5 dollars ou plus) sont les bienvenus.")}),
      text_at(20, {piece(15, "Merci d'avance!")}),
      kEmpty,
      text_at(20, {piece(14, "ÉQUIPE VORNALE")}),
      // Where comments and suggestions go.
      text_at(20, {piece(10, "Projet VORNALE: lisez son fichier README,")}),
      text_at(20, {piece(10, "puis ouvrez une demande (issue) dans le")}),
      text_at(20, {piece(10, "suivi des anomalies du projet pour vos")}),
      text_at(20, {piece(10, "commentaires et vos suggestions.")}),
      kEmpty,
      kEmpty,
      kEmpty,
      kEmpty,
      kEmpty,
  };
}

}  // namespace

const std::vector<HelpLine>& help_page(int number) {
  // Raising kHelpPageCount without adding a builder here would leave the extra page empty.
  static const std::vector<HelpLine> pages[kHelpPageCount] = {page_one(), page_two(), page_three()};
  // number runs from 1 to kHelpPageCount; page 1 is element 0.
  return pages[number - 1];
}

}  // namespace vornale
