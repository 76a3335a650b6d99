// Writes the benchmark's source trees: text from a word list, structured
// binary records and a little incompressible data, all from a fixed seed so
// every run measures the same bytes. bench/run.sh packs each tree with jlha.
//
//   make_bench_corpus OUT           OUT/small/S001..S200 and OUT/big/B1..B3
//   make_bench_corpus OUT scaling   OUT/many/M500, M5000 (that many small files) and
//                                   OUT/deep/D20, D200, D9, D90 (a chain of that many folders)
//   make_bench_corpus OUT huge      OUT/huge/H1, one 2 GB file
//   make_bench_corpus OUT shapes    OUT/shapes/TEXT25 (20 text files of 25 MB), NOISE (8 x 100 MB
//                                   of random bytes), ZEROS (500 MB of zeros), TINY (100,000 tiny files)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Entries 0 to 14 are the short French words, and names are drawn from index 15 up, so inserting a
// word near the top shifts what folders and files are called. Each entry must be plain lower-case
// a to z, because capitals are made by subtracting 'a' and adding 'A'.
const char* const kWords[] = {
    "le", "la", "les", "de", "des", "du", "un", "une", "et", "en", "dans", "pour", "sur", "avec", "par",
    "archive", "fichier", "dossier", "disque", "programme", "version", "copie", "nouvelle", "ancienne",
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "on", "be", "at", "by",
    "system", "memory", "driver", "printer", "screen", "keyboard", "modem", "serial", "port", "config",
    "autoexec", "batch", "command", "directory", "extension", "compression", "method", "header", "level",
    "rapport", "annuel", "budget", "client", "facture", "commande", "livraison", "stock", "produit",
    "janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre",
    "novembre", "decembre", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche",
    "total", "montant", "prix", "quantite", "reference", "adresse", "ville", "pays", "telephone",
    "error", "warning", "note", "see", "also", "page", "chapter", "section", "table", "figure",
    "install", "setup", "readme", "license", "copyright", "reserved", "rights", "shareware", "register",
    "game", "level", "score", "player", "sound", "music", "graphics", "palette", "sprite", "tile",
    "interrupt", "vector", "segment", "offset", "register", "stack", "buffer", "pointer", "handle",
    "bonjour", "merci", "toujours", "jamais", "souvent", "peut", "doit", "fait", "dit", "voir",
    "comme", "mais", "plus", "tout", "bien", "sans", "sous", "entre", "avant", "apres", "pendant"};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

class Maker {
 public:
  explicit Maker(std::uint32_t seed) : random_(seed) {}

