// mirelund-movie: inspect, dump, build and compare movies on the command line, on the library's own
// movie code (readMovie, writeMovie). Kept apart from main so that tests run the commands in-process.
// Layer row mirelund_movietool.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses of the tool.
enum MovieToolStatus {
  MovieToolOk = 0,      // done; for diff: the movies agree
  MovieToolFailed = 1,  // a movie could not be read or written, the text was bad, or diff found a difference
  MovieToolUsage = 2,   // wrong command line
};

// Runs one command (args exclude the program name: e.g. {"info", "a.kvx"}); `in` serves "build - MOVIE".
int runMovieTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);
