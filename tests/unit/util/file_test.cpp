#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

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

TEST(File, MappedFileHoldsTheBytesAndIsEmptyWhenItCannotMap) {
  fs::path dir = fs::temp_directory_path() / ("vm-map-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_TRUE(util::ensure_dir(dir));
  const std::string bytes = std::string("font\0data", 9) + std::string(70000, 'x');
  ASSERT_TRUE(util::write_file_atomic(dir / "f.ttf", bytes));
  util::MappedFile m(dir / "f.ttf");
  ASSERT_EQ(m.size(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), m.size()), bytes);
  // Moved: the mapping goes along, the source is empty.
  util::MappedFile moved(std::move(m));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(moved.size(), bytes.size());
  m = std::move(moved);
  EXPECT_EQ(m.size(), bytes.size());

  ASSERT_TRUE(util::write_file_atomic(dir / "empty", ""));
  for (const fs::path& p : {dir / "missing", dir / "empty", dir}) {
    util::MappedFile none(p);
    EXPECT_TRUE(none.empty()) << p;
    EXPECT_EQ(none.data(), nullptr) << p;
  }
  fs::remove_all(dir);
}
