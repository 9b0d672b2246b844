// odl-icons: draws the application's icon into a hicolor-style folder when
// odl is built.
//
//   odl-icons <name> <folder> <size>...
//
// writes <folder>/<size>x<size>/apps/<name>.png for every size.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "shell/icon/icon.h"

namespace {

// Status 2 marks bad arguments, while main returns 1 when an icon cannot be written.
int usage() {
  std::fprintf(stderr, "usage: odl-icons <name> <folder> <size>...  (sizes 1 to %d)\n", odl::shell::kMaxIconSize);
  return 2;
}

bool parse_size(const char* text, int& size) {
  try {
    std::size_t used = 0;
    size = std::stoi(text, &used);
    // std::stoi stops at the first character it cannot use, so "32x" parses as 32 with used = 2
    // and is refused for the 'x' left over. Text without a number, or one too large for int,
    // throws and is caught below.
    return text[used] == '\0' && size >= 1 && size <= odl::shell::kMaxIconSize;
  } catch (const std::exception&) {
    return false;
  }
}

bool write_icon(const std::filesystem::path& file, int size) {
  auto png = odl::shell::encode_png(odl::shell::draw_icon(size), size);
  if (!png.ok()) {
    std::fprintf(stderr, "odl-icons: %s\n", png.error().c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Closing flushes the buffered bytes, so the check below also catches a late write failure. A
  // folder that could not be created shows up there too, as a file that did not open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "odl-icons: cannot write %s\n", file.c_str());
    std::filesystem::remove(file, error);  // no half-written icon for the build to take
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string name = argv[1];
  const std::filesystem::path folder = argv[2];
  std::vector<int> sizes;
  // All sizes are parsed before any icon is drawn, so a bad argument leaves nothing written.
  for (int i = 3; i < argc; ++i) {
    int size = 0;
    if (!parse_size(argv[i], size)) return usage();
    sizes.push_back(size);
  }
  for (int size : sizes) {
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    if (!write_icon(folder / dimensions / "apps" / (name + ".png"), size)) return 1;
  }
  return 0;
}
