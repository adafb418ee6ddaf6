/*
 * Hands the arguments after the program name to runMovieTool, returning its result.
 */
#include "tools/movieTool.h"

#include <iostream>

int main(int argc, char** argv) {
  return runMovieTool(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
