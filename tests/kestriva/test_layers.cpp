// The layers of the indentation program: the model knows nothing of the analysis or the driver,
// the analysis nothing of the driver. Checked on the include lines of the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  const char* folder;                  // under kestriva/
  std::vector<std::string> forbidden;  // include prefixes of the layers above it
};

// The include lines of a source that name a header under one of the prefixes.
std::vector<std::string> IncludesOf(const fs::path& file, const std::vector<std::string>& prefixes) {
  std::ifstream in(file);
  std::vector<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#include", 0) != 0) continue;
    for (const std::string& prefix : prefixes) {
      if (line.find("\"" + prefix) != std::string::npos) found.push_back(line);
    }
  }
  return found;
}

TEST(KestrivaLayers, NoLayerIncludesOneAboveIt) {
  const fs::path top = fs::path(KESTRIVA_SOURCE_DIR) / "kestriva";
  const std::vector<Layer> layers{
      {"model", {"kestriva/analysis/", "kestriva/driver/"}},
      {"analysis", {"kestriva/driver/"}},
  };
  for (const Layer& layer : layers) {
    const fs::path folder = top / layer.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      for (const std::string& line : IncludesOf(entry.path(), layer.forbidden)) {
        ADD_FAILURE() << entry.path().string() << ": " << line;
      }
    }
    EXPECT_GT(files, 0u) << folder;
  }
}

}  // namespace
