#include <string>
#include <vector>

#include "app/agent_app.h"

int main(int argc, char** argv) {
  return twk::agent::runAgent(std::vector<std::string>(argv + 1, argv + argc));
}
