// mirelund-make-demo: turns the demo's frames (movie text, as mirelund-movie reads it) into the bundled
// movie of the stand-in game. The end snapshot is not typed in: it comes from running the stand-in game's
// own simulation over the frames from the movie's stage and random value, so a playback under the tool,
// with the player address set, must end exactly there. Built for Windows with the game's compiler: the
// same object code as the game's ticks gives the same doubles, bit for bit.
//
//   mirelund-make-demo FRAMES.txt OUT.kvx [OUT.txt]
//
// Writes OUT.kvx and OUT.kvx.st, and with OUT.txt the text of the finished movie (end values filled in).
// The bundled files come from the cross tree, in the repository's root:
//
//   wine build/cross/tests/commands/mirelund-make-demo.exe demo/standin-demo.txt demo/standin-demo.kvx demo/standin-demo.txt
//
// and the test Demo.BundledMovieIsTheGamesOwnRun checks that doing so again changes no byte. To change the
// demo, edit the frame lines of demo/standin-demo.txt and run the command.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "movie/movieFile.h"
#include "standin/standinWorld.h"
#include "tools/movieText.h"

namespace {

// The game's keys down during a frame: every button not released. A Press or Repress lets the key go
// and takes it again before the tick, so the tick sees it down.
uint32_t keysOf(PadWord w) {
  uint32_t keys = 0;
  for (int i = 0; i < padButtonCount; ++i) {
    if (w.buttonState(i) != ButtonState::Release) keys |= 1u << i;
  }
  return keys;
}

// The state after the frames, one game tick per frame, from the start of the movie's stage.
GameSnapshot simulate(const Movie& movie) {
  StandinWorld world;
  startStage(world, movie.stage());
  uint32_t rand = movie.rand();
  for (uint32_t i = 0; i < movie.frameCount(); ++i) {
    rand = tickWorld(world, movie.stage(), rand, keysOf(movie.frame(i)), 0);
  }
  const StandinPlayer& p = world.player;
  return GameSnapshot(rand, p.x, p.y, p.vx, p.vy);
}

bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: mirelund-make-demo FRAMES.txt OUT.kvx [OUT.txt]\n");
    return 2;
  }
  std::string text;
  if (!readText(argv[1], text)) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  Movie movie;
  std::string error;
  if (!movieFromText(text, movie, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  movie.setEndSnapshot(simulate(movie));
  if (!writeMovie(movie, argv[2])) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  if (argc == 4) {
    std::ofstream out(argv[3], std::ios::binary);
    out << movieToText(movie);
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
