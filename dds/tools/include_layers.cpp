// Holds the includes to the map of docs/architecture.md. The map names the bands (the top
// folders, lowest first) and gives each folder a layer. A file may include a header of its own
// folder, or of a folder in a lower layer and a band no higher than its own; it may include
// another folder's `*_internal.hpp` never. Every folder that holds sources must have a row, so
// a new folder is placed before it is used, and the rows of each band come after those of the
// bands below it.
//   include_layers <architecture.md> <library source directory> [<C API directory>]
// The C API's folders are named from the project's root (`ffi/src`); its files may include the
// C API's own headers and the library's. Prints one line per offending include (file:line) or
// row, and exits 1 when there is any.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Map {
  std::vector<std::string> bands;     // lowest first
  std::map<std::string, int> layers;  // folder -> layer; the library's own folder is "."
};

// The line "Bands: `a` `b` ..." and the rows "| <layer> | `<folder>` | ... |".
std::optional<Map> read_map(const fs::path& doc) {
  std::ifstream in(doc);
  if (!in) return std::nullopt;
  static const std::regex row(R"(^\|\s*(\d+)\s*\|\s*`([^`]+)`\s*\|)");
  static const std::regex band_line(R"(^Bands:(.*)$)");
  static const std::regex quoted("`([^`]+)`");
  Map map;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      map.layers[m[2].str()] = std::stoi(m[1].str());
    } else if (map.bands.empty() && std::regex_match(line, m, band_line)) {
      const std::string list = m[1].str();
      for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it) {
        map.bands.push_back((*it)[1].str());
      }
    }
  }
  return map;
}

std::string band_of(const std::string& folder) { return folder.substr(0, folder.find('/')); }

// The band's rank, lowest 0; none for a band the band line does not name.
std::optional<std::size_t> rank_of(const Map& map, const std::string& folder) {
  const auto it = std::find(map.bands.begin(), map.bands.end(), band_of(folder));
  if (it == map.bands.end()) return std::nullopt;
  return static_cast<std::size_t>(it - map.bands.begin());
}

std::string folder_of(const fs::path& relative, const std::string& prefix) {
  const std::string parent = relative.parent_path().generic_string();
  if (prefix.empty()) return parent.empty() ? "." : parent;
  return parent.empty() ? prefix : prefix + "/" + parent;
}

// The rows of a band lie above those of every lower band.
std::vector<std::string> check_rows(const Map& map) {
  std::vector<std::string> out;
  for (const auto& [folder, layer] : map.layers) {
    const auto rank = rank_of(map, folder);
    if (!rank) {
      out.push_back("`" + folder + "`: its band `" + band_of(folder) + "` is not on the band line");
      continue;
    }
    for (const auto& [other, other_layer] : map.layers) {
      const auto other_rank = rank_of(map, other);
      if (other_rank && *other_rank < *rank && other_layer >= layer) {
        out.push_back("`" + folder + "` (layer " + std::to_string(layer) + ") lies below `" +
                      other + "` (layer " + std::to_string(other_layer) + ") of a lower band");
      }
    }
  }
  return out;
}

// A tree of sources: the library, or the C API with its folders named from the project root.
struct Tree {
  fs::path root;
  std::string prefix;  // "" for the library, "ffi" for the C API
};

struct Resolved {
  std::string folder;
  bool internal;
};

// The folder of an included header, searched in the trees in order; none for a header of no
// tree (a system or third-party header).
std::optional<Resolved> resolve(const std::vector<Tree>& trees, const fs::path& target) {
  const bool internal = target.filename().string().ends_with("_internal.hpp");
  for (const Tree& tree : trees) {
    if (!tree.prefix.empty()) {
      for (const char* sub : {"include", "src"}) {
        if (fs::exists(tree.root / sub / target)) {
          return Resolved{folder_of(fs::path(sub) / target, tree.prefix), internal};
        }
      }
    } else if (fs::exists(tree.root / target)) {
      return Resolved{folder_of(target, ""), internal};
    }
  }
  return std::nullopt;
}

void check_file(const Tree& tree, const fs::path& file, const std::vector<Tree>& trees,
                const Map& map, std::vector<std::string>& findings) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  const fs::path relative = fs::relative(file, tree.root);
  const std::string from = folder_of(relative, tree.prefix);
  const auto from_layer = map.layers.find(from);
  if (from_layer == map.layers.end()) return;  // reported per folder
  const std::string shown =
      (tree.prefix.empty() ? "" : tree.prefix + "/") + relative.generic_string();
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const fs::path target = m[1].str();
    const auto to = resolve(trees, target);
    if (!to || to->folder == from) continue;
    const std::string where =
        shown + ":" + std::to_string(number) + ": includes \"" + target.generic_string() + "\": ";
    if (to->internal) {
      findings.push_back(where + "`" + target.filename().string() + "` is private to `" +
                         to->folder + "`");
      continue;
    }
    const auto to_layer = map.layers.find(to->folder);
    if (to_layer == map.layers.end()) continue;  // reported per folder
    const auto from_rank = rank_of(map, from);
    const auto to_rank = rank_of(map, to->folder);
    if (from_rank && to_rank && *to_rank > *from_rank) {
      findings.push_back(where + "band `" + band_of(from) + "` may not include the higher band `" +
                         band_of(to->folder) + "`");
    } else if (to_layer->second >= from_layer->second) {
      findings.push_back(where + "`" + from + "` (layer " + std::to_string(from_layer->second) +
                         ") may not include `" + to->folder + "` (layer " +
                         std::to_string(to_layer->second) + ")");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: include_layers <architecture.md> <library source directory> "
                 "[<C API directory>]\n");
    return 2;
  }
  const auto map = read_map(argv[1]);
  if (!map || map->layers.empty() || map->bands.empty()) {
    std::fprintf(stderr, "include_layers: no band line or layer table in %s\n", argv[1]);
    return 2;
  }
  std::vector<Tree> trees{{argv[2], ""}};
  if (argc == 4 && fs::is_directory(argv[3])) trees.push_back({argv[3], "ffi"});

  std::vector<std::string> findings = check_rows(*map);
  std::set<std::string> unplaced;
  std::size_t count = 0;
  for (const Tree& tree : trees) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
      const fs::path& path = entry.path();
      const auto ext = path.extension();
      if (!entry.is_regular_file() ||
          (ext != ".hpp" && ext != ".cpp" && ext != ".h" && ext != ".c")) {
        continue;
      }
      files.push_back(path);
      const std::string folder = folder_of(fs::relative(path, tree.root), tree.prefix);
      if (!map->layers.contains(folder)) unplaced.insert(folder);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) check_file(tree, file, trees, *map, findings);
    count += files.size();
  }
  for (const std::string& folder : unplaced) {
    std::printf("%s: folder has no row in the layer table\n", folder.c_str());
  }
  for (const std::string& f : findings) std::printf("%s\n", f.c_str());
  if (!unplaced.empty() || !findings.empty()) return 1;
  std::printf("include_layers: %zu files follow the layer table\n", count);
  return 0;
}
