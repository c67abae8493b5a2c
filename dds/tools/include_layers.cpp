// Holds the library's includes to the layer table of docs/architecture.md: a file may include
// a header of its own folder or of a folder in a lower layer, nothing else. Every folder under
// the source tree that holds sources must have a row, so a new folder is placed before it is used.
//   include_layers <architecture.md> <source directory>
// Prints one line per offending include (file:line) and exits 1 when there is any.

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

// Rows "| <layer> | `<folder>` | ... |" of the layer table; the folder of dds/src itself is ".".
std::optional<std::map<std::string, int>> read_layers(const fs::path& doc) {
  std::ifstream in(doc);
  if (!in) return std::nullopt;
  static const std::regex row(R"(^\|\s*(\d+)\s*\|\s*`([^`]+)`\s*\|)");
  std::map<std::string, int> layers;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) layers[m[2].str()] = std::stoi(m[1].str());
  }
  return layers;
}

std::string folder_of(const fs::path& relative) {
  const std::string parent = relative.parent_path().generic_string();
  return parent.empty() ? "." : parent;
}

struct Finding {
  std::string where;
  std::string text;
};

void check_file(const fs::path& root, const fs::path& file,
                const std::map<std::string, int>& layers, std::vector<Finding>& findings) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  const fs::path relative = fs::relative(file, root);
  const std::string from = folder_of(relative);
  const auto from_layer = layers.find(from);
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const fs::path target = m[1].str();
    if (!fs::exists(root / target)) continue;  // not a library header
    const std::string to = folder_of(target);
    if (to == from) continue;
    const std::string where = relative.generic_string() + ":" + std::to_string(number);
    const auto to_layer = layers.find(to);
    if (from_layer == layers.end() || to_layer == layers.end()) continue;  // reported per folder
    if (to_layer->second < from_layer->second) continue;
    findings.push_back({where, "includes \"" + target.generic_string() + "\": `" + from +
                                   "` (layer " + std::to_string(from_layer->second) +
                                   ") may not include `" + to + "` (layer " +
                                   std::to_string(to_layer->second) + ")"});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: include_layers <architecture.md> <source directory>\n");
    return 2;
  }
  const auto layers = read_layers(argv[1]);
  if (!layers || layers->empty()) {
    std::fprintf(stderr, "include_layers: no layer table in %s\n", argv[1]);
    return 2;
  }
  const fs::path root = argv[2];
  std::vector<Finding> findings;
  std::set<std::string> unplaced;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".hpp" && path.extension() != ".cpp")) {
      continue;
    }
    files.push_back(path);
    const std::string folder = folder_of(fs::relative(path, root));
    if (!layers->contains(folder)) unplaced.insert(folder);
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) check_file(root, file, *layers, findings);
  for (const std::string& folder : unplaced) {
    std::printf("%s: folder has no row in the layer table\n", folder.c_str());
  }
  for (const Finding& f : findings) std::printf("%s: %s\n", f.where.c_str(), f.text.c_str());
  if (!unplaced.empty() || !findings.empty()) return 1;
  std::printf("include_layers: %zu files follow the layer table\n", files.size());
  return 0;
}