  // Both ends are included, so uniform(0, 9) has ten outcomes; low must not exceed high.
  std::size_t uniform(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

  // Words drawn with a skewed distribution, sentences and lines of varying length.
  std::string text(std::size_t size) {
    std::string out;
    std::size_t column = 0;
    bool capital = true;
    while (out.size() < size) {
      // Cubing u favours the front of the list: u = 0.5 gives 0.125 * 154 = 19.25, so about half
      // of the words come from the first 20 of the 154. The remainder keeps the index in range
      // should u round up to 1.
      const double u = std::uniform_real_distribution<double>(0, 1)(random_);
      std::string word = kWords[static_cast<std::size_t>(u * u * u * kWordCount) % kWordCount];
      if (uniform(0, 40) == 0) word += std::to_string(uniform(1, 9999));
      if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      capital = false;
      out += word;
      column += word.size();
      // About one word in 13 takes a mark, a quarter of them commas; only a full stop makes the
      // next word start with a capital.
      if (uniform(0, 12) == 0) {
        out += uniform(0, 3) == 0 ? "," : ".";
        capital = out.back() == '.';
      }
      // The limit is drawn again after each word: a line of 50 columns or fewer goes on, one past
      // 76 ends, and between them it is chance.
      if (column > uniform(50, 76)) {
        out += "\r\n";
        column = 0;
      } else {
        out += ' ';
        ++column;
      }
    }
    // The loop overshoots by part of a word or line end, so the cut gives the exact size.
    out.resize(size);
    return out;
  }

  // Fixed-size records: counters, small numbers, names padded with zeros.
  std::string records(std::size_t size) {
    std::string out;
    std::uint32_t id = static_cast<std::uint32_t>(uniform(0, 100000));
    while (out.size() < size) {
      // Zeroing the record first leaves byte 7, the rest of the name field and the last four bytes
      // as zeros. The number sits in bytes 0 to 3, low byte first: 100000 is stored as A0 86 01
      // 00.
      char record[32] = {};
      ++id;
      for (int i = 0; i < 4; ++i) record[i] = static_cast<char>(id >> (8 * i));
      const std::uint16_t amount = static_cast<std::uint16_t>(uniform(0, 2000));
      record[4] = static_cast<char>(amount);
      record[5] = static_cast<char>(amount >> 8);
      record[6] = static_cast<char>(uniform(0, 3));
      const std::string name = kWords[uniform(0, kWordCount - 1)];
      name.copy(record + 8, std::min<std::size_t>(name.size(), 20));
      out.append(record, sizeof(record));
    }
    // A size that is no multiple of 32 ends in a partial record: 100 bytes are three whole ones
    // and 4 bytes of a fourth.
    out.resize(size);
    return out;
  }

  std::string noise(std::size_t size) {
    std::string out(size, '\0');
    // One draw per byte, of which the cast keeps the low 8 bits.
    for (char& c : out) c = static_cast<char>(random_());
    return out;
  }

  std::string contents(std::size_t size) {
    // The odds count files, not bytes: seven in ten are text, two records, one noise.
    const std::size_t kind = uniform(0, 9);
    if (kind < 7) return text(size);
    if (kind < 9) return records(size);
    return noise(size);
  }

  // Gives an 8.3 name, such as "archive" with index 123 becoming ARCHI123 plus an extension. Up to
  // index 999 the number survives the cut whole, which keeps names in one folder distinct.
  std::string file_name(std::size_t index) {
    static const char* const extensions[] = {"TXT", "DOC", "DAT", "BAS", "C", "H", "CFG", "LST"};
    std::string stem = kWords[uniform(15, kWordCount - 1)];
    for (char& c : stem) c = static_cast<char>(c - 'a' + 'A');
    stem = stem.substr(0, 5) + std::to_string(index);
    return stem.substr(0, 8) + "." + extensions[uniform(0, 7)];
  }

  // `files` files of 1-4 KB in ten folders.
  void many_files(const fs::path& root, std::size_t files) {
    for (std::size_t i = 0; i < files; ++i) {
      // The last digit of the index picks the folder, so 500 files put 50 in each of F0 to F9.
      const fs::path folder = root / ("F" + std::to_string(i % 10));
      fs::create_directories(folder);
      // The left side of << is evaluated first, so the name is drawn before the size and contents.
      // The temporary stream closes at the end of the statement, and no file stays open across
      // rounds.
      std::ofstream(folder / file_name(i), std::ios::binary) << contents(uniform(1024, 4096));
    }
  }

  // A chain of `depth` folders, one small file in each.
  void deep_tree(const fs::path& root, std::size_t depth) {
    fs::path folder = root;
    for (std::size_t i = 0; i < depth; ++i) {
      // The path grows by one two-character name each round, so 200 levels add 600 characters with
      // their separators. Names repeat every ten levels without clashing, as each has a different
      // parent.
      folder /= "L" + std::to_string(i % 10);
      fs::create_directories(folder);
      std::ofstream(folder / file_name(i), std::ios::binary) << text(uniform(1024, 4096));
    }
  }

  // One file of `size` bytes, text and records, written in slices.
  void one_file(const fs::path& root, std::uint64_t size) {
    fs::create_directories(root);
    std::ofstream out(root / "HUGE.DAT", std::ios::binary);
    constexpr std::size_t kSlice = std::size_t{1} << 20;
    for (std::uint64_t written = 0; written < size; written += kSlice) {
      // Only the last slice can be shorter. Just one slice is held in memory, so 2 GB is written
      // as 2048 slices of 1 MB.
      const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kSlice, size - written));
      out << (uniform(0, 3) == 0 ? records(length) : text(length));
    }
  }

  // `files` files of `size` bytes each of one kind: text, noise or zeros.
  void same_files(const fs::path& root, std::size_t files, std::size_t size, const std::string& kind) {
    fs::create_directories(root);
    for (std::size_t i = 0; i < files; ++i) {
      std::ofstream out(root / ("F" + std::to_string(i) + ".DAT"), std::ios::binary);
      constexpr std::size_t kSlice = std::size_t{1} << 20;
      for (std::size_t written = 0; written < size; written += kSlice) {
        const std::size_t length = std::min(kSlice, size - written);
        out << (kind == "text" ? text(length) : kind == "noise" ? noise(length) : std::string(length, '\0'));
      }
    }
  }

  // `files` files of a few bytes, a hundred to a folder.
  void tiny_files(const fs::path& root, std::size_t files) {
    for (std::size_t i = 0; i < files; ++i) {
      const fs::path folder = root / ("D" + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directories(folder);
      std::ofstream(folder / ("T" + std::to_string(i % 100) + ".TXT"), std::ios::binary) << text(uniform(8, 64));
    }
  }

  // A tree of `files` files of about `total` bytes in all, in a few folders.
  void tree(const fs::path& root, std::size_t files, std::size_t total, std::size_t folders) {
    fs::create_directories(root);
    // The root is in the list from the start, so the draws below have a place to pick even with no
    // folders. Each new folder joins the list and may become the parent of a later one.
    std::vector<fs::path> places{root};
    for (std::size_t i = 0; i < folders; ++i) {
      const fs::path parent = places[uniform(0, places.size() - 1)];
      std::string name = kWords[uniform(15, kWordCount - 1)];
      for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
      places.push_back(parent / (name.substr(0, 6) + std::to_string(i)));
      fs::create_directories(places.back());
    }
    std::vector<double> shares(files);
    double sum = 0;
    // Exponential shares give many small files and a few large ones. Dividing by the sum scales
    // them to the total: shares 1 and 3 of 1000 bytes become 250 and 750, less any fraction
    // dropped.
    for (double& share : shares) sum += share = std::exponential_distribution<double>(1.0)(random_);
    for (std::size_t i = 0; i < files; ++i) {
      const auto size = static_cast<std::size_t>(total * shares[i] / sum);
      std::ofstream(places[uniform(0, places.size() - 1)] / file_name(i), std::ios::binary) << contents(size);
    }
  }

 private:
  std::mt19937 random_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[2] : "";
  if ((argc != 2 && argc != 3) || (argc == 3 && what != "scaling" && what != "huge" && what != "shapes")) {
    std::fprintf(stderr, "usage: make_bench_corpus OUT [scaling|huge|shapes]\n");
    return 2;
  }
  const fs::path out = argv[1];
  if (what == "scaling") {
    Maker maker(20261224);
    maker.many_files(out / "many" / "M500", 500);
    maker.many_files(out / "many" / "M5000", 5000);
    maker.deep_tree(out / "deep" / "D20", 20);
    maker.deep_tree(out / "deep" / "D200", 200);
    maker.deep_tree(out / "deep" / "D9", 9);
    maker.deep_tree(out / "deep" / "D90", 90);
    return 0;
  }
  if (what == "shapes") {
    // The shapes the memory table measures, each an archive of its own.
    Maker maker(20270105);
    maker.same_files(out / "shapes" / "TEXT25", 20, std::size_t{25} << 20, "text");
    maker.same_files(out / "shapes" / "NOISE", 8, std::size_t{100} << 20, "noise");
    maker.same_files(out / "shapes" / "ZEROS", 1, std::size_t{500} << 20, "zeros");
    maker.tiny_files(out / "shapes" / "TINY", 100000);
    return 0;
  }
  if (what == "huge") {
    Maker maker(20261225);
    maker.one_file(out / "huge" / "H1", std::uint64_t{2} << 30);
    return 0;
  }
  Maker maker(20261222);
  for (int i = 1; i <= 200; ++i) {
    char name[8];
    std::snprintf(name, sizeof(name), "S%03d", i);
    // jlha packs this data to about half: archives of 20-200 KB, and 20-40 MB below.
    maker.tree(out / "small" / name, maker.uniform(5, 30), maker.uniform(40, 400) * 1024, maker.uniform(0, 3));
  }
  for (int i = 1; i <= 3; ++i) {
    maker.tree(out / "big" / ("B" + std::to_string(i)), maker.uniform(300, 700),
               maker.uniform(40, 80) * 1024 * 1024, maker.uniform(10, 40));
  }
  return 0;
}
