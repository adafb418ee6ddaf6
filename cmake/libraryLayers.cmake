# The library's layers, bottom to top: one row per static library. A row lists its sources by path from the
# source root (PORTABLE in every tree, WINDOWS in the Windows tree only, POSIX in the others), the headers that
# have no source of their own (a source's header of the same name belongs to its row), the rows it links
# (LINKS: only rows above it in this file, which lie below it) and the system libraries it needs (SYSTEM,
# Windows only). An ENTRY row is the source of a program or DLL of its own, made by its folder's CMakeLists.
# The build makes the libraries from this table, and the test libraryLayers checks every quoted include of
# these files against it: a file may include only headers of its own row and of the rows that row links, and
# no files may include each other round a loop.

# The tool's phase from load to unload, and whether it is stopping: asked by every wait and loop.
mirelund_layer(mirelund_phase
  PORTABLE host/toolPhase.cpp)

# Small leaves usable from anywhere.
mirelund_layer(mirelund_leaves
  PORTABLE overlay/numberText.cpp host/asciiLower.cpp
  HEADERS runcontrol/padWord.h movie/littleEndian.h)

# The first visible window of a process, for the game link and the launcher.
mirelund_layer(mirelund_window_search
  WINDOWS gamelink/processWindow.cpp
  SYSTEM user32)

# The module the library's code is in, for its window classes, windows and dialogs.
mirelund_layer(mirelund_library_module
  WINDOWS host/libraryModule.cpp)

# Windows' own libraries loaded at run time, from the system folder only.
mirelund_layer(mirelund_system_library
  WINDOWS host/systemLibrary.cpp)

# What the modules below the overlay set for it: the status line, the repaint request, the progress of a
# long command and Escape.
mirelund_layer(mirelund_overlay_status
  WINDOWS overlay/statusLine.cpp overlay/progress.cpp
  SYSTEM user32)

mirelund_layer(mirelund_timing
  WINDOWS timing/frameClock.cpp
  LINKS mirelund_phase
  SYSTEM winmm gdi32 user32)

# The game link: the snapshot and the address text (portable), the game window and the memory probe.
mirelund_layer(mirelund_gamelink_portable
  PORTABLE gamelink/gameSnapshot.cpp gamelink/addressText.cpp)
mirelund_layer(mirelund_gamelink
  WINDOWS gamelink/gameWindow.cpp gamelink/gameMemory.cpp gamelink/guardedCopy.cpp
  HEADERS gamelink/gameMemoryFields.h
  LINKS mirelund_gamelink_portable mirelund_overlay_status mirelund_window_search
  SYSTEM user32)

# The movie record and its files.
mirelund_layer(mirelund_movie_record
  PORTABLE movie/movie.cpp movie/movieTrace.cpp movie/movieFile.cpp movie/movieInfo.cpp movie/autosaveName.cpp
  POSIX movie/fileSystem_posix.cpp
  WINDOWS movie/fileSystem_win.cpp
  HEADERS movie/fileSystem.h movie/movieStreams.h
  LINKS mirelund_gamelink_portable mirelund_leaves)

# The input editor's edit model.
mirelund_layer(mirelund_editor_edits
  PORTABLE editor/inputEdits.cpp
  LINKS mirelund_movie_record)

# The pace of synced steps and the text of a desync: portable parts of run control.
mirelund_layer(mirelund_runcontrol_portable
  PORTABLE runcontrol/pace.cpp runcontrol/desyncText.cpp
  LINKS mirelund_gamelink_portable mirelund_leaves)

# The frames a state load hands the game at one clock read, the file that keeps what it learned, and the
# settle wait the loop's shape allows.
mirelund_layer(mirelund_runcontrol_speed
  PORTABLE runcontrol/loadSpeed.cpp runcontrol/loopShape.cpp
  LINKS mirelund_movie_record mirelund_leaves)

# Run control: the pad, the run state and the frame step, the frame replay, the game reset and the state load.
mirelund_layer(mirelund_runcontrol
  WINDOWS runcontrol/runState.cpp runcontrol/padInput.cpp runcontrol/frameReplay.cpp runcontrol/frameStep.cpp
          runcontrol/stalledWait.cpp
          runcontrol/gameReset.cpp runcontrol/stateLoad.cpp runcontrol/traceCheck.cpp
  LINKS mirelund_runcontrol_portable mirelund_runcontrol_speed mirelund_movie_record mirelund_gamelink mirelund_timing mirelund_overlay_status
        mirelund_leaves
  SYSTEM user32)

# The commands: the movie commands and the state slots, the editor's jump to a frame.
mirelund_layer(mirelund_movie_commands
  WINDOWS movie/movieCommands.cpp movie/stateSlots.cpp movie/verifyRun.cpp
  LINKS mirelund_runcontrol
  SYSTEM comdlg32 user32)
mirelund_layer(mirelund_editor_jump
  WINDOWS editor/frameJump.cpp
  LINKS mirelund_runcontrol)

# The address dialog.
mirelund_layer(mirelund_gamelink_dialog
  WINDOWS gamelink/addressDialog.cpp
  LINKS mirelund_gamelink mirelund_library_module mirelund_leaves
  SYSTEM user32)

# The overlay window, its panels and loop, the hotkey dispatch, and the input editor window above them, which
# hands the dispatch the keys that are not its own (the dispatch gets the editor's toggle at start-up). The
# list view's library is loaded at run time (inputEditor.cpp), so the DLL imports no more than before.
mirelund_layer(mirelund_overlay
  WINDOWS overlay/overlayWindow.cpp overlay/panels.cpp runcontrol/hotkeys.cpp editor/inputEditor.cpp
  LINKS mirelund_gamelink_dialog mirelund_editor_jump mirelund_movie_commands mirelund_editor_edits
        mirelund_system_library mirelund_library_module
  SYSTEM gdi32 user32)

# The host: start-up and shutdown, the controller thread, the import patch, the lasting entries.
mirelund_layer(mirelund_host_portable
  PORTABLE host/importTable.cpp host/entryCode.cpp
  LINKS mirelund_leaves)
mirelund_layer(mirelund_host
  WINDOWS host/importPatch.cpp host/controllerThread.cpp host/lastingEntries.cpp host/presence.cpp
  HEADERS host/presenceRecord.h
  LINKS mirelund_overlay mirelund_host_portable mirelund_system_library
  SYSTEM user32 winmm)
mirelund_layer(mirelund
  ENTRY host/dllEntry.cpp
  LINKS mirelund_host)

# Beside the library: the movie tool on the movie record.
mirelund_layer(mirelund_movietool
  PORTABLE tools/movieText.cpp tools/movieTool.cpp
  LINKS mirelund_movie_record mirelund_leaves)
mirelund_layer(mirelund-movie
  ENTRY tools/main.cpp
  LINKS mirelund_movietool)
