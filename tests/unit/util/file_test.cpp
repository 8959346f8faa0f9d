#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "util/file.h"

namespace fs = std::filesystem;

TEST(File, AtomicWriteReplacesWholeAndSetsMode) {
  fs::path dir = fs::temp_directory_path() / ("vm-file-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_TRUE(util::ensure_dir(dir / "a" / "b", 0700));
  fs::path f = dir / "a" / "b" / "x.json";
  ASSERT_TRUE(util::write_file_atomic(f, "first, longer", 0600));
  ASSERT_TRUE(util::write_file_atomic(f, "second", 0600));
  EXPECT_EQ(util::read_file(f), "second");
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int entries = 0;
  for (auto& e : fs::directory_iterator(f.parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
  // A write into a missing folder fails without leaving anything.
  EXPECT_FALSE(util::write_file_atomic(dir / "missing" / "y", "z"));
  // Reading a folder or a missing file fails rather than giving empty text.
  EXPECT_FALSE(util::read_file(f.parent_path()));
  EXPECT_FALSE(util::read_file(dir / "missing" / "y"));
  fs::remove_all(dir);
}
