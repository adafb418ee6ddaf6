# Sourced: sets up a 32-bit Wine prefix, an X display and a persistent wineserver for the Windows tests.
# After sourcing, call wine_env_stop on exit (the callers trap it).

export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${MIRELUND_WINEPREFIX:-$HOME/.cache/mirelund/wine32}
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="

_mirelund_xvfb_pid=""

wine_env_start() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ -z "${DISPLAY:-}" ] || [ "${MIRELUND_FORCE_XVFB:-0}" = 1 ]; then
    # Xvfb picks a free display itself and writes its number once it accepts clients.
    local ready n i
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    _mirelund_xvfb_pid=$!
    for i in $(seq 1 200); do
      [ -s "$ready" ] && break
      kill -0 "$_mirelund_xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    n=$(tr -d '[:space:]' <"$ready")
    rm -f "$ready"
    if [ -z "$n" ]; then
      echo "wine: Xvfb did not start"
      return 1
    fi
    export DISPLAY=":$n"
    if ! xdpyinfo >/dev/null 2>&1; then
      echo "wine: the X server at $DISPLAY does not answer"
      return 1
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: initialising prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  # Keep the server up for the whole run: every program then starts warm (it says 2 when one already runs).
  wineserver -p >/dev/null 2>&1 || true
  # Without a window manager, Wine's managed mode waits for replies Xvfb never sends.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  # An idle Wine program for the whole run keeps Wine's own background programs (services, the
  # desktop) from ending between two test programs. Restarted later, they would be started by
  # whichever program came next and keep that program's output pipes open.
  (sleep infinity | wine cmd.exe >/dev/null 2>&1) &
  _mirelund_keeper_pid=$!
}

# Starts the desktop and Wine's services once, with no output of anyone's attached to them.
wine_env_warm_up() {
  "$@" </dev/null >/dev/null 2>&1 || true
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${_mirelund_keeper_pid:-}" ]; then
    pkill -P "$_mirelund_keeper_pid" sleep >/dev/null 2>&1 || true
    wait "$_mirelund_keeper_pid" 2>/dev/null || true
    _mirelund_keeper_pid=""
  fi
  if [ -n "$_mirelund_xvfb_pid" ]; then
    kill "$_mirelund_xvfb_pid" >/dev/null 2>&1 || true
    wait "$_mirelund_xvfb_pid" 2>/dev/null || true
    _mirelund_xvfb_pid=""
    # The display is gone with it: a later start must not take it for one that is there.
    unset DISPLAY
  fi
}
