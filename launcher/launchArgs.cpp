#include "launcher/launchArgs.h"

#include "overlay/numberText.h"

namespace {

// Decimal only: a pid or a time typed by a user; rejects signs, junk and overflow.
bool parseNumber(const std::string& text, std::uint32_t maxValue, unsigned long& out) {
  std::uint32_t v = 0;
  if (!parseDecimal(text, maxValue, v)) return false;
  out = v;
  return true;
}

ParseResult fail(const std::string& why) {
  ParseResult r;
  r.error = why;
  return r;
}

}  // namespace

ParseResult parseLaunchArgs(const std::vector<std::string>& args) {
  ParseResult r;
  LaunchOptions& o = r.options;
  bool attach = false, unload = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    bool takesValue =
        a == "--attach" || a == "--unload" || a == "--dll" || a == "--timeout-ms" || a == "--verify";
    if (takesValue && i + 1 >= args.size()) return fail("option " + a + " needs a value");
    if (a == "-h" || a == "--help") {
      o.mode = LaunchMode::Help;
      r.ok = true;
      return r;
    } else if (a == "--wait") {
      o.waitForExit = true;
    } else if (a == "--attach" || a == "--unload") {
      if (attach || unload) return fail("give only one of --attach and --unload, once");
      if (!parseNumber(args[i + 1], 0xffffffffu, o.pid) || o.pid == 0)
        return fail("bad process id for " + a + ": '" + args[i + 1] + "'");
      (a == "--attach" ? attach : unload) = true;
      ++i;
    } else if (a == "--verify") {
      if (args[i + 1].empty()) return fail("--verify needs a movie file name");
      o.verifyMovie = args[++i];
    } else if (a == "--dll") {
      if (args[i + 1].empty()) return fail("--dll needs a file name");
      o.dllPath = args[++i];
    } else if (a == "--timeout-ms") {
      // At most a day: a bigger figure is a typing error, and it stays below INFINITE.
      if (!parseNumber(args[i + 1], 86400000u, o.timeoutMs))
        return fail("bad time for --timeout-ms: '" + args[i + 1] + "' (milliseconds, 0 to 86400000)");
      ++i;
    } else {
      return fail("unknown option '" + a + "'");
    }
  }
  if (attach || unload) {
    o.mode = attach ? LaunchMode::Attach : LaunchMode::Unload;
    if (i < args.size()) return fail("a game program cannot be given with --attach or --unload");
    if (unload && o.waitForExit) return fail("--wait goes with starting or attaching, not with --unload");
    if (!o.verifyMovie.empty())
      return fail("--verify starts the game itself: no --attach or --unload with it");
  } else {
    if (i >= args.size()) return fail("no game program given");
    o.mode = LaunchMode::Start;
    o.gamePath = args[i];
    if (o.gamePath.empty()) return fail("the game program name is empty");
    o.gameArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  }
  r.ok = true;
  return r;
}

std::string usageText() {
  return "usage: mirelund-launch [options] GAME.exe [GAME ARGS...]\n"
         "       mirelund-launch [options] --attach PID\n"
         "       mirelund-launch [options] --unload PID\n"
         "       mirelund-launch [options] --verify MOVIE.kvx GAME.exe [GAME ARGS...]\n"
         "Starts GAME.exe in its own folder (creating its replay folder) or attaches to process PID,\n"
         "waits until it shows a window, and loads the DLL into it; --unload frees the DLL again.\n"
         "options:\n"
         "  --dll PATH        the DLL (default: mirelund.dll beside mirelund-launch.exe)\n"
         "  --timeout-ms N    bound of each wait in milliseconds (default 10000)\n"
         "  --wait            after loading, wait for the game and exit with its exit code\n"
         "  --verify MOVIE    play MOVIE in the started game at full speed, headless, and exit 0 when it\n"
         "                    played to its end in sync (the game is ended afterwards)\n"
         "  --                end of options (the next argument is the game)\n"
         "exit codes: 0 done, 1 other failure, 2 bad arguments, 3 missing file, 4 not 32-bit,\n"
         "  5 start failed, 6 game exited early, 7 no window in time, 8 injection failed,\n"
         "  9 DLL refused to load, 10 DLL not loaded in the process, 11 unload failed, 12 no such process,\n"
         "  13 the tool stopped but the DLL stays loaded in the process, 14 the tool's record does not hold\n"
         "  up, 15 --verify: out of sync, 16 --verify: the movie cannot be played, 17 --verify: the game\n"
         "  ended first\n";
}

std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each must be doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // they precede the closing quote
  out += '"';
  return out;
}

std::string buildCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = quoteArgument(program);
  for (const std::string& a : args) line += ' ' + quoteArgument(a);
  return line;
}

std::string folderOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);  // keep the root of a drive
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

std::string baseNameOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
