// A loop that calls timeGetTime through a copy of its import slot held in a register: what the
// import check must reject.
#include <windows.h>

#include <mmsystem.h>

int main(int argc, char**) {
  DWORD(WINAPI* volatile clock)() = timeGetTime;
  DWORD sum = 0;
  for (int i = 0; i < argc * 1000; ++i) sum += clock();
  return static_cast<int>(sum & 1);
}
