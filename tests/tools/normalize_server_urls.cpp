// Runs the shell's address normaliser over the lines of standard input and writes one line for
// each: the server address, or an empty line when the normaliser refuses the text.
// Usage: normalize_server_urls APP_PATH
#include <iostream>
#include <string>

#include "core/server_address.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " APP_PATH\n";
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line))
    std::cout << shell::normalize_server_url(line, argv[1]).value_or("") << '\n';
  return 0;
}
