// Checks the agent's category file: `twk-check-categories [FILE]` prints one line per fault
// and exits 1, or prints the entries per category.
#include "category_check.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]).starts_with("-"))) {
    std::cerr << "usage: twk-check-categories [categories.json]\n";
    return 2;
  }
  const std::string path = argc == 2 ? argv[1] : TWK_CATEGORIES_FILE;
  return twk::tools::runCategoryCheck(path, std::cout, std::cerr);
}
