// Runs the search agent in the stand-in game, held at a stage's title card so that its player record
// holds the 2880.0 the search looks for, and prints the search against a plain in-place scan of the same
// readable blocks, the most a search could do; ends with the aim search-scan.
// Run under Wine: wine searchBench.exe [path of searchAgent.dll, by default the one beside this program]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/agent/agentRun.h"
#include "bench/search/searchResult.h"

namespace {

std::string besideThisProgram(const char* file) {
  char path[MAX_PATH] = "";
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string agent = argc > 1 ? argv[1] : besideThisProgram("searchAgent.dll");
  StandinProcess game;
  if (!startStandin("--reads 1", game)) {
    std::printf("could not start the stand-in game\n");
    return 1;
  }
  // The menu, its confirm, the restart: the stage's title card, where the ticks stop at the start position.
  sendGameClick(game.window, true, 550, 260);
  sendGameClick(game.window, false, 550, 260);
  sendGameClick(game.window, false, 270, 255);
  if (!waitFor([&] { return game.shared->screen == StandinScreenTitle && game.shared->x == 2880.0; }, 5000)) {
    std::printf("the stand-in game did not reach its title card\n");
    closeStandin(game);
    return 1;
  }
  if (!loadAgent(agent, game.pid)) {
    closeStandin(game);
    return 1;
  }
  const SearchResult* r =
      waitForAgentResult<SearchResult>("mirelund-search", game.pid, SearchRunning, 120000);
  const std::uint32_t player = game.shared->playerAddress;
  closeStandin(game);
  if (!r || r->state != SearchDone) {
    std::printf("measurement failed\naim search-scan - <=3 missed\n");
    return 1;
  }
  const double unreadableShare =
      r->searchMs > 0 ? std::max(0.0, r->searchMs - r->readableMs) / r->searchMs : 0.0;
  std::printf(
      "blocks: %u readable, %u not readable of 1280; search found=%u at 0x%08X (the game's player record "
      "0x%08X)\n",
      r->readableBlocks, r->unreadableBlocks, r->found, r->address, player);
  std::printf("searchPlayerObject      %9.3f ms (median of %u)\n", r->searchMs, r->rounds);
  std::printf("plain in-place scan     %9.3f ms\n", r->scanMs);
  std::printf("ratio search/scan       %9.2f x (aim <= 3)\n", r->scanMs > 0 ? r->searchMs / r->scanMs : 0.0);
  std::printf("share on unreadable     %9.1f %% (search minus its readable-block work, %.3f ms)\n",
              100.0 * unreadableShare, r->readableMs);
  std::printf("bare ReadProcessMemory of the unreadable blocks would take %.3f ms\n", r->bareUnreadableMs);
  const bool right = r->found && r->address == player;
  const double ratio = r->scanMs > 0 ? r->searchMs / r->scanMs : 0.0;
  if (right && r->scanMs > 0)
    std::printf("aim search-scan %.2f <=3 %s\n", ratio, ratio <= 3 ? "met" : "missed");
  else
    std::printf("aim search-scan - <=3 missed\n");
  return right ? 0 : 2;
}
