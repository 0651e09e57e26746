// What a folder holds, for tests that check that no temporary file is left.
#ifndef PDFXMP_TESTS_FOLDER_TEST_SUPPORT_H
#define PDFXMP_TESTS_FOLDER_TEST_SUPPORT_H

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pdfxmp_test {

// Names of the entries of `dir` other than "." and "..", sorted; empty when
// the folder cannot be read.
inline std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pdfxmp_test

#endif
